#pragma once

#include <QObject>
#include <QPointer>

namespace rigwell {
class CoreContext;
}
namespace rigwell::io_tables {
class IoTables;
}
namespace rigwell::monitor {
class MonitorCommands;
class OutputWrites;
}

namespace rigwell::gui {

class MainWindow;
namespace monitor {
class ScopeWindow;
}

// The window's side of monitoring: Enable and Timer Interval (menu items, the toolbar's Monitor
// button and its entries) run the core commands, and the check mark of `mnuTimerEnable` and the
// Monitor button's picture follow what the commands announce. It owns the trend window `frmScope`
// (Trend: modeless, one, brought to the front when open; unloaded on disconnect and when this
// view ends) and runs Clear Tag/Description on the tag file of the typed address.
class MonitorMenuView : public QObject
{
    Q_OBJECT
public:
    MonitorMenuView(CoreContext &ctx, rigwell::monitor::MonitorCommands &commands, io_tables::IoTables &tables,
                    rigwell::monitor::OutputWrites &outputs, MainWindow &window, QObject *parent = nullptr);
    ~MonitorMenuView() override;

    // Trend (`mnuScope_Click`): creates frmScope when it is not open and brings it to the front.
    void mnuScope_Click();
    // The disconnect's unload of the trend window.
    void unloadScope();
    // `frmScope` while it is open, else null.
    monitor::ScopeWindow *scopeWindow() const;

private:
    CoreContext &m_ctx;
    rigwell::monitor::MonitorCommands &m_commands;
    io_tables::IoTables &m_tables;
    rigwell::monitor::OutputWrites &m_outputs;
    MainWindow &m_window;
    QPointer<monitor::ScopeWindow> m_scopeWindow;
};

} // namespace rigwell::gui
