/*
 * Tests the parsers that turn console reply text into values: signed integers with rounding and
 * range checks, hex text folded into signed widths, a lenient leading-number read, a strict
 * three-digit version number, and the rules that derive a controller name, COM2 flag and kind from
 * a name reply. Each test feeds literal text and checks either the value or the error string.
 */
#include "core/link_ethernet/console_text.h"

#include <gtest/gtest.h>

using namespace rigwell::link_ethernet;

// An empty error means success. "2.5" gives 2 and "3.5" gives 4, so halves go to the even
// neighbour; "32768" is one past the signed 16-bit maximum and reports Overflow.
TEST(ConsoleText, IntegerOfTextRoundsHalvesToEvenAndRejectsWhatIsNoInteger)
{
    const struct
    {
        const char *text;
        int value;
        const char *error;
    } table[] = {
        {"12", 12, ""},       {" -7 ", -7, ""},     {"2.5", 2, ""},       {"3.5", 4, ""},
        {"32767", 32767, ""}, {"-32768", -32768, ""}, {"32768", 0, "Overflow"},
        {"", 0, "Type mismatch"}, {"-1x", 0, "Type mismatch"}, {"FF", 0, "Type mismatch"},
    };
    for (const auto &row : table) {
        const auto result = integerOf(QLatin1String(row.text));
        EXPECT_EQ(result.error, QLatin1String(row.error)) << row.text;
        // The value is compared only when parsing succeeds, so the value column of failing rows is
        // never checked.
        if (result.ok()) {
            EXPECT_EQ(result.value, row.value) << row.text;
        }
    }
}

TEST(ConsoleText, HexIntegersFoldIntoSignedWidths)
{
    // "FFFF" is 65535, which folds into 16 bits as 65535 - 65536 = -1. "10000" needs 17 bits and
    // overflows, and a sign is not a hex digit, so "-1" is a type mismatch.
    EXPECT_EQ(hexInteger16(QStringLiteral("FFFF")).value, -1);
    EXPECT_EQ(hexInteger16(QStringLiteral("0d")).value, 13);
    EXPECT_EQ(hexInteger16(QStringLiteral("10000")).error, kOverflow);
    EXPECT_EQ(hexInteger16(QStringLiteral("-1")).error, kTypeMismatch);
    EXPECT_EQ(hexInteger16(QStringLiteral("")).error, kTypeMismatch);
    EXPECT_EQ(hexInteger32(QStringLiteral("FFFFFFFF")).value, -1);
    EXPECT_EQ(hexInteger32(QStringLiteral("00FF")).value, 255);
    EXPECT_EQ(hexInteger32(QStringLiteral("100000000")).error, kOverflow);
}

TEST(ConsoleText, LeadingNumberReadsTheStartAndNeverFails)
{
    EXPECT_EQ(leadingNumber(QStringLiteral("  42abc")), 42);
    // Spaces between digits are skipped, so "1 2 3" reads as 123. "-2.5e1x" applies the exponent
    // to give -25, while "7e" stops at 7 because no exponent digits follow.
    EXPECT_EQ(leadingNumber(QStringLiteral("1 2 3")), 123);
    EXPECT_EQ(leadingNumber(QStringLiteral("-2.5e1x")), -25);
    EXPECT_EQ(leadingNumber(QStringLiteral("abc")), 0);
    EXPECT_EQ(leadingNumber(QStringLiteral("")), 0);
    EXPECT_EQ(leadingNumber(QStringLiteral("7e")), 7);
    // The two extra arguments bound the value, so "-1" fails against a minimum of 0.
    EXPECT_EQ(leadingInteger(QStringLiteral("4294967295"), 0, 0xFFFFFFFFLL).value, 4294967295LL);
    EXPECT_FALSE(leadingInteger(QStringLiteral("-1"), 0, 0xFFFFFFFFLL).ok());
}

TEST(ConsoleText, StrictVersionNumberNeedsThreeDigits)
{
    // The three digits of "1.6.6" are joined into 166; two parts or a blank part fail.
    EXPECT_EQ(strictVersionNumber(QStringLiteral("v1.6.6 [Aug 1 2020]")).value, 166);
    EXPECT_FALSE(strictVersionNumber(QStringLiteral("v-1")).ok());
    EXPECT_FALSE(strictVersionNumber(QStringLiteral("v1.6")).ok());
    EXPECT_FALSE(strictVersionNumber(QStringLiteral("v1. .6")).ok());
}

TEST(ConsoleText, ControllerNameRules)
{
    const struct
    {
        const char *reply;
        const char *name;     // expected name; the earlier name is "Earlier"
        int com2;             // expected COM2Available; the earlier value is true
        const char *type;     // the kind the name stands for
    } table[] = {
        {"10Q3KE8 4", "Q-3831", 1, "MBTCP_3E"},
        {"10Q3KE8-1", "Q-3KE8", 1, "MBTCP_3E"},
        {"10Q3KE8 7", "Earlier", 1, "MBTCP_3E"},
        {"10qKRT3K-rest", "qKRT3K", 1, "MBTCP_3E"},
        {"10qN-3 5 10 X\r", "qN-35X", 1, "MBTCP_3E"},
        {"10ZT-3KP 10ZT", "ZT-3KP ZT", 1, "MBTCP_3E"},
        {"10ZT-34Pa", "ZT-34Pa", 1, "MBTCP_3E"},
        {"4986-whatever", "vKRT-4986EX-MTCP", 0, "MBTCP_4E"},
        {"4988E", "Q-4988E", 0, "MBTCP_4E"},
        {"3831\r", "Q-3831", 0, "MBTCP_3E"},
        {"-1", "Q--1", 0, "MBTCP_3E"},
    };
    for (const auto &row : table) {
        // Every row starts from "Earlier" and true, so a reply the rules ignore leaves both
        // visible unchanged.
        QString name = QStringLiteral("Earlier");
        bool com2 = true;
        applyControllerNameRules(QLatin1String(row.reply), name, com2);
        EXPECT_EQ(name, QLatin1String(row.name)) << row.reply;
        EXPECT_EQ(com2, row.com2 != 0) << row.reply;
        EXPECT_EQ(controllerTypeOfName(name), QLatin1String(row.type)) << row.reply;
    }
    // A name rule 1 leaves unchanged decides the kind on the earlier name.
    QString earlier = QStringLiteral("Q-4988E");
    bool com2 = false;
    applyControllerNameRules(QStringLiteral("10Q3KE8 7"), earlier, com2);
    EXPECT_EQ(controllerTypeOfName(earlier), QStringLiteral("MBTCP_4E"));
    EXPECT_EQ(controllerTypeOfName(QStringLiteral("vKRT-X")), QStringLiteral("MBTCP_4E"));
    EXPECT_EQ(controllerTypeOfName(QStringLiteral("qKRT3K")), QStringLiteral("MBTCP_3E"));
}
