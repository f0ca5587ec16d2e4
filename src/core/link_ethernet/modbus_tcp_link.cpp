#include "core/link_ethernet/modbus_tcp_link.h"

#include "core/app/core_context.h"
#include "core/catalogue/address_layout.h"
#include "core/catalogue/read_back_blocks.h"
#include "core/catalogue/value_conversions.h"
#include "core/link_ethernet/console_client.h"
#include "core/modbus/modbus_result_texts.h"

namespace rigwell::link_ethernet {

using modbus::ModbusMaster;
using modbus::tcp_handle::kFirstAwaited;
using modbus::tcp_handle::kLastAwaited;
using modbus::tcp_handle::kPollAI;
using modbus::tcp_handle::kPollAO;
using modbus::tcp_handle::kPollDI;
using modbus::tcp_handle::kPollDO;


ModbusTcpLink::ModbusTcpLink(CoreContext &ctx, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_watchdog(ctx.platform.clock)
{
    connect(&m_ctx.Modbus, &ModbusMaster::ResultOk, this, &ModbusTcpLink::Modbus_ResultOk);
    connect(&m_ctx.Modbus, &ModbusMaster::ResultError, this, &ModbusTcpLink::Modbus_ResultError);
}

void ModbusTcpLink::followConsole(const ConsoleClient &console)
{
    m_consoleConnected = console.isConnected();
    connect(&console, &ConsoleClient::connected, this, [this] { m_consoleConnected = true; });
    connect(&console, &ConsoleClient::closed, this, [this] { m_consoleConnected = false; });
}

bool ModbusTcpLink::OpenMBTCPConnection()
{
    ModbusMaster &master = m_ctx.Modbus;
    // The serial properties are set the same way for the TCP link.
    master.ComPort = 0;
    master.BaudIndex = 5;
    master.DataBitsCode = 1;
    master.ParityCode = 0;
    master.StopBitsCode = 0;
    master.AsciiMode = 0;

    // The address Connect read and the console and settings links use: never the box's text,
    // which the user may have changed since.
    const std::optional<platform::IpAddress> &address = m_ctx.state.ConnectedAddress;
    if (!address) {
        master.CloseLink();
        m_ctx.reportStatus(QStringLiteral("Error: no controller address has been connected"));
        return false;
    }
    master.IPOctet1 = address->octet(1);
    master.IPOctet2 = address->octet(2);
    master.IPOctet3 = address->octet(3);
    master.IPOctet4 = address->octet(4);
    master.TcpPort = m_port;
    master.TimeoutMs = m_replyTimeoutMs;
    bool opened = false;
    const QMetaObject::Connection watch =
        connect(&master, &ModbusMaster::linkOpened, this, [&opened] { opened = true; });
    master.OpenLink(); // the connection comes up in the background; not checked here
    disconnect(watch);

    // A new link starts at the default intervals; one kept open keeps those the user chose.
    if (opened) {
        m_ctx.session.PollInterval = kDefaultPollIntervalMs;
        m_diPeriodMs = kDefaultPollIntervalMs;
    }
    definePollRequests(m_diPeriodMs, m_ctx.session.PollInterval);
    if (isMonitoringEnabled())
        startPollRequests();
    return true;
}

void ModbusTcpLink::CloseMBTCPConnection()
{
    m_ctx.Modbus.CloseLink();
}

void ModbusTcpLink::definePollRequests(int diPeriodMs, int periodMs)
{
    ModbusMaster &master = m_ctx.Modbus;
    const state::ControllerState &s = m_ctx.state;
    const int unit = s.NetID;
    // Past a point the map does not know nothing is read: its layout there is a guess.
    const std::array<int, catalogue::kMapAreas> known = catalogue::pollQuantities(s);
    const std::array<int, kPollAO + 1> quantities{0, known[0], known[1], known[2], known[3]};
    m_diPeriodMs = diPeriodMs;
    for (int handle = kPollDI; handle <= kPollAO; ++handle) {
        const int quantity = quantities[std::size_t(handle)];
        const int period = handle == kPollDI ? diPeriodMs : periodMs;
        bool defined = false;
        if (quantity > 0) {
            switch (handle) {
            case kPollDI: defined = master.DefineReadDiscreteInputs(handle, unit, 0, quantity, period); break;
            case kPollDO: defined = master.DefineReadCoils(handle, unit, 0, quantity, period); break;
            case kPollAI: defined = master.DefineReadInputRegisters(handle, unit, 0, quantity, period); break;
            case kPollAO: defined = master.DefineReadHoldingRegisters(handle, unit, 0, quantity, period); break;
            }
        }
        if (!defined)
            master.StopRequest(handle); // an earlier definition must not go on
        m_pollDefined[std::size_t(handle)] = defined;
    }
}

void ModbusTcpLink::startPollRequests()
{
    for (int handle = kPollDI; handle <= kPollAO; ++handle)
        if (m_pollDefined[std::size_t(handle)])
            m_ctx.Modbus.StartRequest(handle);
}

void ModbusTcpLink::stopPollRequests()
{
    for (int handle = kPollDI; handle <= kPollAO; ++handle)
        m_ctx.Modbus.StopRequest(handle);
}

bool ModbusTcpLink::isPollRequestDefined(int handle) const
{
    return handle >= kPollDI && handle <= kPollAO && m_pollDefined[std::size_t(handle)];
}

void ModbusTcpLink::Modbus_ResultOk(int handle)
{
    if (handle >= kPollDI && handle <= kPollAO) {
        emit pollResult(handle);
        return;
    }
    if (handle < kFirstAwaited || handle > kLastAwaited)
        return;
    if (const catalogue::ReadBackBlock *block = catalogue::readBackBlockOfHandle(handle)) {
        catalogue::storeReadBack(m_ctx.stateWriter({}), *block, m_ctx.Modbus, handle);
    } else if (const auto failure = m_watchdog.takeResult(handle, m_ctx.Modbus, m_ctx.stateWriter({}))) {
        m_ctx.reportStatus(QStringLiteral(" Modbus ResultOK Function: ") + *failure);
        return;
    }
    // Last, after the values are stored: this releases the waiting requester.
    m_ctx.session.RequestDone[std::size_t(handle)] = true;
}

void ModbusTcpLink::Modbus_ResultError(int handle, int code)
{
    if (handle >= kFirstAwaited && handle <= kLastAwaited)
        m_ctx.session.RequestDone[std::size_t(handle)] = true;
    if (code == modbus::NoError)
        m_ctx.status.clear();
    else if (code == modbus::LinkClosedError && m_ctx.session.CommunicationMode != state::kModeOnlineEthernet)
        // The runs our own Disconnect ended: the line of the flow or Disconnect stays.
        return;
    else
        m_ctx.reportStatus(modbus::modbusResultErrorLine(modbus::RequestName(handle), code,
                                                         m_ctx.Modbus.LastExceptionCode(handle)));
}

} // namespace rigwell::link_ethernet
