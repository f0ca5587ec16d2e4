#include "gui/maintenance/update_firmware_menu.h"

#include "core/app/busy_flows.h"
#include "gui/app/main_window.h"
#include "gui/maintenance/update_firmware_window.h"

namespace rigwell::gui {

UpdateFirmwareMenu::UpdateFirmwareMenu(CoreContext &ctx, MainWindow &window) : m_ctx(ctx), m_window(window)
{
    m_window.hooks().mnuUpdateFirmware_Click = [this] { mnuUpdateFirmware_Click(); };
}

UpdateFirmwareMenu::~UpdateFirmwareMenu() { m_window.hooks().mnuUpdateFirmware_Click = {}; }

void UpdateFirmwareMenu::mnuUpdateFirmware_Click()
{
    const auto runModal = m_window.hooks().runModal;
    if (!runModal)
        return;
    // The window's own waits would otherwise run inside the wait of a flow of the main window;
    // while it is open it is the one flow.
    const std::optional<app::BusyFlows::Hold> flow = app::startFlow(m_ctx, app::flow_name::kMaintenance);
    if (!flow)
        return;
    maintenance::UpdateFirmwareWindow frmUpdateFirmware(m_ctx, {}, &m_window);
    frmUpdateFirmware.setRunModal(runModal);
    runModal(frmUpdateFirmware);
}

} // namespace rigwell::gui
