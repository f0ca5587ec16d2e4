#include "core/app/load_default.h"

#include "core/app/core_context.h"

#include <QFileInfo>

namespace rigwell::app {

void LoadDefault(CoreContext &core)
{
    if (fileActionRefused(core, file_action::kLoadDefault))
        return;
    state::ControllerState &s = core.state;
    const QString path = s.DefaultSettingsFile;
    // Checked before anything is closed: a missing file changes nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        core.reportStatus(QStringLiteral(" Default settings file not found: ") + path);
        return;
    }
    core.operations.cmdDisconnect_Click();
    if (s.ControllerType == state::kTypeGateway) {
        core.operations.LoadProjectCOMSettings(path);
        return;
    }
    if (s.ControllerType == state::kTypeSlotController) {
        s.Online = 0;
        setCommunicationMode(core, state::kModeOfflineFile, path);
        core.operations.LoadProjectFile(path);
        if (s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController)
            core.operations.LoadProjectCOMSettings(path);
        core.operations.RebuildAddressMapping();
    }
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        if (s.SlotPresent[std::size_t(slot)]) {
            emit core.events.slotChosen(slot);
            break;
        }
    }
}

} // namespace rigwell::app
