#pragma once

#include "core/app/display_scale.h"
#include "core/app/slot_picture.h"
#include "core/state/controller_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// One mode label `lbEnableMode`(port) of the COM-port panel.
struct ModeLabel
{
    int port = 0;        // 1 to 8
    bool visible = false;
    QString caption;
    bool operator==(const ModeLabel &) const = default;
};

// What any link, file loader or flow asks the main window to show on controls that belong to no
// single link: the connection buttons, the settings buttons and panel, the Window and Setting
// menus, the trend window, the slot buttons, the controller caption, the freeze state, the
// monitoring controls, the AI offsets, the communication mode, the library version, the slot
// choice and the hourglass. One object on the CoreContext; each signal is connected once, by the
// class that owns its controls. Every signal is emitted on the UI thread, directly from the
// handler that causes it. showOffline() below sends the whole off-line state.
class ControllerEvents : public QObject
{
    Q_OBJECT
public:
    explicit ControllerEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    // Connection controls, driven by both links.
    void connectEnabled(bool enabled);                 // cmdConnect
    void disconnectEnabled(bool enabled);              // cmdDisconnect
    void aliasButtonVisible(bool visible);             // cmdAlias (shown and brought to front)
    void restoreEnabled(bool enabled);                 // cmdRestoreSetting
    void settingsWriteEnabled(bool enabled);           // cmdSetCOMPortSetting, cmdSetSystemSetting
    void windowMenusEnabled(bool enabled);             // mnuWindows_4988E, _3500E, _3500R
    void settingMenuEnabled(bool enabled);             // mnuSetting
    void hourglass(bool on);                           // the screen's busy pointer
    void scopeUnloadRequested();                       // frmScope closed when open
    void modbusLibVersionShown(const QString &text);   // txtModbusLibVersion

    // Controls that a link's read-out and a loaded settings file both fill.
    void configTextButtonVisible(bool visible);        // cmdConfigText
    void comPortSettingButtonEnabled(bool enabled);    // cmdComportSetting
    void watchdogButtonEnabled(bool enabled);          // cmdWDT
    void ipFilterButtonVisible(bool visible);          // cmdIPFilter
    // Whitelist row `row` (0 to 5) of frmIPFilter, filled without showing the dialog:
    // txtIPStart, txtIPEnd and chkEnable; a row the controller did not report shows unknown.
    void ipFilterRowShown(int row, const rigwell::state::Known<rigwell::state::ControllerState::IpFilterRow> &shown);
    // txtInternalID (text, and with UpDownInternalID enabled when editable) and
    // txtStationPerCOMPort; a value a port-502 read left unknown shows unknown.
    void systemPanelShown(const rigwell::state::Known<rigwell::state::Integer> &netId, bool netIdEditable,
                          const rigwell::state::Known<rigwell::state::Integer> &stationsPerPort);
    // cboCOMPort rebuilt: items "COM<n>" for `ports`; the item at `selectedIndex` is selected
    // (-1: none) and the panel shows that port's stored settings.
    void comPortListShown(const QStringList &items, const QList<int> &ports, int selectedIndex);
    void modeLabelsShown(const QList<rigwell::app::ModeLabel> &labels);
    void aliasShown(const QString &alias);             // txtAlias

    // Slot button `slot` (optSlot) gets `picture` and its Tag (the module name).
    void slotButtonChanged(int slot, rigwell::app::SlotPicture picture, const QString &tag);
    // Slot buttons 0 to totalSlot - 1 shown, the rest hidden; img3431 for 1 and 4 slots,
    // img3831 for 8.
    void slotButtonsShown(int totalSlot);
    // Slot button `slot` switched on, which shows its module's page (optSlot_Click).
    void slotChosen(int slot);
    // The page edits of slot `slot` (range picks, typed AO and ticked DO values) are no edits any
    // more: the controller's values replaced them.
    void rangeEditsEnded(int slot);
    // The controller frame's caption (fmeController).
    void controllerCaptionShown(const QString &caption);
    // The state shown was replaced whole (a Connect's answer, a kind switch): the page of the
    // current slot and the dialogs that show controller values draw it again as it is now.
    void stateReplaced();
    // Freeze flag: frozen hides cmdRefresh_3500E, lbRefresh_3500E, cmdMoreInfo_IO_Match_3500E
    // and enables monitoring; not frozen shows them, unchecks mnuTimerEnable and disables
    // monitoring.
    void freezeStateShown(bool frozen);
    // EnableMonitorUI: the Monitor, Log and Trend controls offered or not.
    void monitorUiEnabled(bool enabled);
    // updownAIO_Offset(channel) of the analog page (current slot).
    void aiOffsetShown(int channel, int value);
    // The display scale chosen: the Scale menu's check marks and the Scale button's picture.
    void displayScaleShown(rigwell::app::DisplayScale scale, int picture);
    // The display scale's header of the Value column of the AI and AO tables.
    void valueHeaderShown(const QString &header);
    // The display scale's captions of the AO power-on and safe values (labAOPowerOn1/2,
    // labAOSafe1/2 of the analog page).
    void aoValueCaptionsShown(const QString &powerOn, const QString &safe);
    // Mode box `txtCommunicationMode`: the mode key, its language text (empty: the box keeps
    // its text) and the tool tip (the loaded file's path in off-line file mode).
    void communicationModeShown(const QString &key, const QString &text, const QString &toolTip);
};

// The language key (section "Controller") of the mode box's text for a mode key; empty for a key
// without one.
QString modeBoxTextKey(const QString &modeKey);

// Puts `key` into the mode (ControllerState::CommunicationMode) and announces it. `file` is the
// loaded settings file in off-line file mode (kept and shown as the tool tip); other modes keep
// no file.
void setCommunicationMode(CoreContext &core, const QString &key, const QString &file = QString());

// The library version text of txtModbusLibVersion: kept in ModbusLibVersionText (core is its only
// writer) and announced for the box.
void showModbusLibVersion(CoreContext &core, const QString &text);

// The window off line, whichever link was open: Disconnect disabled, Connect offered as
// `connectOffered` says, the alias button hidden, the settings buttons disabled, the Window menu
// offered again, the trend window unloaded, monitoring off, `Online` 0, the mode "OfflineMode",
// no library version shown (a Connect started from a file that got no answer shows the
// file again, its version too), the normal pointer. The caller closes its own link.
void showOffline(CoreContext &core, bool connectOffered = true);

} // namespace rigwell::app
