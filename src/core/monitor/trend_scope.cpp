/*
 * Drives the trend window's chart from a QTimer that mirrors the shared TrendTimer. Each timeout
 * samples every channel through trendSamples and adds one point per channel to the chart. Channel
 * additions and clears from TrendChannels are copied into the chart's per-variable settings. The
 * chart's notify renumbers the tracks and narrows their bounds. The range dialog reads and writes
 * the buffer size, the x span, track 0's y limits and the shared timer interval. Destruction
 * resets the shared timer, so a later window starts from the initial interval, stopped.
 */
#include "core/monitor/trend_scope.h"

#include "core/app/core_context.h"
#include "core/monitor/monitor_commands.h"
#include "core/monitor/trend_sampling.h"

#include <cmath>
#include <limits>

namespace rigwell::monitor {

TrendScope::TrendScope(CoreContext &ctx, const io_tables::IoTables &tables, MonitorCommands &commands,
                       OutputWrites &writes, std::function<double()> randomFraction, QObject *parent)
    : QObject(parent),
      m_ctx(ctx),
      m_tables(tables),
      m_commands(commands),
      m_chart(this),
      m_channels(ctx, tables, commands, writes, std::move(randomFraction), this),
      m_timer(this)
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    // This call is needed here because TrendTimer emits changed only when a value actually
    // changes, so the connection below sees later changes only. Without it, a timer that was set
    // before the window opened would not run.
    followTimer();
    connect(&commands.trendTimer(), &TrendTimer::changed, this, &TrendScope::followTimer);
    connect(&m_timer, &QTimer::timeout, this, &TrendScope::Timer1_Timer);
    connect(&m_chart, &StripChartModel::notify, this, &TrendScope::Scope_Notify);
    connect(&m_channels, &TrendChannels::channelAdded, this, &TrendScope::applyChannel);
    connect(&m_channels, &TrendChannels::cleared, this, &TrendScope::clearChart);
}

TrendScope::~TrendScope()
{
    // The timer ends with the window; a later one starts at 1000 ms, stopped, unless Timer
    // Interval sets it before.
    m_commands.trendTimer().set(TrendTimer::kInitialIntervalMs, false);
}

void TrendScope::followTimer()
{
    const TrendTimer &t = m_commands.trendTimer();
    m_timer.setInterval(t.intervalMs());
    // An interval of 0 does not tick.
    if (t.isEnabled() && t.intervalMs() > 0)
        m_timer.start();
    else
        m_timer.stop();
}

void TrendScope::applyChannel(int k)
{
    // k must index an existing channel, because channels() is read without a bounds check.
    const TrendChannel &c = m_channels.channels()[std::size_t(k)];
    m_chart.selectVariable(k);
    m_chart.setDrawMode(k, StripChartModel::DrawLines);
    m_chart.setTrack(k, c.track);
    m_chart.setDigital(k, c.digital);
    m_chart.setColour(k, c.colour);
    m_chart.setVisible(k, true);
}

void TrendScope::clearChart()
{
    // Every chart variable, used or not, gets the clear colour before the data is dropped.
    for (int v = 0; v < StripChartModel::kVariableCount; ++v)
        m_chart.setColour(v, kTrendClearColour);
    m_chart.clearData();
}

void TrendScope::Timer1_Timer()
{
    const std::vector<std::optional<double>> samples = trendSamples(m_tables, m_channels.channels());
    // Sample k matches chart variable k because trendSamples keeps channel order. A channel
    // without a number is plotted as NaN, which leaves a gap.
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double now = StripChartModel::chartTimeFromDateTime(m_ctx.platform.clock.now());
        m_chart.addPoint(int(k), now, samples[k].value_or(std::numeric_limits<double>::quiet_NaN()));
        m_chart.setChartTime(StripChartModel::chartTimeFromDateTime(m_ctx.platform.clock.now()));
    }
    if (const std::optional<QString> value = m_channels.selectedChannelValue())
        emit valueShown(*value);
}

void TrendScope::Scope_Notify()
{
    // The chart has tracks 0 to 3: the fourth step is refused by it, as the design leaves it.
    for (int t = 1; t <= StripChartModel::kTrackCount; ++t) {
        if (!m_chart.selectTrack(t))
            continue;
        m_chart.setTrackNumber(t, t);
        // For example, an upper bound of 5.0 gives a lower bound of 4.9.
        m_chart.setLowerBound(t, m_chart.upperBound(t) - 0.1);
    }
}

bool TrendScope::cmdPause_Click()
{
    m_chart.setPaused(!m_chart.isPaused());
    return m_chart.isPaused();
}

bool TrendScope::toggleVisible(int k)
{
    const bool visible = !m_chart.variable(k).visible;
    m_chart.selectVariable(k);
    m_chart.setVisible(k, visible);
    return visible;
}

TrendColour TrendScope::changeColour(int k)
{
    const TrendColour colour = m_channels.askColour();
    m_chart.selectVariable(k);
    m_chart.setColour(k, colour);
    return colour;
}

TrendRange TrendScope::range() const
{
    TrendRange r;
    r.bufferSize = m_chart.bufferSize();
    r.xSpanDays = m_chart.xSpanDays();
    // Set changes track 0, so the dialog shows track 0 whichever track is selected.
    r.yMax = m_chart.yMax(0);
    r.yMin = m_chart.yMin(0);
    r.timerIntervalMs = m_commands.trendTimer().intervalMs();
    return r;
}

void TrendScope::applyRange(const TrendRangeChange &change)
{
    if (change.bufferSize)
        m_chart.setBufferSize(*change.bufferSize);
    if (change.yMax) {
        // Each limit is written both as the Y limit and as the range limit of track 0. A change
        // without yMax leaves both as they were.
        m_chart.selectTrack(0);
        m_chart.setYMax(0, *change.yMax);
        m_chart.setRangeMax(0, *change.yMax);
    }
    if (change.yMin) {
        m_chart.selectTrack(0);
        m_chart.setYMin(0, *change.yMin);
        m_chart.setRangeMin(0, *change.yMin);
    }
    // The interval goes to the shared TrendTimer, and its changed signal comes back through
    // followTimer to reset m_timer.
    if (change.timerIntervalMs)
        m_commands.trendTimer().setIntervalMs(*change.timerIntervalMs);
    if (change.xSpanDays)
        m_chart.setXSpanDays(*change.xSpanDays);
}

} // namespace rigwell::monitor
