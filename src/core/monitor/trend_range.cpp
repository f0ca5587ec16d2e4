/*
 * Turns the range settings into the range dialog's box texts and reads typed boxes back into a
 * change. rangeChange only takes boxes that differ from what was shown, checks them against the
 * chart's bounds, and stops at the first value out of range.
 */
#include "core/monitor/trend_range.h"

#include "core/monitor/trend_channels.h"

#include <cmath>

namespace rigwell::monitor {

namespace {
constexpr double kMinutesPerDay = 24 * 60;

// Fifteen significant digits keep a typed value like 0.1 readable, without the noise of a full
// round-trip form.
QString significant(double value) { return QString::number(value, 'g', 15); }

double numberOf(const QString &text) { return trendNumber(text).value_or(0); }
} // namespace

TrendRangeTexts rangeTexts(const TrendRange &range)
{
    TrendRangeTexts t;
    t.bufferSize = QString::number(range.bufferSize);
    t.yMax = significant(range.yMax);
    t.yMin = significant(range.yMin);
    t.timerInterval = QString::number(range.timerIntervalMs);
    // The default X span of 10/1440 days shows as "10".
    t.xSpanMinutes = significant(range.xSpanDays * kMinutesPerDay);
    return t;
}

TrendRangeChange rangeChange(const TrendRangeTexts &boxes, const TrendRangeTexts &shown)
{
    // A box left as it was shown changes nothing.
    const auto typed = [](const QString &box, const QString &was) { return !box.isEmpty() && box != was; };
    TrendRangeChange change;
    if (typed(boxes.bufferSize, shown.bufferSize)) {
        // A typed "2500.6" becomes 2501. Text with no leading number reads 0 and is refused by the
        // smallest bound.
        const double size = std::nearbyint(numberOf(boxes.bufferSize));
        if (size < kTrendBufferSmallest || size > kTrendBufferLargest)
            return change;
        change.bufferSize = int(size);
    }
    if (typed(boxes.yMax, shown.yMax))
        change.yMax = numberOf(boxes.yMax);
    if (typed(boxes.yMin, shown.yMin))
        change.yMin = numberOf(boxes.yMin);
    if (typed(boxes.timerInterval, shown.timerInterval)) {
        const double ms = std::nearbyint(numberOf(boxes.timerInterval));
        if (ms < 0 || ms > kTrendTimerLongestMs)
            return change;
        change.timerIntervalMs = int(ms);
    }
    if (typed(boxes.xSpanMinutes, shown.xSpanMinutes)) {
        // "10" minutes gives 10/60/24, about 0.00694 days. The negated test also refuses a NaN.
        const double days = numberOf(boxes.xSpanMinutes) / 60 / 24;
        if (!(days >= kTrendXSpanShortestDays) || days > kTrendXSpanLongestDays)
            return change;
        change.xSpanDays = days;
    }
    return change;
}

} // namespace rigwell::monitor
