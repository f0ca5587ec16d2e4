#pragma once

#include "core/modbus/request_handles.h"
#include "core/watchdog/watchdog_results.h"

#include <QObject>
#include <QString>

#include <array>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

class ConsoleClient;

inline constexpr int kModbusTcpTimeoutMs = 3000;
inline constexpr int kDefaultPollIntervalMs = 1000;
inline constexpr int kDefaultModbusTcpPort = 502;

// The main window's Modbus TCP link to an Ethernet slot controller (`Modbus` of the core
// context): opening it with the four cyclic reads, and its two result events for every request
// placed on it. One instance per context: it connects itself to the master's events.
//
// Whether Monitor > Enable (`mnuTimerEnable`) is checked is kept here, set by the window when it
// changes; whether the console socket is connected is set by whoever owns that link. Both start
// false. The address is ControllerState::ConnectedAddress, the one the console link was opened to.
class ModbusTcpLink : public QObject
{
    Q_OBJECT
public:
    explicit ModbusTcpLink(CoreContext &ctx, QObject *parent = nullptr);

    void setMonitoringEnabled(bool enabled) { m_monitoringEnabled = enabled; }
    void setConsoleConnected(bool connected) { m_consoleConnected = connected; }
    // Keeps isConsoleConnected in step with the console socket's own connect and close from now on.
    void followConsole(const ConsoleClient &console);
    void setModbusPort(int port) { m_port = port; }
    // The master's reply time-out set at every open; tests scale it down.
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }

    bool isMonitoringEnabled() const { return m_monitoringEnabled; }
    bool isConsoleConnected() const { return m_consoleConnected; }

    // Points `Modbus` at the connected address (ConnectedAddress) (time-out 3000 ms) and opens
    // it, sets PollInterval to 1000, defines the cyclic reads with the current totals and starts
    // them when monitoring is enabled. A link already open to that address is kept with the
    // intervals the user chose (a rebuild before a save changes no interval). Without a connected address it closes the link, reports
    // "<time>Error: <why>" and gives false; whether the link comes up is not checked.
    bool OpenMBTCPConnection();
    void CloseMBTCPConnection();

    // Defines the cyclic reads from address 0 with unit NetID: DI of DITotal + TotalSlot bits
    // with `diPeriodMs`, DO, AI and AO of their totals with `periodMs`; an area the map does not
    // know whole only up to its first point without address. A read of quantity 0 is not
    // defined, and stopped when an earlier definition runs.
    void definePollRequests(int diPeriodMs, int periodMs);
    // Starts (or stops) repeating the reads that definePollRequests defined, in handle order.
    void startPollRequests();
    void stopPollRequests();
    bool isPollRequestDefined(int handle) const;

    // Result events of `Modbus`. ResultOk stores the read-backs (7 to 10) and the watchdog
    // results (11 to 14) and marks the awaited handles (5 to 14) done; the cyclic reads are
    // handed on through pollResult. A result that cannot be handled (a set watchdog time that
    // is not a number) is reported as "<time> Modbus ResultOK Function: <why>" and leaves its
    // flag unset: its waiter ends at the wait's own limit. ResultError writes the watchdog's
    // error lines (12 to 14), marks the awaited handles done, so their waiters end also when
    // the request failed, and reports the request in the status box.
    void Modbus_ResultOk(int handle);
    void Modbus_ResultError(int handle, int code);

    // The watchdog dialog's boxes, filled by the results of handles 11 to 14.
    watchdog::WatchdogResults &watchdog() { return m_watchdog; }

signals:
    // A cyclic read (1 to 4) succeeded; its values are in the master's buffers. Writing them
    // into the tables is the poll results' job.
    void pollResult(int handle);

private:
    CoreContext &m_ctx;
    bool m_monitoringEnabled = false;
    bool m_consoleConnected = false;
    int m_port = kDefaultModbusTcpPort;
    int m_replyTimeoutMs = kModbusTcpTimeoutMs;
    std::array<bool, modbus::tcp_handle::kPollAO + 1> m_pollDefined{};
    int m_diPeriodMs = kDefaultPollIntervalMs;   // of the last definePollRequests
    watchdog::WatchdogResults m_watchdog;
};

} // namespace rigwell::link_ethernet
