#pragma once

#include "core/monitor/strip_chart_model.h"
#include "core/monitor/trend_channels.h"
#include "core/monitor/trend_range.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::monitor {

class MonitorCommands;
class OutputWrites;

// The trend window's state while it is loaded (`frmScope` without its widgets): the channel
// table, the chart `Scope` and the sampling timer `Timer1`, which follows the interval and
// running state kept by MonitorCommands::trendTimer(). A window opened later builds a new one
// and so starts empty.
class TrendScope : public QObject
{
    Q_OBJECT
public:
    TrendScope(CoreContext &ctx, const io_tables::IoTables &tables, MonitorCommands &commands,
               OutputWrites &writes, std::function<double()> randomFraction = {},
               QObject *parent = nullptr);
    ~TrendScope() override;

    TrendChannels &channels() { return m_channels; }
    StripChartModel &chart() { return m_chart; }
    const QTimer &Timer1() const { return m_timer; }

    // `Timer1_Timer`: one point per channel (a gap where its row has no number), the chart time,
    // then the channel dialog's value (valueShown) for a DI, DO or AI channel.
    void Timer1_Timer();
    // `Scope_Notify`: numbers the tracks and sets each lower bound 0.1 below its upper bound.
    void Scope_Notify();
    // Pause toggles; true when the chart is now paused (the button then reads "Continue").
    bool cmdPause_Click();
    // The grid's Visible cell: hides or shows channel k's line; its new visibility.
    bool toggleVisible(int k);
    // The grid's Color cell: the colour dialog's answer for channel k's line.
    TrendColour changeColour(int k);

    // The range dialog: what it shows and its Set.
    TrendRange range() const;
    void applyRange(const TrendRangeChange &change);

signals:
    // The channel dialog's value box at a tick.
    void valueShown(const QString &text);

private:
    void followTimer();
    void applyChannel(int k);
    void clearChart();

    CoreContext &m_ctx;
    const io_tables::IoTables &m_tables;
    MonitorCommands &m_commands;
    StripChartModel m_chart;
    TrendChannels m_channels;
    QTimer m_timer;
};

} // namespace rigwell::monitor
