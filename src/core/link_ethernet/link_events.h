#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace rigwell::link_ethernet {

// One mode label `lbEnableMode`(port) of the COM-port panel.
struct ModeLabel
{
    int port = 0;        // 1 to 8
    bool visible = false;
    QString caption;
    bool operator==(const ModeLabel &) const = default;
};

// What the Ethernet link asks the main window to show on the link's own controls and on dialogs
// that only this link fills. Controls that other links drive too (slot buttons, caption, freeze
// state, monitoring, AI offsets, mode box, slot choice) are on the shared app::ControllerEvents.
// Core stores into ControllerState and the status box itself; these signals carry only what
// controls must change. Every signal is emitted on the UI thread, directly from the handler that
// causes it. A signal of a window not built yet has no receiver until that window connects it.
class LinkEvents : public QObject
{
    Q_OBJECT
public:
    explicit LinkEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    // Connection controls.
    void connectEnabled(bool enabled);                 // cmdConnect
    void disconnectEnabled(bool enabled);              // cmdDisconnect
    void aliasButtonVisible(bool visible);             // cmdAlias (shown and brought to front)
    void restoreEnabled(bool enabled);                 // cmdRestoreSetting
    void settingsWriteEnabled(bool enabled);           // cmdSetCOMPortSetting, cmdSetSystemSetting
    void comSettingLabelEnabled(bool enabled);         // labComSetting
    void comPortSettingButtonEnabled(bool enabled);    // cmdComportSetting
    // cmdConfigText; the config-text window connects it when built.
    void configTextButtonVisible(bool visible);
    void windowMenusEnabled(bool enabled);             // mnuWindows_4988E, _3500E, _3500R
    void slotFrameEnabled(bool enabled);               // fme3500E
    // fme4988E ("MBTCP_4E") or fme3500E ("MBTCP_3E") shown and brought to the front, then
    // fmeController.
    void controllerFrameShown(const QString &controllerType);
    void hourglass(bool on);                           // the screen's busy pointer
    // frmScope unloaded; the trend window connects it when built.
    void scopeUnloadRequested();
    void stationSearchRequested();                     // frmSearch, serial mode
    // The handshake has decided the kind from the controller's name. "MBTCP_4E": fme4988E shown,
    // fme3500E hidden, Image1 shown, Image2 hidden; fme4988E, fmeController_4988E and
    // fmeController brought to the front. "MBTCP_3E": fme3500E and fme4988E shown, Image1
    // hidden, Image2 shown; fme3500E, fmeController_3500E and fmeController to the front.
    void controllerKindShown(const QString &controllerType);
    void settingMenuEnabled(bool enabled);             // mnuSetting
    // The COM-port page: fme3500E hidden, fme4988E shown and brought to the front, then
    // fmeController; Image2 shown, Image1 hidden.
    void comPortPageShown();

    void modbusLibVersionShown(const QString &text);   // txtModbusLibVersion

    // Console replies. The watchdog, CJC and whitelist windows connect theirs when they are built.
    void watchdogButtonEnabled(bool enabled);          // cmdWDT
    void cjcValueShown(const QString &text);           // frmCJC.txtCJCValue
    void cjcStatusShown(bool enabled);                 // frmCJC.optEnableCJC / optDisableCJC
    // Whitelist row `row` (0 to 5) of frmIPFilter, filled without showing the dialog:
    // txtIPStart, txtIPEnd and chkEnable.
    void ipFilterRowShown(int row, const QString &start, const QString &end, bool enabled);
    void ipFilterButtonVisible(bool visible);          // cmdIPFilter

    // Settings link.
    // txtInternalID (text, and with UpDownInternalID enabled when editable) and
    // txtStationPerCOMPort.
    void systemPanelShown(int netId, bool netIdEditable, int stationsPerPort);
    // cboCOMPort rebuilt: items "COM<n>" for `ports`; the item at `selectedIndex` is selected
    // (-1: none) and the panel shows that port's stored settings.
    void comPortListShown(const QStringList &items, const QList<int> &ports, int selectedIndex);
    void modeLabelsShown(const QList<rigwell::link_ethernet::ModeLabel> &labels);

    // Alias service.
    void aliasShown(const QString &alias);             // txtAlias
};

} // namespace rigwell::link_ethernet
