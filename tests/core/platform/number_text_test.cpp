/*
 * Checks that formatNumber, parseNumber and parseInteger16 use a point as decimal separator
 * whatever QLocale's default is. The fixture switches the default to German, which writes a comma,
 * and restores the old default after each test.
 */
#include "core/platform/number_text.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace rigwell::platform;

namespace {

// Runs the tests below under a locale that writes "," as decimal separator.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default is saved first so TearDown can restore it; otherwise later tests in the same
        // binary would run under the comma locale.
        m_old = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(m_old); }

    QLocale m_old;
};

TEST_F(CommaLocale, FormatsWithAPoint)
{
    // Rounding that lands on zero prints no minus sign: -0.0004 at three decimals gives "0.000"
    // and -0.4 at none gives "0". Values like 0.999 round up to "1.00", and no digit grouping is
    // added.
    const struct
    {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {1.5, 3, "1.500"},       {0.12345, 3, "0.123"},   {-3.5, 2, "-3.50"},
        {-0.0004, 3, "0.000"},   {1234567.891, 2, "1234567.89"},
        {2.0, 0, "2"},           {-0.4, 0, "0"},          {0.999, 2, "1.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatNumber(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST_F(CommaLocale, ParsesWithAPoint)
{
    const struct
    {
        const char *text;
        // Spaces are trimmed, and a leading point or an exponent is accepted. A comma, trailing
        // text, a second point, inf and nan are all refused.
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},  {" -2 ", -2.0}, {".5", 0.5},          {"1e3", 1000.0},
        {"0", 0.0},    {"", {}},        {"abc", {}},          {"1,5", {}},
        {"1.2.3", {}}, {"inf", {}},     {"nan", {}},          {"12abc", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

TEST_F(CommaLocale, TypedWholeNumbersRoundHalvesToEvenWithinSixteenBits)
{
    const struct
    {
        const char *text;
        // Halves round to even before the range check. So 32767.5 becomes 32768 and is refused,
        // -32768.5 becomes -32768 and is kept, and -32768.6 becomes -32769 and is refused.
        std::optional<qint16> value;
    } cases[] = {
        {"2.5", 2},          {"3.5", 4},          {"-2.5", -2},       {" 7 ", 7},
        {"32767", 32767},    {"32767.5", {}},     {"32767.4", 32767}, {"-32768.5", -32768},
        {"-32768.6", {}},    {"40000", {}},       {"1e3", 1000},      {"abc", {}},
        {"", {}},            {"1,5", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseInteger16(c.text), c.value) << c.text;
}

} // namespace
