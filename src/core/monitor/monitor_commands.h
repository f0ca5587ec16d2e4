#pragma once

#include "core/modbus/request_handles.h"
#include "core/monitor/trend_timer.h"

#include <QObject>
#include <QString>

#include <array>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {
class ModbusTcpLink;
}

namespace rigwell::monitor {

using link_ethernet::ModbusTcpLink;

// The Monitor menu on the link in use: Enable starts and stops the cyclic reads, Timer Interval
// sets their period (1 to 32766 ms) and the trend's sampling timer. On the Ethernet link the
// reads are those of `Modbus` (1 to 4) as the TCP link defined them; with the serial controller
// (MBRTUMode) they are defined here on `mbRTU` (11 to 14) each time they are switched on.
//
// Whether Monitor > Enable is checked is kept by the TCP link (isMonitoringEnabled); the
// commands set it there and announce the check mark and the Monitor button's picture, which
// the window shows.
class MonitorCommands : public QObject
{
    Q_OBJECT
public:
    // Pictures of the toolbar's Monitor button.
    static constexpr int kPictureStopped = 10;
    static constexpr int kPictureRunning = 11;
    // Timer Interval takes 1 to this; 32767 is refused.
    static constexpr int kLongestIntervalMs = 32766;

    MonitorCommands(CoreContext &ctx, ModbusTcpLink &tcpLink, QObject *parent = nullptr);

    // Monitor > Enable (also the toolbar's Monitor button): stops the reads when checked, else
    // starts them when the link of the current kind is open; with the link closed nothing at all.
    // While a flow waits a start is refused with the runner's line (its reads would share the
    // link with that flow's requests from inside its wait); a stop sends nothing and is taken.
    void mnuTimerEnable_Click();
    // Monitor > Timer Interval: asks for the interval. An accepted value defines and starts the
    // reads with it whatever the link and the check mark; 0 or less stops them; anything else
    // is an input error. Refused, before it asks, while a flow waits.
    void mnuTimerInterval_Click();

    // Enable's two halves, for whoever switches monitoring as Enable does. startMonitoring is
    // false only when refused because a flow waits.
    bool startMonitoring();
    void stopMonitoring();

    bool isMonitoring() const;
    // Defined by the last Enable or Timer Interval on the serial link (11 to 14).
    bool isSerialPollDefined(int handle) const;
    TrendTimer &trendTimer() { return m_trendTimer; }

signals:
    // Check mark of Monitor > Enable (`mnuTimerEnable`).
    void timerEnableChecked(bool checked);
    // Picture of the toolbar's Monitor button (kPictureStopped or kPictureRunning).
    void monitorPictureShown(int picture);

private:
    bool isLinkOpen() const;
    void setChecked(bool checked);
    void definePollRequests(int periodMs);
    void startPollRequests();
    void stopPollRequests();
    void defineSerialPollRequests();

    CoreContext &m_ctx;
    ModbusTcpLink &m_tcpLink;
    TrendTimer m_trendTimer;
    std::array<bool, 4> m_serialDefined{};
};

} // namespace rigwell::monitor
