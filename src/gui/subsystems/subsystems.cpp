#include "gui/subsystems/subsystems.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/dio_config_view.h"
#include "gui/config/set_all_view.h"
#include "gui/files/data_log_view.h"
#include "gui/files/recovery_view.h"
#include "gui/files/settings_file_view.h"
#include "gui/monitor/io_tables_view.h"
#include "gui/monitor/output_writes_view.h"
#include "gui/pages/module_pages.h"

#include <QAction>

namespace rigwell::gui {

Subsystems::Subsystems(CoreContext &ctx, MainWindow &window, const link_ethernet::LinkPorts &ports)
    : m_ctx(ctx),
      m_window(window),
      m_tcpLink(ctx),
      m_pollResults(ctx, m_ioTables),
      m_serialResults(ctx),
      m_serialPollResults(ctx, m_pollResults),
      m_mapping(ctx, m_ioTables, m_tcpLink),
      m_mappingExport(ctx, m_mapping),
      m_ethernet(ctx, ports),
      m_ethernetView(ctx, window, m_ethernet),
      m_sharedControlsView(ctx, window, m_ethernetView.cmdAlias(), m_ethernetView.cmdComportSetting()),
      m_serialLink(ctx, m_serialResults),
      m_serialLinkView(ctx, window),
      m_serialOpen(ctx, m_serialLink),
      m_serialOpenView(window, m_serialOpen),
      m_serialComPorts(ctx, m_serialLink),
      m_serialComView(ctx, window, m_serialComPorts),
      m_monitorCommands(ctx, m_tcpLink),
      m_outputWrites(ctx, m_ioTables),
      m_monitorMenuView(ctx, m_monitorCommands, m_ioTables, m_outputWrites, window),
      m_dataLog(ctx, m_ioTables, m_pollResults),
      m_counterConfigView(ctx, window.modulePages(), window.slotPanel(), window.busyLock(), m_ethernet.wsk3500(),
                          m_serialLink.mailbox()),
      m_recovery(ctx, m_ethernet),
      m_recoveryView(m_recovery, window),
      m_cjcSettings(ctx, m_ethernet.wsk3500()),
      m_cjcView(m_cjcSettings, m_ethernet.events(), window.modulePages().hooks(), &window),
      m_settingsFile(ctx, m_tcpLink.watchdog(), m_mappingExport),
      m_settingsFileView(window, m_settingsFile, ctx.events),
      m_setAll(ctx, m_ethernet.wsk3500(), m_serialLink.mailbox(), m_outputWrites, m_mapping),
      m_setAllView(ctx, m_setAll, window.modulePages()),
      m_dioConfig(ctx, m_ethernet.wsk3500(), m_serialLink, m_serialOpen.readout()),
      m_dioConfigView(ctx, m_dioConfig, window.modulePages(), window.slotPanel(), window.busyLock()),
      m_doPowerSafe(ctx, m_outputWrites, m_serialLink.mailbox()),
      m_doPowerSafeView(window.modulePages(), window.slotPanel(), window.busyLock(), ctx.session, m_doPowerSafe),
      m_moduleRefresh(ctx, m_ethernet, m_serialLink, m_serialOpen.readout()),
      m_moduleRefreshView(ctx, window.controllerFrame().cmdRefresh_3500E(), window.controllerFrame().cmdMoreInfo_IO_Match_3500E(),
                          window.busyLock(), m_moduleRefresh, ctx.state, &window, window.hooks().runModal),
      m_controllerDialogsView(ctx, window.controllerFrame().fmeController_3500E(), &window,
                              [&window] { return window.ipFilterDialog(); }, m_ethernet, m_tcpLink.watchdog(),
                              m_serialLink.mailbox()),
      m_updateFirmwareMenu(ctx, window)
{
    // The I/O tables take the stand-in's place in the window (and so get the language texts).
    auto *ioTablesView = new monitor::IoTablesView(ctx, m_ioTables);
    m_window.installIoTables(ioTablesView);
    new monitor::OutputWritesView(m_outputWrites, *ioTablesView, m_window, ioTablesView);
    m_dataLogView = std::make_unique<DataLogView>(m_dataLog, m_window, *ioTablesView);
    // The exports write the tables' headers as the window shows them, the language's once the
    // tables are gone.
    m_mappingExport.setHeadingSource([this, view = QPointer<monitor::IoTablesView>(ioTablesView)](io_tables::IoTable t) {
        return view ? files::modelHeadings(*view->model(t)) : files::languageHeadings(m_ctx);
    });

    // The cyclic reads' results into the tables.
    QObject::connect(&m_tcpLink, &link_ethernet::ModbusTcpLink::pollResult, &m_pollResults,
                     &rigwell::monitor::PollResults::pollResult);
    QObject::connect(&m_serialResults, &link_serial::SerialLinkResults::pollResult, &m_serialPollResults,
                     &link_serial::SerialPollResults::pollResult);
    // The serial link's watchdog answers land where the Ethernet link keeps the dialog's values.
    m_serialResults.setWatchdog(&m_tcpLink.watchdog());

    // Monitor > Enable as the user sets it, and the console socket's state, kept by the TCP link.
    QAction *timerEnable = m_window.menus().mnuTimerEnable();
    m_tcpLink.setMonitoringEnabled(timerEnable->isChecked());
    QObject::connect(timerEnable, &QAction::toggled, &m_tcpLink, &link_ethernet::ModbusTcpLink::setMonitoringEnabled);
    m_tcpLink.followConsole(m_ethernet.wsk3500());

    // Connect in serial mode opens the station search; a disconnect on either link unloads the trend.
    QObject::connect(&m_ethernet.events(), &link_ethernet::LinkEvents::stationSearchRequested, &m_serialLinkView,
                     &SerialLinkView::showStationSearch);
    QObject::connect(&ctx.events, &app::ControllerEvents::scopeUnloadRequested, &m_monitorMenuView,
                     &MonitorMenuView::unloadScope);
}

Subsystems::~Subsystems()
{
    // The window outlives the subsystems: closing it must not reach them. The views clear their
    // own hooks as they end; these are filled by views that end later than what they call.
    // The trend window uses the monitor commands and tables that end here.
    m_monitorMenuView.unloadScope();
    // The window outlives the data log,
    m_window.hooks().stopDataLog = [] {};
    // and the settings file: closing the window saves the default file through these,
    MainWindowHooks &h = m_window.hooks();
    h.mnuFileLoad_Click = {};
    h.mnuFileSave_Click = {};
    h.mnuFileSaveAs_Click = {};
    h.SaveSettingsFile = {};
    // and the module configuration.
    m_window.modulePages().hooks().SetAllTCP = {};
    m_window.modulePages().hooks().SetAllMBRTU = {};
}

} // namespace rigwell::gui
