#pragma once

#include "core/link_serial/serial_com_ports.h"

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The COM-port panel (fme4988E's port settings) for the serial controller: lays it out as the
// COM-port commands decide, takes the busy lock for them, and hands the panel's fields to the
// Set command when the panel's Set button is pressed in serial mode (the Ethernet link's view
// takes it otherwise).
class SerialComView : public QObject
{
    Q_OBJECT
public:
    SerialComView(CoreContext &ctx, MainWindow &window, link_serial::SerialComPorts &ports);

    // The panel's Set button while the serial controller is in use.
    void cmdSetCOMPortSetting_Click();
    // What the panel's boxes hold.
    link_serial::ComPortFields comPortFields() const;

private:
    void showPanel(const link_serial::SerialComPanel &panel);

    CoreContext &m_ctx;
    MainWindow &m_window;
    link_serial::SerialComPorts &m_ports;
};

} // namespace rigwell::gui
