// The strip chart's data: ring buffers, pause, clear, what is drawn, refusals and its signals.
#include "core/monitor/strip_chart_model.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace rigwell::monitor;
using Model = StripChartModel;

namespace {

// Series positions are sequence numbers, not indices from zero: after a wrap begin is past zero,
// and at() takes a sequence number.
std::vector<double> shownTimes(const Model &m, int variable)
{
    std::vector<double> times;
    const Model::Series s = m.series(variable);
    for (auto seq = s.begin; seq < s.end; ++seq)
        times.push_back(s.at(seq).time);
    return times;
}

// Adds points at times from to to-1 with value ten times the time; the ASSERT inside this void
// helper returns only from the helper.
void addRamp(Model &m, int variable, int from, int to)
{
    for (int i = from; i < to; ++i)
        ASSERT_TRUE(m.addPoint(variable, i, i * 10.0));
}

} // namespace

TEST(StripChartModel, RingKeepsTheNewestPointsInOrderWhenItWraps)
{
    Model m;
    ASSERT_TRUE(m.setBufferSize(5));
    // Eight points into a ring of five keep times 3 to 7, so the first shown value is 30.
    addRamp(m, 3, 0, 8);
    EXPECT_EQ(m.pointCount(3), 5);
    EXPECT_EQ(shownTimes(m, 3), (std::vector<double>{3, 4, 5, 6, 7}));
    const Model::Series s = m.series(3);
    EXPECT_EQ(s.at(s.begin).value, 30.0);
    // lowerBound gives the first sequence whose time is not below the key: 5.5 lands on time 6,
    // three past begin, and a key past the last time gives end.
    EXPECT_EQ(s.lowerBound(5.5), s.begin + 3);
    EXPECT_EQ(s.lowerBound(100), s.end);
    EXPECT_TRUE(m.series(4).isEmpty()) << "the other variables stay empty";
}

TEST(StripChartModel, BufferResizeKeepsTheNewestPointsThatFit)
{
    struct Case { int before, added, after; std::vector<double> shown; };
    const Case cases[] = {
        {5, 8, 3, {5, 6, 7}},          // shrink a wrapped ring
        {5, 8, 10, {3, 4, 5, 6, 7}},   // grow: what was lost stays lost
        {10, 4, 3, {1, 2, 3}},         // shrink a partly filled ring
    };
    for (const Case &c : cases) {
        Model m;
        ASSERT_TRUE(m.setBufferSize(c.before));
        addRamp(m, 0, 0, c.added);
        ASSERT_TRUE(m.setBufferSize(c.after));
        EXPECT_EQ(shownTimes(m, 0), c.shown) << c.before << " -> " << c.after;
        // The add after a resize lands at the end and the count stays within the new size, so the
        // ring keeps working at its new capacity.
        m.addPoint(0, 100, 0);
        EXPECT_EQ(shownTimes(m, 0).back(), 100) << "the ring goes on after the resize";
        EXPECT_LE(m.pointCount(0), c.after);
    }
}

TEST(StripChartModel, PauseKeepsCollectingButShowsTheStateAtThePause)
{
    Model m;
    addRamp(m, 0, 0, 3);
    m.setChartTime(2);
    // Pausing freezes what series() and shownChartTime() give, while points and chartTime() keep
    // advancing.
    m.setPaused(true);
    addRamp(m, 0, 3, 6);
    m.setChartTime(5);

    EXPECT_EQ(m.pointCount(0), 6) << "collecting goes on";
    EXPECT_EQ(shownTimes(m, 0), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(m.shownChartTime(), 2);
    EXPECT_EQ(m.chartTime(), 5);

    m.setPaused(false);
    EXPECT_EQ(shownTimes(m, 0), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.shownChartTime(), 5);
}

TEST(StripChartModel, PausedViewLosesOnlyWhatTheRingOverwrites)
{
    Model m;
    ASSERT_TRUE(m.setBufferSize(4));
    addRamp(m, 0, 0, 3);
    m.setPaused(true);
    // With room for four, adding times 3 to 5 leaves 2 to 5 in the ring, so of the paused view 0
    // to 2 only time 2 survives; adding 6 and 7 then drops it too.
    addRamp(m, 0, 3, 6); // overwrites points 0 and 1
    EXPECT_EQ(shownTimes(m, 0), (std::vector<double>{2}));
    addRamp(m, 0, 6, 8);
    EXPECT_TRUE(m.series(0).isEmpty());
    m.setPaused(false);
    EXPECT_EQ(shownTimes(m, 0), (std::vector<double>{4, 5, 6, 7}));
}

TEST(StripChartModel, ClearDropsEveryPointAndKeepsTheSettings)
{
    Model m;
    m.setColour(1, 0x00FF00);
    m.setVisible(2, false);
    m.setDigital(1, true);
    m.setTrack(1, 2);
    ASSERT_TRUE(m.setXSpanDays(0.5));
    addRamp(m, 1, 0, 4);
    addRamp(m, 2, 0, 4);

    // clearData empties every variable's points but keeps colour, visibility, digital flag, track
    // and the X span.
    m.clearData();
    for (int v = 0; v < Model::kVariableCount; ++v)
        EXPECT_EQ(m.pointCount(v), 0);
    EXPECT_TRUE(m.drawList().empty());
    EXPECT_EQ(m.variable(1).colour, 0x00FF00u);
    EXPECT_TRUE(m.variable(1).digital);
    EXPECT_EQ(m.variable(1).track, 2);
    EXPECT_FALSE(m.variable(2).visible);
    EXPECT_EQ(m.xSpanDays(), 0.5);

    addRamp(m, 1, 10, 12);
    EXPECT_EQ(shownTimes(m, 1), (std::vector<double>{10, 11}));
}

TEST(StripChartModel, HiddenAndEmptyVariablesAreNotDrawn)
{
    Model m;
    addRamp(m, 0, 0, 2);
    addRamp(m, 7, 0, 2);
    addRamp(m, 49, 0, 2);
    m.setVisible(5, true); // visible but without points
    m.setVisible(7, false);
    // drawList lists, in ascending order, only variables that are visible and have points;
    // variable 5 is visible but empty, so it is left out.
    EXPECT_EQ(m.drawList(), (std::vector<int>{0, 49}));
    m.setVisible(7, true);
    EXPECT_EQ(m.drawList(), (std::vector<int>{0, 7, 49}));
}

TEST(StripChartModel, MissedSampleIsAGapPoint)
{
    Model m;
    m.addPoint(0, 1, 5);
    // A NaN value is stored as a gap point, unlike a NaN time, which is refused.
    EXPECT_TRUE(m.addPoint(0, 2, std::nan("")));
    m.addPoint(0, 3, 6);
    const Model::Series s = m.series(0);
    ASSERT_EQ(s.size(), 3);
    EXPECT_TRUE(std::isnan(s.at(1).value));
    EXPECT_EQ(s.at(2).value, 6);
}

TEST(StripChartModel, OutOfRangeSettingsAreRefusedAndChangeNothing)
{
    Model m;
    const double nan = std::nan("");
    // Each refused setting returns false and leaves the earlier value, as the checks after each
    // group confirm.
    EXPECT_FALSE(m.setBufferSize(1));
    EXPECT_FALSE(m.setBufferSize(Model::kMaxBufferSize + 1));
    EXPECT_EQ(m.bufferSize(), Model::kInitialBufferSize);
    for (double days : {0.0, -1.0, 400.0, nan})
        EXPECT_FALSE(m.setXSpanDays(days)) << days;
    EXPECT_EQ(m.xSpanDays(), Model::kInitialXSpanDays);
    // Variable 49 is accepted elsewhere while 50 and -1 are refused here.
    EXPECT_FALSE(m.addPoint(50, 1, 1));
    EXPECT_FALSE(m.addPoint(-1, 1, 1));
    EXPECT_FALSE(m.addPoint(0, nan, 1));
    EXPECT_FALSE(m.setTrack(0, 4));
    // Colours above 24 bits, track 4 and draw mode 3 are refused.
    EXPECT_FALSE(m.setColour(0, 0x1000000));
    EXPECT_FALSE(m.setDrawMode(0, 3));
    EXPECT_EQ(m.variable(0).track, 0);
    EXPECT_EQ(m.variable(0).colour, Model::kInitialColour);

    const double yMax = m.yMax(0);
    EXPECT_FALSE(m.setYMax(0, nan));
    EXPECT_FALSE(m.setYMax(4, 5));
    EXPECT_EQ(m.yMax(0), yMax);

    // The trend window's notification selects tracks 1 to 4: the 4th is refused.
    ASSERT_TRUE(m.selectTrack(2));
    EXPECT_FALSE(m.selectTrack(4));
    EXPECT_EQ(m.selectedTrack(), 2);
}

TEST(StripChartModel, ChangedComesOncePerTurnAndNotWhilePausedPointsArrive)
{
    Model m;
    // changed is queued rather than emitted inside the call, so fifty point adds and time moves
    // give one signal after processEvents.
    QSignalSpy changed(&m, &Model::changed);
    for (int v = 0; v < Model::kVariableCount; ++v) {
        m.addPoint(v, 1, v);
        m.setChartTime(1);
    }
    EXPECT_EQ(changed.count(), 0) << "queued, not raised inside the tick";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    m.setPaused(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2) << "the pause itself is shown";
    // Points and time moves while paused raise no changed; only the pause itself did.
    m.addPoint(0, 2, 1);
    m.setChartTime(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

TEST(StripChartModel, NotifyComesWithTheFirstPointAfterCreationAndAfterClear)
{
    Model m;
    QSignalSpy notify(&m, &Model::notify);
    addRamp(m, 0, 0, 3);
    addRamp(m, 1, 0, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(notify.count(), 1);
    // clearData itself raises no notify; the next first point after it does.
    m.clearData();
    QCoreApplication::processEvents();
    EXPECT_EQ(notify.count(), 1);
    addRamp(m, 4, 0, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(notify.count(), 2);
}

TEST(StripChartModel, ChartTimeCountsDaysFrom1899_12_30LocalTime)
{
    struct Case { QDateTime time; double days; };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(1899, 12, 29), QTime(18, 0)), -0.25},
        {QDateTime(QDate(2026, 12, 14), QTime(17, 5, 30, 250)), 46370 + (17 * 3600 + 5 * 60 + 30.25) / 86400.0},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(Model::chartTimeFromDateTime(c.time), c.days, 1e-9) << c.time.toString().toStdString();
        // The reverse conversion must give back the exact QDateTime, down to the 250 ms.
        EXPECT_EQ(Model::dateTimeFromChartTime(c.days), c.time);
    }
}

TEST(StripChartModel, DesignColoursKeepRedInTheLowByte)
{
    EXPECT_EQ(Model::rgbFromRedLowByte(255), 0xFF0000u);
    // The low byte becomes red and the high byte blue: 0x123456 becomes 0x563412.
    EXPECT_EQ(Model::rgbFromRedLowByte(0x123456), 0x563412u);
}
