/*
 * Checks the fixed-width texts that set a configuration's modules beside the controller's, slot by
 * slot, and the progress list of a recovery. rightAligned sizes each column, matchRow builds one
 * slot's row from two such columns, and ioMatchLines and configMatchLines put a heading over those
 * rows.
 */
#include "core/files/match_texts.h"

#include <gtest/gtest.h>

using namespace rigwell;
using files::matchRow;
using files::rightAligned;

TEST(MatchTexts, RightAlignedPadsOrKeepsTheLastCharacters)
{
    const struct
    {
        QString text;
        int width;
        QString expected;
    } cases[] = {
        {QStringLiteral("34017"), 8, QStringLiteral("   34017")},
        {QStringLiteral("34017"), 5, QStringLiteral("34017")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQ"), 15, QStringLiteral("CDEFGHIJKLMNOPQ")},
        {QString(), 3, QStringLiteral("   ")},
    };
    // A text longer than the width loses its head, not its tail: the 17 letters at width 15 drop
    // "AB".
    for (const auto &c : cases)
        EXPECT_EQ(rightAligned(c.text, c.width), c.expected) << c.text.toStdString();
}

TEST(MatchTexts, RowHasLabelAndTwoRightAlignedColumnsWithDashForEmpty)
{
    // The label " Slot(2)=" takes 9 characters, the model is right-aligned in 15 (11 blanks + 4)
    // and the controller's in 25 (21 blanks + 4); an empty model shows as "-" in the same widths.
    EXPECT_EQ(matchRow(2, QStringLiteral("3556"), QStringLiteral("3560")),
              QStringLiteral(" Slot(2)=") + QString(11, ' ') + "3556" + QString(21, ' ') + "3560");
    EXPECT_EQ(matchRow(1, QString(), QString()),
              QStringLiteral(" Slot(1)=") + QString(14, ' ') + "-" + QString(24, ' ') + "-");
    // A model longer than the left column keeps its last 15 characters.
    EXPECT_EQ(matchRow(0, QStringLiteral("0123456789ABCDEFG"), QStringLiteral("x")).mid(9, 15),
              QStringLiteral("23456789ABCDEFG"));
}

TEST(MatchTexts, IoMatchShowsEverySlotOfTheController)
{
    state::ControllerState s;
    s.TotalSlot = 4;
    s.ModuleName = {"34017", "", "3556", "34017Z-SE"};
    s.RealModuleName = {"34017", "", "3560", "34017Z-SE"};
    s.ModuleName[4] = "beyond the slot count";
    const QStringList lines = files::ioMatchLines(s);
    // A blank line, the heading, then one row per slot below TotalSlot: 2 + 4 = 6, so slot 4's
    // name never shows.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("           Module in Config     Module in Controller"));
    EXPECT_EQ(lines[2], matchRow(0, "34017", "34017"));
    EXPECT_EQ(lines[3], matchRow(1, "", ""));
    EXPECT_EQ(lines[4], matchRow(2, "3556", "3560"));
    EXPECT_EQ(lines[5], matchRow(3, "34017Z-SE", "34017Z-SE"));
}

TEST(MatchTexts, ConfigMatchPutsTheFileModuleLeftAndStaysInsideTheTables)
{
    state::ControllerState s;
    s.TotalSlot = 100; // never indexes beyond the per-slot tables
    state::PerSlot<QString> config{};
    config[2] = "34017";
    s.ModuleName[2] = "34018";
    const QStringList lines = files::configMatchLines(s, config, "msg", "head");
    // The rows stop at the slot tables' size whatever TotalSlot says, so row 4 is slot 2.
    ASSERT_EQ(lines.size(), 2 + state::kSlotCount);
    EXPECT_EQ(lines[0], "msg");
    EXPECT_EQ(lines[1], "           head");
    EXPECT_EQ(lines[4], matchRow(2, "34017", "34018"));
    // A heading that keeps its own blanks is not indented twice.
    EXPECT_EQ(files::configMatchLines(s, config, "msg", "   head")[1], "           head");
}

TEST(MatchTexts, ProgressKeepsTwentyOneLinesAndShowsTwenty)
{
    files::RecoveryProgress p;
    EXPECT_TRUE(p.PrintInfo(3, "first"));
    EXPECT_TRUE(p.PrintInfo(3, "second"));
    EXPECT_TRUE(p.PrintInfo(20, "hidden"));
    EXPECT_FALSE(p.PrintInfo(21, "refused"));
    EXPECT_FALSE(p.PrintInfo(-1, "refused"));
    const QStringList shown = p.shownLines();
    ASSERT_EQ(shown.size(), 21);
    EXPECT_EQ(shown[0], "Recover progress:");
    EXPECT_EQ(shown[4], "second");
    EXPECT_EQ(shown[1], QString());
    EXPECT_FALSE(shown.contains("hidden"));
    EXPECT_EQ(p.line(20), "hidden");
    p.clearShown();
    EXPECT_EQ(p.line(3), QString());
    EXPECT_EQ(p.line(20), "hidden");
}
