// Recovery from a settings file in the real window against the fake controller: the toolbar's
// Recover, the progress lines, the module-mismatch window and what reaches the controller.
#include "core/state/state_replacement.h"
#include "support/writable_state.h"
#include "core/files/recovery.h"
#include "gui/app/main_toolbar.h"
#include "gui/widgets/match_windows.h"
#include "gui/files/recovery_view.h"

#include "fake_window_fixture.h"
#include "link_test_support.h"
#include "support/saved_settings.h"
#include "support/flow_commands.h"

#include <QFontMetrics>
#include <QFile>
#include <QToolButton>
#include <QMap>

using namespace rigwell;
using gui::MainToolbar;
using rigwell::fake::LinkFault;

namespace {

// Wait limit in milliseconds, used when connecting to the fake controller.
constexpr int kWaitMs = 15000;

// A settings file as sections of keys, written in the order given.
using Keys = QList<std::pair<QString, QString>>;
using Sections = QList<std::pair<QString, Keys>>;

// Each test opens the real main window against the fake controller and console, writes a settings
// file and starts Recover from the toolbar, then checks the progress lines, the messages and the
// commands logged after the click.
class RecoveryWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void connectWith(const QStringList &models)
    {
        // The fake's slot models are set before the window connects, so the connect reads them as
        // the controller's modules.
        ASSERT_TRUE(fake.controller.setSlotModels(models));
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        // Sets the recovery's three limits once connected; tests with failing steps lower them to
        // 300 each so a silent console gives up sooner.
        subsystems->recovery().setLimits({2000, 500, 2000});
    }

    // Writes the file and runs Recover from the toolbar with it chosen. [Config] gets every key a
    // save writes ("" where not given) and each range code its comment, so the file is whole.
    void recoverWith(const Sections &sections) { recoverWithText(fileText(sections)); }

    // Builds the file bytes section by section in the given order, each line ended by CRLF;
    // [Config] is handed to wholeMainConfig so the keys a test leaves out are still present.
    static QByteArray fileText(const Sections &sections)
    {
        QByteArray text;
        for (const auto &[name, keys] : sections) {
            if (name == QStringLiteral("Config")) {
                // Keys and values are converted to Latin-1 byte pairs, the form wholeMainConfig
                // takes.
                QList<std::pair<QByteArray, QByteArray>> values;
                for (const auto &[key, value] : keys)
                    values.append({key.toLatin1(), value.toLatin1()});
                text += rigwell::testing::wholeMainConfig(values);
                continue;
            }
            text += "[" + name.toLatin1() + "]\r\n";
            for (const auto &[key, value] : keys) {
                text += key.toLatin1() + "=" + value.toLatin1() + "\r\n";
                // Each range code gets its comment key with the same channel suffix: "RangeCode_3"
                // gives mid(10) = "3", so "Comment_3=" follows it.
                if (key.startsWith(QStringLiteral("RangeCode_")))
                    text += "Comment_" + key.mid(10).toLatin1() + "=\r\n";
            }
        }
        return text;
    }

    void recoverWithText(const QByteArray &text)
    {
        // The file is written first, then queued as the answer to the open-file prompt that the
        // Recover button raises.
        writeFile(QStringLiteral("MyProject/recover.ini"), text);
        prompter().queueFile(path(QStringLiteral("MyProject/recover.ini")));
        // Records the console log size before the click, so sent() sees only the commands of this
        // run.
        commandsBefore = fake.console.commandLog.size();
        window().toolbar().button(MainToolbar::kRecover)->click();
    }

    void closeProgress()
    {
        // The window may already be gone, in which case there is nothing to close.
        if (gui::frmMoreInfo_Recovery *window = subsystems->recoveryView().progressWindow()) {
            window->close();
            // Deletion is deferred, so the posted events are flushed to free the window before the
            // next case starts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The commands the recovery sent.
    QStringList sent() const { return rigwell::testing::flowCommands(fake.console.commandLog.mid(commandsBefore), subsystems->ethernetLink().wsk3500()); }

    // Progress lines 0 to 19 as the window shows them, empty lines at the end dropped.
    QStringList progress()
    {
        gui::frmMoreInfo_Recovery *window = subsystems->recoveryView().progressWindow();
        // Without a progress window the list is empty; the tests for refused files check this too.
        if (!window)
            return {};
        // mid(1) drops the "Recover progress:" heading, and the loop strips the unused empty lines
        // at the end, so a run that wrote four lines compares as four.
        QStringList lines = window->lines().mid(1);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // A whole [Config] part. The defaults give version 2.0.0, filter "0" and WDT "-1"; config(3)
    // sets TotalSlot to "3".
    static Keys config(int slotCount, const QString &version = QStringLiteral("2.0.0"), const QString &filter = "0",
                       const QString &wdt = "-1")
    {
        return {{"Version", "RigwellConsole    Ver " + version + "  2026/08/28"},
                {"TotalSlot", QString::number(slotCount)},
                {"NetID", "1"},
                {"StationPerCOMPort", "10"},
                {"TotalCOMPort", "1"},
                {"AIFilterFIFO", filter},
                {"WDT", wdt}};
    }
    static std::pair<QString, Keys> com1()
    {
        return {"COM1", {{"Baudrate", "9600"}, {"DataBit", "8"}, {"Parity", "0"}, {"StopBit", "1"},
                         {"EnableMode", "1"}, {"Timeout", "300"}}};
    }
    // A DO slot: power-on values as given, safe values all 0.
    static Keys doSlot(const QString &model, const QList<int> &powerOn)
    {
        // Every DO slot carries one range code key, RangeCode_0, which gets its Comment_0 line in
        // fileText.
        Keys keys{{"Module", model}, {"RangeCode_0", "40"}};
        // Each channel in powerOn adds a power-on key and a safe key of 0; an empty list gives a
        // slot with only its module and range code.
        for (int ch = 0; ch < powerOn.size(); ++ch) {
            keys.append({QStringLiteral("DO_PowerONValue_%1").arg(ch), QString::number(powerOn[ch])});
            keys.append({QStringLiteral("DO_SafeValue_%1").arg(ch), "0"});
        }
        return keys;
    }

    // Size of the console's command log when the last Recover click started.
    qsizetype commandsBefore = 0;
};

// Slots 0 to 2 hold a 3563, nothing and a 3556: no console set command of another branch is needed.
TEST_F(RecoveryWindowTest, DigitalOutputsAndAnEmptySlotRunToTheEnd)
{
    connectWith({"3563", "", "3556"});
    QList<int> sixteen(16, 0);
    // Only channel 15 is on, so the power-on mask of slot 2 is 1 << 15 = 32768, as the expected
    // command says.
    sixteen[15] = 1;
    recoverWith({{"Config", config(3)},
                 com1(),
                 {"Slot0", doSlot("3563", {1, 0, 1, 1})},
                 {"Slot1", {{"Module", ""}}},
                 {"Slot2", doSlot("3556", sixteen)}});
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Slot 1 -(none)", "Recover on Slot 2 ok.",
                                       "Recovery finished."}));
    const QStringList commands = sent();
    // Slot 0's values {1, 0, 1, 1} set bits 0, 2 and 3: 1 + 4 + 8 = 13.
    EXPECT_TRUE(commands.contains("19!set_do_poweron 0 13")) << commands.join('|').toStdString();
    EXPECT_TRUE(commands.contains("19!set_do_safe 0 0"));
    EXPECT_TRUE(commands.contains("19!set_do_poweron 2 32768"));
    // The empty slot 1 still gets this offset read.
    EXPECT_TRUE(commands.contains("19!GetAIOffset 1"));
    EXPECT_TRUE(commands.contains("19!set_filter_n 0"));
    // The empty slot sends no value; the power-on and safe steps still pass over its line.
    EXPECT_FALSE(commands.join('|').contains("set_ao_"));
    // The fake's coils from 320 are checked against slot 0's pattern 1, 0, -, 1.
    EXPECT_TRUE(fake.controller.coil(320) && !fake.controller.coil(321) && fake.controller.coil(323));
    // The COM port of the file reached the controller, and the window shows it again.
    EXPECT_EQ(fake.console.comPorts[1].baudRate, 9600u);
    EXPECT_EQ(ctx().state.COMBaudrate[1], 9600u);
    // The state holds slot 0's third power-on value, 1, as written.
    EXPECT_EQ(ctx().state.DOPowerOnValue[0][2], 1);
}

// Every group: range codes and offsets, AO values, both DI counter blocks, the mixed module's
// channels 6 and 7 and its first DI block, the AI filter and the watchdog.
TEST_F(RecoveryWindowTest, EveryGroupIsWrittenReadBackAndReported)
{
    connectWith({"34017", "34028", "34040", "34026P"});
    // Slot 2 keeps a single range code; its groups come from the 32 counter enables added below.
    Keys slot0{{"Module", "34017"}}, slot1{{"Module", "34028"}}, slot2{{"Module", "34040"}, {"RangeCode_0", "40"}},
        slot3{{"Module", "34026P"}};
    for (int ch = 0; ch < 8; ++ch) {
        // Slot 0's range codes are 8 + ch in two hex digits ("08" to "0F"), and its offsets are 3
        // * ch - 5. So channel 1 sends 9, channel 0 sends -5, and channel 7 reads back as 16.
        slot0 << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("%1").arg(8 + ch, 2, 16, QChar('0'))}
              << std::pair{QStringLiteral("Offset_%1").arg(ch), QString::number(3 * ch - 5)};
        // Slot 1's AO power-on value is 100 * ch (channel 7 gives 700) and its safe value is -ch
        // (channel 3 gives -3).
        slot1 << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("30")}
              << std::pair{QStringLiteral("Offset_%1").arg(ch), QStringLiteral("0")}
              << std::pair{QStringLiteral("PowerOnValue_%1").arg(ch), QString::number(100 * ch)}
              << std::pair{QStringLiteral("SafeValue_%1").arg(ch), QString::number(-ch)}; // -1 echoes "-1"
        slot3 << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("0D")}
              << std::pair{QStringLiteral("Offset_%1").arg(ch), QString::number(ch)};
    }
    // Keys 5 and 20 are missing: sent as "0".
    for (int ch = 0; ch < 32; ++ch) {
        // Channels 5 and 20 have no key and are sent as 0. In the first block, channel 5 makes "0
        // 1 0 1 0 0 0 1" where the pattern would give 1 at that place.
        if (ch != 5 && ch != 20)
            slot2 << std::pair{QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch), QString::number(ch % 2)};
    }
    // Slot 3 enables counters 0 and 1 only, which the expected "3 1 1 0 ..." command shows.
    for (int ch = 0; ch < 16; ++ch)
        slot3 << std::pair{QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch), QString::number(ch < 2 ? 1 : 0)};
    // The mixed module's AO keys cover only channels 6 and 7. Its DO power-on values {0, 1} give
    // mask 2 and its safe values {1, 1} give mask 3.
    slot3 << std::pair{QStringLiteral("PowerOnValue_6"), QStringLiteral("1200")}
          << std::pair{QStringLiteral("PowerOnValue_7"), QStringLiteral("1300")}
          << std::pair{QStringLiteral("SafeValue_6"), QStringLiteral("5")}
          << std::pair{QStringLiteral("SafeValue_7"), QStringLiteral("6")}
          << std::pair{QStringLiteral("DO_PowerOnValue_0"), QStringLiteral("0")}
          << std::pair{QStringLiteral("DO_PowerOnValue_1"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_SafeValue_0"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_SafeValue_1"), QStringLiteral("1")};
    // A filter count of 6 and a watchdog time of 10 make the run add its two system lines after
    // the slots.
    recoverWith({{"Config", config(4, "2.0.0", "6", "10")}, com1(), {"Slot0", slot0}, {"Slot1", slot1},
                 {"Slot2", slot2}, {"Slot3", slot3}});
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Recover on Slot 1 ok.", "Recover on Slot 2 ok.",
                                       "Recover on Slot 3 ok.", "Set AI filter=6 ok.",
                                       "Set Watchdog timer duration=10 (sec) ok.", "Recovery finished."}));
    const QStringList commands = sent();
    const QString all = commands.join('|');
    for (const char *command :
         {"19!SetRangeCode 0 1 9", "19!SetAIOffset 0 0 -5", "19!getrangecode 0 7", "19!set_ao_poweron 1 7 700",
          "19!set_ao_safe 1 3 -3", "19!set_ao_poweron 3 6 1200", "19!set_ao_safe 3 7 6",
          "19!set_34kdi_counter_enable 2 0 1 0 1 0 0 0 1 0 1 0 1 0 1 0 1",
          "19!set_34kdi_counter_enable2 2 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1",
          "19!set_34kdi_counter_enable 3 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "19!set_do_poweron 3 2",
          "19!set_do_safe 3 3", "19!set_filter_n 6"})
        EXPECT_TRUE(commands.contains(QLatin1String(command))) << command << "\n" << all.toStdString();
    // No AO value is sent for channel 0 of the mixed module, which holds AO keys only for channels
    // 6 and 7.
    EXPECT_FALSE(all.contains("set_ao_poweron 3 0"));
    // The mixed module is written with the first counter block only.
    EXPECT_FALSE(all.contains("set_34kdi_counter_enable2 3"));
    EXPECT_EQ(fake.console.consoleSlots[0].rangeCodes[1], 9);
    EXPECT_EQ(fake.console.consoleSlots[0].aiOffsets[7], 16);
    // The register at 320 + 8 + 7 is checked for slot 1 channel 7's power-on value of 700.
    EXPECT_EQ(fake.controller.holdingRegister(320 + 8 + 7), 700);
    // Register 318 is checked against the file's watchdog time of 10, which the state also holds
    // after the read-back.
    EXPECT_EQ(fake.controller.holdingRegister(318), 10);
    EXPECT_EQ(ctx().state.WDTDuration, 10);
    // Counter 31 was given 1 (31 % 2); counter 5 had no key and is held off.
    EXPECT_TRUE(fake.controller.slotList()[2].diCounterEnable[31]);
    EXPECT_FALSE(fake.controller.slotList()[2].diCounterEnable[5]);
}

TEST_F(RecoveryWindowTest, RangeCodeAnsweredMinusOneFailsTheSlot)
{
    connectWith({"34017"});
    // Every range code read answers -1, so the first read-back, channel 0, no longer matches the
    // "08" sent.
    fake.console.addConsoleFault("getrangecode", {LinkFault::Action::MinusOne});
    Keys slot0{{"Module", "34017"}};
    for (int ch = 0; ch < 8; ++ch)
        slot0 << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("08")}
              << std::pair{QStringLiteral("Offset_%1").arg(ch), QStringLiteral("0")};
    recoverWith({{"Config", config(1)}, com1(), {"Slot0", slot0}});
    EXPECT_EQ(progress(), QStringList({"Set rangecode on slot 0 Ch0 fail.", "End recovery."}));
    // The state takes the read-back value -1, not the 8 from the file.
    EXPECT_EQ(ctx().state.SlotRec[0].RangeCode[0], -1);
    // Every channel written before the failure is read back, so none keeps the code held before.
    EXPECT_EQ(sent().count(QStringLiteral("19!getrangecode 0 7")), 1);
    EXPECT_EQ(ctx().state.SlotRec[0].RangeCode[7], -1);
    // The status line gives the time, slot, channel, the value read and the value sent.
    EXPECT_EQ(ctx().status.text(),
              QStringLiteral("03:04:05 Recovery stopped: slot 0 channel 0 range code: the controller holds -1, not 8."));
}

TEST_F(RecoveryWindowTest, OldFileWarnsAndSendsNoPowerOnOrSafeValues)
{
    connectWith({"3563"});
    // Version 1.9.0 is below the 2.0.0 that the other files carry; the run goes on after the
    // warning but writes no power-on or safe value.
    recoverWith({{"Config", config(1, "1.9.0")}, com1(), {"Slot0", doSlot("3563", {1, 1, 1, 1})}});
    ASSERT_FALSE(prompter().messageTexts().isEmpty());
    EXPECT_EQ(prompter().messageTexts().last(), QStringLiteral("The configuration file is created by RigwellConsole "
                                                              "older version. Power on/Safe values will not be setted."));
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Recovery finished."}));
    EXPECT_FALSE(sent().join('|').contains("set_do_"));
}

TEST_F(RecoveryWindowTest, ModulesThatDifferOpenTheMatchWindowAndSendNothing)
{
    connectWith({"3563", "", "3556"});
    QStringList shown;
    // The match window opens modally, so the hook reads its lines while it is open.
    onModal = [&](QDialog &dialog) {
        auto *match = qobject_cast<gui::frmMoreInfo_Config_Match_3500E *>(&dialog);
        ASSERT_NE(match, nullptr);
        shown = match->lines();
    };
    // Slot 2 holds 3557 in the file and 3556 in the controller, so recovery stops before any
    // command.
    recoverWith({{"Config", config(3)}, com1(), {"Slot0", doSlot("3563", {})}, {"Slot1", {{"Module", ""}}},
                 {"Slot2", doSlot("3557", {})}});
    ASSERT_EQ(shown.size(), 2 + 4); // the fake reports four slots
    EXPECT_EQ(shown[0], QStringLiteral("Modules do not match. Recovering is stopped."));
    // Row index 4 is slot 2, after the message, the heading and the rows of slots 0 and 1.
    EXPECT_EQ(shown[4], files::matchRow(2, "3557", "3556"));
    EXPECT_TRUE(sent().isEmpty()) << sent().join('|').toStdString();
    EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
}

// A step that fails writes its line and "End recovery." below it; nothing after it is sent.
TEST_F(RecoveryWindowTest, FailureEndsWithItsLineAndEndRecovery)
{
    // Each case fails slot 0's DO step, either through a console fault on one command or through a
    // value that cannot read back the same.
    const struct
    {
        const char *name;
        QString word;
        LinkFault fault;
        QList<int> powerOn;
        QString failure;
    } cases[] = {
        {"silent console", "set_do_safe", {LinkFault::Action::Silent}, {1, 0, 1, 1},
         "Set DO safe value on Slot 0 fail."},
        {"refused", "set_do_poweron", {LinkFault::Action::MinusOne}, {1, 0, 1, 1},
         "Set DO power on value on Slot 0 fail."},
        {"value 2 is off in the mask and differs", "", {}, {1, 2, 0, 0},
         "Set DO power on value on Slot 0 fail."},
    };
    connectWith({"3563", "3556"});
    // Lower limits keep the silent case short.
    subsystems->recovery().setLimits({300, 300, 300});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the previous progress window closed and no fault left from the
        // previous case.
        closeProgress();
        fake.console.clearFaults();
        if (!c.word.isEmpty())
            fake.console.addConsoleFault(c.word, c.fault);
        recoverWith({{"Config", config(2)}, com1(), {"Slot0", doSlot("3563", c.powerOn)},
                     {"Slot1", doSlot("3556", QList<int>(16, 0))}});
        EXPECT_EQ(progress(), QStringList({c.failure, "End recovery."}));
        // Slot 1's DO command never appears and neither does the filter command, so nothing after
        // the failed step was sent.
        EXPECT_FALSE(sent().join('|').contains("19!set_do_poweron 1")); // slot 1 never started
        EXPECT_FALSE(sent().contains("19!set_filter_n 0"));
    }
}

// Every value is checked before the first command: a file with one bad value anywhere sends
// nothing at all and names the key.
TEST_F(RecoveryWindowTest, FileWithABadValueSendsNothingAndNamesTheKey)
{
    connectWith({"3563", "34017"});
    // Register 318 is preset to 6, so seeing 6 afterwards shows no watchdog time was written.
    fake.controller.setHoldingRegister(318, 6);
    Keys analog{{"Module", "34017"}};
    for (int ch = 0; ch < 8; ++ch)
        analog << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("08")}
               << std::pair{QStringLiteral("Offset_%1").arg(ch), QStringLiteral("0")};
    // Returns a copy of keys with one value replaced, or with the key appended if it is absent.
    // For example, with(config(2), "WDT", "abc") turns "-1" into "abc".
    const auto with = [](Keys keys, const QString &key, const QString &value) {
        for (auto &[k, v] : keys) {
            if (k == key) {
                v = value;
                return keys;
            }
        }
        keys.append({key, value});
        return keys;
    };
    const struct
    {
        const char *name;
        Sections file;
        const char *key;
    } cases[] = {
        {"DO value outside 16 bits",
         {{"Config", config(2)}, com1(), {"Slot0", doSlot("3563", {1, 70000, 0, 0})}, {"Slot1", analog}},
         "DO_PowerOnValue_1 of [Slot0]"},
        {"offset of the last slot",
         {{"Config", config(2)}, com1(), {"Slot0", doSlot("3563", {1, 0, 0, 0})}, {"Slot1", with(analog, "Offset_7", "x")}},
         "Offset_7 of [Slot1]"},
        {"watchdog time",
         {{"Config", with(config(2), "WDT", "abc")}, com1(), {"Slot0", doSlot("3563", {})}, {"Slot1", analog}},
         "WDT of [Config]"},
        {"NetID of the system settings",
         {{"Config", with(config(2), "NetID", "300")}, com1(), {"Slot0", doSlot("3563", {})}, {"Slot1", analog}},
         "NetID of [Config]"},
        {"time-out of a COM port",
         {{"Config", config(2)}, {"COM1", with(com1().second, "Timeout", "70000")}, {"Slot0", doSlot("3563", {})},
          {"Slot1", analog}},
         "Timeout of [COM1]"},
        {"AI filter",
         {{"Config", with(config(2), "AIFilterFIFO", "99999")}, com1(), {"Slot0", doSlot("3563", {})}, {"Slot1", analog}},
         "AIFilterFIFO of [Config]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts taken before the run: afterwards the controller requests and console frames must
        // not have grown, and exactly one new message must name the bad key.
        const qsizetype messages = prompter().messageTexts().size();
        const qsizetype requests = fake.controller.requestLog().size();
        const qsizetype frames = fake.console.frameLog.size();
        recoverWith(c.file);
        EXPECT_TRUE(sent().isEmpty()) << sent().join('|').toStdString();
        EXPECT_EQ(fake.controller.requestLog().size(), requests);
        EXPECT_EQ(fake.console.frameLog.size(), frames);
        EXPECT_EQ(fake.controller.holdingRegister(318), 6);
        const QStringList shown = prompter().messageTexts().mid(messages);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.key))) << shown[0].toStdString();
        EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
    }
}

TEST_F(RecoveryWindowTest, FileWithoutAWatchdogTimeLeavesTheControllersAlone)
{
    connectWith({"3563"});
    fake.controller.setHoldingRegister(318, 6);
    Keys keys = config(1);
    // With no WDT key the run adds a line saying so and leaves register 318 at the preset 6.
    keys.removeIf([](const auto &key) { return key.first == QStringLiteral("WDT"); });
    recoverWith({{"Config", keys}, com1(), {"Slot0", doSlot("3563", {1, 0, 0, 0})}});
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.",
                                       "No watchdog timer duration in the file: the controller's is left as it is.",
                                       "Recovery finished."}));
    EXPECT_EQ(fake.controller.holdingRegister(318), 6);
}

// A 34040 saved with the 16 counter enables every "34" module gets: the first block is written,
// the controller's enables 16 to 31 are left as they are.
TEST_F(RecoveryWindowTest, A34040WithSixteenCounterEnablesWritesOnlyThoseSixteen)
{
    connectWith({"34040"});
    Keys keys = config(1);
    keys.removeIf([](const auto &key) { return key.first == QStringLiteral("WDT"); });
    // Only 16 enables are saved, the count every "34" module gets, although a 34040 has 32.
    Keys slot{{"Module", "34040"}, {"RangeCode_0", "40"}};
    for (int ch = 0; ch < 16; ++ch)
        slot << std::pair{QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch), QString::number(ch % 2)};
    recoverWith({{"Config", keys}, com1(), {"Slot0", slot}});
    EXPECT_EQ(progress().value(0), QStringLiteral("Recover on Slot 0 ok."));
    EXPECT_EQ(progress().last(), QStringLiteral("Recovery finished."));
    // Counters 0 to 15 get ch % 2, so the first block reads 0 1 0 1 and so on; no command of the
    // second block may appear.
    EXPECT_TRUE(sent().contains(QStringLiteral("19!set_34kdi_counter_enable 0 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1")))
        << sent().join('|').toStdString();
    for (const QString &command : sent())
        EXPECT_FALSE(command.startsWith(QStringLiteral("19!set_34kdi_counter_enable2"))) << command.toStdString();
}

// A whole file saved under a Modbus library below 1.6.6 has no COM part: the main part is
// recovered, the system and COM-port settings are left alone, and a line says so.
TEST_F(RecoveryWindowTest, FileWithoutComPartLeavesTheSystemAndComSettingsAlone)
{
    connectWith({"3563"});
    Keys keys = config(1);
    // The system keys and WDT are dropped and no COM section is written, as in a file saved under
    // a Modbus library older than 1.6.6.
    keys.removeIf([](const auto &key) {
        return key.first == QStringLiteral("WDT") || key.first == QStringLiteral("NetID")
               || key.first == QStringLiteral("StationPerCOMPort") || key.first == QStringLiteral("TotalCOMPort");
    });
    // The library version 1.6.5 is below 1.6.6, which makes the run skip the system and COM
    // settings.
    keys.append(std::pair{QStringLiteral("Modbus Version"), QStringLiteral("v1.6.5 [Nov 12 2021]")});
    const qsizetype frames = fake.console.frameLog.size();
    recoverWith({{"Config", keys}, {"Slot0", doSlot("3563", {1, 0, 1, 1})}});
    // The note is split over two lines so each fits the window, which the width check below
    // measures.
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.",
                                       "The file holds no system or COM port settings (saved under Modbus library",
                                       "below 1.6.6): the controller's are left as they are.",
                                       "No watchdog timer duration in the file: the controller's is left as it is.",
                                       "Recovery finished."}));
    // Every line can be read whole in the window.
    gui::frmMoreInfo_Recovery *window = subsystems->recoveryView().progressWindow();
    ASSERT_NE(window, nullptr);
    const QFontMetrics metrics(window->font());
    for (const QString &line : window->lines())
        EXPECT_LE(metrics.horizontalAdvance(line), window->width()) << line.toStdString();
    // The console's frame log does not grow, while slot 0's DO values are still sent.
    EXPECT_EQ(fake.console.frameLog.size(), frames);
    EXPECT_TRUE(sent().contains("19!set_do_safe 0 0")) << sent().join('|').toStdString();
}

// The progress window left open by one recovery shows only the lines of the next.
TEST_F(RecoveryWindowTest, ReusedProgressWindowShowsOnlyTheCurrentRun)
{
    connectWith({"3563"});
    // The first run succeeds; the second fails on its power-on step while the window from the
    // first is still open.
    subsystems->recovery().setLimits({300, 300, 300});
    recoverWith({{"Config", config(1)}, com1(), {"Slot0", doSlot("3563", {1, 0, 0, 0})}});
    ASSERT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Recovery finished."}));
    fake.console.addConsoleFault("set_do_poweron", {LinkFault::Action::MinusOne});
    recoverWith({{"Config", config(1)}, com1(), {"Slot0", doSlot("3563", {1, 0, 0, 0})}});
    // None of the first run's lines remain above the failure.
    EXPECT_EQ(progress(), QStringList({"Set DO power on value on Slot 0 fail.", "End recovery."}));
}

TEST_F(RecoveryWindowTest, StartsOnlyOnLineWithASlotController)
{
    // The window is opened but never connected, so the controller is off line.
    fake.controller.setSlotModels({"3563"});
    openWindow(app::ControllerKind::EthernetSlot);
    // The toolbar's button is off while off line; the hook guards itself all the same.
    window().hooks().RecoverFromFile();
    EXPECT_EQ(prompter().messageTexts(),
              QStringList("Recover needs an Ethernet controller with I/O slots on line. Connect to it first."));
    // No open-file prompt was raised; the run stops before choosing a file.
    for (const auto &prompt : prompter().prompts())
        EXPECT_NE(prompt.kind, platform::ScriptedPrompter::Kind::OpenFile);
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
}

TEST_F(RecoveryWindowTest, BadVersionOrSlotCountIsToldInAMessageBeforeAnythingIsSent)
{
    connectWith({"3563"});
    // An unreadable version, a slot count of 9 and a slot count that is not a number. Each is
    // refused with one message and no progress window.
    const QList<Keys> configs = {
        {{"Version", "RigwellConsole    Ver x.y.z"}, {"TotalSlot", "1"}},
        {{"Version", "RigwellConsole    Ver 2.0.0"}, {"TotalSlot", "9"}},
        {{"Version", "RigwellConsole    Ver 2.0.0"}, {"TotalSlot", "four"}},
    };
    for (const Keys &keys : configs) {
        const qsizetype messages = prompter().messageTexts().size();
        recoverWith({{"Config", keys}, {"Slot0", doSlot("3563", {})}});
        EXPECT_EQ(prompter().messageTexts().size(), messages + 1);
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
    }
}

// A port the controller lacks could be echoed, never read back: the file is refused whole.
TEST_F(RecoveryWindowTest, MoreComPortsThanTheControllersAreRefusedBeforeAnythingIsSent)
{
    // The console reports a single COM port before the connect, so the state's TotalCOMPort is 1.
    fake.console.comPortCount = 1;
    connectWith({"3563"});
    ASSERT_EQ(ctx().state.TotalCOMPort, 1);
    Keys keys = config(1);
    for (auto &key : keys) {
        if (key.first == QLatin1String("TotalCOMPort"))
            key.second = QStringLiteral("2");
    }
    std::pair<QString, Keys> com2 = com1();
    com2.first = QStringLiteral("COM2");
    const qsizetype messages = prompter().messageTexts().size();
    // The file claims two ports, with COM2 a copy of COM1, and is refused as a whole.
    recoverWith({{"Config", keys}, com1(), com2, {"Slot0", doSlot("3563", {1, 0})}});
    ASSERT_EQ(prompter().messageTexts().size(), messages + 1);
    EXPECT_EQ(prompter().messageTexts().last(),
              QStringLiteral("recover.ini holds 2 COM ports; the controller has 1. Nothing was recovered."));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
}

} // namespace

// The recovery refuses what a load of the same file refuses (one table of key ranges), before
// the first command: nothing of slots 0 and 1 is written when slot 2 holds a range code beyond
// the texts, and a port mode beyond the panel's codes is not sent as another.
TEST_F(RecoveryWindowTest, ValuesTheLoaderRefusesAreRefusedBeforeAnythingIsSent)
{
    connectWith({"34017", "34017", "34017"});
    fake.controller.setHoldingRegister(318, 6);
    // Builds an analog slot with range code "08" and offset "0" on every channel, except that the
    // optional key takes the given value. For example, analog("RangeCode_5", "999") changes only
    // that key.
    const auto analog = [](const QString &key = QString(), const QString &value = QString()) {
        Keys keys{{"Module", "34017"}};
        for (int ch = 0; ch < 8; ++ch) {
            for (const QString &name : {QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("Offset_%1").arg(ch)})
                keys << std::pair{name, name == key                ? value
                                        : name.startsWith(u'R') ? QStringLiteral("08")
                                                                : QStringLiteral("0")};
        }
        return keys;
    };
    auto port = com1();
    // The port mode is set to 99 while every other COM1 value stays valid.
    for (auto &[key, value] : port.second) {
        if (key == QStringLiteral("EnableMode"))
            value = QStringLiteral("99");
    }
    const struct
    {
        const char *name;
        Sections file;
        const char *key;
    } cases[] = {
        {"range code beyond the texts",
         {{"Config", config(3)}, com1(), {"Slot0", analog()}, {"Slot1", analog()}, {"Slot2", analog("RangeCode_5", "999")}},
         "RangeCode_5 of [Slot2]"},
        {"offset that is no whole number",
         {{"Config", config(3)}, com1(), {"Slot0", analog()}, {"Slot1", analog("Offset_2", "1.5")}, {"Slot2", analog()}},
         "Offset_2 of [Slot1]"},
        {"port mode beyond the panel's codes",
         {{"Config", config(3)}, port, {"Slot0", analog()}, {"Slot1", analog()}, {"Slot2", analog()}},
         "EnableMode of [COM1]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype messages = prompter().messageTexts().size();
        const qsizetype requests = fake.controller.requestLog().size();
        const qsizetype frames = fake.console.frameLog.size();
        recoverWith(c.file);
        EXPECT_TRUE(sent().isEmpty()) << sent().join('|').toStdString();
        EXPECT_EQ(fake.controller.requestLog().size(), requests);
        EXPECT_EQ(fake.console.frameLog.size(), frames);
        EXPECT_EQ(fake.controller.holdingRegister(318), 6);
        const QStringList shown = prompter().messageTexts().mid(messages);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.key))) << shown[0].toStdString();
        EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
    }
}

// A file cut at a line end is refused as Load refuses it, with nothing sent: a missing DI
// counter, AO or DO key of the last slot would otherwise reach the controller as 0.
TEST_F(RecoveryWindowTest, CutFileIsRefusedBeforeAnythingIsSent)
{
    connectWith({"3563", "34026P"});
    fake.controller.setHoldingRegister(318, 6);
    Keys mixed{{"Module", "34026P"}};
    for (int ch = 0; ch < 8; ++ch)
        mixed << std::pair{QStringLiteral("RangeCode_%1").arg(ch), QStringLiteral("0D")}
              << std::pair{QStringLiteral("Offset_%1").arg(ch), QStringLiteral("0")};
    mixed << std::pair{QStringLiteral("PowerOnValue_6"), QStringLiteral("1200")}
          << std::pair{QStringLiteral("PowerOnValue_7"), QStringLiteral("1300")}
          << std::pair{QStringLiteral("SafeValue_6"), QStringLiteral("5")}
          << std::pair{QStringLiteral("SafeValue_7"), QStringLiteral("6")}
          << std::pair{QStringLiteral("34K_DI_Counter_Enable_0"), QStringLiteral("1")}
          << std::pair{QStringLiteral("34K_DI_Counter_Enable_1"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_PowerONValue_0"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_PowerONValue_1"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_SafeValue_0"), QStringLiteral("1")}
          << std::pair{QStringLiteral("DO_SafeValue_1"), QStringLiteral("1")};
    // The file as a whole, which the last step recovers in full; each case keeps its start only.
    const QByteArray whole = fileText({{"Config", config(2, "2.0.0", "0", "10")}, com1(),
                                       {"Slot0", doSlot("3563", {1, 0, 1, 1})}, {"Slot1", mixed}});
    const struct
    {
        const char *name;
        QByteArray lastLine; // the file ends with this line; empty: the whole file
        const char *missing;
    } cases[] = {
        {"inside [Config], after the slot count", "TotalSlot=2", "[Config] has no IP Address"},
        // A block an earlier version did not write is whole or absent: a part of it is a cut.
        {"inside [Config], in the watchdog block", "WDTEventCount=", "[Config] has no CPUStatus"},
        {"the last slot without its DI counter and DO keys", "SafeValue_7=6", "has no 34K_DI_Counter_Enable_0"},
        {"the last slot without its last AO keys", "PowerOnValue_7=1300", "has no SafeValue_6"},
        {"the last slot without its DO safe values", "DO_PowerONValue_1=1", "has no DO_SafeValue_0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeProgress();
        // Finds the line with its CRLF on both sides. at points at the leading CRLF, so at + line
        // size + 4 keeps the line and its own line end. For "TotalSlot=2", that is at + 15 bytes.
        const qsizetype at = whole.indexOf("\r\n" + c.lastLine + "\r\n");
        // A line that is not found gives -1, and one at the very start is never framed by a
        // leading CRLF, so only positive offsets are valid cuts.
        ASSERT_GT(at, 0);
        const qsizetype messages = prompter().messageTexts().size();
        const qsizetype requests = fake.controller.requestLog().size();
        const qsizetype frames = fake.console.frameLog.size();
        recoverWithText(whole.left(at + c.lastLine.size() + 4));
        EXPECT_TRUE(sent().isEmpty()) << sent().join('|').toStdString();
        EXPECT_EQ(fake.controller.requestLog().size(), requests);
        EXPECT_EQ(fake.console.frameLog.size(), frames);
        EXPECT_EQ(fake.controller.holdingRegister(318), 6);
        const QStringList shown = prompter().messageTexts().mid(messages);
        ASSERT_EQ(shown.size(), 1);
        // The message names the first missing key and ends by saying nothing was recovered.
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.missing)) && shown[0].endsWith("Nothing was recovered."))
            << shown[0].toStdString();
        EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
    }
    // The same file whole is recovered.
    recoverWithText(whole);
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Recover on Slot 1 ok.",
                                       "Set Watchdog timer duration=10 (sec) ok.", "Recovery finished."}));
    // The mixed module's DO safe values {1, 1} give mask 3 once the file is whole.
    EXPECT_TRUE(sent().contains("19!set_do_safe 1 3")) << sent().join('|').toStdString();
}

// The AI filter count is stored only from a read-back: when the read fails the last confirmed
// count stays in the state and in the next save, and the line shows that no count was read.
// The filter count was sent and its read-back failed: the count last confirmed stays shown, but
// it is not known to be the controller's, so no save writes it.
TEST_F(RecoveryWindowTest, FailedFilterReadBackKeepsTheConfirmedCount)
{
    const struct
    {
        const char *name;
        LinkFault fault;
    } cases[] = {
        {"no answer", {LinkFault::Action::Silent}},
        {"refused", {LinkFault::Action::MinusOne}},
    };
    connectWith({"3563"});
    subsystems->recovery().setLimits({300, 300, 300});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeProgress();
        fake.console.clearFaults();
        // Only the filter read-back fails; the filter write and slot 0 still go through.
        fake.console.addConsoleFault("get_filter_n", c.fault);
        // Sets a confirmed count of 4 and clears Unknown, so the state starts as a completed
        // read-out would leave it.
        rigwell::testing::writable(ctx()).AIFilterFIFO = 4;
        rigwell::testing::writable(ctx()).Unknown.clear(); // as a read-out leaves it
        recoverWith({{"Config", config(1, "2.0.0", "6")}, com1(), {"Slot0", doSlot("3563", {1, 0, 0, 0})}});
        // The line shows 0 because no count was read back, not the 6 that was sent.
        EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Set AI filter=0 fail.", "End recovery."}));
        EXPECT_TRUE(sent().contains("19!set_filter_n 6"));
        // The controller may hold 6 or 4: the count is lost, no save writes either as its count.
        EXPECT_TRUE(ctx().state.AIFilterFIFO.lost());
        EXPECT_FALSE(ctx().state.aiFilterCount().known());
        EXPECT_TRUE(state::unreadRefusal(ctx().state).contains(QStringLiteral("Not known: the AI filter count")))
            << state::unreadRefusal(ctx().state).toStdString();
    }
}
