/*
 * Tests how raw 16-bit register values and engineering values convert into each other by a key.
 * The key is a range code in hex, sometimes with a model prefix such as "34017_07". One group of
 * functions turns a raw value into display text. ConverValue2BitDec clamps a value to the key's
 * range and rounds it to raw. The fold helpers move values between signed and unsigned forms.
 * formatEngineering writes numbers with a "." as the decimal point whatever the locale.
 */
#include "core/catalogue/value_conversions.h"
#include "core/catalogue/value_format.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>

using namespace rigwell::catalogue;

namespace {

// One display case: key text, raw register value and the exact text expected.
struct DisplayCase
{
    const char *key;
    int raw;
    const char *shown;
};

using Display = std::function<QString(Integer, const QString &)>;

// Compares std::string, so a failure prints both texts as readable strings.
void expectShown(const Display &convert, std::initializer_list<DisplayCase> cases)
{
    for (const DisplayCase &c : cases)
        EXPECT_EQ(convert(static_cast<Integer>(c.raw), QString::fromLatin1(c.key)).toStdString(),
                  std::string(c.shown))
            << "key \"" << c.key << "\" raw " << c.raw;
}

} // namespace

// Key "08" scales raw by 10/32768: 16384 gives 5.000 and 32767 gives 9.99969, shown as 10.000. A
// key may drop its leading zero ("8", "E"), but a lower-case "1a" is not recognised. Key "31"
// reads raw as unsigned 0 to 65535 over 4 to 20: 0 gives 4, -1 (65535) gives 20, 32767 gives
// 11.9998, shown as 12.000. Key "40" shows a plain integer. Keys without a rule show N/A.
TEST(ConverBitDec2Value, RawToEngineeringText)
{
    expectShown(ConverBitDec2Value, {
        {"08", 32767, "10.000"}, // 9.99969
        {"08", -32768, "-10.000"},
        {"08", 16384, "5.000"},
        {"08", 0, "0.000"},
        {"8", 16384, "5.000"},
        {"0E", 16384, "380.000"},
        {"E", 16384, "380.000"},
        {"1a", 16384, "N/A"},
        {"31", 0, "4.000"},
        {"31", -1, "20.000"},
        {"31", 32767, "12.000"},
        {"34017_07", 0, "4.000"},
        {"1A", -1, "20.000"},
        {"1A", -32768, "10.000"},
        {"34017_1A", -1, "20.000"},
        {"34028U_2", -1, "10.000"},
        {"34024U_4", 0, "0.000"},
        {"34017_0D", -32768, "-20.000"},
        {"40", -5, "-5"},
        {"40", 255, "255"},
        {"50", 100, "N/A"},
        {"51", 100, "N/A"},
        {"80", 100, "N/A"},
        {"", 100, "N/A"},
        {"30", -1, "-0.001"},     // the unipolar codes read signed
        {"04", 2048, "0.063"},    // exactly 0.0625: ties go away from zero
        {"04", -2048, "-0.063"},
        {"00", -1, "-0.000"},     // a negative value keeps its sign
        {"0F", 32767, "1371.958"},
        {"16", -32768, "-2320.000"},
        {"60", 16384, "120.000"},
        {"6C", 16384, "100.000"},
        {"77", 16384, "75.000"},
        {"2A", 16384, "300.000"},
    });
}

// The Ext reader adds "07" as 4 to 20 mA. Keys it does not know, including "31" and "7", give an
// empty text, not N/A.
TEST(ConverBitDec2Value, ExtReads07AsFourToTwentyMilliamps)
{
    expectShown(ConverBitDec2ValueExt, {
        {"07", 0, "4.000"},
        {"07", -1, "20.000"},
        {"08", 16384, "5.000"},
        {"0A", -32768, "-1.000"},
        {"0D", 16384, "10.000"},
        {"1A", -1, "20.000"},
        {"1B", 0, ""},
        {"7", 0, ""},
        {"31", 0, ""},
    });
}

// 4 + 16 * raw / 32767. For -1 the raw is read as 65535, so 4 + 16 * 65535 / 32767 is about
// 36.0005, shown as 36.000.
TEST(ConverBitDec2Value, The34H17DividesBy32767)
{
    expectShown(ConverBitDec2Value34H17, {
        {"07", 32767, "20.000"},
        {"07", 0, "4.000"},
        {"07", -1, "36.000"}, // negative raw values read above 20 mA
        {"08", 0, ""},
        {"7", 0, ""},
    });
}

// Keys 20, 0E, 19, 2F and 87 show hundredths, and 80 and 81 tenths. Here the key must be exact
// upper-case two-digit hex: "0e" and "E" give N/A.
TEST(ConverBitDec2Value, TemperaturesInTenthsAndHundredths)
{
    expectShown(ConverBitDec2Value_3911, {
        {"20", 2345, "23.45"},
        {"80", -1234, "-123.4"},
        {"81", 5, "0.5"},
        {"0E", 100, "1.00"},
        {"19", -32768, "-327.68"},
        {"2F", 1, "0.01"},
        {"87", -5, "-0.05"},
        {"30", 100, "N/A"},
        {"1A", 100, "N/A"},
        {"0e", 100, "N/A"},
        {"E", 100, "N/A"},
        {"", 100, "N/A"},
    });
}

TEST(ConverValue2BitDec, ClampsInPlaceAndRoundsHalvesToEven)
{
    // The value is clamped in place to the key's range before scaling, and halves round to even.
    // On "30", 10 of 0 to 20 gives 16383.5, which rounds to 16384. On "31", 3 is raised to 4,
    // giving 0. On "34028U_0", 10 gives 32767.5, which rounds to 32768 and folds to -32768. A key
    // without a rule returns 0 and leaves the value as it was.
    const struct {
        float value;
        const char *key;
        int raw;
        float valueAfter;
    } cases[] = {
        {12, "08", 32767, 10},
        {-12, "08", -32767, -10},
        {10, "8", 32767, 10},
        {-10, "33", -32767, -10},
        {3, "31", 0, 4},
        {20, "31", 32767, 20},
        {10, "30", 16384, 10},          // 16383.5 to the even neighbour
        {-1, "36", 0, 0},
        {2.5f, "05", 32767, 2.5f},
        {-1.25f, "7", -32767, -1.25f},
        {5, "34", 32767, 5},
        {7, "32", 22937, 7},            // 22936.9
        {10, "34028U_0", -32768, 10},   // 32767.5 to 32768, folded
        {20, "34028U_0", -1, 20},
        {20, "34024U_1", -1, 20},
        {0, "34024U_1", 0, 4},
        {5, "34028U_2", 32768 - 65536, 5}, // 32767.5 to 32768
        {6, "34024U_4", -1, 5},
        {5, "1A", 0, 5},                // no rule: value kept
        {5, "0D", 0, 5},
        {5, "40", 0, 5},
        {5, "0", 0, 5},
        {5, "", 0, 5},
    };
    for (const auto &c : cases) {
        // A copy, because the function writes the clamped value back through its reference.
        float value = c.value;
        EXPECT_EQ(ConverValue2BitDec(value, QString::fromLatin1(c.key)), c.raw)
            << c.key << " value " << c.value;
        EXPECT_EQ(value, c.valueAfter) << c.key << " value " << c.value;
    }
}

// NaN fails every comparison. It still ends at the lower bound: the value becomes -10 and the raw
// -32767.
TEST(ConverValue2BitDec, NotANumberStaysDefined)
{
    float value = std::nanf("");
    EXPECT_EQ(ConverValue2BitDec(value, QStringLiteral("08")), -32767);
    EXPECT_EQ(value, -10.0f);
}

TEST(Folds, SignedAndUnsigned)
{
    // Negative 16-bit values fold up by 65536: -1 gives 65535 and -32768 gives 32768.
    EXPECT_EQ(IntegerToUnsigned(-32768), 32768);
    EXPECT_EQ(IntegerToUnsigned(-1), 65535);
    EXPECT_EQ(IntegerToUnsigned(32767), 32767);

    // UnsignedToInteger takes only 0 to 65535. Above 32767 it folds down by 65536, and anything
    // outside the range gives no value.
    const struct {
        Long in;
        std::optional<Integer> out;
    } toInteger[] = {
        {65535, Integer(-1)}, {32768, Integer(-32768)}, {32767, Integer(32767)}, {0, Integer(0)},
        {65536, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto &c : toInteger)
        EXPECT_EQ(UnsignedToInteger(c.in), c.out) << c.in;

    // LongToUnsigned adds 2^32 to negatives, so -1 gives 4294967295.
    EXPECT_EQ(LongToUnsigned(-1), 4294967295.0);
    EXPECT_EQ(LongToUnsigned(-2147483647 - 1), 2147483648.0);
    EXPECT_EQ(LongToUnsigned(7), 7.0);

    const struct {
        double in;
        // UnsignedToLong rounds halves to even (2.5 gives 2, 3.5 gives 4). It rejects negatives
        // and anything at or above 2^32.
        std::optional<Long> out;
    } toLong[] = {
        {4294967295.0, Long(-1)}, {2147483648.0, Long(-2147483647 - 1)},
        {2147483647.0, Long(2147483647)}, {0.0, Long(0)}, {2.5, Long(2)}, {3.5, Long(4)},
        {4294967296.0, std::nullopt}, {-0.5, std::nullopt}, {-1.0, std::nullopt},
        {2147483647.4, std::nullopt}, // folds to -2147483648.6
    };
    for (const auto &c : toLong)
        EXPECT_EQ(UnsignedToLong(c.in), c.out) << std::to_string(c.in);

    const struct {
        float in;
        std::optional<Integer> out;
    } toInteger16[] = {
        {65535.0f, Integer(-1)}, {32768.0f, Integer(-32768)}, {32767.0f, Integer(32767)},
        {0.5f, Integer(0)}, {1.5f, Integer(2)}, {65535.5f, Integer(0)},
        {65536.0f, std::nullopt}, {-1.0f, std::nullopt}, {32767.25f, std::nullopt},
    };
    // As in the cases above, a float that fits gives its signed 16-bit fold, and a few do not fit
    // and give no value.
    for (const auto &c : toInteger16)
        EXPECT_EQ(SingleToInteger(c.in), c.out) << c.in;
}

namespace {

// Shown values use "." whatever the locale: the trend reads them back.
QStringList shownTexts()
{
    return QStringList{ConverBitDec2Value(16384, QStringLiteral("08")),
                       ConverBitDec2Value(2048, QStringLiteral("04")),
                       ConverBitDec2ValueExt(-1, QStringLiteral("1A")),
                       ConverBitDec2Value34H17(32767, QStringLiteral("07")),
                       ConverBitDec2Value_3911(-1234, QStringLiteral("80")),
                       ConverBitDec2Value_3911(2345, QStringLiteral("20")),
                       formatEngineering(1234567.0)};
}

// The texts shownTexts must give under any locale, with "." as the separator and no grouping.
const QStringList kShownInC{"5.000", "0.063", "20.000", "20.000", "-123.4", "23.45",
                            "1234567.000"};

} // namespace

TEST(ValueFormat, PointUnderAGermanQtLocale)
{
    // Fixes the baseline first, so a later mismatch points at the locale change alone.
    ASSERT_EQ(shownTexts(), kShownInC);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList shown = shownTexts();
    // The Qt default is restored before the check, so a failing check cannot leave German in force
    // for later tests.
    QLocale::setDefault(before);
    EXPECT_EQ(shown, kShownInC);
}

TEST(ValueFormat, PointUnderAGermanCLocale)
{
    // Copied into a std::string, because the text setlocale returns may be overwritten by its next
    // call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Skipped rather than failed when the system has no German locale installed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const QStringList shown = shownTexts();
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(shown, kShownInC);
}

TEST(ValueFormat, PatternsAndRounding)
{
    // Ties round away from zero: 0.0625 gives 0.063. A carry can add a digit: 999.9996 gives
    // 1000.000. Large values are written out in full with no exponent.
    const struct {
        double value;
        int decimals;
        const char *shown;
    } cases[] = {
        {0.0, 3, "0.000"},
        {0.0625, 3, "0.063"},
        {0.1875, 3, "0.188"},
        {-0.0625, 3, "-0.063"},
        {0.5, 0, "1"},
        {9.9996, 3, "10.000"},
        {999.9996, 3, "1000.000"},
        {0.00049, 3, "0.000"},
        {2.0005, 3, "2.001"},   // read as a single: 2.0005, a tie
        {12.25, 1, "12.3"},
        {12.35, 1, "12.4"},     // the single reads 12.35
        {-123.4, 1, "-123.4"},
        {1e-30, 3, "0.000"},
        {3.4e10, 3, "34000000000.000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatEngineering(c.value, c.decimals).toStdString(), std::string(c.shown))
            << c.value << " with " << c.decimals;
}
