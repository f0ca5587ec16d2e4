/*
 * Decides writability by really creating a uniquely named hidden file in the folder and removing
 * it, and words the message shown when that fails.
 */
#include "core/platform/writability_probe.h"

#include <QTemporaryFile>

namespace rigwell::platform {

bool FolderWritabilityProbe::canWrite(const QString &folder) const
{
    QTemporaryFile probe(folder + QStringLiteral("/.rigwell_write_probe_XXXXXX"));
    if (!probe.open())
        return false;
    probe.close();
    // A probe file that cannot be removed also counts as not writable.
    return probe.remove();
}

QString notWritableMessage(const QString &folder)
{
    return QStringLiteral("RigwellConsole cannot write to its folder %1. "
                          "Start it from a folder you may write to.")
        .arg(folder);
}

} // namespace rigwell::platform
