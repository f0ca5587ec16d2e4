#pragma once

#include "core/link_serial/serial_open.h"

#include <QObject>

namespace rigwell::gui {

class MainWindow;

// The main window's side of opening the serial link: fills OpenMBRTUConnection (with the chosen
// item of cmbCOMPort) and the serial Disconnect in the window's hooks, shows the layout steps of
// the open, and holds the window with its busy lock while the read-out runs. The read-out
// rebuilds the address map through the window's hook.
class SerialOpenView : public QObject
{
    Q_OBJECT
public:
    SerialOpenView(MainWindow &window, link_serial::SerialOpen &open);

private:
    void showSlotPanel();
    void showOnlineLayout();

    MainWindow &m_window;
    link_serial::SerialOpen &m_open;
};

} // namespace rigwell::gui
