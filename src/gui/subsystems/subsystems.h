#pragma once

#include "core/config/cjc_settings.h"
#include "core/config/dio_config.h"
#include "core/config/do_power_safe.h"
#include "core/config/module_refresh.h"
#include "core/config/set_all.h"
#include "core/files/data_log.h"
#include "core/files/mapping_export.h"
#include "core/files/recovery.h"
#include "core/files/settings_file.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/link_serial/serial_com_ports.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_serial/serial_open.h"
#include "core/link_serial/serial_poll_results.h"
#include "core/mapping/address_mapping.h"
#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"
#include "core/monitor/poll_results.h"
#include "gui/app/shared_controls_view.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/counter_config_view.h"
#include "gui/config/dio_config_view.h"
#include "gui/config/do_power_safe_view.h"
#include "gui/config/module_refresh_view.h"
#include "gui/config/set_all_view.h"
#include "gui/files/recovery_view.h"
#include "gui/files/settings_file_view.h"
#include "gui/link_ethernet/ethernet_link_view.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/link_serial/serial_com_view.h"
#include "gui/link_serial/serial_link_view.h"
#include "gui/link_serial/serial_open_view.h"
#include "gui/maintenance/update_firmware_menu.h"
#include "gui/monitor/monitor_menu_view.h"
#include "gui/monitor/scope_window.h"

#include <QPointer>

#include <memory>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;
class DataLogView;

// The registration of the subsystems behind the main window's frame: each core class and the view
// that shows it, built in order, each given what it needs, and the connections between them.
// The views plug their handlers into the window's hooks and their widgets into its panels. The
// Ethernet link takes its ports from `ports` (the controller's defaults unless a test gives its
// own). A new subsystem is registered here once.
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
    RecoveryView &recoveryView() { return m_recoveryView; }
    // The counter and encoder pages' Set buttons.
    CounterConfigView &counterConfigView() { return m_counterConfigView; }
    // Saving and loading settings files (the File menu, the default load and save).
    rigwell::files::SettingsFile &settingsFile() { return m_settingsFile; }
    // `frmScope` while it is open, else null.
    monitor::ScopeWindow *scopeWindow() const { return m_monitorMenuView.scopeWindow(); }
    // `frmSearch` while it is open, else null.
    frmSearch *stationSearch() const { return m_serialLinkView.stationSearch(); }
    // The COM-port panel of the serial controller.
    SerialComView &serialComView() { return m_serialComView; }
    rigwell::config::SetAll &setAll() { return m_setAll; }
    rigwell::config::DioConfig &dioConfig() { return m_dioConfig; }
    // cmdWDT and cmdIPFilter with the watchdog and whitelist dialogs.
    ControllerDialogsView &controllerDialogsView() { return m_controllerDialogsView; }
    // The CJC dialog and the AI filter button.
    config::CjcSettings &cjcSettings() { return m_cjcSettings; }
    CjcView &cjcView() { return m_cjcView; }

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
    // The I/O tables, the links and the monitoring.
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
    rigwell::monitor::OutputWrites m_outputWrites;
    MonitorMenuView m_monitorMenuView;
    // Files.
    files::DataLog m_dataLog;
    std::unique_ptr<DataLogView> m_dataLogView; // built with the tables' view
    CounterConfigView m_counterConfigView;
    rigwell::files::Recovery m_recovery;
    RecoveryView m_recoveryView;
    config::CjcSettings m_cjcSettings;
    CjcView m_cjcView;
    rigwell::files::SettingsFile m_settingsFile;
    SettingsFileView m_settingsFileView;
    // Module configuration.
    rigwell::config::SetAll m_setAll;
    SetAllView m_setAllView;
    rigwell::config::DioConfig m_dioConfig;
    DioConfigView m_dioConfigView;
    config::DOPowerSafe m_doPowerSafe;
    DOPowerSafeView m_doPowerSafeView;
    config::ModuleRefresh m_moduleRefresh;
    ModuleRefreshView m_moduleRefreshView;
    ControllerDialogsView m_controllerDialogsView;
    // Maintenance.
    UpdateFirmwareMenu m_updateFirmwareMenu;
};

} // namespace rigwell::gui
