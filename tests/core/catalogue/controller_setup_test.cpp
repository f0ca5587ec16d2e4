/*
 * Tests that ControllerSetup::SetConfig turns the controller type held in the state into a fixed
 * set of writes to one object that serves as both controller and session state, and that it
 * announces each run through setupApplied. For "MBTCP_3E" it clears the per-slot tables, sets four
 * slots, fills the range texts and names the settings and help files. For "MBTCP_4E" it only names
 * the files and the frames. Any other type string, compared exactly, changes nothing and emits
 * nothing. readOutState builds a state that differs from the defaults. setConfig runs the set-up a
 * given number of times and records each signal.
 */
#include "core/catalogue/controller_setup.h"
#include "core/catalogue/range_texts.h"

#include <gtest/gtest.h>

#include <optional>

using namespace rigwell::catalogue;
using rigwell::state::ControllerState;
using rigwell::state::SessionState;

namespace {

// The state and the session a set-up writes, seen as one.
struct SetupState : ControllerState, SessionState
{
};

// Program folder given to each set-up below. The expected paths are built on it, so "/opt/rigwell"
// plus "/MyProject/ModBus_3E.ini" gives the 3E settings file.
const QString kFolder = QStringLiteral("/opt/rigwell");

// A state as a read-out of an 8-slot controller leaves it.
SetupState readOutState(const QString &type)
{
    // Every field gets a value other than its default. A test can then tell a field the set-up
    // resets (names, presence, range codes, DI counts, AI starts, slot total) from one it must
    // leave alone (net id, library versions, per-channel offsets, modes, power-on values, DIO
    // config).
    SetupState s;
    s.ControllerType = type;
    s.TotalSlot = 8;
    s.NetID = 3;
    s.ModbusLibVersionNum = 166;
    s.IOLibVersion = QStringLiteral("v1.7.0");
    s.IOLibVersionNum = 170;
    s.ModuleName[6] = QStringLiteral("34017");
    s.RealModuleName[6] = QStringLiteral("34017");
    s.SlotPresent[6] = true;
    s.SlotRec[6].RangeCode[2] = 0x31;
    s.DICount[1] = 16;
    s.AIStart[6] = 8;
    s.AIOffset[6][2] = 12;
    s.ChannelMode[2][1] = 3;
    s.DOPowerOnValue[1][4] = 1;
    s.DIOConfig[3] = 255;
    s.DefaultSettingsFile = QStringLiteral("/home/user/saved.ini");
    return s;
}

// What one setConfig call saw: the number of setupApplied signals and the view carried by the last
// one.
struct SetupRun
{
    int emitted = 0;
    // Stays empty when no signal fires, which AnyOtherTypeChangesNothing relies on.
    std::optional<SetupView> view;
};

// run is declared before setup, so it outlives the set-up and the lambda that captures it by
// reference. The connection ends when setup is destroyed at return.
SetupRun setConfig(SetupState &s, int times = 1)
{
    SetupRun run;
    ControllerSetup setup(s, s, kFolder);
    QObject::connect(&setup, &ControllerSetup::setupApplied, [&run](const SetupView &v) {
        ++run.emitted;
        run.view = v;
    });
    // A count above 1 checks that a repeated SetConfig gives the same state and emits once per
    // call.
    for (int i = 0; i < times; ++i)
        setup.SetConfig();
    return run;
}

} // namespace

TEST(SetConfig, SlotControllerResetsItsSlotsAndFillsTheTexts)
{
    // The result must be the same over serial and TCP. MBRTUMode itself must come through
    // unchanged.
    for (const bool serial : {false, true}) {
        SetupState s = readOutState(QStringLiteral("MBTCP_3E"));
        s.MBRTUMode = serial;
        // Two runs, so the checks also cover a set-up applied to a state it has already reset.
        const SetupRun run = setConfig(s, 2);

        for (int slot = 0; slot < rigwell::state::kSlotCount; ++slot) {
            EXPECT_TRUE(s.ModuleName[slot].isEmpty());
            EXPECT_TRUE(s.RealModuleName[slot].isEmpty());
            EXPECT_FALSE(s.SlotPresent[slot]);
            for (const auto &code : s.SlotRec[slot].RangeCode)
                EXPECT_FALSE(code.known());
            EXPECT_EQ(s.DICount[slot], 0);
            EXPECT_EQ(s.AIStart[slot], 0);
        }
        // The 3E controller always ends with 4 slots, whatever the read-out left (8 here).
        EXPECT_EQ(s.TotalSlot, 4);
        RangeTextTable expectedTexts;
        fillRangeText(expectedTexts);
        // Compared with a freshly filled table, so the set-up must write exactly what
        // fillRangeText writes.
        EXPECT_EQ(s.RangeText, expectedTexts);
        // For the slot controller the settings file lies in the MyProject subfolder of the program
        // folder.
        EXPECT_EQ(s.DefaultSettingsFile, QStringLiteral("/opt/rigwell/MyProject/ModBus_3E.ini"));
        EXPECT_EQ(s.HelpFile,
                  QStringLiteral("/opt/rigwell/RigwellConsole_User_Manual_v1.0.3_english.pdf"));

        // Identity, versions and per-channel tables are not the set-up's.
        EXPECT_EQ(s.NetID, 3);
        EXPECT_EQ(s.ModbusLibVersionNum, 166);
        EXPECT_EQ(s.IOLibVersion, QStringLiteral("v1.7.0"));
        EXPECT_EQ(s.IOLibVersionNum, 170);
        EXPECT_EQ(s.AIOffset[6][2], 12);
        EXPECT_EQ(s.ChannelMode[2][1], 3);
        EXPECT_EQ(s.DOPowerOnValue[1][4], 1);
        EXPECT_EQ(s.DIOConfig[3], 255);
        EXPECT_EQ(s.MBRTUMode, serial);

        // One signal per call; the view checked below is the one from the second call.
        EXPECT_EQ(run.emitted, 2);
        ASSERT_TRUE(run.view.has_value());
        EXPECT_TRUE(run.view->fillCounterPageLists);
        EXPECT_EQ(run.view->picture, ControllerPicture::img3431);
        // The order of the frames is part of the expectation, because QList equality compares
        // position by position.
        EXPECT_EQ(run.view->framesToFront,
                  QList<Frame>({Frame::fme3500E, Frame::fmeController, Frame::fmeController_3500E,
                                Frame::fmeNoModule}));
    }
}

TEST(SetConfig, GatewaySetsOnlyItsFilesAndFrames)
{
    // A switch from the slot controller keeps its slots and texts.
    SetupState s = readOutState(QStringLiteral("MBTCP_3E"));
    // The texts are filled before the run, so a set-up that cleared or refilled them would fail
    // the RangeText check below.
    fillRangeText(s.RangeText);
    s.ControllerType = QStringLiteral("MBTCP_4E");
    // The copy is taken after the type change, so expected differs from the read-out only in the
    // two file paths.
    SetupState expected = s;
    expected.DefaultSettingsFile = QStringLiteral("/opt/rigwell/ModBus_4E.ini");
    expected.HelpFile = QStringLiteral("/opt/rigwell/RigwellConsole_User_Manual_v1.0.3_english.pdf");

    const SetupRun run = setConfig(s);

    EXPECT_EQ(s.DefaultSettingsFile, expected.DefaultSettingsFile);
    EXPECT_EQ(s.HelpFile, expected.HelpFile);
    // The gateway keeps the slot total it found (8), unlike the 3E set-up, which writes 4.
    EXPECT_EQ(s.TotalSlot, 8);
    EXPECT_EQ(s.ModuleName, expected.ModuleName);
    EXPECT_EQ(s.SlotPresent, expected.SlotPresent);
    EXPECT_EQ(s.SlotRec[6].RangeCode, expected.SlotRec[6].RangeCode);
    EXPECT_EQ(s.DICount, expected.DICount);
    EXPECT_EQ(s.AIStart, expected.AIStart);
    EXPECT_EQ(s.RangeText, expected.RangeText);
    EXPECT_EQ(s.NetID, 3);

    EXPECT_EQ(run.emitted, 1);
    ASSERT_TRUE(run.view.has_value());
    // The gateway view has no counter page lists and no picture, and brings forward three frames,
    // not four.
    EXPECT_FALSE(run.view->fillCounterPageLists);
    EXPECT_FALSE(run.view->picture.has_value());
    EXPECT_EQ(run.view->framesToFront,
              QList<Frame>({Frame::fme4988E, Frame::fmeController, Frame::fmeController_4988E}));
}

TEST(SetConfig, GatewayAtFirstStartHasNoSlotsAndNoTexts)
{
    // A default state stands for a first start. Zero slots and empty texts after the run show that
    // the gateway set-up writes neither.
    SetupState s;
    s.ControllerType = QStringLiteral("MBTCP_4E");
    setConfig(s);
    EXPECT_EQ(s.TotalSlot, 0);
    for (const QString &t : s.RangeText)
        EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(s.DefaultSettingsFile, QStringLiteral("/opt/rigwell/ModBus_4E.ini"));
}

TEST(SetConfig, AnyOtherTypeChangesNothing)
{
    // Each entry differs from a known type only slightly: empty, lower case, a trailing space, or
    // another type. So the match is exact and case-sensitive.
    for (const char *type : {"", "mbtcp_3e", "MBTCP_3E ", "MBRTU_3R"}) {
        SetupState s = readOutState(QString::fromLatin1(type));
        const SetupRun run = setConfig(s);
        EXPECT_EQ(run.emitted, 0) << type;
        EXPECT_EQ(s.TotalSlot, 8) << type;
        EXPECT_EQ(s.ModuleName[6], QStringLiteral("34017")) << type;
        EXPECT_EQ(s.DefaultSettingsFile, QStringLiteral("/home/user/saved.ini")) << type;
        // HelpFile is never set by readOutState, so it stays empty only if the set-up wrote
        // nothing.
        EXPECT_TRUE(s.HelpFile.isEmpty()) << type;
        EXPECT_TRUE(s.RangeText[8].isEmpty()) << type;
    }
}

TEST(SetConfig, ProgramFolderWithTrailingSlash)
{
    SetupState s;
    s.ControllerType = QStringLiteral("MBTCP_3E");
    // The folder ends with "/", and the expected path has no doubled separator before MyProject.
    ControllerSetup setup(s, s, QStringLiteral("/tmp/x/"));
    setup.SetConfig();
    EXPECT_EQ(s.DefaultSettingsFile, QStringLiteral("/tmp/x/MyProject/ModBus_3E.ini"));
}
