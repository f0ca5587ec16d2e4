#include "gui/subsystems/subsystems.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/monitor/io_tables_view.h"

#include <QAction>
#include <QLineEdit>

namespace rigwell::gui {

Subsystems::Subsystems(CoreContext &ctx, MainWindow &window, const link_ethernet::LinkPorts &ports)
    : m_ctx(ctx),
      m_window(window),
      m_tcpLink(ctx),
      m_serialResults(ctx),
      m_mapping(ctx, m_ioTables, m_tcpLink),
      m_linkHooks(window),
      m_ethernet(ctx, m_linkHooks, ports),
      m_ethernetView(ctx, window, m_ethernet)
{
    // The address map's tables take the stand-in's place (and so get the language texts).
    m_window.installIoTables(new monitor::IoTablesView(m_ioTables));

    m_tcpLink.setAddressTextSource([this] { return m_window.controllerFrame().txtIP()->text(); });
    m_tcpLink.setMonitoringEnabledSource([this] {
        const QAction *enable = m_window.menus().item(QStringLiteral("mnuTimerEnable"));
        return enable && enable->isChecked();
    });
    m_tcpLink.setConsoleConnectedSource([this] { return m_ethernet.wsk3500().isConnected(); });
    m_window.hooks().RebuildAddressMapping = [this] { m_mapping.RebuildAddressMapping(); };
}

} // namespace rigwell::gui
