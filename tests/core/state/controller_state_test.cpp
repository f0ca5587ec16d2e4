#include "core/state/controller_state.h"
#include "core/state/lost_values.h"

#include <gtest/gtest.h>

#include <functional>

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
    EXPECT_FALSE(s.SlotRec[8].RangeCode[19].known());
}

// The watchdog block and each whitelist row are known only together, from one reply or file
// block: never read at first (a save leaves them out), lost by a failed read (a save names them),
// never read again once another controller answers.
TEST(ControllerState, WatchdogBlockAndWhitelistRowsStartNeverReadAndAreKnownWhole)
{
    ControllerState s;
    EXPECT_TRUE(s.watchdogTexts().absent());
    EXPECT_FALSE(s.WDTDuration.known());
    for (int row = 0; row < kIpFilterRows; ++row)
        EXPECT_TRUE(s.ipFilterRow(row).absent()) << row;
    EXPECT_FALSE(s.anyLost());

    s.IPFilterStart[2] = QStringLiteral("10.0.0.1");
    s.IPFilterEnd[2] = QStringLiteral("10.0.0.9");
    EXPECT_FALSE(s.ipFilterRow(2).known()); // no enable: not a whole row
    s.IPFilterEnable[2] = 1;
    ASSERT_TRUE(s.ipFilterRow(2).known());
    EXPECT_EQ(s.ipFilterRow(2).value()->end, QStringLiteral("10.0.0.9"));
    s.WDTText = QStringLiteral("30");
    s.WDTEventCountText = s.CPUResetEventsText = QStringLiteral("0");
    EXPECT_FALSE(s.watchdogTexts().known());
    s.CPUStatusText = QStringLiteral("By Power-on");
    EXPECT_TRUE(s.watchdogTexts().known());

    s.lose({ValueKind::IPFilter, -1, 2});
    s.lose({ValueKind::Watchdog});
    EXPECT_FALSE(s.ipFilterRow(2).known());
    EXPECT_FALSE(s.WDTDuration.known());
    EXPECT_EQ(s.lostNames(), (QStringList{QStringLiteral("the watchdog values (time and counts)"),
                                          QStringLiteral("IP whitelist row 2")}));
    s.forgetWatchdogTexts();
    EXPECT_TRUE(s.watchdogTexts().absent());
    EXPECT_EQ(s.lostNames(), QStringList{QStringLiteral("IP whitelist row 2")});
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
    EXPECT_FALSE(s.SlotRec[7].RangeCode[3].known());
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

// Every controller value starts unknown and never read (a save writes its absence); only a
// store makes it known; a lost read makes it unknown and due (a save refuses, naming it); and
// another module in a slot takes the values held for the one before.
TEST(ControllerStateValues, UnknownUntilStoredLostWhenAReadFailsForgottenWithTheModule)
{
    const struct
    {
        const char *what;
        ValueId id;
        std::function<void(ControllerState &)> store;
        std::function<Known<int>(const ControllerState &)> held;
    } cases[] = {
        {"AI filter count", {ValueKind::AIFilter}, [](ControllerState &s) { s.AIFilterFIFO = 7; },
         [](const ControllerState &s) { return s.aiFilterCount().map([](Integer v) { return int(v); }); }},
        {"AO power-on", {ValueKind::AOPowerOn, 2}, [](ControllerState &s) { s.AOPowerOnValue[2][1] = 7; },
         [](const ControllerState &s) { return s.aoValue(false, 2, 1).map([](Integer v) { return int(v); }); }},
        {"DO safe", {ValueKind::DOSafe, 2}, [](ControllerState &s) { s.DOSafeValue[2][1] = 7; },
         [](const ControllerState &s) { return s.doValue(true, 2, 1).map([](Integer v) { return int(v); }); }},
        {"AI offset", {ValueKind::AIOffsets, 2}, [](ControllerState &s) { s.AIOffset[2][1] = 7; },
         [](const ControllerState &s) { return s.aiOffset(2, 1).map([](Integer v) { return int(v); }); }},
        {"counter channel",
         {ValueKind::CounterChannel, 2, 1},
         [](ControllerState &s) {
             s.ChannelMode[2][1] = 7;
             s.ChannelXOR[2][1] = s.LPFStatus[2][1] = s.LPFUs[2][1] = s.FreqMode[2][1] = 0;
         },
         [](const ControllerState &s) {
             return s.counterChannel(2, 1).map([](const ControllerState::CounterChannelValues &v) { return int(v.mode); });
         }},
        {"axis enable", {ValueKind::ChannelEnable, 2, 1}, [](ControllerState &s) { s.ChannelEnable[2][1] = 7; },
         [](const ControllerState &s) { return s.channelEnable(2, 1).map([](Integer v) { return int(v); }); }},
        {"axis mode", {ValueKind::AxisMode, 2, 1}, [](ControllerState &s) { s.AxisMode[2][1] = 7; },
         [](const ControllerState &s) { return s.axisMode(2, 1).map([](Integer v) { return int(v); }); }},
        {"DI/DO split", {ValueKind::DIOSplit, 2}, [](ControllerState &s) { s.DIOConfig[2] = 7; },
         [](const ControllerState &s) { return s.dioSplit(2).map([](Long v) { return int(v); }); }},
        {"range code", {ValueKind::RangeCode, 2, 1}, [](ControllerState &s) { s.SlotRec[2].RangeCode[1] = 7; },
         [](const ControllerState &s) { return s.rangeCode(2, 1).map([](Integer v) { return int(v); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ControllerState s;
        EXPECT_FALSE(c.held(s).known());
        EXPECT_TRUE(c.held(s).absent());
        EXPECT_TRUE(s.lostNames().isEmpty());

        c.store(s);
        ASSERT_TRUE(c.held(s).known());
        EXPECT_EQ(*c.held(s).value(), 7);

        s.lose(c.id);
        EXPECT_FALSE(c.held(s).known());
        EXPECT_FALSE(c.held(s).absent());
        EXPECT_EQ(s.lostNames(), QStringList{c.id.name()});
        c.store(s);
        // A slot's block is stored whole: the channels it does not carry are never read, not lost.
        storedWhole(s, c.id.kind, c.id.slot);
        EXPECT_TRUE(s.lostNames().isEmpty());
        EXPECT_TRUE(c.held(s).known());

        if (c.id.slot < 0)
            continue;
        s.storeModule(2, QStringLiteral("3580"));
        c.store(s);
        s.storeModule(2, QStringLiteral("3580")); // the same module keeps its values
        EXPECT_TRUE(c.held(s).known());
        s.storeModule(2, QStringLiteral("3584"));
        EXPECT_TRUE(c.held(s).absent());
    }
}

// A plain value is read only by saying what unknown means: an unknown value equals no number.
TEST(ControllerStateValues, AnUnknownValueEqualsNoNumber)
{
    Value<Integer> v;
    EXPECT_FALSE(v == 0);
    EXPECT_EQ(v.valueOr(-1), -1);
    EXPECT_EQ(valueText(v), QString());
    v = 0;
    EXPECT_TRUE(v == 0);
    EXPECT_EQ(valueText(v), QStringLiteral("0"));
}
