#include "gui/subsystems/subsystems.h"

#include "core/app/core_context.h"
#include "core/io_tables/tag_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/set_all_view.h"
#include "gui/config/dio_config_view.h"
#include "gui/config/cjc_dialog.h"
#include "gui/pages/module_pages.h"
#include "gui/maintenance/update_firmware_window.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/files/data_log_view.h"
#include "gui/files/recovery_view.h"
#include "gui/files/match_windows.h"
#include "gui/files/settings_file_view.h"
#include "gui/monitor/io_tables_view.h"
#include "gui/monitor/output_writes_view.h"
#include "gui/pages/module_pages.h"

#include <QAction>
#include <QLineEdit>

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
      m_monitorMenuView(m_monitorCommands, window),
      m_outputWrites(ctx, m_ioTables),
      m_dataLog(ctx, m_ioTables, m_pollResults),
      m_counterConfigView(ctx, window.modulePages(), window.slotPanel(), window.busyLock(), m_ethernet.wsk3500(),
                          m_serialLink.mailbox(), [&window](int slot) { window.optSlot_Click(slot); }),
      m_recovery(ctx, m_ethernet),
      m_cjcSettings(ctx, m_ethernet.wsk3500()),
      m_settingsFile(ctx, m_tcpLink.watchdog(), m_mappingExport),
      m_setAll(ctx, m_ethernet.wsk3500(), m_serialLink.mailbox(), m_outputWrites, m_mapping)
{
    // The address map's tables take the stand-in's place (and so get the language texts).
    auto *ioTablesView = new monitor::IoTablesView(m_ioTables);
    m_window.installIoTables(ioTablesView);
    QObject::connect(&ctx.events, &app::ControllerEvents::valueHeaderShown, ioTablesView,
                     &monitor::IoTablesView::setValueHeader);
    new monitor::OutputWritesView(m_outputWrites, *ioTablesView, m_window, ioTablesView);
    m_dataLogView = std::make_unique<DataLogView>(m_dataLog, m_window, *ioTablesView);
    m_recoveryView = std::make_unique<RecoveryView>(m_recovery, m_window);

    QObject::connect(&m_tcpLink, &rigwell::link_ethernet::ModbusTcpLink::pollResult, &m_pollResults,
                     &rigwell::monitor::PollResults::pollResult);
    QObject::connect(&m_serialResults, &link_serial::SerialLinkResults::pollResult, &m_serialPollResults,
                     &link_serial::SerialPollResults::pollResult);

    // What the user sets in the window, kept in core as it changes.
    using rigwell::link_ethernet::ModbusTcpLink;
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

    // The exports write the frame's texts and the tables' headers as the window shows them.
    m_ctx.state.IPText = txtIP->text();
    QObject::connect(txtIP, &QLineEdit::textChanged, txtIP, [this](const QString &text) { m_ctx.state.IPText = text; });
    QLineEdit *txtModbusLibVersion = m_window.controllerFrame().txtModbusLibVersion();
    m_ctx.state.ModbusLibVersionText = txtModbusLibVersion->text();
    QObject::connect(txtModbusLibVersion, &QLineEdit::textChanged, txtModbusLibVersion,
                     [this](const QString &text) { m_ctx.state.ModbusLibVersionText = text; });
    m_mappingExport.setHeadingSource([this, view = QPointer<monitor::IoTablesView>(ioTablesView)](io_tables::IoTable t) {
        return view ? rigwell::files::modelHeadings(*view->model(t)) : rigwell::files::languageHeadings(m_ctx);
    });

    // Tags and descriptions typed into the tables, and Clear, go to the tag file through core.
    QObject::connect(ioTablesView, &monitor::IoTablesView::tableEditCommitted, ioTablesView,
                     [this](io_tables::IoTable table, int row, int column, const QString &text) {
                         rigwell::io_tables::TagFile(m_ctx).commitTableEdit(m_ioTables, table, row, column, text);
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
    QObject::connect(&ctx.events, &app::ControllerEvents::scopeUnloadRequested, &m_window, unloadScope);
    // The serial link's watchdog answers land where the Ethernet link keeps the dialog's values.
    m_serialResults.setWatchdog(&m_tcpLink.watchdog());
    // The station search of the serial controller: not modal, one at a time (a closed one is
    // on its way out).
    m_ethernetView.setStationSearch([this] {
        if (!m_stationSearch || !m_stationSearch->isVisible())
            m_stationSearch = new frmSearch(m_ctx, m_window);
        m_stationSearch->show();
        m_stationSearch->raise();
        m_stationSearch->activateWindow();
    });
    // The COM-port panel's Set on the serial controller.
    m_ethernetView.setSerialComSet([this] { m_serialComView.cmdSetCOMPortSetting_Click(); });
    // The maintenance window, modal; each showing starts afresh with its own OS client.
    m_window.hooks().mnuUpdateFirmware_Click = [this] {
        maintenance::UpdateFirmwareWindow frmUpdateFirmware(m_ctx, {}, &m_window);
        if (m_window.hooks().runModal) {
            frmUpdateFirmware.setRunModal(m_window.hooks().runModal);
            m_window.hooks().runModal(frmUpdateFirmware);
        }
    };
    // The CJC dialog and the AI filter button of the analog page.
    m_cjcView = std::make_unique<CjcView>(m_cjcSettings, m_ethernet.events(), m_window.modulePages().hooks(),
                                          m_window.busyLock(), &m_window);
    m_settingsFileView = std::make_unique<SettingsFileView>(m_window, m_settingsFile, ctx.events);
    m_window.hooks().mnuClearTagDescription_Click = [this, txtIP] {
        rigwell::io_tables::TagFile(m_ctx).ClearTagFile(txtIP->text());
    };

    // Module configuration: the page buttons' commands.
    m_setAllView = std::make_unique<SetAllView>(m_setAll, m_window.modulePages(), [this] {
        const MainMenus &menus = m_window.menus();
        if (menus.mnuScaleValue()->isChecked())
            return app::DisplayScale::Value;
        if (menus.mnuScaleHexadecimal()->isChecked())
            return app::DisplayScale::Hexadecimal;
        return app::DisplayScale::Decimal;
    });
    // The 3550 split, the DI counters and the 34082 mode, on either link.
    m_dioConfig = std::make_unique<rigwell::config::DioConfig>(
        ctx, m_ethernet.wsk3500(), m_serialLink, m_serialOpen.readout());
    m_dioConfigView = std::make_unique<DioConfigView>(ctx, *m_dioConfig, m_window.modulePages(),
                                                      m_window.slotPanel(), m_window.busyLock());
    // The DO power-on and safe Set buttons; the refresh and identity check of the frame.
    m_doPowerSafe = std::make_unique<config::DOPowerSafe>(ctx, m_outputWrites, m_serialLink.mailbox());
    m_doPowerSafeView = std::make_unique<DOPowerSafeView>(m_window.modulePages(), m_window.slotPanel(),
                                                          m_window.busyLock(), ctx.state, *m_doPowerSafe);
    m_moduleRefresh = std::make_unique<config::ModuleRefresh>(ctx, m_ethernet, m_serialLink, m_serialOpen.readout());
    ControllerFrame &frame = m_window.controllerFrame();
    m_moduleRefreshView = std::make_unique<ModuleRefreshView>(
        frame.cmdRefresh_3500E(), frame.cmdMoreInfo_IO_Match_3500E(), m_window.busyLock(), *m_moduleRefresh, [this] {
            frmMoreInfo_IO_Match_3500E window(m_ctx.state, &m_window);
            if (m_window.hooks().runModal)
                m_window.hooks().runModal(window);
        });
    // The watchdog and whitelist dialogs with their buttons.
    m_controllerDialogsView = std::make_unique<ControllerDialogsView>(
        ctx, m_window.controllerFrame().fmeController_3500E(), &m_window, [this] { return m_window.ipFilterDialog(); },
        m_ethernet, m_tcpLink.watchdog(), m_serialLink.mailbox());
}

Subsystems::~Subsystems()
{
    // The trend window uses the monitor commands and tables that end here.
    delete m_scopeWindow.data();
    delete m_stationSearch.data();
    // The window outlives the data log.
    m_window.hooks().stopDataLog = [] {};
    // and the settings file: closing the window saves the default file through these.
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
