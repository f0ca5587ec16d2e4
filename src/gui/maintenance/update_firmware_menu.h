#pragma once

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The maintenance menu item (`mnuUpdateFirmware_Click`): the modal window frmUpdateFirmware,
// started afresh with its own OS client at each showing. The item does nothing once this ends.
class UpdateFirmwareMenu
{
public:
    UpdateFirmwareMenu(CoreContext &ctx, MainWindow &window);
    ~UpdateFirmwareMenu();
    UpdateFirmwareMenu(const UpdateFirmwareMenu &) = delete;
    UpdateFirmwareMenu &operator=(const UpdateFirmwareMenu &) = delete;

    void mnuUpdateFirmware_Click();

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
};

} // namespace rigwell::gui
