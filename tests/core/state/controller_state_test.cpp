#include "core/state/controller_state.h"

#include <gtest/gtest.h>

using namespace rigwell::state;

TEST(VersionNumber, UsesSecondFourthAndSixthCharacters)
{
    const struct {
        const char *text;
        int number;
    } cases[] = {
        {"v1.6.6", 166},
        {"v1.6.6 [2019/05/02]", 166}, // date behind the number is ignored
        {"v1.3.1", 131},
        {"v2.0.0", 200},
        {"", 0},
        {"v1.5", 150},                // missing revision counts as 0
        {"1", 0},                     // too short: nothing at the 2nd character
        {"vx.7.0", 70},               // a non-digit counts as 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(VersionNumber, TextRoundTrip)
{
    EXPECT_EQ(versionText(166), QStringLiteral("v1.6.6"));
    EXPECT_EQ(VersionNumber(versionText(175)), 175);
    EXPECT_EQ(versionText(5), QStringLiteral("v0.0.5"));
}

TEST(ControllerState, StartsWithEveryFeatureOff)
{
    ControllerState s;
    EXPECT_EQ(s.ModbusLibVersionNum, 0);
    EXPECT_EQ(s.IOLibVersionNum, 0);
    EXPECT_EQ(s.SettingsLibVersionNum, 0);
    EXPECT_LT(s.IOLibVersionNum, version::kIoWatchdogAndPowerOnSafe);
    EXPECT_EQ(s.TotalSlot, 0);
    EXPECT_EQ(s.SlotRec[8].RangeCode[19], 0);
}

TEST(ControllerState, ClearSlotTablesKeepsEverythingElse)
{
    ControllerState s;
    s.ModuleName[7] = QStringLiteral("3516");
    s.SlotPresent[7] = true;
    s.SlotRec[7].RangeCode[3] = 0x40;
    s.DICount[2] = 16;
    s.AIOffset[1][4] = 12;
    s.NetID = 5;
    s.DITotal = 16;
    s.clearSlotTables();
    EXPECT_TRUE(s.ModuleName[7].isEmpty());
    EXPECT_FALSE(s.SlotPresent[7]);
    EXPECT_EQ(s.SlotRec[7].RangeCode[3], 0);
    EXPECT_EQ(s.DICount[2], 0);
    EXPECT_EQ(s.AIOffset[1][4], 12);
    EXPECT_EQ(s.NetID, 5);
}

TEST(ControllerState, SlotBounds)
{
    ControllerState s;
    s.TotalSlot = 4;
    EXPECT_TRUE(s.isUsedSlot(3));
    EXPECT_FALSE(s.isUsedSlot(4));
    EXPECT_FALSE(s.isUsedSlot(-1));
    EXPECT_TRUE(ControllerState::isSlotIndex(8));
    EXPECT_FALSE(ControllerState::isSlotIndex(9));
}
