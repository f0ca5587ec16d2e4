#pragma once

#include "core/config/set_all.h"
#include "core/mapping/address_mapping.h"
#include "core/io_tables/io_tables.h"
#include "core/config/dio_config.h"
#include "core/config/cjc_settings.h"
#include "core/files/data_log.h"
#include "core/files/mapping_export.h"
#include "core/files/recovery.h"
#include "core/files/settings_file.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/serial_com_ports.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_open.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_serial/serial_poll_results.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"
#include "core/monitor/poll_results.h"
#include "gui/app/shared_controls_view.h"
#include "gui/config/counter_config_view.h"
#include "gui/link_ethernet/ethernet_link_view.h"
#include "gui/link_serial/serial_com_view.h"
#include "gui/link_serial/serial_link_view.h"
#include "gui/link_serial/serial_open_view.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/monitor/monitor_menu_view.h"
#include "gui/monitor/scope_window.h"
#include "core/config/do_power_safe.h"
#include "core/config/module_refresh.h"
#include "gui/config/do_power_safe_view.h"
#include "gui/config/module_refresh_view.h"

#include <QPointer>

#include <memory>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;
class DataLogView;
class RecoveryView;
class SetAllView;
class DioConfigView;
class ControllerDialogsView;
class CjcView;
class SettingsFileView;

// The subsystems behind the main window's frame: created once beside the window, they plug
// their operations into its hooks and their widgets into its panels, and keep in core what the
// user sets in the window (the address typed, Monitor > Enable). The Ethernet link takes its
// ports from `ports` (the controller's defaults unless a test gives its own). A new subsystem is
// registered here once.
class Subsystems
{
public:
    Subsystems(CoreContext &ctx, MainWindow &window, const link_ethernet::LinkPorts &ports = {});
    ~Subsystems();
    Subsystems(const Subsystems &) = delete;
    Subsystems &operator=(const Subsystems &) = delete;

    io_tables::IoTables &ioTables() { return m_ioTables; }
    rigwell::link_ethernet::ModbusTcpLink &modbusTcpLink() { return m_tcpLink; }
    rigwell::monitor::MonitorCommands &monitorCommands() { return m_monitorCommands; }
    rigwell::monitor::PollResults &pollResults() { return m_pollResults; }
    mapping::AddressMapping &addressMapping() { return m_mapping; }
    // The text report and JSON export of the address mapping (saving and Config Text call them).
    rigwell::files::MappingExport &mappingExport() { return m_mappingExport; }
    link_serial::SerialLinkResults &serialResults() { return m_serialResults; }
    link_serial::SerialLink &serialLink() { return m_serialLink; }
    link_serial::SerialOpen &serialOpen() { return m_serialOpen; }
    link_serial::SerialComPorts &serialComPorts() { return m_serialComPorts; }
    link_serial::SerialPollResults &serialPollResults() { return m_serialPollResults; }
    link_ethernet::EthernetLink &ethernetLink() { return m_ethernet; }
    EthernetLinkView &ethernetLinkView() { return m_ethernetView; }
    rigwell::monitor::OutputWrites &outputWrites() { return m_outputWrites; }
    files::DataLog &dataLog() { return m_dataLog; }
    // Recovery from a settings file (the toolbar's Recover) and its windows.
    rigwell::files::Recovery &recovery() { return m_recovery; }
    RecoveryView &recoveryView() { return *m_recoveryView; }
    // The counter and encoder pages' Set buttons.
    CounterConfigView &counterConfigView() { return m_counterConfigView; }
    // Saving and loading settings files (the File menu, the default load and save).
    rigwell::files::SettingsFile &settingsFile() { return m_settingsFile; }
    // `frmScope` while it is open, else null.
    monitor::ScopeWindow *scopeWindow() const { return m_scopeWindow; }
    // `frmSearch` while it is open, else null.
    frmSearch *stationSearch() const { return m_stationSearch; }
    rigwell::config::SetAll &setAll() { return m_setAll; }
    rigwell::config::DioConfig &dioConfig() { return *m_dioConfig; }
    // cmdWDT and cmdIPFilter with the watchdog and whitelist dialogs.
    ControllerDialogsView &controllerDialogsView() { return *m_controllerDialogsView; }
    // The CJC dialog and the AI filter button.
    config::CjcSettings &cjcSettings() { return m_cjcSettings; }
    CjcView &cjcView() { return *m_cjcView; }

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
    io_tables::IoTables m_ioTables;
    rigwell::link_ethernet::ModbusTcpLink m_tcpLink;
    rigwell::monitor::PollResults m_pollResults;
    link_serial::SerialLinkResults m_serialResults;
    link_serial::SerialPollResults m_serialPollResults;
    mapping::AddressMapping m_mapping;
    rigwell::files::MappingExport m_mappingExport;
    link_ethernet::EthernetLink m_ethernet;
    EthernetLinkView m_ethernetView;
    SharedControlsView m_sharedControlsView;
    link_serial::SerialLink m_serialLink;
    SerialLinkView m_serialLinkView;
    link_serial::SerialOpen m_serialOpen;
    SerialOpenView m_serialOpenView;
    link_serial::SerialComPorts m_serialComPorts;
    SerialComView m_serialComView;
    rigwell::monitor::MonitorCommands m_monitorCommands;
    MonitorMenuView m_monitorMenuView;
    rigwell::monitor::OutputWrites m_outputWrites;
    files::DataLog m_dataLog;
    CounterConfigView m_counterConfigView;
    std::unique_ptr<DataLogView> m_dataLogView;
    rigwell::files::Recovery m_recovery;
    std::unique_ptr<RecoveryView> m_recoveryView;
    config::CjcSettings m_cjcSettings;
    std::unique_ptr<CjcView> m_cjcView;
    rigwell::files::SettingsFile m_settingsFile;
    std::unique_ptr<SettingsFileView> m_settingsFileView;
    QPointer<monitor::ScopeWindow> m_scopeWindow;
    QPointer<frmSearch> m_stationSearch;
    // Module configuration.
    rigwell::config::SetAll m_setAll;
    std::unique_ptr<SetAllView> m_setAllView;
    // The Set buttons of the 3550 split, the DI counters and the 34082 mode.
    std::unique_ptr<rigwell::config::DioConfig> m_dioConfig;
    std::unique_ptr<DioConfigView> m_dioConfigView;
    // DO power-on and safe values; refresh and identity check.
    std::unique_ptr<config::DOPowerSafe> m_doPowerSafe;
    std::unique_ptr<DOPowerSafeView> m_doPowerSafeView;
    std::unique_ptr<config::ModuleRefresh> m_moduleRefresh;
    std::unique_ptr<ModuleRefreshView> m_moduleRefreshView;
    std::unique_ptr<ControllerDialogsView> m_controllerDialogsView;
};

} // namespace rigwell::gui
