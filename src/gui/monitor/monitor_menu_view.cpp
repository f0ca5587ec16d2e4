#include "gui/monitor/monitor_menu_view.h"

#include "core/app/core_context.h"
#include "core/io_tables/tag_file.h"
#include "core/monitor/monitor_commands.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/monitor/scope_window.h"

#include <QAction>

namespace rigwell::gui {

using rigwell::monitor::MonitorCommands;

MonitorMenuView::MonitorMenuView(CoreContext &ctx, MonitorCommands &commands, io_tables::IoTables &tables,
                                 rigwell::monitor::OutputWrites &outputs, MainWindow &window, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_commands(commands), m_tables(tables), m_outputs(outputs), m_window(window)
{
    static_assert(MonitorCommands::kPictureStopped == MainToolbar::kPictureMonitorStopped
                  && MonitorCommands::kPictureRunning == MainToolbar::kPictureMonitorRunning);
    MainWindowHooks &hooks = m_window.hooks();
    hooks.mnuTimerEnable_Click = [&commands] { commands.mnuTimerEnable_Click(); };
    hooks.mnuTimerInterval_Click = [&commands] { commands.mnuTimerInterval_Click(); };
    hooks.mnuScope_Click = [this] { mnuScope_Click(); };
    hooks.mnuClearTagDescription_Click = [this] {
        // The texts the user typed cannot be brought back: one click asks first.
        const auto &address = m_ctx.state.ConnectedAddress;
        if (address
            && m_ctx.platform.prompter.question(
                   QStringLiteral("Clear every tag and description of %1? They cannot be restored.")
                       .arg(platform::addressText(address)))
                   != platform::MessageAnswer::Yes)
            return;
        io_tables::TagFile(m_ctx).ClearTagFile(address);
    };
    // The mark's own `toggled` tells the core when the window changes it (EnableMonitorUI); the
    // core's announcement sets the same value again, which toggles nothing.
    connect(&commands, &MonitorCommands::timerEnableChecked, this,
            [this](bool checked) { m_window.menus().mnuTimerEnable()->setChecked(checked); });
    connect(&commands, &MonitorCommands::monitorPictureShown, this,
            [this](int picture) { m_window.toolbar().setPicture(MainToolbar::kMonitor, picture); });
}

MonitorMenuView::~MonitorMenuView()
{
    // The window outlives this view: its menus must not reach it, nor the trend window the
    // commands and tables that end with the subsystems.
    MainWindowHooks &hooks = m_window.hooks();
    hooks.mnuTimerEnable_Click = {};
    hooks.mnuTimerInterval_Click = {};
    hooks.mnuScope_Click = {};
    hooks.mnuClearTagDescription_Click = {};
    unloadScope();
}

void MonitorMenuView::mnuScope_Click()
{
    if (!m_scopeWindow)
        m_scopeWindow = new monitor::ScopeWindow(m_ctx, m_tables, m_commands, m_outputs, &m_window);
    m_scopeWindow->show();
    m_scopeWindow->raise();
    m_scopeWindow->activateWindow();
}

void MonitorMenuView::unloadScope() { delete m_scopeWindow.data(); }

monitor::ScopeWindow *MonitorMenuView::scopeWindow() const { return m_scopeWindow; }

} // namespace rigwell::gui
