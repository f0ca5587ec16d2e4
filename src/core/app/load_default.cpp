#include "core/app/load_default.h"

#include "core/app/core_context.h"

#include <QFileInfo>

namespace rigwell::app {

namespace {

// The slot buttons optSlot(0 To 7).

void run(const std::function<void()> &step)
{
    if (step)
        step();
}

void run(const std::function<void(const QString &)> &step, const QString &path)
{
    if (step)
        step(path);
}

} // namespace

void LoadDefault(CoreContext &core, const LoadDefaultSteps &steps)
{
    state::ControllerState &s = core.state;
    const QString path = s.DefaultSettingsFile;
    // Checked before anything is closed: a missing file changes nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        core.reportStatus(QStringLiteral(" Default settings file not found: ") + path);
        return;
    }
    run(steps.cmdDisconnect_Click);
    if (s.ControllerType == state::kTypeGateway) {
        run(steps.LoadProjectCOMSettings, path);
        return;
    }
    if (s.ControllerType == state::kTypeSlotController) {
        s.Online = 0;
        setCommunicationMode(core, state::kModeOfflineFile, path);
        run(steps.LoadProjectFile, path);
        if (s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController)
            run(steps.LoadProjectCOMSettings, path);
        run(steps.RebuildAddressMapping);
    }
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        if (s.SlotPresent[std::size_t(slot)]) {
            emit core.events.slotChosen(slot);
            break;
        }
    }
}

} // namespace rigwell::app
