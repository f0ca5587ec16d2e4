#pragma once

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class DisplayScaleHandler;
struct MainWindowHooks;

// The commands of the toolbar and its drop-down menus, dispatched by key, and the few operations
// that live with them: the recovery's version gate, loading and saving the default settings
// file, the user manuals and the companion programs.
class FrameCommands
{
public:
    FrameCommands(CoreContext &ctx, MainWindowHooks &hooks, DisplayScaleHandler &scale);

    // A failure stops the command and shows "Toolbar click:" with its description.
    void Toolbar_ButtonClick(const QString &key);
    void Toolbar_ButtonMenuClick(const QString &key);

    void Recover();
    void LoadDefault();
    void SaveDefault();

    enum class Manual { English, Chinese };
    void openManual(Manual manual);
    // Modbus/TCP client, Modbus/RTU client and the network search: started beside the window.
    void mnuClientTools_ModbusTCP_Click();
    void mnuClientTools_ModbusRTU_Click();
    void mnuClientTools_UDPSearch_Click();

    static constexpr const char *kEnglishManual = "RigwellConsole_User_Manual_v1.0.3_english.pdf";
    static constexpr const char *kChineseManual = "RigwellConsole_User_Manual_v1.0.1_chinese.pdf";

private:
    void buttonClick(const QString &key);
    void buttonMenuClick(const QString &key);
    void startCompanion(const char *name, const char *failureText);

    CoreContext &m_ctx;
    MainWindowHooks &m_hooks;
    DisplayScaleHandler &m_scale;
};

} // namespace rigwell::gui
