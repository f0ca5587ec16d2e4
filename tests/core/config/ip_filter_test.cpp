// The whitelist check of the IP filter dialog: the address rule and the rows' check, as one
// table of cases.
#include "core/config/ip_filter.h"

#include <gtest/gtest.h>

using namespace rigwell;
using config::IpFilterCheck;
using config::IpFilterRows;

// SplitIP trims surrounding spaces and yields the four parts in order, while any text with a
// missing, extra, empty, signed, padded, hex, exponent or out-of-range part is refused.
TEST(IpFilterAddress, RangeEndsMeetTheOneAddressRule)
{
    EXPECT_EQ(config::SplitIP(QStringLiteral("192.168.1.30")), (config::IpParts{192, 168, 1, 30}));
    EXPECT_EQ(config::SplitIP(QStringLiteral("0.0.0.0")), (config::IpParts{0, 0, 0, 0}));
    EXPECT_EQ(config::SplitIP(QStringLiteral("10.0.0.255")), (config::IpParts{10, 0, 0, 255}));
    // Spaces are allowed only around the whole address; "1. 2.3.4" below shows that a space inside
    // it is still refused.
    EXPECT_EQ(config::SplitIP(QStringLiteral(" 10.0.0.1 ")), (config::IpParts{10, 0, 0, 1}));
    // "010" reads as 8 to some readers and 10 to others: what the box shows must be what is sent.
    for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.-1", "1.2.3.+1", "1.2..4", "010.0.0.255",
                            "1.2.3.01", "1.2.3.0x1", "1.2.3.1e2", "a.b.c.d", "1.2.3.0004", "1,2.3.4", "1. 2.3.4"}) {
        // IsValidIP and SplitIP must agree on each bad text, so the rows' check and the parts it
        // compares never disagree.
        EXPECT_FALSE(config::IsValidIP(QLatin1String(bad))) << bad;
        EXPECT_FALSE(config::SplitIP(QLatin1String(bad))) << bad;
    }
}

TEST(IpFilterAddress, RowsAreSentInTheFormTheRuleRead)
{
    config::IpFilterRows rows;
    rows[0] = {QStringLiteral(" 192.168.1.1"), QStringLiteral("192.168.1.255 "), true};
    rows[1] = {QStringLiteral("not an address"), QStringLiteral("10.0.0.1"), false};
    // canonicalRows trims a row only when its address reads as valid: row 0 loses its spaces and
    // keeps its enabled flag, while row 1's bad start is left exactly as typed.
    const config::IpFilterRows sent = config::canonicalRows(rows);
    EXPECT_EQ(sent[0].start, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(sent[0].end, QStringLiteral("192.168.1.255"));
    EXPECT_TRUE(sent[0].enabled);
    EXPECT_EQ(sent[1].start, QStringLiteral("not an address"));
}

namespace {

// Row i as "start~end" with '+' in front when enabled; "~" holds an empty row.
IpFilterRows rowsOf(std::initializer_list<const char *> texts)
{
    IpFilterRows rows;
    for (auto &r : rows) {
        r.start = r.end = QStringLiteral("0.0.0.0");
        r.enabled = false;
    }
    size_t i = 0;
    for (const char *text : texts) {
        QString t = QLatin1String(text);
        config::IpFilterRow &r = rows[i++];
        r.enabled = t.startsWith(QLatin1Char('+'));
        if (r.enabled)
            t.remove(0, 1);
        r.start = t.section(QLatin1Char('~'), 0, 0);
        // section from field 1 onward keeps everything after the first '~', and "~" alone leaves
        // both boxes empty.
        r.end = t.section(QLatin1Char('~'), 1);
    }
    return rows;
}

} // namespace

TEST(IpFilterCheckRows, CaseTable)
{
    const struct
    {
        const char *label;
        std::initializer_list<const char *> rows;
        const char *pc;
        int result;
        // A row listed here expects both startWrong and endWrong; a row in redStarts expects only
        // startWrong.
        QList<int> redRows;     // rows with both boxes red
        QList<int> redStarts;   // rows with only the start box red
        // Per the table, a row that is wrong gives result -2 and leaves the warning undecided, -1
        // means no enabled row holds the PC, and 0 covers a pass, all rows disabled and an empty
        // PC.
        bool warningDecided;
        bool warningShown;
    } cases[] = {
        {"PC inside an enabled row", {"+192.168.1.10~192.168.1.50"}, "192.168.1.30", 0, {}, {}, true, false},
        {"PC on the first and last address", {"+10.0.0.5~10.0.0.5"}, "10.0.0.5", 0, {}, {}, true, false},
        {"empty row", {"+192.168.1.10~192.168.1.50", "~"}, "192.168.1.30", -2, {1}, {}, false, false},
        {"third part differs", {"+192.168.1.10~192.168.2.20"}, "192.168.1.30", -2, {0}, {}, false, false},
        {"part 256", {"+192.168.1.256~192.168.1.20"}, "192.168.1.30", -2, {}, {0}, false, false},
        {"three parts", {"+192.168.1~192.168.1.20"}, "192.168.1.30", -2, {}, {0}, false, false},
        {"part -1", {"+192.168.1.-1~192.168.1.20"}, "192.168.1.30", -2, {}, {0}, false, false},
        {"PC outside every range", {"+192.168.1.1~192.168.1.50", "+192.168.1.60~192.168.1.70"}, "10.0.0.5", -1, {}, {},
         true, true},
        {"PC above the range", {"+192.168.1.1~192.168.1.29"}, "192.168.1.30", -1, {}, {}, true, true},
        {"only a disabled row holds the PC", {"192.168.1.1~192.168.1.50", "+192.168.2.1~192.168.2.9"}, "192.168.1.30",
         -1, {}, {}, true, true},
        {"every row disabled", {"192.168.2.1~192.168.2.50"}, "192.168.1.30", 0, {}, {}, true, false},
        {"PC unknown", {"+192.168.1.1~192.168.1.50"}, "", 0, {}, {}, true, false},
    };
    for (const auto &c : cases) {
        const IpFilterCheck check = config::CheckIPFilterRows(rowsOf(c.rows), QLatin1String(c.pc));
        EXPECT_EQ(check.result, c.result) << c.label;
        // Every row up to state::kIpFilterRows is checked, so a stray red mark on an unlisted row
        // also fails the case.
        for (int row = 0; row < state::kIpFilterRows; ++row) {
            const bool bothRed = c.redRows.contains(row);
            EXPECT_EQ(check.startWrong[size_t(row)], bothRed || c.redStarts.contains(row)) << c.label << " row " << row;
            EXPECT_EQ(check.endWrong[size_t(row)], bothRed) << c.label << " row " << row;
        }
        EXPECT_EQ(check.warningDecided, c.warningDecided) << c.label;
        EXPECT_EQ(check.warningShown, c.warningShown) << c.label;
        if (c.warningShown) {
            EXPECT_EQ(check.warningText,
                      QStringLiteral("Your IP %1 is not in the whitelist.").arg(QLatin1String(c.pc)))
                << c.label;
        }
    }
}
