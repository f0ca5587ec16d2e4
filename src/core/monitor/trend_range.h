#pragma once

#include "core/monitor/strip_chart_model.h"

#include <QString>

#include <optional>

namespace rigwell::monitor {

// The settings the range dialog `frmEditScopeRange` shows and changes: the chart's buffer size,
// X span (days) and the Y range of track 0, and the sampling timer's interval.
struct TrendRange
{
    int bufferSize = 0;
    double xSpanDays = 0;
    double yMax = 0;
    double yMin = 0;
    int timerIntervalMs = 0;
};

// The dialog's boxes, as typed or as shown.
struct TrendRangeTexts
{
    QString yMax;
    QString yMin;
    QString xSpanMinutes; // `txtXspan`
    QString bufferSize;   // `txtXAxis`
    QString timerInterval;

    bool operator==(const TrendRangeTexts &) const = default;
};

// What Set changes, in the order it applies it; a Y value sets both the Y and the range limit of
// track 0.
struct TrendRangeChange
{
    std::optional<int> bufferSize;
    std::optional<double> yMax;
    std::optional<double> yMin;
    std::optional<int> timerIntervalMs;
    std::optional<double> xSpanDays;

    bool operator==(const TrendRangeChange &) const = default;
};

// Bounds of the values Set accepts, the chart's own; a value beyond them ends Set at its step.
inline constexpr int kTrendTimerLongestMs = 65535;
inline constexpr int kTrendBufferSmallest = StripChartModel::kMinBufferSize;
inline constexpr int kTrendBufferLargest = StripChartModel::kMaxBufferSize;
inline constexpr double kTrendXSpanShortestDays = StripChartModel::kMinXSpanDays;
inline constexpr double kTrendXSpanLongestDays = StripChartModel::kMaxXSpanDays;

// The boxes as the dialog's load fills them (the X span in minutes, 15 significant digits).
TrendRangeTexts rangeTexts(const TrendRange &range);
// Set: each box that is not empty, in the order buffer size, Y max, Y min, timer interval, X
// span, read by its leading number (none reads 0). A box that still holds what `shown` holds
// (the settings in force) changes nothing. A value beyond its bounds ends Set there: the steps
// before it stay in the change, nothing is reported.
TrendRangeChange rangeChange(const TrendRangeTexts &boxes, const TrendRangeTexts &shown = {});

} // namespace rigwell::monitor
