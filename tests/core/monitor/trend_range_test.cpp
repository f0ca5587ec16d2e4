// The range dialog's rules: what its load shows and what Set changes, up to a refused value.
#include "core/monitor/trend_range.h"

#include <gtest/gtest.h>

using namespace rigwell::monitor;

// Where the test's failure messages find it (beside the type).
namespace rigwell::monitor {
// Lets gtest print a TrendRangeChange in a failure message, showing only the fields that are set.
std::ostream &operator<<(std::ostream &out, const TrendRangeChange &c)
{
    auto put = [&out](const char *name, const auto &v) {
        if (v)
            out << name << '=' << *v << ' ';
    };
    put("buffer", c.bufferSize);
    put("yMax", c.yMax);
    put("yMin", c.yMin);
    put("timer", c.timerIntervalMs);
    put("xSpan", c.xSpanDays);
    return out;
}
} // namespace rigwell::monitor

TEST(TrendRange, LoadShowsTheSpanInMinutesAndTheOtherSettingsAsTheyAre)
{
    // The fields are buffer, x span in days, y max, y min and timer in ms. The 0.5-day span shows
    // as 720 minutes (0.5 × 24 × 60).
    const TrendRange range{5000, 0.5, 10.25, -0.1, 750};
    EXPECT_EQ(rangeTexts(range), (TrendRangeTexts{"10.25", "-0.1", "720", "5000", "750"}));
    // A span set from minutes reads back as the same minutes.
    EXPECT_EQ(rangeTexts(TrendRange{2, 30.0 / 60 / 24, 1.0 / 3, 0, 0}).xSpanMinutes, QStringLiteral("30"));
    // 1/3 shows with fifteen significant digits.
    EXPECT_EQ(rangeTexts(TrendRange{2, 1, 1.0 / 3, 0, 0}).yMax, QStringLiteral("0.333333333333333"));
}

TEST(TrendRange, SetChangesWhatIsTypedAndStopsAtARefusedValue)
{
    const struct {
        const char *what;
        TrendRangeTexts boxes;
        TrendRangeChange change;
    } cases[] = {
        {"nothing typed", {}, {}},
        {"X span 30 only", {"", "", "30", "", ""}, {{}, {}, {}, {}, 30.0 / 60 / 24}},
        {"Y max 5", {"5", "", "", "", ""}, {{}, 5.0, {}, {}, {}}},
        {"Y min with text after", {"", "-2.5V", "", "", ""}, {{}, {}, -2.5, {}, {}}},
        {"timer 500", {"", "", "", "", "500"}, {{}, {}, {}, 500, {}}},
        {"timer rounds halves to even", {"", "", "", "", "500.5"}, {{}, {}, {}, 500, {}}},
        {"timer 0 stops the ticks", {"", "", "", "", "0"}, {{}, {}, {}, 0, {}}},
        {"timer 70000 ends Set before X", {"1", "", "30", "200", "70000"}, {200, 1.0, {}, {}, {}}},
        {"timer 65535 is the longest", {"", "", "", "", "65535"}, {{}, {}, {}, 65535, {}}},
        {"buffer beyond the bounds ends Set at once", {"1", "", "30", "200000", "500"}, {}},
        {"buffer without a number is 0", {"1", "", "", "x", ""}, {}},
        {"span of 0 minutes", {"", "", "0", "", "500"}, {{}, {}, {}, 500, {}}},
        {"span beyond a year", {"", "", "600000", "", ""}, {}},
        {"all", {"100", "-100", "60", "10000", "250"}, {10000, 100.0, -100.0, 250, 1.0 / 24}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rangeChange(c.boxes), c.change) << c.what;
}
