#include "core/app/load_default.h"

#include "core/app/core_context.h"

#include <QFileInfo>

namespace rigwell::app {

void LoadDefault(CoreContext &core)
{
    if (fileActionRefused(core, file_action::kLoadDefault))
        return;
    const QString path = core.session.DefaultSettingsFile;
    // Checked before anything is closed: a missing file changes nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        core.reportStatus(QStringLiteral(" Default settings file not found: ") + path);
        return;
    }
    // The link is closed and the mode changed only once the file is known to load: a refused
    // file leaves the controller on line, or the file shown, as it was.
    bool loaded = false;
    const bool online = core.session.Online != 0;
    const bool hadEdits = core.session.Edits.any();
    const auto sayDropped = [&] {
        if (loaded && hadEdits)
            core.reportStatus(droppedEditsLine(online, path));
    };
    if (core.session.ControllerType == state::kTypeGateway) {
        core.operations.LoadProjectCOMSettings(path, [&core, &loaded] {
            loaded = true;
            core.operations.cmdDisconnect_Click();
        });
        sayDropped();
        return;
    }
    if (core.session.ControllerType != state::kTypeSlotController)
        return;
    // One load reads both parts the file has.
    core.operations.LoadProjectFile(path, [&core, &loaded, &path] {
        loaded = true;
        core.operations.cmdDisconnect_Click();
        core.session.Online = 0;
        setCommunicationMode(core, state::kModeOfflineFile, path);
    });
    if (!loaded)
        return;
    core.operations.RebuildAddressMapping();
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        if (core.state.SlotPresent[std::size_t(slot)]) {
            emit core.events.slotChosen(slot);
            break;
        }
    }
    // After the page, which writes its own line.
    sayDropped();
}

QString droppedEditsLine(bool online, const QString &loadedPath)
{
    const QString name = QFileInfo(loadedPath).fileName();
    return online ? QStringLiteral(" The unsent edits were dropped: the link ended and %1 was loaded.").arg(name)
                  : QStringLiteral(" The unsaved edits of the file shown were dropped: %1 was loaded.").arg(name);
}

} // namespace rigwell::app
