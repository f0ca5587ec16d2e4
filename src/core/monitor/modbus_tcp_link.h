#pragma once

#include "core/modbus/request_handles.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::monitor {

inline constexpr int kModbusTcpTimeoutMs = 3000;
inline constexpr int kDefaultPollIntervalMs = 1000;
inline constexpr int kDefaultModbusTcpPort = 502;

// The main window's Modbus TCP link to an Ethernet slot controller (`Modbus` of the core
// context): opening it with the four cyclic reads, and its two result events for every request
// placed on it. One instance per context: it connects itself to the master's events.
//
// What the window owns is read through sources the window sets: the text of the address box
// `txtIP`, whether the Monitor menu's enable item is checked and whether the console socket is
// connected. Unset sources read as "" and false.
class ModbusTcpLink : public QObject
{
    Q_OBJECT
public:
    explicit ModbusTcpLink(CoreContext &ctx, QObject *parent = nullptr);

    void setAddressTextSource(std::function<QString()> source) { m_addressText = std::move(source); }
    void setMonitoringEnabledSource(std::function<bool()> source) { m_monitoringEnabled = std::move(source); }
    void setConsoleConnectedSource(std::function<bool()> source) { m_consoleConnected = std::move(source); }
    void setModbusPort(int port) { m_port = port; }

    QString addressText() const { return m_addressText ? m_addressText() : QString(); }
    bool isMonitoringEnabled() const { return m_monitoringEnabled && m_monitoringEnabled(); }
    bool isConsoleConnected() const { return m_consoleConnected && m_consoleConnected(); }

    // Points `Modbus` at the address in `txtIP` (time-out 3000 ms) and opens it, sets
    // PollInterval to 1000, defines the cyclic reads with the current totals and starts them
    // when monitoring is enabled. An address that is not four numbers 0 to 255 closes the link,
    // reports "<time>Error: <why>" and gives false; whether the link comes up is not checked.
    bool OpenMBTCPConnection();
    void CloseMBTCPConnection();

    // Defines the cyclic reads from address 0 with unit NetID: DI of DITotal + TotalSlot bits
    // with `diPeriodMs`, DO, AI and AO of their totals with `periodMs`. A read of quantity 0 is
    // not defined, and stopped when an earlier definition runs.
    void DefinePollRequests(int diPeriodMs, int periodMs);
    // Starts (or stops) repeating the reads that DefinePollRequests defined, in handle order.
    void StartPollRequests();
    void StopPollRequests();
    bool isPollRequestDefined(int handle) const;

    // Result events of `Modbus`. ResultOk stores the read-backs (7 to 10) and marks the awaited
    // handles (5 to 14) done; the cyclic reads are handed on through pollResult. ResultError
    // reports the request in the status box and marks the awaited handles done, so their
    // waiters end also when the request failed.
    void Modbus_ResultOk(int handle);
    void Modbus_ResultError(int handle, int code);

signals:
    // A cyclic read (1 to 4) succeeded; its values are in the master's buffers. Writing them
    // into the tables is the poll results' job.
    void pollResult(int handle);

private:
    CoreContext &m_ctx;
    std::function<QString()> m_addressText;
    std::function<bool()> m_monitoringEnabled;
    std::function<bool()> m_consoleConnected;
    int m_port = kDefaultModbusTcpPort;
    std::array<bool, modbus::tcp_handle::kPollAO + 1> m_pollDefined{};
};

} // namespace rigwell::monitor
