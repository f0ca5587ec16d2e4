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
    if (core.session.ControllerType == state::kTypeGateway) {
        core.operations.LoadProjectCOMSettings(path, [&core] { core.operations.cmdDisconnect_Click(); });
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
}

} // namespace rigwell::app
