#pragma once

#include "core/platform/app_paths.h"

#include <QString>
#include <QStringList>

namespace rigwell::platform {

// Starts a companion program that lives in its own folder beside the program.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // False when `name` is not a plain name or the program could not be started.
    virtual bool startCompanion(const QString &name) = 0;
};

// Starts <program folder>/<Name>/<Name> (or <Name>.exe), detached, in its own folder.
class CompanionLauncher final : public ProgramLauncher
{
public:
    explicit CompanionLauncher(const AppPaths &paths) : m_paths(paths) {}
    bool startCompanion(const QString &name) override;

private:
    const AppPaths &m_paths;
};

} // namespace rigwell::platform
