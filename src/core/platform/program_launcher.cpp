/*
 * Starts a named companion program, detached, from its own folder.
 */
#include "core/platform/program_launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace rigwell::platform {

bool CompanionLauncher::startCompanion(const QString &name)
{
    if (!AppPaths::isPlainName(name))
        return false;
    const QString folder = m_paths.resolve(name);
    // Tries the bare name, then with ".exe". A missing file or a failed start moves on to the next
    // candidate.
    for (const QString &file : {name, name + QStringLiteral(".exe")}) {
        const QString program = AppPaths::resolveIn(folder, file);
        if (!QFileInfo(program).isFile())
            continue;
        if (QProcess::startDetached(program, {}, folder))
            return true;
    }
    return false;
}

} // namespace rigwell::platform
