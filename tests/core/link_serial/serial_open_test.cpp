// Opening the serial link and its read-out against the fake controller over a socat pty.
#include "support/writable_state.h"
#include "core/app/controller_events.h"
#include "core/link_serial/serial_com_ports.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_open.h"
#include "support/serial_rig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// The probe and the mailbox answer use this station. The fixture's rig serves only this unit.
constexpr int kStation = 3;
// Modbus function 4, Read Input Registers. The probe reads input register 1000 with it.
constexpr int kReadInput = 4;
// Modbus function 3, Read Holding Registers. Mailbox answers are read with it at 1100.
constexpr int kReadHolding = 3;

// A mailbox command as logged: its code and its data words widened to int. The defaulted ==
// compares both fields, so QList equality checks order and content.
struct Command
{
    int code;
    QList<int> data;
    bool operator==(const Command &) const = default;
};

// GoogleTest finds this through argument-dependent lookup and prints a failing Command as "code [d
// d ]" instead of raw bytes.
void PrintTo(const Command &c, std::ostream *os)
{
    *os << c.code << " [";
    for (int d : c.data)
        *os << d << ' ';
    *os << ']';
}

// What the read-out of (3580, 3593, 3550, 34017Z-SE, 34024, 3588, 34040, empty) must send, in
// order, up to the address map's rebuild, and after it.
QList<Command> expectedBeforeRebuild()
{
    // Four commands with no data open the read-out, then command 1, whose answer gives the slot
    // count.
    QList<Command> c{{12, {}}, {13, {}}, {14, {}}, {15, {}}, {1, {}}};
    // One command 2 per slot, 0 to 7, matching the eight models given to the rig.
    for (int s = 0; s < 8; ++s)
        c << Command{2, {s}};
    // Per-channel commands 6 go only to the modules that call for them. The first data word is the
    // slot and the second is the channel, so slot 3 has 20 channels, slot 4 has 4 and slot 5 has
    // 8.
    for (int ch = 0; ch < 20; ++ch)
        c << Command{6, {3, ch}};     // 34017Z-SE
    for (int ch = 0; ch < 4; ++ch)
        c << Command{6, {4, ch}};     // 34024
    for (int ch = 0; ch < 8; ++ch)
        c << Command{6, {5, ch}};     // 3588
    // Command 18 comes next, then command 22 for each of the 8 channels of slot 0, then the
    // slot-specific commands 30, 32, 28 and 17.
    c << Command{18, {}};
    for (int ch = 0; ch < 8; ++ch)
        c << Command{22, {0, ch}};    // 3580
    c << Command{30, {1}} << Command{32, {1}} << Command{28, {2}};
    c << Command{17, {3}} << Command{17, {4}} << Command{17, {6}};
    return c;
}
// These two commands for slots 3 and 4 are sent after the rebuild hook runs and before the COM
// read.
const QList<Command> kAfterRebuild{{21, {3}}, {21, {4}}};

// The rig starts with eight modules and the master closed, so the open under test does the
// opening. The rebuild and COM-read operations are replaced with hooks that note where in the
// mailbox log they run, and the COM hook then does the real read.
class SerialOpenOnFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The open under test opens the master.
        ASSERT_TRUE(rig.start({.models = {"3580", "3593", "3550", "34017Z-SE", "34024", "3588", "34040", ""},
                               .units = {kStation},
                               .openMaster = false}))
            << rig.errorString().toStdString();
        // Slot count 4 from the default set-up, as right after start-up.
        rigwell::testing::writable(ctx).TotalSlot = 4;

        // Storing the log size at the call gives the number of commands sent before the rebuild.
        ctx.operations.RebuildAddressMapping.set(this, [this] { rebuildAt << fakeMailbox.log().size(); });
        // Notes the station and the log position, then runs the real read, which adds one 35 query
        // per port.
        ctx.operations.ReadCOMPortMBRTU.set(this, [this](int station) {
            comReadFor << station;
            comReadAt = fakeMailbox.log().size();
            comPorts.ReadCOMPortMBRTU(station);
        });
        QObject::connect(&open.readout().events(), &link_serial::SerialReadoutEvents::busyLock,
                         [this](bool on) { lock << on; });
        QObject::connect(&ctx.events, &app::ControllerEvents::controllerCaptionShown,
                         [this](const QString &caption) { captions << caption; });
        QObject::connect(&ctx.events, &app::ControllerEvents::slotChosen, [this](int slot) { chosen << slot; });
    }

    void TearDown() override { rig.stop(); }

    // Quick give-ups for the failure cases; the fake never answers in them.
    void shortTimings()
    {
        // The master time-out and mailbox timings are shortened, so a silent fake gives up in well
        // under a second per step.
        ctx.mbRTU.TimeoutMs = 300;
        link.mailbox().setTimings({300, 300, 300, 50});
    }

    // Turns the fake's mailbox log into Commands, widening each word to int, so it can be compared
    // with the expected lists and printed.
    QList<Command> sent() const
    {
        QList<Command> commands;
        for (const fake::MailboxLogEntry &e : fakeMailbox.log()) {
            QList<int> data;
            for (quint16 w : e.data)
                data << w;
            commands << Command{e.command, data};
        }
        return commands;
    }

    // The common checks for a failed open: link closed, session off line, tag idle, and no COM
    // read started.
    void expectOffLine()
    {
        EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
        EXPECT_EQ(ctx.session.Online, 0);
        EXPECT_EQ(ctx.session.CommunicationMode, QStringLiteral("OfflineMode"));
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
        EXPECT_TRUE(comReadFor.isEmpty());
    }

    SerialRig rig;
    CoreFixture &f = rig.fixture();
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLink &link = rig.link;
    link_serial::SerialOpen open{ctx, link};
    link_serial::SerialComPorts comPorts{ctx, link};

    QList<qsizetype> rebuildAt;
    QList<int> comReadFor;
    // Stays -1 until the COM-read hook runs.
    qsizetype comReadAt = -1;
    QList<bool> lock;
    QStringList captions;
    QList<int> chosen;
};

} // namespace

TEST_F(SerialOpenOnFake, ProbeThenReadOutInOrderPutsTheControllerOnLine)
{
    // An empty string means the open found no problem.
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 2), QString());

    // The probe went first: one read of input register 1000 of the station.
    const QList<fake::RequestLogEntry> log = controller.requestLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].function, kReadInput);
    EXPECT_EQ(log[0].address, 1000);
    EXPECT_EQ(log[0].quantity, 1);
    EXPECT_EQ(log[0].unit, kStation);

    QList<Command> expected = expectedBeforeRebuild();
    // The rebuild ran once, after exactly the commands that expectedBeforeRebuild lists. The COM
    // read started only after the two commands that follow the rebuild.
    ASSERT_EQ(rebuildAt.size(), 1);
    EXPECT_EQ(rebuildAt[0], expected.size());
    expected << kAfterRebuild;
    EXPECT_EQ(comReadFor, QList<int>{kStation});
    EXPECT_EQ(comReadAt, expected.size());
    for (int port = 1; port <= 4; ++port)
        expected << Command{35, {port}};
    EXPECT_EQ(sent(), expected);
    // Every mailbox entry was executed, guarded and addressed to the station.
    for (const fake::MailboxLogEntry &e : fakeMailbox.log())
        EXPECT_TRUE(e.executed && e.guarded && e.unit == kStation) << e.command;

    const state::ControllerState &s = rigwell::testing::writable(ctx);
    // The slot count answer replaced the 4 set in SetUp with 8.
    EXPECT_EQ(s.TotalSlot, 8);
    EXPECT_EQ(s.ControllerName, QStringLiteral("qN-3811-MRTU"));
    EXPECT_EQ(s.NetID, kStation);
    EXPECT_EQ(ctx.session.Online, 1);
    EXPECT_EQ(ctx.session.CommunicationMode, QStringLiteral("OnlineModeCOM"));
    EXPECT_EQ(ctx.session.ControllerType, QStringLiteral("MBTCP_3E"));
    EXPECT_EQ(ctx.session.PollInterval, 1000);
    EXPECT_EQ(s.ModuleName[3], QStringLiteral("34017Z-SE"));
    EXPECT_EQ(s.ModuleName[7], QString());
    EXPECT_EQ(captions.constLast(), QStringLiteral("qN-3811-MRTU  NetID=3"));
    EXPECT_EQ(chosen, QList<int>{0});
    EXPECT_EQ(lock, (QList<bool>{true, false}));
    // The port number passed as the second argument is stored under Main/COM.
    EXPECT_EQ(ctx.iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("COM")), QStringLiteral("2"));
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
    // No cyclic read was defined: nothing but the probe and the mailbox reached the fake.
    for (const fake::RequestLogEntry &e : log)
        EXPECT_TRUE(e.address == 1000 || e.address == 1100) << e.function << " at " << e.address;
}

TEST_F(SerialOpenOnFake, LostAnswerIsAskedAgainAndTheReadOutCompletes)
{
    // The search hands over its time-out x20, longer than a whole mailbox phase.
    ctx.mbRTU.TimeoutMs = 8000;
    link.mailbox().setTimings({300, 300, 300, 100});
    // Only the first answer read at 1100 is silenced. Log entry 0 is the probe, entry 1 is the
    // first command write, and entries 2 and 3 are the silent read and its repeat.
    controller.addSilence(kReadHolding, 1100, 1);
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 2), QString());

    // The first command's answer was asked for twice in a row, then the read-out went on.
    QList<fake::RequestLogEntry> log = controller.requestLog();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[1].address, 1000);
    EXPECT_EQ(log[2].address, 1100);
    EXPECT_FALSE(log[2].answered);
    EXPECT_EQ(log[3].address, 1100);
    EXPECT_TRUE(log[3].answered);
    QList<Command> expected = expectedBeforeRebuild();
    expected << kAfterRebuild;
    for (int port = 1; port <= 4; ++port)
        expected << Command{35, {port}};
    // The repeat asked again for the same answer, and the command sequence is unchanged.
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(ctx.session.Online, 1);
    EXPECT_EQ(captions.constLast(), QStringLiteral("qN-3811-MRTU  NetID=3"));
    EXPECT_EQ(lock, (QList<bool>{true, false}));
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_F(SerialOpenOnFake, LostProbeAnswerIsAskedAgainAndTheControllerGoesOnLine)
{
    ctx.mbRTU.TimeoutMs = 8000;
    link.mailbox().setTimings({300, 300, 300, 100});
    // Only the first probe is silenced. Its repeat is answered and the open goes on.
    controller.addSilence(kReadInput, 1000, 1);
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 2), QString());

    QList<fake::RequestLogEntry> log = controller.requestLog();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0].address, 1000);
    EXPECT_FALSE(log[0].answered);
    EXPECT_EQ(log[1].address, 1000);
    EXPECT_TRUE(log[1].answered);
    EXPECT_EQ(ctx.session.Online, 1);
    EXPECT_EQ(captions.constLast(), QStringLiteral("qN-3811-MRTU  NetID=3"));
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << f.prompter.messageTexts().join(u'\n').toStdString();
}

TEST_F(SerialOpenOnFake, LateModuleAnswerIsNeverTakenForTheNextSlot)
{
    // Slot 5's module (3588) is answered after the attempt and its pause, while the read-out
    // already asks for slot 6 (34040), whose answer takes a little longer.
    ctx.mbRTU.TimeoutMs = 2000;
    link.mailbox().setTimings({300, 300, 300, 100});
    // The first ten answer reads come back at once, and the three after them have the delays set
    // here. The read-out must still match every answer to its own slot.
    controller.addDelay(kReadHolding, 1100, 0, 10); // versions, slot count, slots 0 to 4
    controller.addDelay(kReadHolding, 1100, 500, 1);
    controller.addDelay(kReadHolding, 1100, 0, 1);
    controller.addDelay(kReadHolding, 1100, 250, 1);
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 2), QString());

    // Each slot got its own module name, and the command sequence is the same as with no delays.
    EXPECT_EQ(ctx.state.ModuleName[5], QStringLiteral("3588"));
    EXPECT_EQ(ctx.state.ModuleName[6], QStringLiteral("34040"));
    // The read-out asked what the modules call for: no range codes for slot 6, its DI counters.
    QList<Command> expected = expectedBeforeRebuild();
    expected << kAfterRebuild;
    for (int port = 1; port <= 4; ++port)
        expected << Command{35, {port}};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(ctx.session.Online, 1);
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

// A port that cannot be opened leaves the window in the link's real state: off line, Connect
// offered, Disconnect not, the normal pointer.
TEST_F(SerialOpenOnFake, PortThatCannotBeOpenedLeavesTheWindowOffLine)
{
    // Records every Connect, Disconnect and hourglass state as "name on", in the order emitted.
    QStringList shown;
    for (auto signal : {&app::ControllerEvents::connectEnabled, &app::ControllerEvents::disconnectEnabled,
                        &app::ControllerEvents::hourglass})
        QObject::connect(&ctx.events, signal, [&, signal](bool on) {
            const char *name = signal == &app::ControllerEvents::connectEnabled      ? "connect"
                               : signal == &app::ControllerEvents::disconnectEnabled ? "disconnect"
                                                                                     : "hourglass";
            shown << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(on);
        });
    // There is no device at this path, so opening the port fails before anything is sent.
    ctx.mbRTU.SerialDevice = QStringLiteral("/dev/rigwell-no-such-port");
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 0),
              QStringLiteral("The serial port /dev/rigwell-no-such-port cannot be opened."));
    expectOffLine();
    ASSERT_FALSE(shown.filter(QStringLiteral("connect ")).isEmpty());
    EXPECT_EQ(shown.filter(QStringLiteral("connect ")).last(), QStringLiteral("connect 1"));
    EXPECT_EQ(shown.filter(QStringLiteral("disconnect ")).last(), QStringLiteral("disconnect 0"));
    EXPECT_EQ(shown.filter(QStringLiteral("hourglass ")).last(), QStringLiteral("hourglass 0"));
    // The lock is never taken when the port itself cannot open.
    EXPECT_TRUE(lock.isEmpty());
}

TEST_F(SerialOpenOnFake, UnsupportedOrSilentProbeLeavesTheProgramOffLine)
{
    struct Case
    {
        const char *name;
        std::function<void(fake::FakeControllerState &)> fault;
        const char *message;
    };
    // The first case has the probe answer 3400, which is refused as unsupported. The second has a
    // probe that is never answered, which gives a no-answer message instead.
    const Case cases[] = {
        {"probe 3400", [](fake::FakeControllerState &c) { c.setInputRegister(1000, 3400); },
         "Not support Modbus RTU configuration."},
        // Asked again, never answered: not said to be unsupported, nothing was read.
        {"silent probe", [](fake::FakeControllerState &c) { c.addSilence(kReadInput, 1000); },
         "No answer from station 3 on "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shortTimings();
        controller.clearFaults();
        // The probe value and the mailbox log are reset before each case, so only this case's
        // fault applies.
        controller.setInputRegister(1000, 3500);
        fakeMailbox.clearLog();
        const qsizetype before = f.prompter.messageTexts().size();
        c.fault(controller);

        // A refused or silent probe still returns an empty string. The failure reaches the user
        // through one prompter message, and no mailbox command is sent.
        EXPECT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
        const QStringList messages = f.prompter.messageTexts().mid(before);
        ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith(QLatin1String(c.message))) << messages[0].toStdString();
        expectOffLine();
        EXPECT_TRUE(fakeMailbox.log().isEmpty());
        EXPECT_TRUE(lock.isEmpty());
        EXPECT_NE(ctx.session.CommunicationMode, QStringLiteral("OnlineModeCOM"));
    }
}

TEST_F(SerialOpenOnFake, SilentFirstAnswerStopsTheReadOutOffLineAndUnlocked)
{
    shortTimings();
    // Every answer read is silenced, so the read-out never gets past its first command. Repeats of
    // it are the only commands logged.
    controller.addSilence(kReadHolding, 1100);
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());

    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("MBRTU Command Error. Connection will be closed.")});
    expectOffLine();
    for (const Command &c : sent())
        EXPECT_EQ(c.code, 12);
    // The read-out stops before the rebuild, no caption with a NetID is shown, NetID stays 0, and
    // the lock is still released.
    EXPECT_TRUE(rebuildAt.isEmpty());
    EXPECT_EQ(lock, (QList<bool>{true, false}));
    for (const QString &caption : captions)
        EXPECT_FALSE(caption.contains(QStringLiteral("NetID"))) << caption.toStdString();
    EXPECT_EQ(ctx.state.NetID, 0);
}

TEST_F(SerialOpenOnFake, ImpossibleSlotCountIsRefused)
{
    // A slot count of 9 or 0 is refused, and the message quotes the count.
    for (quint16 count : {quint16(9), quint16(0)}) {
        SCOPED_TRACE(count);
        fakeMailbox.clearLog();
        fakeMailbox.clearAnswers();
        // Command 1's answer is replaced, so the slot count read back is the case's value.
        fakeMailbox.setAnswer(1, {count});
        const qsizetype before = f.prompter.messageTexts().size();
        lock.clear();

        EXPECT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
        const QStringList messages = f.prompter.messageTexts().mid(before);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QString::number(count))) << messages[0].toStdString();
        expectOffLine();
        // The read-out stops right after command 1, and the slot count keeps SetUp's 4.
        EXPECT_EQ(sent().constLast().code, 1);
        EXPECT_EQ(ctx.state.TotalSlot, 4);
        EXPECT_TRUE(rebuildAt.isEmpty());
        EXPECT_EQ(lock, (QList<bool>{true, false}));
    }
}

TEST_F(SerialOpenOnFake, DisconnectSendsTheFreezeCommandBeforeTheClose)
{
    ASSERT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
    fakeMailbox.clearLog();

    open.DisconnectMBRTU();
    // The close came after the fake had taken the command and the flag was read back.
    ASSERT_EQ(sent(), (QList<Command>{{19, {1}}, {18, {}}}));
    EXPECT_TRUE(fakeMailbox.log()[0].executed);
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
    EXPECT_EQ(ctx.session.Online, 0);
    EXPECT_EQ(ctx.session.CommunicationMode, QStringLiteral("OfflineMode"));
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_F(SerialOpenOnFake, AFreezeTheControllerDoesNotHoldIsSaidBeforeTheClose)
{
    ASSERT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
    // Acknowledged, but the flag read back stays 0.
    fakeMailbox.setAnswer(18, {0, 0});

    open.DisconnectMBRTU();
    // The status line names the flag and both values, and the link is closed anyway.
    EXPECT_EQ(ctx.status.text(), ctx.platform.clock.timeOfDayText()
                                     + QStringLiteral(" Disconnect: the I/O configuration was not frozen: the freeze "
                                                      "flag: the controller holds 0, not 1."));
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
    EXPECT_EQ(ctx.session.Online, 0);
}

TEST_F(SerialOpenOnFake, PortThatCannotOpenIsReportedToTheCaller)
{
    // A file path that does not exist in the test's folder, so the open fails at the port.
    ctx.mbRTU.SerialDevice = f.dir.filePath(QStringLiteral("no-such-tty"));
    const QString problem = open.OpenMBRTUConnection(kStation, 0);
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_TRUE(lock.isEmpty());
}

// The serial Connect replaces the state shown only once the station has answered: a silent probe
// leaves the file shown as it was; a read-out cut part-way leaves the new state marked with what
// it did not read, which no save writes.
TEST_F(SerialOpenOnFake, TheShownStateGivesWayOnlyToAnAnsweringStation)
{
    // The first case silences every probe (function 4), so no state may be replaced. The second
    // lets the read-out answer six times and then go silent, so the state is replaced but marked
    // with what was not read.
    const struct
    {
        const char *name;
        rigwell::fake::FaultRule fault;
        bool replaced;
    } cases[] = {
        {"silent probe", {rigwell::fake::FaultRule::Action::Silence, 4}, false},
        {"read-out cut after six answers", {rigwell::fake::FaultRule::Action::Silence, kReadHolding, -1, 0, -1, 0, 0, 6}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shortTimings();
        controller.clearFaults();
        controller.addFault(c.fault);
        // What a loaded file left, and a Connect that has not got its answer yet.
        rigwell::testing::writable(ctx).ControllerName = QStringLiteral("Q-from-the-file");
        rigwell::testing::writable(ctx).Unread.clear();
        state::beginConnect(ctx.session, std::nullopt);

        open.OpenMBRTUConnection(kStation, 0);

        EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
        if (!c.replaced) {
            EXPECT_EQ(ctx.state.ControllerName, QStringLiteral("Q-from-the-file"));
            EXPECT_TRUE(ctx.state.Unread.isEmpty());
            continue;
        }
        EXPECT_NE(ctx.state.ControllerName, QStringLiteral("Q-from-the-file"));
        // The cut leaves exactly one Unread entry, and unreadRefusal is not empty, so a save would
        // refuse this state.
        ASSERT_EQ(ctx.state.Unread.size(), 1) << ctx.state.Unread.join(u'|').toStdString();
        EXPECT_TRUE(ctx.state.Unread.first().startsWith(QLatin1String("everything from mailbox command")))
            << ctx.state.Unread.first().toStdString();
        EXPECT_FALSE(state::unreadRefusal(ctx.state).isEmpty());
    }
}
