#pragma once

#include "core/catalogue/address_mapping.h"
#include "core/catalogue/io_tables.h"
#include "core/link_serial/serial_link_results.h"
#include "core/monitor/modbus_tcp_link.h"

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The subsystems behind the main window's frame: created once beside the window, they plug
// their operations into its hooks and their widgets into its panels.
class Subsystems
{
public:
    Subsystems(CoreContext &ctx, MainWindow &window);
    Subsystems(const Subsystems &) = delete;
    Subsystems &operator=(const Subsystems &) = delete;

    catalogue::IoTables &ioTables() { return m_ioTables; }
    monitor::ModbusTcpLink &modbusTcpLink() { return m_tcpLink; }
    catalogue::AddressMapping &addressMapping() { return m_mapping; }
    link_serial::SerialLinkResults &serialResults() { return m_serialResults; }

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
    catalogue::IoTables m_ioTables;
    monitor::ModbusTcpLink m_tcpLink;
    link_serial::SerialLinkResults m_serialResults;
    catalogue::AddressMapping m_mapping;
};

} // namespace rigwell::gui
