#include "gui/subsystems/subsystems.h"

#include "core/app/core_context.h"
#include "core/monitor/tag_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/monitor/io_tables_view.h"
#include "gui/monitor/output_writes_view.h"

#include <QAction>
#include <QLineEdit>

namespace rigwell::gui {

Subsystems::Subsystems(CoreContext &ctx, MainWindow &window, const link_ethernet::LinkPorts &ports)
    : m_ctx(ctx),
      m_window(window),
      m_tcpLink(ctx),
      m_pollResults(ctx, m_ioTables),
      m_serialResults(ctx),
      m_mapping(ctx, m_ioTables, m_tcpLink),
      m_linkHooks(window),
      m_ethernet(ctx, m_linkHooks, ports),
      m_ethernetView(ctx, window, m_ethernet),
      m_serialLink(ctx, m_serialResults),
      m_serialLinkView(ctx, window, m_serialLink, m_ethernetView.cmdAlias()),
      m_monitorCommands(ctx, m_tcpLink),
      m_monitorMenuView(m_monitorCommands, window),
      m_outputWrites(ctx, m_ioTables)
{
    // The address map's tables take the stand-in's place (and so get the language texts).
    auto *ioTablesView = new monitor::IoTablesView(m_ioTables);
    m_window.installIoTables(ioTablesView);
    QObject::connect(&ctx.events, &app::ControllerEvents::valueHeaderShown, ioTablesView,
                     &monitor::IoTablesView::setValueHeader);
    new monitor::OutputWritesView(m_outputWrites, *ioTablesView, m_window, ioTablesView);

    QObject::connect(&m_tcpLink, &rigwell::monitor::ModbusTcpLink::pollResult, &m_pollResults,
                     &rigwell::monitor::PollResults::pollResult);

    // What the user sets in the window, kept in core as it changes.
    using rigwell::monitor::ModbusTcpLink;
    QLineEdit *txtIP = m_window.controllerFrame().txtIP();
    m_tcpLink.setAddressText(txtIP->text());
    QObject::connect(txtIP, &QLineEdit::textChanged, &m_tcpLink, &ModbusTcpLink::setAddressText);
    QAction *timerEnable = m_window.menus().mnuTimerEnable();
    m_tcpLink.setMonitoringEnabled(timerEnable->isChecked());
    QObject::connect(timerEnable, &QAction::toggled, &m_tcpLink,
                     &ModbusTcpLink::setMonitoringEnabled);
    // The console link's own state, as its socket reports it.
    link_ethernet::ConsoleClient &console = m_ethernet.wsk3500();
    m_tcpLink.setConsoleConnected(console.isConnected());
    QObject::connect(&console, &link_ethernet::ConsoleClient::connected, &m_tcpLink,
                     [this] { m_tcpLink.setConsoleConnected(true); });
    QObject::connect(&console, &link_ethernet::ConsoleClient::closed, &m_tcpLink,
                     [this] { m_tcpLink.setConsoleConnected(false); });
    m_window.hooks().RebuildAddressMapping = [this] { m_mapping.RebuildAddressMapping(); };

    // Tags and descriptions typed into the tables, and Clear, go to the tag file through core.
    QObject::connect(ioTablesView, &monitor::IoTablesView::tableEditCommitted, ioTablesView,
                     [this](catalogue::IoTable table, int row, int column, const QString &text) {
                         rigwell::monitor::TagFile(m_ctx).commitTableEdit(m_ioTables, table, row, column, text);
                     });
    // The trend window: modeless, brought to the front when open; a disconnect unloads it.
    m_window.hooks().mnuScope_Click = [this] {
        if (!m_scopeWindow)
            m_scopeWindow = new monitor::ScopeWindow(m_ctx, m_ioTables, m_monitorCommands, m_outputWrites, &m_window);
        m_scopeWindow->show();
        m_scopeWindow->raise();
        m_scopeWindow->activateWindow();
    };
    const auto unloadScope = [this] {
        if (m_scopeWindow)
            delete m_scopeWindow.data();
    };
    QObject::connect(&m_ethernet.events(), &link_ethernet::LinkEvents::scopeUnloadRequested, &m_window, unloadScope);
    QObject::connect(&m_serialLink.events(), &link_serial::SerialLinkEvents::scopeUnloadRequested, &m_window,
                     unloadScope);
    // The serial link's watchdog answers land where the Ethernet link keeps the dialog's values.
    m_serialResults.setWatchdog(&m_tcpLink.watchdog());
    m_window.hooks().mnuClearTagDescription_Click = [this, txtIP] {
        rigwell::monitor::TagFile(m_ctx).ClearTagFile(txtIP->text());
    };
}

Subsystems::~Subsystems()
{
    // The trend window uses the monitor commands and tables that end here.
    delete m_scopeWindow.data();
}

} // namespace rigwell::gui
