#include "gui/monitor/monitor_menu_view.h"

#include "core/monitor/monitor_commands.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"

#include <QAction>

namespace rigwell::gui {

using rigwell::monitor::MonitorCommands;

MonitorMenuView::MonitorMenuView(MonitorCommands &commands, MainWindow &window, QObject *parent)
    : QObject(parent), m_window(window)
{
    static_assert(MonitorCommands::kPictureStopped == MainToolbar::kPictureMonitorStopped
                  && MonitorCommands::kPictureRunning == MainToolbar::kPictureMonitorRunning);
    MainWindowHooks &hooks = m_window.hooks();
    hooks.mnuTimerEnable_Click = [&commands] { commands.mnuTimerEnable_Click(); };
    hooks.mnuTimerInterval_Click = [&commands] { commands.mnuTimerInterval_Click(); };
    // The mark's own `toggled` tells the core when the window changes it (EnableMonitorUI); the
    // core's announcement sets the same value again, which toggles nothing.
    connect(&commands, &MonitorCommands::timerEnableChecked, this,
            [this](bool checked) { m_window.menus().mnuTimerEnable()->setChecked(checked); });
    connect(&commands, &MonitorCommands::monitorPictureShown, this,
            [this](int picture) { m_window.toolbar().setPicture(MainToolbar::kMonitor, picture); });
}

} // namespace rigwell::gui
