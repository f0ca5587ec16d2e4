// The display rules of the AI and AO rows, the log cells and the data-log line's frame.
#include "core/monitor/poll_values.h"

#include <gtest/gtest.h>

#include <string>

using namespace rigwell;
using namespace rigwell::monitor;
using io_tables::IoTable;

namespace {

// One row's texts and registers, and what the three scales show.
struct ScaleCase
{
    // module and comment are the texts handed to the row rule; raw and high are the low and high
    // registers, written as ints so the table can say 0xFFFF and narrowed to qint16 only in
    // shown().
    const char *module;
    const char *comment;
    int raw;
    int high;
    // The texts expected in the value, decimal and hex scales, in that order.
    const char *value, *decimal, *hex;
};

// Returns the shown text, or "<unchanged>" when showValue yields no value, so a refused scale
// fails as a readable string mismatch instead of dereferencing an empty optional.
std::string shown(const RowRule &rule, int scale, int raw, int high)
{
    // The qint16 casts wrap 0xFFFF to -1 and 0x8000 to -32768, so the rule gets the registers as
    // signed 16-bit values whatever the table wrote.
    const std::optional<ShownValue> v = showValue(rule, scale, qint16(raw), qint16(high));
    return v ? v->text.toStdString() : "<unchanged>";
}

void expectScales(const RowRule &rule, const ScaleCase &c)
{
    // Labels each failure with module, comment and raw value so the failing table row can be
    // found.
    const std::string what = std::string(c.module) + " \"" + c.comment + "\" " + std::to_string(c.raw);
    EXPECT_EQ(shown(rule, state::kScaleValue, c.raw, c.high), c.value) << what;
    EXPECT_EQ(shown(rule, state::kScaleDecimal, c.raw, c.high), c.decimal) << what;
    EXPECT_EQ(shown(rule, state::kScaleHex, c.raw, c.high), c.hex) << what;
}

} // namespace

TEST(AiRowRule, ShowsEachRowKindInTheThreeScales)
{
    // The decimal column shows whether a row reads its register signed or unsigned: 0xFFFF is
    // 65535 under [07] but -1 under [0D]. Counter rows that join the high register show it in hex
    // ahead of the low one (0xFFFF and 0x0005 give "FFFF0005"), while [40] and [90] ignore the
    // high register entirely.
    const ScaleCase cases[] = {
        {"Q-34017", "[08] +/- 10 V", 0x4000, 0, "5.000", "16384", "4000"},
        {"Q-34017", "[07] +4 ~ +20 mA", 0xFFFF, 0, "20.000", "65535", "FFFF"},
        {"Q-34017", "[0D] +/- 20 mA", 0xFFFF, 0, "-0.001", "-1", "FFFF"},
        {"Q-34017", "[1A] +0 ~ +20 mA", 0x8000, 0, "10.000", "32768", "8000"},
        {"Q-34019", "[07] +4 ~ +20 mA", 0x4000, 0, "8.000", "16384", "4000"},
        {"Q-34019Z", "[07] +/- 1.25 V", 0x4000, 0, "0.625", "16384", "4000"},
        {"Q-34H17", "[07] +4 ~ +20 mA", 0x7FFF, 0, "20.000", "32767", "7FFF"},
        {"Q-34H17", "[07] +4 ~ +20 mA", 0xFFFF, 0, "36.000", "65535", "FFFF"},
        {"Q-34026P", "[08] +/- 10 V", 0x4000, 0, "5.000", "16384", "4000"},
        {"Q-34026P", "[30] 0 ~ 20 mA", 0x4000, 0, "", "16384", "4000"},
        {"Q-3518", "[0E] Type J", 0x1234, 0, "46.60", "4660", "1234"},
        // A temperature module's code 80 is its own register in every scale.
        {"Q-3518", "[80] Pt100", -5, 0x0001, "-0.5", "-5", "FFFB"},
        {"Q-3515-12", "[80] Pt100", 0x1234, 0x0001, "466.0", "4660", "1234"},
        {"Q-34015", "[80] A0  (Frequency) Mode 2", -2, 1, "N/A", "-2", "FFFE"},
        {"Q-3580", "[80] A0/B0  (Pulse/Direction Counter) Mode 0", 0x0005, 0xFFFF, "-65531", "-65531",
         "FFFF0005"},
        {"Q-3580", "[80] A0  (Up Counter) Mode 3", 0x0005, 0xFFFF, "4294901765", "4294901765", "FFFF0005"},
        {"Q-3580", "[80] A0  (Frequency) Mode 2", 5, 1, "65541", "65541", "10005"},
        {"Q-34084", "[80] A0/B0  (A/B Phase) Mode 4", -1, -1, "-1", "-1", "FFFFFFFF"},
        {"Q-3580", "[80] B0 (paired)", 0xFFFF, 0x0001, "65535", "65535", "1FFFF"},
        {"Q-34040", "[40] Low Speed Counter", 0xFFFF, 0x0001, "65535", "65535", "FFFF"},
        {"Q-3593", "[93] CW-CCW mode", 0xFFFE, 0xFFFF, "-2", "-2", "FFFFFFFE"},
        {"Q-3590", "[90] Quadrant mode", 0xFFFE, 0xFFFF, "65534", "65534", "FFFE"},
        {"Q-34082", "[50] Counter", 0xFFFF, 0x0001, "131071", "131071", "1FFFF"},
        {"Q-34082", "[51] Frequency", 0x0000, 0x0000, "0", "0", "00000"},
        {"Q-34017", "[C8] ", 0x007F, 0, "N/A", "127", "7F"},
    };
    // Every AI row gets slot "2"; the slot text only decides the row kind for the update-time row
    // below.
    for (const ScaleCase &c : cases)
        expectScales(aiRowRule(QLatin1String(c.module), QStringLiteral("2"), QLatin1String(c.comment)), c);

    // The update-time rows are told by their Slot cell.
    const RowRule updateTime = aiRowRule(QStringLiteral("I/O Update Time(Current)"), QStringLiteral("ALL"),
                                         QStringLiteral("ms"));
    // Hex is unpadded here: 12 shows as "C".
    expectScales(updateTime, {"update time", "ms", 12, 0, "12", "12", "C"});
}

TEST(AoRowRule, ShowsEachRowKindInTheThreeScales)
{
    // 0xC000 reads as -16384 under [33] +/- 10 V but as 49152 under [32] 0 ~ +10 V. For Q-3588,
    // [01] joins the high register into a five-digit hex (7 and 0xA120 give 500000, "7A120"; 0 and
    // 0x01F4 give "001F4"), while [00] ignores it, so Burst Count shows 0x9C40 signed as -25536.
    const ScaleCase cases[] = {
        {"Q-34028U", "[31] +4 ~ +20 mA", 0xFFFF, 0, "20.000", "65535", "FFFF"},
        {"Q-34028U", "[31] +4 ~ +20 mA", 0, 0, "4.000", "0", "0"},
        {"Q-34024U", "[30] 0 ~ +20 mA", 0xFFFF, 0, "20.000", "65535", "FFFF"},
        {"Q-34024U", "[34] 0 ~ +5 V", 0x8000, 0, "2.500", "32768", "8000"},
        {"Q-34028", "[33] +/- 10 V", 0xC000, 0, "-5.000", "-16384", "C000"},
        {"Q-34028U", "[33] +/- 10 V", 0xC000, 0, "-5.000", "-16384", "C000"},
        {"Q-34028U", "[32] 0 ~ +10 V", 0xC000, 0, "7.500", "49152", "C000"},
        {"Q-34028U", "[36] 0 ~ +20 mA", 0xFFFF, 0, "-0.001", "65535", "FFFF"},
        {"Q-34028", "[C8] ", 0xFFFF, 0, "N/A", "-1", "FFFF"},
        {"Q-3588", "[00] Duty cycle (0~99)", 50, 7, "50", "50", "32"},
        {"Q-3588", "[01] Continous (32 Bits: 0 ~ 500000)", 0xA120, 0x0007, "500000", "500000", "7A120"},
        {"Q-3588", "[01] Continous (32 Bits: 0 ~ 500000)", 5, 1, "65541", "65541", "10005"},
        {"Q-3588", "[01] Continous (32 Bits: 0 ~ 500000)", 0x01F4, 0, "500", "500", "001F4"},
        {"Q-3588", "[00] Burst Count (32 Bits: 0 ~ 500000)", 0x9C40, 1, "-25536", "-25536", "9C40"},
    };
    // AO rules take no slot cell, only module and comment.
    for (const ScaleCase &c : cases)
        expectScales(aoRowRule(QLatin1String(c.module), QLatin1String(c.comment)), c);
}

TEST(ShowValue, KeepsTheNumberItShowsAndLeavesOtherScalesAlone)
{
    // An Up Counter row reads the joined registers unsigned: high -1 (0xFFFF) with low 5 is
    // 0xFFFF0005, 4294901765.
    const RowRule counter = aiRowRule(QStringLiteral("Q-3580"), QStringLiteral("0"),
                                      QStringLiteral("[80] A0  (Up Counter) Mode 3"));
    const RowRule unknown = aoRowRule(QStringLiteral("Q-34028"), QStringLiteral("[C8] "));
    const RowRule ext = aiRowRule(QStringLiteral("Q-34026P"), QStringLiteral("0"), QStringLiteral("[30] x"));
    const RowRule current = aoRowRule(QStringLiteral("Q-34028U"), QStringLiteral("[31] +4 ~ +20 mA"));
    // The rule member is a reference; the four rules above are locals that outlive this array.
    const struct {
        const RowRule &rule;
        int scale, raw, high;
        // nullopt where the shown text is not a number, such as "N/A" or an empty text.
        std::optional<double> number;
    } cases[] = {
        {counter, state::kScaleHex, 0x0005, -1, 4294901765.0},
        {counter, state::kScaleDecimal, 0x0005, -1, 4294901765.0},
        {unknown, state::kScaleValue, 1, 0, std::nullopt}, // "N/A"
        // "FFFF" keeps the number the decimal scale shows, so readers get one value in both.
        {unknown, state::kScaleHex, -1, 0, -1.0},
        {unknown, state::kScaleDecimal, -1, 0, -1.0},
        {ext, state::kScaleValue, 1, 0, std::nullopt},     // ""
        {current, state::kScaleValue, -1, 0, 20.0},
        {current, state::kScaleValue, 0x4000, 0, 8.0},     // 8.000
    };
    // Each case must yield a value at all (ASSERT) before its number is compared, so a refused
    // scale stops the test rather than comparing against an empty optional.
    for (const auto &c : cases) {
        const std::optional<ShownValue> v = showValue(c.rule, c.scale, qint16(c.raw), qint16(c.high));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->number, c.number) << v->text.toStdString();
    }
    // None of these scale numbers is accepted for a converted row: showValue must return an empty
    // optional for each.
    for (int scale : {1, 2, 8, 15, 17, -1})
        EXPECT_FALSE(showValue(current, scale, 5, 0)) << scale;
}

TEST(LogCells, FixedWidthsEndedByAComma)
{
    // The digital cell is a right-aligned 0 or 1 in a five-wide field, then a comma.
    EXPECT_EQ(digitalLogCell(false), QStringLiteral("    0,"));
    EXPECT_EQ(digitalLogCell(true), QStringLiteral("    1,"));
    // AI cells pad to sixteen characters: "N/A" gets thirteen spaces, "20.000" ten, and an empty
    // text sixteen.
    EXPECT_EQ(aiLogCell(QStringLiteral("N/A")), QString(13, u' ') + QStringLiteral("N/A,"));
    EXPECT_EQ(aiLogCell(QStringLiteral("20.000")), QString(10, u' ') + QStringLiteral("20.000,"));
    EXPECT_EQ(aiLogCell(QString()), QString(16, u' ') + QStringLiteral(","));
    // AO cells pad to twelve: "N/A" gets nine spaces, "20.000" six, and the eleven-character
    // "-2147483648" one.
    EXPECT_EQ(aoLogCell(QStringLiteral("N/A")), QString(9, u' ') + QStringLiteral("N/A,"));
    EXPECT_EQ(aoLogCell(QStringLiteral("20.000")), QString(6, u' ') + QStringLiteral("20.000,"));
    // A text wider than its field is kept whole.
    EXPECT_EQ(aoLogCell(QStringLiteral("-2147483648")), QStringLiteral(" -2147483648,"));
    EXPECT_EQ(aoLogCell(QStringLiteral("4294967295000")), QStringLiteral("4294967295000,"));
}

TEST(LogLinePrefix, TimeAndCountInANineWideField)
{
    // A leading space, the time as hh:mm:ss, a comma, the count right-aligned in nine characters
    // and a comma.
    EXPECT_EQ(LogLinePrefix(QTime(3, 4, 5), 7), QStringLiteral(" 03:04:05,        7,"));
    EXPECT_EQ(LogLinePrefix(QTime(23, 59, 0), 0), QStringLiteral(" 23:59:00,        0,"));
    EXPECT_EQ(LogLinePrefix(QTime(13, 0, 9), 123456789), QStringLiteral(" 13:00:09,123456789,"));
    // A ten-digit count overflows the nine-wide field and is written whole rather than cut.
    EXPECT_EQ(LogLinePrefix(QTime(13, 0, 9), 1234567890), QStringLiteral(" 13:00:09,1234567890,"));
}

TEST(LogLineComplete, TheLastTableWithPointsWritesTheLine)
{
    // DI, DO, AI (registers), AO, AI rows: two AI rows span two registers each.
    const LogCellTotals full{10, 5, 8, 24, 6};
    // cells is set only when the given table is the last one with points, and then counts the
    // whole line; a nonzero total in any later table makes it nullopt.
    const struct {
        IoTable table;
        LogCellTotals totals;
        std::optional<int> cells;
    } cases[] = {
        {IoTable::DI, {10, 0, 0, 0, 0}, 10},
        {IoTable::DI, {10, 5, 0, 0, 0}, std::nullopt},
        {IoTable::DI, {10, 0, 0, 2, 0}, std::nullopt},
        {IoTable::DO, {10, 5, 0, 0, 0}, 15},
        {IoTable::DO, {10, 5, 3, 0, 3}, std::nullopt},
        {IoTable::AI, {10, 5, 8, 0, 6}, 21},  // ends after the last AI row (column)
        {IoTable::AI, full, std::nullopt},
        {IoTable::AO, full, 10 + 5 + 6 + 24}, // counts the AI rows
        {IoTable::AO, {0, 0, 0, 0, 0}, 0},
    };
    // The AI case with totals {10, 5, 8, 0, 6} gives 10 + 5 + 6 = 21: AI cells are counted by
    // rows, not by the 8 registers. An all-zero AO case still gives 0, so the AO table can always
    // end the line.
    for (const auto &c : cases)
        EXPECT_EQ(logLineCellCount(c.table, c.totals), c.cells) << int(c.table);

    // Offsets are running sums in DI, DO, AI, AO order using AI rows: AO starts at 10 + 5 + 6 =
    // 21, not 10 + 5 + 8.
    EXPECT_EQ(LogCellOffset(IoTable::DI, full), 0);
    EXPECT_EQ(LogCellOffset(IoTable::DO, full), 10);
    EXPECT_EQ(LogCellOffset(IoTable::AI, full), 15);
    EXPECT_EQ(LogCellOffset(IoTable::AO, full), 21);
}

TEST(ShowValue, ConvertedNumberIsWhatTheTextReads)
{
    // Every raw value of a few converted scales: the number kept is the text read as a number.
    const RowRule rules[] = {
        aiRowRule(QStringLiteral("Q-34017"), QStringLiteral("0"), QStringLiteral("[0D] +/- 20 mA")),
        aiRowRule(QStringLiteral("Q-34017"), QStringLiteral("0"), QStringLiteral("[08] +/- 10 V")),
        aoRowRule(QStringLiteral("Q-34028U"), QStringLiteral("[31] +4 ~ +20 mA")),
        aoRowRule(QStringLiteral("Q-34028U"), QStringLiteral("[33] -10 ~ +10 V")),
    };
    for (const RowRule &rule : rules) {
        int numbers = 0;
        // Sweeps all 65536 register values, so every rounding and sign case of the four rules is
        // checked.
        for (int raw = -32768; raw <= 32767; ++raw) {
            const std::optional<ShownValue> v = showValue(rule, state::kScaleValue, qint16(raw), 0);
            ASSERT_TRUE(v);
            bool ok = false;
            const double read = v->text.toDouble(&ok);
            // The kept number must equal the text parsed back as a double, or be empty exactly
            // when the text does not parse.
            ASSERT_EQ(v->number, ok ? std::optional<double>(read) : std::nullopt)
                << rule.key.toStdString() << " " << raw << " " << v->text.toStdString();
            numbers += ok;
        }
        // Guards against a vacuous pass where every text was non-numeric, such as all "N/A".
        EXPECT_GT(numbers, 0) << rule.key.toStdString();
    }
}
