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
    core.operations.cmdDisconnect_Click();
    if (core.session.ControllerType == state::kTypeGateway) {
        core.operations.LoadProjectCOMSettings(path);
        return;
    }
    if (core.session.ControllerType == state::kTypeSlotController) {
        core.session.Online = 0;
        setCommunicationMode(core, state::kModeOfflineFile, path);
        // One load reads both parts the file has.
        core.operations.LoadProjectFile(path);
        core.operations.RebuildAddressMapping();
    }
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        if (core.state.SlotPresent[std::size_t(slot)]) {
            emit core.events.slotChosen(slot);
            break;
        }
    }
}

} // namespace rigwell::app
