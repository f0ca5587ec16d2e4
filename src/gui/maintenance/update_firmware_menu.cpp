#include "gui/maintenance/update_firmware_menu.h"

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
    maintenance::UpdateFirmwareWindow frmUpdateFirmware(m_ctx, {}, &m_window);
    frmUpdateFirmware.setRunModal(runModal);
    runModal(frmUpdateFirmware);
}

} // namespace rigwell::gui
