#pragma once

#include <QString>

namespace rigwell::platform {

// Tells whether the program may write to its folder; the program needs that for everything it
// keeps beside itself and ends when it cannot.
class WritabilityProbe
{
public:
    virtual ~WritabilityProbe() = default;
    virtual bool canWrite(const QString &folder) const = 0;
};

// Creates and removes a probe file in the folder.
class FolderWritabilityProbe final : public WritabilityProbe
{
public:
    bool canWrite(const QString &folder) const override;
};

// The text shown before the program ends for a folder it cannot write to.
QString notWritableMessage(const QString &folder);

} // namespace rigwell::platform
