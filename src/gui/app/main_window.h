#pragma once

#include "core/app/controller_kind.h"
#include "core/app/display_scale.h"
#include "core/catalogue/controller_setup.h"
#include "gui/widgets/busy_lock.h"
#include "gui/app/main_window_hooks.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QFrame;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class ControllerFrame;
class DisplayScaleHandler;
class FrameCommands;
class GatewayPanel;
class MainMenus;
class MainToolbar;
class ModulePages;
class SlotPanel;
class frmIPFilter;

// The main window `frmMain`: its frame (menus, toolbar, status frame, controller frame and the
// two kind panels), the start-up load, the switch of the controller kind, the layout step, the
// busy lock, the monitoring controls and the language texts. Its services come from the
// CoreContext it is given, whose shared controller events it shows; the operations of later
// subsystems are plugged in through hooks().
//
//     MainWindow w(ctx);
//     w.hooks().cmdDisconnect_Click = ...;   // plug in
//     if (w.Form_Load()) w.show();           // false: the program is ending
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(CoreContext &ctx, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowHooks &hooks() { return m_hooks; }
    CoreContext &context() { return m_ctx; }

    // Start-up: the load step, in its fixed order. False when the program folder is not writable:
    // the message has been shown and endProgram called.
    bool Form_Load();
    // Shows the kind's picture and address control and hides the others (the chooser's step).
    void showKindControls();
    // The Window menu: switches the controller kind and runs the load again.
    void switchControllerKind(app::ControllerKind kind);
    // The layout step; also runs on every resize and on a restore from minimized.
    void Form_Resize();

    // Shared operations.
    void LockMe();
    void UnlockMe();
    BusyLock &busyLock() { return m_busy; }
    void EnableMonitorUI(bool enable);
    // The freeze state's part of the window: not frozen unchecks Monitor > Enable; monitoring is
    // offered only while frozen.
    void showFreezeState(bool frozen);
    QString Lng_Getkey(const QString &section, const QString &key) const;
    QString iniConfig_Getkey(const QString &section, const QString &key) const;
    QString iniFile_GetKey(const QString &section, const QString &key) const;
    void ReCoverEnglishINI();
    void List_Language_File();
    void LngFile_Click(int index);
    void ApplyLanguage();
    void SetConfig();
    void InitBitMask();
    void GetCOMPortList();
    // The port list filled again as the system lists the ports now (an adapter plugged in again
    // may come back under another name); the chosen port stays chosen while it is listed, else
    // the remembered one is chosen as at load. An unchanged list is left as it is.
    void refreshCOMPortList();
    void CloseMBRTUConnection();
    void optSlot_Click(int index);
    void selectSlotButton(int slot);

    // The display scale.
    void mnuScaleValue_Click();
    void mnuScaleDecimal_Click();
    void mnuScaleHexadecimal_Click();

    // Toolbar and menu dispatch.
    void Toolbar_ButtonClick(const QString &key);
    void Toolbar_ButtonMenuClick(const QString &key);
    void menuItemClicked(const QString &name);
    void mnuHelpAbout_Click();
    void mnuFileExit_Click();

    // Replaces the stand-in I/O tables with the address map's widget (object name sstExport).
    void installIoTables(QWidget *sstExport);

    // Controls.
    MainMenus &menus() const { return *m_menus; }
    MainToolbar &toolbar() const { return *m_toolbar; }
    ControllerFrame &controllerFrame() const { return *m_controllerFrame; }
    GatewayPanel &fme4988E() const { return *m_fme4988E; }
    QFrame &fme3500E() const { return *m_fme3500E; }
    ModulePages &modulePages() const { return *m_pages; }
    SlotPanel &slotPanel() const { return *m_slotPanel; }
    QWidget *sstExport() const { return m_sstExport; }
    // The window's areas (inside a scroll area that scrolls only on a screen lower than them).
    QWidget *centralArea() const { return m_central; }
    // frmIPFilter, created hidden on first use and kept.
    frmIPFilter *ipFilterDialog();
    catalogue::ControllerSetup &controllerSetup() { return m_setup; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrame();
    void connectCommands();
    // The shared controller events whose controls are the frame's.
    void connectEvents();
    void applySetupView(const catalogue::SetupView &view);
    void applyKindPanel(app::ControllerKind kind);
    void runScaleFromSettings();

    CoreContext &m_ctx;
    MainWindowHooks m_hooks;
    catalogue::ControllerSetup m_setup;
    BusyLock m_busy;

    MainMenus *m_menus = nullptr;
    MainToolbar *m_toolbar = nullptr;
    ControllerFrame *m_controllerFrame = nullptr;
    GatewayPanel *m_fme4988E = nullptr;
    QWidget *m_central = nullptr;
    QFrame *m_fme3500E = nullptr;
    std::unique_ptr<ModulePages> m_pages;
    SlotPanel *m_slotPanel = nullptr; // owned by its frame
    QWidget *m_sstExport = nullptr;
    QPointer<frmIPFilter> m_ipFilter;

    std::unique_ptr<DisplayScaleHandler> m_scale;
    std::unique_ptr<FrameCommands> m_commands;
    bool m_inLayout = false;
    int m_laidOutDecoration = 0;
};

} // namespace rigwell::gui
