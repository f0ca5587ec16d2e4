#pragma once

#include <QObject>

namespace rigwell::monitor {
class MonitorCommands;
}

namespace rigwell::gui {

class MainWindow;

// The window's side of the Monitor menu: Enable and Timer Interval (menu items, the toolbar's
// Monitor button and its entries) run the core commands, and the check mark of
// `mnuTimerEnable` and the Monitor button's picture follow what the commands announce.
class MonitorMenuView : public QObject
{
    Q_OBJECT
public:
    MonitorMenuView(rigwell::monitor::MonitorCommands &commands, MainWindow &window, QObject *parent = nullptr);

private:
    MainWindow &m_window;
};

} // namespace rigwell::gui
