// A user's journey across flows: seeded sequences of ordinary actions on the main window against
// the fake controller, with what the window sent, wrote and saved checked after every step; and
// the flow runner's rule that no flow starts while another waits, on either link.
#include "fake_window_fixture.h"

#include "core/ini/ini_file.h"
#include "core/link_serial/station_search.h"
#include "core/platform/wait.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/page_hooks.h"
#include "support/serial_rig.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kAiSlot = 0;
constexpr int kAiChannels = 8;

// A console command that sets and one that reads, as the controller's command words go.
bool isSet(const QString &command)
{
    return command.mid(3).startsWith(QLatin1String("set"), Qt::CaseInsensitive);
}
bool isRead(const QString &command)
{
    return command.mid(3).startsWith(QLatin1String("get"), Qt::CaseInsensitive);
}
bool isOkLine(const QString &line)
{
    static const QRegularExpression ok(QStringLiteral("\\bok\\b"), QRegularExpression::CaseInsensitiveOption);
    return ok.match(line).hasMatch();
}
bool isTroubleLine(const QString &line)
{
    static const QRegularExpression trouble(QStringLiteral("error|refused|failed|not |cannot|differ"),
                                            QRegularExpression::CaseInsensitiveOption);
    return trouble.match(line).hasMatch();
}

// What one step did, in order: "> command" for what the fake received, "= line" for a status line.
using Trail = QStringList;

// An "ok" line that follows a set with no read after it.
QStringList okBeforeReadBack(const Trail &trail)
{
    QStringList found;
    QString unreadSet;
    for (const QString &event : trail) {
        const QString text = event.mid(2);
        if (event.startsWith(QLatin1Char('>'))) {
            if (isSet(text))
                unreadSet = text;
            else if (isRead(text))
                unreadSet.clear();
        } else if (isOkLine(text) && !unreadSet.isEmpty()) {
            found << QStringLiteral("\"%1\" came after \"%2\" with nothing read back").arg(text, unreadSet);
        }
    }
    return found;
}

QStringList setsSentTwice(const Trail &trail)
{
    QStringList seen;
    QStringList twice;
    for (const QString &event : trail) {
        const QString text = event.mid(2);
        if (!event.startsWith(QLatin1Char('>')) || !isSet(text))
            continue;
        if (seen.contains(text))
            twice << text;
        seen << text;
    }
    return twice;
}

// The range codes a settings file holds for the AI slot, as the file writes them.
QStringList savedRangeCodes(const QString &path)
{
    ini::IniFile file(path);
    QStringList codes;
    for (int ch = 0; ch < kAiChannels; ++ch)
        codes << file.GetKey(QStringLiteral("Slot%1").arg(kAiSlot), QStringLiteral("RangeCode_%1").arg(ch));
    return codes;
}

class Journey : public rigwell::testing::FakeWindowFixture
{
protected:
    enum class Step { Connect, Disconnect, PickAndSetAll, SaveAs, LoadSaved, LoadBroken, Slot, Monitor };
    static constexpr Step kSteps[] = {Step::Connect, Step::Disconnect, Step::PickAndSetAll, Step::SaveAs,
                                      Step::LoadSaved, Step::LoadBroken, Step::Slot, Step::Monitor};

    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"34017", "3556", "3580"}));
        for (int ch = 0; ch < kAiChannels; ++ch)
            fake.console.consoleSlots[kAiSlot].rangeCodes[size_t(ch)] = 8;
        openWindow(app::ControllerKind::EthernetSlot);
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { trail << QStringLiteral("> ") + command; });
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &line) { trail << QStringLiteral("= ") + line; });
    }

    bool online() const { return m_online; }

    gui::AnalogPage &analog() { return window().modulePages().analog(); }

    // The fake's codes in the form a file writes them.
    QStringList fakeRangeCodes() const
    {
        QStringList codes;
        for (int ch = 0; ch < kAiChannels; ++ch)
            codes << QStringLiteral("%1").arg(fake.console.consoleSlots[kAiSlot].rangeCodes[size_t(ch)], 2, 16,
                                              QLatin1Char('0')).toUpper();
        return codes;
    }

    // Runs one step; true when the step is one whose messages are expected (a refused file).
    bool run(Step step, QRandomGenerator &random, QString &done)
    {
        switch (step) {
        case Step::Connect:
            if (m_online)
                break;
            done = QStringLiteral("Connect");
            EXPECT_TRUE(connectToFake(kWaitMs)) << done.toStdString();
            m_online = true;
            m_loaded.clear();
            break;
        case Step::Disconnect:
            if (!m_online)
                break;
            done = QStringLiteral("Disconnect");
            window().controllerFrame().cmdDisconnect()->click();
            EXPECT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
            m_online = false;
            // What the window shows now is what the controller confirmed: a save writes that.
            m_loaded = fakeRangeCodes();
            break;
        case Step::PickAndSetAll: {
            if (!m_online)
                break;
            window().slotPanel().optSlot_Click(kAiSlot);
            const int ch = int(random.bounded(kAiChannels));
            QComboBox *box = analog().cboRangeCode(ch);
            if (box->count() < 2)
                break;
            const int pick = (box->currentIndex() + 1 + int(random.bounded(box->count() - 1))) % box->count();
            done = QStringLiteral("pick %1 on channel %2, Set All").arg(box->itemText(pick)).arg(ch);
            box->setCurrentIndex(pick);
            emit box->activated(pick);
            analog().cmdSetRangeCode_All()->click();
            break;
        }
        case Step::SaveAs: {
            if (!m_online && m_loaded.isEmpty())
                break;
            const QString file = path(QStringLiteral("MyProject/journey%1.ini").arg(++m_saves));
            done = QStringLiteral("Save As ") + file;
            prompter().queueFile(file);
            window().hooks().mnuFileSaveAs_Click();
            EXPECT_TRUE(QFile::exists(file)) << done.toStdString();
            // On line a save is what the controller holds; off line what was loaded or last read.
            const QStringList expected = m_online ? fakeRangeCodes() : m_loaded;
            EXPECT_EQ(savedRangeCodes(file), expected) << done.toStdString();
            m_lastSaved = file;
            break;
        }
        case Step::LoadSaved:
            if (m_online || m_lastSaved.isEmpty())
                break;
            done = QStringLiteral("Load ") + m_lastSaved;
            prompter().queueFile(m_lastSaved);
            window().hooks().mnuFileLoad_Click();
            m_loaded = savedRangeCodes(m_lastSaved);
            break;
        case Step::LoadBroken: {
            if (m_online)
                break;
            const QString file = path(QStringLiteral("MyProject/broken.ini"));
            writeFile(QStringLiteral("MyProject/broken.ini"), "[Config]\r\nController=Q-38");
            done = QStringLiteral("Load a cut file");
            prompter().queueFile(file);
            window().hooks().mnuFileLoad_Click();
            return true;
        }
        case Step::Slot: {
            const int total = ctx().state.TotalSlot;
            if (total <= 0)
                break;
            const int slot = int(random.bounded(total));
            done = QStringLiteral("slot %1").arg(slot);
            window().slotPanel().optSlot_Click(slot);
            break;
        }
        case Step::Monitor:
            if (!m_online)
                break;
            done = QStringLiteral("Monitor");
            window().hooks().mnuTimerEnable_Click();
            break;
        }
        return false;
    }

    // One journey of `steps` steps from `seed`; every fault an invariant found, with the steps.
    QStringList journey(quint32 seed, int steps)
    {
        QRandomGenerator random(seed);
        QStringList faults;
        QStringList path;
        for (int n = 0; n < steps && faults.isEmpty(); ++n) {
            const Step step = kSteps[random.bounded(int(std::size(kSteps)))];
            trail.clear();
            const qsizetype boxesBefore = prompter().messageTexts().size();
            QString done;
            const bool boxExpected = run(step, random, done);
            if (done.isEmpty())
                continue;
            path << done;
            QCoreApplication::processEvents();
            const QStringList boxes = prompter().messageTexts().mid(boxesBefore);
            if (boxes.size() != (boxExpected ? 1 : 0))
                faults << QStringLiteral("message boxes: ") + boxes.join(QLatin1String(" | "));
            for (const QString &event : std::as_const(trail)) {
                if (event.startsWith(QLatin1Char('=')) && !boxExpected && isTroubleLine(event))
                    faults << QStringLiteral("a line of trouble: ") + event.mid(2);
            }
            faults << okBeforeReadBack(trail);
            for (const QString &command : setsSentTwice(trail))
                faults << QStringLiteral("sent twice: ") + command;
            if (::testing::Test::HasFailure())
                faults << QStringLiteral("a check of the step failed");
        }
        if (!faults.isEmpty())
            faults << QStringLiteral("seed %1 after: %2").arg(seed).arg(path.join(QLatin1String(" / ")));
        return faults;
    }

    Trail trail;
    bool m_online = false;
    int m_saves = 0;
    QString m_lastSaved;
    QStringList m_loaded;
};

// Seeds that found a fault stay here as cases.
constexpr quint32 kSeeds[] = {1, 2, 3, 5, 8, 13, 66};
constexpr int kStepsPerJourney = 14;

TEST_F(Journey, SeededJourneysOfOrdinaryUseKeepEveryInvariant)
{
    QList<quint32> seeds(std::begin(kSeeds), std::end(kSeeds));
    // More by hand: RIGWELL_JOURNEY_SEEDS=200 adds 200 seeds from a random start, each named
    // in a failure so it can be added above.
    const int more = qEnvironmentVariableIntValue("RIGWELL_JOURNEY_SEEDS");
    const quint32 start = QRandomGenerator::global()->generate();
    for (int i = 0; i < more; ++i)
        seeds << start + quint32(i);
    for (const quint32 seed : seeds) {
        SCOPED_TRACE(seed);
        // Each journey starts off line on the fake as it was set up.
        if (m_online) {
            window().controllerFrame().cmdDisconnect()->click();
            ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
            m_online = false;
        }
        m_loaded.clear();
        m_lastSaved.clear();
        const QStringList faults = journey(seed, kStepsPerJourney);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        if (!faults.isEmpty())
            break;
    }
}

// The trail checks themselves, on trails made by hand: each finds its fault and passes the sound
// trail.
TEST(JourneyInvariants, FindOkBeforeReadBackAndSetsSentTwice)
{
    const struct
    {
        const char *name;
        Trail trail;
        bool okEarly;
        bool twice;
    } cases[] = {
        {"ok after its read-back", {"> 19!SetRangeCode 0 0 8", "> 19!getrangecode 0 0", "= Set all ok!"}, false, false},
        {"ok on the set's reply", {"> 19!set3580config_default 2", "= Set 3580 to default ok", "> 19!get3580Config 2 0"},
         true, false},
        {"one set sent twice", {"> 19!SetRangeCode 0 0 8", "> 19!SetRangeCode 0 0 8", "> 19!getrangecode 0 0"}, false,
         true},
        {"a read asked twice is no set", {"> 19!getrangecode 0 0", "> 19!getrangecode 0 0", "= ok"}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!okBeforeReadBack(c.trail).isEmpty(), c.okEarly);
        EXPECT_EQ(!setsSentTwice(c.trail).isEmpty(), c.twice);
    }
}

// Counter Defaults wait for their reply: Set All clicked meanwhile is refused at once with a line
// that names both, sends nothing and does not run inside the Defaults' wait; the Defaults' own
// line comes only after every channel was read back.
class FlowRunnerEthernet : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "34017"}));
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        ASSERT_TRUE(connectToFake(kWaitMs));
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { trail << QStringLiteral("> ") + command; });
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &line) { trail << QStringLiteral("= ") + line; });
    }
    Trail trail;
};

TEST_F(FlowRunnerEthernet, SetAllDuringCounterDefaultsIsRefusedAndTheDefaultsEndAfterTheirReadBack)
{
    window().slotPanel().optSlot_Click(0);
    fake.console.addConsoleFault(QStringLiteral("set3580config_default"), {fake::LinkFault::Action::Delay, 800, 0, 1});
    bool refusedAtOnce = false;
    QTimer::singleShot(200, [&] {
        const qsizetype before = trail.size();
        window().modulePages().hooks().SetAllTCP();
        // Nothing of Set All ran: no command, and it did not wait.
        refusedAtOnce = trail.size() == before + 1 && trail.last().contains(QLatin1String("Set All was not started"));
    });
    window().modulePages().hooks().cmdSet3580_Default_Click();

    EXPECT_TRUE(refusedAtOnce) << trail.join(QLatin1Char('\n')).toStdString();
    for (const QString &event : std::as_const(trail))
        EXPECT_FALSE(event.contains(QLatin1String("SetRangeCode"), Qt::CaseInsensitive)) << event.toStdString();
    EXPECT_TRUE(okBeforeReadBack(trail).isEmpty()) << okBeforeReadBack(trail).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")))
        << ctx().status.text().toStdString();
    // The runner is free again: Set All now starts.
    trail.clear();
    window().modulePages().hooks().SetAllTCP();
    EXPECT_TRUE(trail.filter(QStringLiteral("was not started")).isEmpty()) << trail.join(QLatin1Char('\n')).toStdString();
}

// With one read-back silent the Defaults never say "ok": the failure line names the channel.
TEST_F(FlowRunnerEthernet, CounterDefaultsWithASilentReadBackWriteOnlyTheFailure)
{
    window().slotPanel().optSlot_Click(0);
    ctx().abort.setDefaultLimitMs(500);
    fake.console.addConsoleFault(QStringLiteral("19!get3580Config 0 3"), {fake::LinkFault::Action::Silent, 0, 0, -1});
    window().modulePages().hooks().cmdSet3580_Default_Click();
    for (const QString &event : std::as_const(trail))
        EXPECT_FALSE(event.startsWith(QLatin1Char('=')) && isOkLine(event)) << event.toStdString();
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("channel 3"))) << ctx().status.text().toStdString();
}

// The serial Disconnect sends the freeze and reads it back with the runner held: a second
// Disconnect and a Set All clicked in its wait are refused with their lines, the freeze goes out
// once, and the closing link's own line never replaces the Disconnect's.
class FlowRunnerSerial : public rigwell::testing::MainWindowFixture
{
protected:
    static constexpr int kStation = 3;

    void SetUp() override
    {
        ASSERT_TRUE(line.start({.models = {"34017Z-SE", "3556"}, .units = {kStation}, .lineBaud = 115200}))
            << line.errorString().toStdString();
        f.serialPorts.setNames({line.masterEnd()});
        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().hooks().cmdConnect_Click();
        QPointer<gui::frmSearch> dialog = subsystems->stationSearch();
        ASSERT_NE(dialog, nullptr);
        dialog->search().setStationTimeoutLimitMs(250);
        dialog->cmdSearch()->click();
        platform::Wait wait(ctx().abort);
        link_serial::StationSearch &s = dialog->search();
        wait.wakeOn(&s, &link_serial::StationSearch::idAsked).wakeOn(&s, &link_serial::StationSearch::idFound);
        ASSERT_EQ(wait.until([&] { return !s.foundIds().isEmpty(); }, 60000), platform::WaitResult::Replied);
        dialog->cmdStop()->click();
        dialog->cmdConnect()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(ctx().session.Online, 1);
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &text) { lines << text; });
    }
    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    int freezesSent() const
    {
        int n = 0;
        for (const fake::MailboxLogEntry &entry : line.mailbox.log())
            n += entry.command == 19 ? 1 : 0;
        return n;
    }

    // Disconnect with a second Disconnect and a Set All clicked in its wait for the freeze.
    void disconnectWithClicksInItsWait(bool readBackFails)
    {
        lines.clear();
        line.mailbox.clearLog();
        // The freeze's write takes a while, as a busy line does.
        line.controller.addDelay(16, 1000, 600, 1);
        if (readBackFails)
            line.controller.addException(3, 1100, 4, -1);
        QTimer::singleShot(150, [&] {
            window().controllerFrame().cmdDisconnect()->click();
            window().hooks().cmdDisconnect_Click();
            window().modulePages().hooks().SetAllMBRTU();
        });
        window().hooks().cmdDisconnect_Click();
        line.controller.clearFaults();

        EXPECT_EQ(freezesSent(), 1);
        EXPECT_EQ(ctx().session.Online, 0);
        EXPECT_FALSE(lines.filter(QStringLiteral("Disconnect was not started")).isEmpty()) << lines.join('|').toStdString();
        EXPECT_FALSE(lines.filter(QStringLiteral("Set All was not started")).isEmpty()) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("connection closed")).isEmpty()) << lines.join('|').toStdString();
    }

    rigwell::testing::FakeSerialLine line;
    std::unique_ptr<gui::Subsystems> subsystems;
    QStringList lines;
};

TEST_F(FlowRunnerSerial, DisconnectHoldsTheRunnerUntilItsFreezeIsReadBack)
{
    disconnectWithClicksInItsWait(false);
    EXPECT_TRUE(lines.filter(QStringLiteral("MBRTU Command Error")).isEmpty()) << lines.join('|').toStdString();
    EXPECT_FALSE(ctx().status.text().contains(QLatin1String("not frozen"))) << ctx().status.text().toStdString();
}

// A freeze that cannot be read back is said, and that line stays after the link has closed.
TEST_F(FlowRunnerSerial, AFreezeNotReadBackKeepsItsLineAfterTheClose)
{
    disconnectWithClicksInItsWait(true);
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("was not frozen"))) << ctx().status.text().toStdString();
}

} // namespace
