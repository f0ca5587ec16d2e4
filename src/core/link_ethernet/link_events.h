#pragma once

#include <QObject>
#include <QString>

namespace rigwell::link_ethernet {

// What the Ethernet link asks the main window to show on controls that only this link drives.
// Controls that other links or the settings file drive too (connection and settings buttons,
// menus, hourglass, library version, slot buttons, caption, freeze state, monitoring, mode box,
// the COM-port panel, the whitelist and watchdog buttons) are on the shared app::ControllerEvents.
// Core stores into ControllerState and the status box itself; these signals carry only what
// controls must change. Every signal is emitted on the UI thread, directly from the handler that
// causes it.
class LinkEvents : public QObject
{
    Q_OBJECT
public:
    explicit LinkEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void comSettingLabelEnabled(bool enabled);         // labComSetting
    void slotFrameEnabled(bool enabled);               // fme3500E
    // fme4988E ("MBTCP_4E") or fme3500E ("MBTCP_3E") shown and brought to the front, then
    // fmeController.
    void controllerFrameShown(const QString &controllerType);
    void stationSearchRequested();                     // frmSearch, serial mode
    // The handshake has decided the kind from the controller's name. "MBTCP_4E": fme4988E shown,
    // fme3500E hidden, Image1 shown, Image2 hidden; fme4988E, fmeController_4988E and
    // fmeController brought to the front. "MBTCP_3E": fme3500E and fme4988E shown, Image1
    // hidden, Image2 shown; fme3500E, fmeController_3500E and fmeController to the front.
    void controllerKindShown(const QString &controllerType);
    // The COM-port page: fme3500E hidden, fme4988E shown and brought to the front, then
    // fmeController; Image2 shown, Image1 hidden.
    void comPortPageShown();

    // Console replies of the CJC window.
    void cjcValueShown(const QString &text);           // frmCJC.txtCJCValue
    void cjcStatusShown(bool enabled);                 // frmCJC.optEnableCJC / optDisableCJC
};

} // namespace rigwell::link_ethernet
