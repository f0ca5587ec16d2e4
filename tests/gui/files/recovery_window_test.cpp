// Recovery from a settings file in the real window against the fake controller: the toolbar's
// Recover, the progress lines, the module-mismatch window and what reaches the controller.
#include "core/files/recovery.h"
#include "gui/app/main_toolbar.h"
#include "gui/files/match_windows.h"
#include "gui/files/recovery_view.h"

#include "fake_window_fixture.h"
#include "link_test_support.h"

#include <QFile>
#include <QToolButton>
#include <QMap>

using namespace rigwell;
using gui::MainToolbar;
using rigwell::fake::LinkFault;

namespace {

constexpr int kWaitMs = 15000;

// A settings file as sections of keys, written in the order given.
using Keys = QList<std::pair<QString, QString>>;
using Sections = QList<std::pair<QString, Keys>>;

class RecoveryWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void connectWith(const QStringList &models)
    {
        ASSERT_TRUE(fake.controller.setSlotModels(models));
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        subsystems->recovery().setLimits({2000, 500, 2000});
    }

    // Writes the file and runs Recover from the toolbar with it chosen.
    void recoverWith(const Sections &sections)
    {
        QByteArray text;
        for (const auto &[name, keys] : sections) {
            text += "[" + name.toLatin1() + "]\r\n";
            for (const auto &[key, value] : keys)
                text += key.toLatin1() + "=" + value.toLatin1() + "\r\n";
        }
        writeFile(QStringLiteral("MyProject/recover.ini"), text);
        prompter().queueFile(path(QStringLiteral("MyProject/recover.ini")));
        commandsBefore = fake.console.commandLog.size();
        window().toolbar().button(MainToolbar::kRecover)->click();
    }

    void closeProgress()
    {
        if (gui::frmMoreInfo_Recovery *window = subsystems->recoveryView().progressWindow()) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The commands the recovery sent.
    QStringList sent() const { return fake.console.commandLog.mid(commandsBefore); }

    // Progress lines 0 to 19 as the window shows them, empty lines at the end dropped.
    QStringList progress()
    {
        gui::frmMoreInfo_Recovery *window = subsystems->recoveryView().progressWindow();
        if (!window)
            return {};
        QStringList lines = window->lines().mid(1);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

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
        Keys keys{{"Module", model}};
        for (int ch = 0; ch < powerOn.size(); ++ch) {
            keys.append({QStringLiteral("DO_PowerONValue_%1").arg(ch), QString::number(powerOn[ch])});
            keys.append({QStringLiteral("DO_SafeValue_%1").arg(ch), "0"});
        }
        return keys;
    }

    qsizetype commandsBefore = 0;
};

// Slots 0 to 2 hold a 3563, nothing and a 3556: no console set command of another branch is needed.
TEST_F(RecoveryWindowTest, DigitalOutputsAndAnEmptySlotRunToTheEnd)
{
    connectWith({"3563", "", "3556"});
    QList<int> sixteen(16, 0);
    sixteen[15] = 1;
    recoverWith({{"Config", config(3)},
                 com1(),
                 {"Slot0", doSlot("3563", {1, 0, 1, 1})},
                 {"Slot1", {{"Module", ""}}},
                 {"Slot2", doSlot("3556", sixteen)}});
    EXPECT_EQ(progress(), QStringList({"Recover on Slot 0 ok.", "Slot 1 -(none)", "Recover on Slot 2 ok.",
                                       "Recovery finished."}));
    const QStringList commands = sent();
    EXPECT_TRUE(commands.contains("19!set_do_poweron 0 13")) << commands.join('|').toStdString();
    EXPECT_TRUE(commands.contains("19!set_do_safe 0 0"));
    EXPECT_TRUE(commands.contains("19!set_do_poweron 2 32768"));
    EXPECT_TRUE(commands.contains("19!GetAIOffset 1"));
    EXPECT_TRUE(commands.contains("19!set_filter_n 0"));
    // The empty slot sends no value; the power-on and safe steps still pass over its line.
    EXPECT_FALSE(commands.join('|').contains("set_ao_"));
    EXPECT_TRUE(fake.controller.coil(320) && !fake.controller.coil(321) && fake.controller.coil(323));
    // The COM port of the file reached the controller, and the window shows it again.
    EXPECT_EQ(fake.console.comPorts[1].baudRate, 9600u);
    EXPECT_EQ(ctx().state.COMBaudrate[1], 9600u);
    EXPECT_EQ(ctx().state.DOPowerOnValue[0][2], 1);
}

TEST_F(RecoveryWindowTest, OldFileWarnsAndSendsNoPowerOnOrSafeValues)
{
    connectWith({"3563"});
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
    onModal = [&](QDialog &dialog) {
        auto *match = qobject_cast<gui::frmMoreInfo_Config_Match_3500E *>(&dialog);
        ASSERT_NE(match, nullptr);
        shown = match->lines();
    };
    recoverWith({{"Config", config(3)}, com1(), {"Slot0", doSlot("3563", {})}, {"Slot1", {{"Module", ""}}},
                 {"Slot2", doSlot("3557", {})}});
    ASSERT_EQ(shown.size(), 2 + 4); // the fake reports four slots
    EXPECT_EQ(shown[0], QStringLiteral("Modules do not match. Recovering is stopped."));
    EXPECT_EQ(shown[4], files::matchRow(2, "3557", "3556"));
    EXPECT_TRUE(sent().isEmpty()) << sent().join('|').toStdString();
    EXPECT_EQ(subsystems->recoveryView().progressWindow(), nullptr);
}

// A step that fails writes its line and "End recovery." below it; nothing after it is sent.
TEST_F(RecoveryWindowTest, FailureEndsWithItsLineAndEndRecovery)
{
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
    subsystems->recovery().setLimits({300, 300, 300});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeProgress();
        fake.console.clearFaults();
        if (!c.word.isEmpty())
            fake.console.addConsoleFault(c.word, c.fault);
        recoverWith({{"Config", config(2)}, com1(), {"Slot0", doSlot("3563", c.powerOn)},
                     {"Slot1", doSlot("3556", QList<int>(16, 0))}});
        EXPECT_EQ(progress(), QStringList({c.failure, "End recovery."}));
        EXPECT_FALSE(sent().join('|').contains("19!set_do_poweron 1")); // slot 1 never started
        EXPECT_FALSE(sent().contains("19!set_filter_n 0"));
    }
}

TEST_F(RecoveryWindowTest, StartsOnlyOnLineWithASlotController)
{
    fake.controller.setSlotModels({"3563"});
    openWindow(app::ControllerKind::EthernetSlot);
    // The toolbar's button is off while off line; the hook guards itself all the same.
    window().hooks().RecoverFromFile();
    EXPECT_EQ(prompter().messageTexts(),
              QStringList("Recover needs an Ethernet controller with I/O slots on line. Connect to it first."));
    for (const auto &prompt : prompter().prompts())
        EXPECT_NE(prompt.kind, platform::ScriptedPrompter::Kind::OpenFile);
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
}

TEST_F(RecoveryWindowTest, BadVersionOrSlotCountIsToldInAMessageBeforeAnythingIsSent)
{
    connectWith({"3563"});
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

} // namespace
