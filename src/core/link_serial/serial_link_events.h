#pragma once

#include <QObject>
#include <QString>

namespace rigwell::link_serial {

// What the serial link asks the main window to show on controls of the link and of the window's
// frame. Controls several links drive (slot buttons, caption, freeze state, monitoring, AI
// offsets, mode box) go through the shared app::ControllerEvents. Emitted on the UI thread,
// directly from the handler that causes them.
class SerialLinkEvents : public QObject
{
    Q_OBJECT
public:
    explicit SerialLinkEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void connectEnabled(bool enabled);       // cmdConnect
    void disconnectEnabled(bool enabled);    // cmdDisconnect
    void aliasButtonVisible(bool visible);   // cmdAlias
    // cmdRestoreSetting, cmdSetCOMPortSetting and cmdSetSystemSetting.
    void settingsButtonsEnabled(bool enabled);
    void windowMenusEnabled(bool enabled);   // mnuWindows_4988E, _3500E, _3500R
    void scopeUnloadRequested();             // frmScope closed when open
    void modbusLibVersionShown(const QString &text); // txtModbusLibVersion
    void hourglass(bool on);                 // the screen's busy pointer
};

} // namespace rigwell::link_serial
