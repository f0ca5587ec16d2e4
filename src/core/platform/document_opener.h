#pragma once

#include <QString>
#include <QStringList>

namespace rigwell::platform {

// Opens a file in the system's viewer for its type (manuals, the text report, the data log).
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;
    // False when the file is missing or no viewer could be started.
    virtual bool openDocument(const QString &path) = 0;
};

} // namespace rigwell::platform
