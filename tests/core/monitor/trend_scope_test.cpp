// The trend's chart and timer as the window drives them: points per tick, gaps, pause, Clear,
// the track notification and the range dialog's Set.
#include "read_back_rig.h"

#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"
#include "core/monitor/trend_scope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;
using monitor::StripChartModel;
using monitor::TrendScope;

namespace {

class TrendScopeTest : public ::testing::Test
{
protected:
    TrendScopeTest()
    {
        // There is one slot, and the same row is added to DO and AI at offsets 0 and 1. Form_Load
        // runs here so that add() can take channels straight away.
        rig.s.TotalSlot = 1;
        for (int i = 0; i < 2; ++i) {
            IoTableRow r;
            r.offset = i;
            r.AddressLabel = io_tables::AddressLabel(i);
            rig.tables.addRow(IoTable::DO, r);
            rig.tables.addRow(IoTable::AI, r);
        }
        scope->channels().Form_Load();
    }

    // Adds `n` channels from the selectors.
    void add(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(scope->channels().cmdAdd_Click(), monitor::TrendChannels::AddResult::Added);
    }
    // Moves the fake clock on before firing the timer handler, so each tick's points get a later
    // time.
    void tick(int secondsLater)
    {
        rig.fixture.clock.setNow(rig.fixture.clock.now().addSecs(secondsLater));
        scope->Timer1_Timer();
    }

    MappingRig rig;
    monitor::MonitorCommands commands{rig.ctx, rig.tcp};
    monitor::OutputWrites writes{rig.ctx, rig.tables};
    std::unique_ptr<TrendScope> scope = std::make_unique<TrendScope>(rig.ctx, rig.tables, commands, writes);
    StripChartModel &chart = scope->chart();
};

} // namespace

TEST_F(TrendScopeTest, EachTickAddsOnePointPerChannelAndAGapWhereTheRowHasNoNumber)
{
    // DO 1 sits on chart track 2, and the AI channels on track 0. Each chart variable takes its
    // channel's colour.
    add(4); // DO 0, DO 1, AI 0, AI 1
    const StripChartModel::Variable do1 = chart.variable(1);
    EXPECT_EQ(do1.track, 2);
    EXPECT_TRUE(do1.digital);
    EXPECT_EQ(do1.drawMode, StripChartModel::DrawLines);
    EXPECT_EQ(chart.variable(2).track, 0);
    EXPECT_FALSE(chart.variable(2).digital);
    EXPECT_EQ(chart.variable(3).colour, scope->channels().channels()[3].colour);

    rig.tables.setValue(IoTable::DO, 0, QStringLiteral("1"), 1);
    rig.tables.setValue(IoTable::AI, 0, QStringLiteral("12.500"), 12.5);
    rig.tables.setValue(IoTable::AI, 1, QStringLiteral("-0.25"), -0.25);
    tick(1);
    tick(1);
    // The chart's time is the clock's time at the last tick.
    const double now = StripChartModel::chartTimeFromDateTime(rig.fixture.clock.now());
    EXPECT_DOUBLE_EQ(chart.chartTime(), now);
    // DO 1 has no number and is recorded as NaN, a gap, while the others give their row values.
    const double expected[] = {1, NAN, 12.5, -0.25};
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(chart.pointCount(k), 2) << k;
        const StripChartModel::Series s = chart.series(k);
        const StripChartModel::Point &last = s.at(s.end - 1);
        EXPECT_DOUBLE_EQ(last.time, now);
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(last.value)) << k;
        else
            EXPECT_EQ(last.value, expected[k]) << k;
    }
}

TEST_F(TrendScopeTest, PauseKeepsCollectingAndContinueShowsThePoints)
{
    add(1);
    rig.tables.setValue(IoTable::DO, 0, QStringLiteral("1"), 1);
    tick(1);
    // cmdPause_Click returns whether the scope is now paused. While paused, ticks still add points
    // (three counted), but the shown series stays at one until Continue.
    ASSERT_TRUE(scope->cmdPause_Click());
    tick(1);
    tick(1);
    EXPECT_EQ(chart.pointCount(0), 3);
    EXPECT_EQ(chart.series(0).size(), 1);
    EXPECT_FALSE(scope->cmdPause_Click());
    EXPECT_EQ(chart.series(0).size(), 3);
}

TEST_F(TrendScopeTest, ClearStopsTheTimerPaintsEveryVariableRedAndEmptiesTheChart)
{
    add(2);
    EXPECT_TRUE(scope->Timer1().isActive());
    tick(1);
    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes);
    scope->channels().cmdClear_Click();
    EXPECT_FALSE(scope->Timer1().isActive());
    EXPECT_EQ(scope->channels().channelCount(), 0);
    // Clear resets every one of the kVariableCount variables, not just the ones that were in use.
    for (int v = 0; v < StripChartModel::kVariableCount; ++v) {
        EXPECT_EQ(chart.variable(v).colour, 0xFF0000u) << v;
        EXPECT_EQ(chart.pointCount(v), 0) << v;
    }
    // Monitoring is left as it was; the next Add starts sampling again at variable 0.
    add(1);
    EXPECT_TRUE(scope->Timer1().isActive());
    EXPECT_EQ(chart.variable(0).colour, scope->channels().channels()[0].colour);
}

TEST_F(TrendScopeTest, TheTimerFollowsTheIntervalKeptInCore)
{
    add(1);
    const struct {
        int intervalMs;
        bool enabled, active;
    } cases[] = {{500, true, true}, {0, true, false}, {250, false, false}, {1000, true, true}};
    for (const auto &c : cases) {
        commands.trendTimer().set(c.intervalMs, c.enabled);
        EXPECT_EQ(scope->Timer1().interval(), c.intervalMs);
        EXPECT_EQ(scope->Timer1().isActive(), c.active) << c.intervalMs;
    }
}

TEST_F(TrendScopeTest, RangeSetChangesTrackZeroTheSpanAndTheTimer)
{
    // A 0.5-day span reads back as 720 minutes.
    ASSERT_TRUE(chart.setXSpanDays(0.5));
    EXPECT_EQ(monitor::rangeTexts(scope->range()).xSpanMinutes, QStringLiteral("720"));

    const double bufferBefore = chart.bufferSize();
    // Sets y max 5, a 30-minute span and a 500 ms timer. The buffer was not typed, so it stays as
    // it was.
    scope->applyRange(monitor::rangeChange({QStringLiteral("5"), {}, QStringLiteral("30"), {}, QStringLiteral("500")}));
    EXPECT_EQ(chart.yMax(0), 5);
    EXPECT_EQ(chart.track(0).rangeMax, 5);
    EXPECT_EQ(chart.xSpanDays(), 30.0 / 60 / 24);
    EXPECT_EQ(commands.trendTimer().intervalMs(), 500);
    EXPECT_EQ(scope->Timer1().interval(), 500);
    EXPECT_EQ(chart.bufferSize(), bufferBefore);

    // 70000 ms is refused and ends Set before the span.
    scope->applyRange(monitor::rangeChange({{}, QStringLiteral("-5"), QStringLiteral("60"), {}, QStringLiteral("70000")}));
    // y min comes before the timer in Set, so -5 still applies while the refused 70000 ms keeps
    // 500 ms and the 30-minute span.
    EXPECT_EQ(chart.yMin(0), -5);
    EXPECT_EQ(chart.track(0).rangeMin, -5);
    EXPECT_EQ(commands.trendTimer().intervalMs(), 500);
    EXPECT_EQ(chart.xSpanDays(), 30.0 / 60 / 24);
}

TEST_F(TrendScopeTest, NotificationNumbersTheTracksAndSetsTheirLowerBounds)
{
    // Tracks from 1 upward are numbered by their index, and each lower bound sits 0.1 below its
    // upper bound.
    scope->Scope_Notify();
    for (int t = 1; t < StripChartModel::kTrackCount; ++t) {
        EXPECT_EQ(chart.track(t).number, t);
        EXPECT_DOUBLE_EQ(chart.lowerBound(t), chart.upperBound(t) - 0.1) << t;
    }
}

TEST_F(TrendScopeTest, VisibleAndColourCellsChangeTheChartVariable)
{
    add(2);
    // toggleVisible returns the variable's new visibility, and only that variable changes.
    EXPECT_FALSE(scope->toggleVisible(1));
    EXPECT_FALSE(chart.variable(1).visible);
    EXPECT_TRUE(chart.variable(0).visible);
    EXPECT_TRUE(scope->toggleVisible(1));
    EXPECT_TRUE(chart.variable(1).visible);

    rig.fixture.prompter.queueColour(0x123456);
    EXPECT_EQ(scope->changeColour(0), 0x123456u);
    EXPECT_EQ(chart.variable(0).colour, 0x123456u);
}

TEST_F(TrendScopeTest, AWindowOpenedLaterStartsEmptyWithTheTimerAsCreated)
{
    add(2);
    commands.trendTimer().setIntervalMs(300);
    // Destroying the scope puts the core timer back to its initial interval and disables it.
    scope.reset();
    EXPECT_EQ(commands.trendTimer().intervalMs(), monitor::TrendTimer::kInitialIntervalMs);
    EXPECT_FALSE(commands.trendTimer().isEnabled());

    // Timer Interval before the window exists sets what it starts with.
    commands.trendTimer().setIntervalMs(400);
    scope = std::make_unique<TrendScope>(rig.ctx, rig.tables, commands, writes);
    EXPECT_EQ(scope->channels().channelCount(), 0);
    EXPECT_EQ(scope->Timer1().interval(), 400);
    EXPECT_FALSE(scope->Timer1().isActive());
    EXPECT_EQ(scope->chart().pointCount(0), 0);
}
