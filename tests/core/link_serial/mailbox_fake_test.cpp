// The command mailbox against the fake controller's mailbox over a socat pty pair, in RTU and in
// ASCII.
#include "support/writable_state.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "support/core_fixture.h"
#include "support/fake_controller_process.h"
#include "support/pty_pair.h"
#include "support/serial_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using link_serial::MailboxEnd;

namespace {

constexpr int kStation = 3;
constexpr int kWriteMultiple = 16;
constexpr int kReadHolding = 3;

// The design's mailbox deadlines and the master's time-outs are all divided by kScale: what the
// cases prove is how they relate (which ends first), not how long they are. Comments give the
// design's times.
constexpr int kScale = 4;
constexpr int scaled(int ms) { return ms / kScale; }

// Processes events until `done` holds; false when `limitMs` passed first.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class MailboxOnFake : public ::testing::TestWithParam<bool> // true: ASCII
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start({.models = {"34017", "3580", "34040", "", "3518", "34024", "", "3590"},
                               .units = {kStation},
                               .ascii = GetParam(),
                               .timeoutMs = scaled(8000)}))
            << rig.errorString().toStdString();
        ctx.session.Online = 1;
        const link_serial::MailboxTimings design;
        mailbox().setTimings({scaled(design.writeDeadlineMs), scaled(design.readDeadlineMs),
                              scaled(design.commandDeadlineMs), scaled(design.pauseMs)});
    }
    void TearDown() override { rig.stop(); }

    // Requests of one function at one address that reached the fake, in order.
    QList<fake::RequestLogEntry> requests(int function, int address) const
    {
        QList<fake::RequestLogEntry> found;
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.function == function && e.address == address)
                found << e;
        return found;
    }
    qsizetype mailboxWrites() const { return requests(kWriteMultiple, 1000).size(); }
    qsizetype answerReads() const { return requests(kReadHolding, 1100).size(); }

    MailboxEnd readSlotCount() { return mailbox().query(136, 1, {}, kStation, 1); }
    link_serial::SerialMailbox &mailbox() { return link.mailbox(); }
    QString languageFailure() const
    {
        return QStringLiteral("MBRTU Command Error. Connection will be closed.");
    }
    void expectClosedAndIdle()
    {
        EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
        EXPECT_EQ(ctx.session.Online, 0);
        EXPECT_EQ(ctx.session.CommunicationMode, QStringLiteral("OfflineMode"));
    }

    SerialRig rig;
    CoreFixture &f = rig.fixture();
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    fake::FakeConsoleState &console = rig.fake.console;
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLinkResults &results = rig.results;
    link_serial::SerialLink &link = rig.link;
};

} // namespace

TEST_P(MailboxOnFake, CommandOneWritesThreeWordsAndReadsOneAnswerWord)
{
    int stores = 0;
    QObject::connect(&ctx.events, &app::ControllerEvents::slotButtonsShown, [&](int) { ++stores; });
    EXPECT_EQ(readSlotCount(), MailboxEnd::Done);

    const QList<fake::RequestLogEntry> log = controller.requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].function, kWriteMultiple);
    EXPECT_EQ(log[0].unit, kStation);
    EXPECT_EQ(log[0].address, 1000);
    EXPECT_EQ(log[0].values, (QList<quint16>{0x5257, 0x4D42, 1}));
    EXPECT_EQ(log[1].function, kReadHolding);
    EXPECT_EQ(log[1].address, 1100);
    EXPECT_EQ(log[1].quantity, 1);

    EXPECT_EQ(ctx.state.TotalSlot, 8);
    EXPECT_EQ(ctx.state.ControllerName, QStringLiteral("qN-3811-MRTU"));
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_EQ(results.RtuRetryCount(), 0);
}

TEST_P(MailboxOnFake, CommandSixteenWritesThirtySixRegistersAndReadsNothing)
{
    QList<int> data{2};
    for (int ch = 0; ch < 32; ++ch)
        data << (ch % 3 == 0 ? 1 : 0);
    EXPECT_EQ(mailbox().command(16, data, kStation), MailboxEnd::Done);

    const QList<fake::RequestLogEntry> writes = requests(kWriteMultiple, 1000);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].quantity, 36);
    EXPECT_EQ(writes[0].values.mid(0, 4), (QList<quint16>{0x5257, 0x4D42, 16, 2}));
    EXPECT_EQ(writes[0].values[4], 1);
    EXPECT_EQ(writes[0].values[5], 0);
    EXPECT_EQ(answerReads(), 0);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_P(MailboxOnFake, NoiseAndASilenceBeforeEachReplyAreDropped)
{
    // Both replies of the command (the write's echo, the answer read) come after a byte that
    // looks like a frame's start and a silence of many character times; two such replies in one
    // command used to close the link.
    controller.addFault({.action = fake::FaultRule::Action::Noise, .delayMs = 30, .cutBytes = 1});
    EXPECT_EQ(readSlotCount(), MailboxEnd::Done);
    EXPECT_EQ(mailboxWrites(), 1);
    EXPECT_EQ(answerReads(), 1);
    EXPECT_EQ(ctx.state.TotalSlot, 8);
    EXPECT_EQ(results.RtuRetryCount(), 0);
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_P(MailboxOnFake, SilentPhaseSendsEachAttemptAndClosesTheLink)
{
    // The master's time-out (the search's x20) outlasts the whole phase: each attempt still puts
    // its own request on the line, and four silent attempts end the phase.
    mailbox().setTimings({300, 300, 300, 100});
    struct Case
    {
        const char *name;
        int function, address;
        qsizetype writes, reads;
    };
    const Case cases[] = {{"silent answer", kReadHolding, 1100, 1, 4}, {"silent write", kWriteMultiple, 1000, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.clearFaults();
        controller.clearRequestLog();
        const qsizetype messagesBefore = f.prompter.messageTexts().size();
        ASSERT_TRUE(ctx.mbRTU.OpenLink());
        ctx.session.Online = 1;
        controller.addSilence(c.function, c.address);

        EXPECT_EQ(readSlotCount(), MailboxEnd::Failed);
        EXPECT_EQ(mailboxWrites(), c.writes);
        EXPECT_EQ(answerReads(), c.reads);
        EXPECT_EQ(f.prompter.messageTexts().size(), messagesBefore + 1);
        expectClosedAndIdle();
        // Nothing more goes out once the link is closed.
        const qsizetype before = controller.requestLog().size();
        EXPECT_EQ(readSlotCount(), MailboxEnd::NotOpen);
        EXPECT_EQ(mailbox().command(19, {1}, kStation), MailboxEnd::NotOpen);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller.requestLog().size(), before);
    }
}

TEST_P(MailboxOnFake, LostFirstAnswerIsAskedAgainAtTheAttemptsDeadline)
{
    mailbox().setTimings({300, 300, 300, 100});
    controller.addSilence(kReadHolding, 1100, 1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(readSlotCount(), MailboxEnd::Done);
    // The second read went out after one attempt and one pause, long before the master's own
    // time-out would have ended the first run.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(answerReads(), 2);
    EXPECT_EQ(ctx.state.TotalSlot, 8);
    EXPECT_EQ(results.RtuRetryCount(), 0);
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_P(MailboxOnFake, TimeOutsOfEachRunCountSoTwoRunsEndAPhase)
{
    // Each run's own time-out (1 s) comes before its attempt's deadline (1.5 s) and counts.
    ctx.mbRTU.TimeoutMs = scaled(1000);
    controller.addSilence(kReadHolding, 1100);
    EXPECT_EQ(readSlotCount(), MailboxEnd::Failed);
    EXPECT_EQ(answerReads(), 2);
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, ExceptionOnEveryTryGivesTwoRuns)
{
    controller.addException(kReadHolding, 1100, 2);
    EXPECT_EQ(readSlotCount(), MailboxEnd::Failed);
    EXPECT_EQ(answerReads(), 2);
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
    EXPECT_EQ(ctx.state.TotalSlot, 0);
}

TEST_P(MailboxOnFake, WritePhaseFailureNamesThePendingCodeAndTheTick)
{
    controller.addException(kWriteMultiple, 1000, 4);
    EXPECT_EQ(readSlotCount(), MailboxEnd::Failed);
    EXPECT_EQ(mailboxWrites(), 2);
    EXPECT_EQ(answerReads(), 0);
    const QStringList messages = f.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    static const QRegularExpression text(
        QStringLiteral("^MBRTU Command Error\\. Connection will be closed\\. Tag=136\\. Tick=\\d+$"));
    EXPECT_TRUE(text.match(messages[0]).hasMatch()) << messages[0].toStdString();
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, AnswerThatComesInThePauseEndsThePhaseOnce)
{
    // Each attempt gives up long before the fake answers; the answer lands in the pause.
    mailbox().setTimings({scaled(300), scaled(300), scaled(300), scaled(3000)});
    controller.setReplyDelayMs(scaled(1000));
    int stores = 0;
    QObject::connect(&ctx.events, &app::ControllerEvents::slotButtonsShown, [&](int) { ++stores; });
    EXPECT_EQ(readSlotCount(), MailboxEnd::Done);
    EXPECT_EQ(mailboxWrites(), 1);
    EXPECT_EQ(answerReads(), 1);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(ctx.state.TotalSlot, 8);
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_P(MailboxOnFake, CyclicReadErrorsDoNotShortenTheRetries)
{
    // The first answer read is lost (its time-out counts once); the DI polls fail all the time.
    ctx.mbRTU.TimeoutMs = scaled(2000);
    controller.addSilence(kReadHolding, 1100, 1);
    controller.addException(2, -1, 2);
    modbus::ModbusMaster &m = ctx.mbRTU;
    m.DefineReadDiscreteInputs(11, kStation, 0, 8, 10);
    m.StartRequest(11);
    int diErrors = 0;
    QObject::connect(&m, &modbus::ModbusMaster::ResultError, [&](int handle, int) { diErrors += handle == 11; });

    EXPECT_EQ(readSlotCount(), MailboxEnd::Done);
    m.StopRequest(11);
    EXPECT_GT(diErrors, 3);
    EXPECT_EQ(answerReads(), 2);
    EXPECT_EQ(ctx.state.TotalSlot, 8);
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
    QElapsedTimer spin;
    spin.start();
    while (m.IsRequestPending(11) && spin.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST_P(MailboxOnFake, CommandWithoutAnswerGivesEachAttemptHalfASecond)
{
    // Runs time out after 1 s: an attempt of 0.5 s ends before its run does, so a third run goes
    // out before the count is reached (with 1.5 s it would be two).
    ctx.mbRTU.TimeoutMs = scaled(1000);
    controller.addSilence(kWriteMultiple, 1000);
    EXPECT_EQ(mailbox().command(19, {1}, kStation), MailboxEnd::Failed);
    EXPECT_EQ(mailboxWrites(), 3);
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, CloseLeavesTheWindowOffLineAndNothingAwaited)
{
    QStringList shown;
    app::ControllerEvents &e = ctx.events;
    QObject::connect(&e, &app::ControllerEvents::connectEnabled,
                     [&](bool on) { shown << QStringLiteral("connect %1").arg(on); });
    QObject::connect(&e, &app::ControllerEvents::disconnectEnabled,
                     [&](bool on) { shown << QStringLiteral("disconnect %1").arg(on); });
    QObject::connect(&e, &app::ControllerEvents::windowMenusEnabled,
                     [&](bool on) { shown << QStringLiteral("window menus %1").arg(on); });
    QObject::connect(&e, &app::ControllerEvents::scopeUnloadRequested, [&] { shown << QStringLiteral("scope"); });
    QObject::connect(&ctx.events, &app::ControllerEvents::monitorUiEnabled,
                     [&](bool on) { shown << QStringLiteral("monitor %1").arg(on); });
    QObject::connect(&ctx.events, &app::ControllerEvents::communicationModeShown,
                     [&](const QString &key, const QString &text, const QString &tip) {
                         shown << QStringLiteral("mode %1 %2 [%3]").arg(key, text, tip);
                     });
    ctx.mbRTU.Tag = QStringLiteral("536");
    link.CloseMBRTUConnection();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("disconnect 0"), QStringLiteral("connect 1"),
                                  QStringLiteral("window menus 1"), QStringLiteral("scope"),
                                  QStringLiteral("monitor 0"),
                                  QStringLiteral("mode OfflineMode Offline Mode []")}));
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, AnswersOfTheControllerLandInTheState)
{
    controller.setVersions({166, 1234});
    console.modbusLibDate = QStringLiteral("aug 28 2024");
    console.ioLibDate = QStringLiteral("Feb 1 2024");
    console.consoleSlots[0].rangeCodes = {0x08, 0x00, -1};
    console.consoleSlots[0].aiOffsets = {5, -7};
    console.consoleSlots[1].counterXor[2] = 1;
    console.consoleSlots[1].lpfUs[2] = 250;
    console.consoleSlots[7].axisMode = {1, 2, 3};
    console.freezeIoConfig = true;
    console.comPorts[1] = {115200, 8, 0, 1, 3, 200};
    console.comPorts[2] = {9600, 7, 2, 2, 6, 65000};
    state::ControllerState &s = rigwell::testing::writable(ctx);
    s.AICount[0] = 8;

    struct Query
    {
        int pending, command;
        QList<int> data;
        int words;
    };
    QList<Query> queries{{12, 12, {}, 1}, {13, 13, {}, 11}, {14, 14, {}, 1}, {15, 15, {}, 11},
                         {136, 1, {}, 1}};
    for (int slot = 0; slot < 8; ++slot)
        queries.append({128 + slot, 2, {slot}, 2});
    queries.append({{1536, 6, {0, 0}, 1}, {1537, 6, {0, 1}, 1}, {1538, 6, {0, 2}, 1},
                    {536, 18, {}, 2}, {22, 22, {1, 2}, 5}, {30, 30, {7}, 3}, {32, 32, {7}, 3},
                    {528, 21, {0}, 20}, {35, 35, {1}, 7}, {35, 35, {2}, 7}});
    for (const Query &q : queries)
        EXPECT_EQ(mailbox().query(q.pending, q.command, q.data, kStation, q.words), MailboxEnd::Done) << q.pending;

    EXPECT_EQ(s.ModbusLibVersionNum, 166);
    EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.6.6 [aug 28 2024]"));
    EXPECT_EQ(s.IOLibVersion, QStringLiteral("v12.3.4 [Feb 1 2024]"));
    EXPECT_EQ(s.TotalSlot, 8);
    EXPECT_EQ(s.ControllerName, QStringLiteral("qN-3811-MRTU"));
    const QStringList models{"34017", "3580", "34040", "", "3518", "34024", "", "3590"};
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(s.ModuleName[std::size_t(slot)], models[slot]) << slot;
        EXPECT_EQ(s.SlotPresent[std::size_t(slot)], !models[slot].isEmpty()) << slot;
    }
    EXPECT_EQ(s.SlotRec[0].RangeCode[0], 0x08);
    EXPECT_EQ(s.SlotRec[0].RangeCode[1], 0x00);
    EXPECT_EQ(s.SlotRec[0].RangeCode[2], -1);
    EXPECT_TRUE(s.FreezeIOConfig);
    EXPECT_EQ(s.ChannelXOR[1][2], 1);
    EXPECT_EQ(s.LPFUs[1][2], 250);
    EXPECT_EQ(s.AxisMode[7][2], 3);
    EXPECT_EQ(s.ChannelEnable[7][0], 1);
    EXPECT_EQ(s.AIOffset[0][0], 5);
    EXPECT_EQ(s.AIOffset[0][1], -7);
    EXPECT_EQ(s.COMBaudrate[1], 115200u);
    EXPECT_EQ(s.COMEnableMode[1], 3);
    EXPECT_EQ(s.COMTimeout[1], 200);
    EXPECT_EQ(s.COMBaudrate[2], 9600u);
    EXPECT_EQ(s.COMParity[2], 2);
    EXPECT_EQ(s.COMEnableMode[2], 6);
    EXPECT_EQ(s.COMTimeout[2], 65000);

    // Every block carried the guard words and ran.
    ASSERT_EQ(fakeMailbox.log().size(), queries.size());
    for (const fake::MailboxLogEntry &entry : fakeMailbox.log())
        EXPECT_TRUE(entry.guarded && entry.executed) << entry.command;
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_P(MailboxOnFake, SetCommandsReachTheController)
{
    EXPECT_EQ(mailbox().command(19, {0}, kStation), MailboxEnd::Done);
    EXPECT_FALSE(console.freezeIoConfig);
    // Port 2 at 115200 baud: the halves 49664 and 1, low word first.
    EXPECT_EQ(mailbox().command(34, {2, 49664, 1, 8, 0, 1, 200, 3}, kStation), MailboxEnd::Done);
    EXPECT_EQ(console.comPorts[2].baudRate, 115200u);
    EXPECT_EQ(console.comPorts[2].timeout, 200);
    EXPECT_EQ(console.comPorts[2].mode, 3);
    EXPECT_EQ(mailbox().command(7, {0, 3, 0x0A}, kStation), MailboxEnd::Done);
    EXPECT_EQ(console.consoleSlots[0].rangeCodes[3], 0x0A);
    EXPECT_EQ(fakeMailbox.executedCommands(), (QList<quint16>{19, 34, 7}));
    EXPECT_EQ(answerReads(), 0);
}

TEST_P(MailboxOnFake, LinkClosedDuringATransactionEndsItWithoutMessage)
{
    controller.addSilence(kReadHolding, 1100);
    QTimer::singleShot(300, [this] { link.CloseMBRTUConnection(); });
    EXPECT_EQ(readSlotCount(), MailboxEnd::Closed);
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
    expectClosedAndIdle();
    EXPECT_EQ(answerReads(), 1);
}

TEST_P(MailboxOnFake, OtherAwaitedRequestsEndOnTheirOwnResult)
{
    modbus::ModbusMaster &m = ctx.mbRTU;
    rigwell::testing::writable(ctx).COM2Available = true;
    m.DefineReadInputRegisters(2, kStation, 1000, 1, 1000);
    EXPECT_EQ(mailbox().awaitRequest(1000, 2), MailboxEnd::Done);
    EXPECT_FALSE(ctx.state.COM2Available);
    EXPECT_EQ(m.Tag, QStringLiteral("-1"));

    // Its own time-out ends the wait long before the wait's limit; the link stays open.
    m.TimeoutMs = 500;
    controller.addSilence(4, 1000);
    EXPECT_EQ(mailbox().awaitRequest(1000, 2, 20000), MailboxEnd::Failed);
    EXPECT_EQ(m.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(m.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

// In the next two cases the station answers the first copy of a request only after the attempt
// and its pause (2.5 s), but well inside the master's time-out (8 s): the copy sent again is
// answered at once, and the late answer of the first copy is still on its way when the next
// request could go out.
TEST_P(MailboxOnFake, LateAnswerOfAnEarlierCopyIsNeverTheAnswerOfTheNextQuery)
{
    // Slot 0 holds a 34017, slot 2 a 34040; the answer of slot 2's query takes 1 s, so the late
    // 34017 would come first.
    controller.addDelay(kReadHolding, 1100, scaled(3000), 1);
    controller.addDelay(kReadHolding, 1100, 0, 1);
    controller.addDelay(kReadHolding, 1100, scaled(1000), 1);
    EXPECT_EQ(mailbox().query(128, 2, {0}, kStation, 2), MailboxEnd::Done);
    EXPECT_EQ(ctx.state.ModuleName[0], QStringLiteral("34017"));
    EXPECT_EQ(mailbox().query(130, 2, {2}, kStation, 2), MailboxEnd::Done);
    EXPECT_EQ(ctx.state.ModuleName[2], QStringLiteral("34040"));
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_P(MailboxOnFake, LateEchoOfAnEarlierCommandIsNeverTheAcknowledgementOfTheNext)
{
    // Port 1 is set (its first write echoed late, the copy at once); the write for port 2, of
    // the same length, never reaches the station.
    mailbox().setTimings({scaled(1500), scaled(1500), scaled(500), scaled(1000)});
    controller.addDelay(kWriteMultiple, 1000, scaled(2400), 1);
    controller.addDelay(kWriteMultiple, 1000, 0, 1);
    controller.addSilence(kWriteMultiple, 1000);
    EXPECT_EQ(mailbox().command(34, {1, 9600, 0, 8, 0, 1, 100, 3}, kStation), MailboxEnd::Done);
    EXPECT_EQ(console.comPorts[1].baudRate, 9600u);

    const auto port2 = console.comPorts[2].baudRate;
    EXPECT_EQ(mailbox().command(34, {2, 57600, 0, 8, 0, 1, 200, 3}, kStation), MailboxEnd::Failed);
    EXPECT_EQ(console.comPorts[2].baudRate, port2);
    for (const fake::MailboxLogEntry &entry : fakeMailbox.log()) {
        if (entry.executed)
            EXPECT_EQ(entry.data.value(0), 1) << "a command for port 2 ran";
    }
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, CommandWaitsOutALostPollAnswerInsteadOfUsingUpItsAttempts)
{
    // One DI poll is never answered: it holds the line for the master's whole time-out (12 s),
    // longer than the four attempts of a command (about 5 s).
    ctx.mbRTU.TimeoutMs = scaled(12000);
    controller.addSilence(2, -1, 1);
    modbus::ModbusMaster &m = ctx.mbRTU;
    m.DefineReadDiscreteInputs(11, kStation, 0, 8, scaled(1000));
    m.StartRequest(11);
    ASSERT_TRUE(waitUntil([&] { return !requests(2, 0).isEmpty(); }, 5000));

    EXPECT_EQ(mailbox().command(34, {2, 57600, 0, 8, 0, 1, 200, 3}, kStation), MailboxEnd::Done);
    m.StopRequest(11);
    EXPECT_EQ(console.comPorts[2].baudRate, 57600u);
    EXPECT_TRUE(m.IsLinkOpen());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(waitUntil([&] { return !m.IsRequestPending(11); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Framings, MailboxOnFake, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Ascii" : "Rtu");
                         });

// The fake controller program on the other end of the line, as a user would start it.
TEST(MailboxOnFakeProgram, ReadOutCommandsAnswerOnEveryUnitInRtuAndAscii)
{
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ASCII" : "RTU");
        PtyPair pty;
        ASSERT_TRUE(pty.start());
        FakeControllerProcess program(QStringLiteral(RIGWELL_BINARY_DIR "/tests/fake_controller/fake-controller"));
        QStringList arguments{QStringLiteral("--serial"), pty.endB(), QStringLiteral("--unit"),
                              QStringLiteral("3,5"), QStringLiteral("--slots"),
                              QStringLiteral("34017,3580,,")};
        if (ascii)
            arguments << QStringLiteral("--ascii");
        ASSERT_TRUE(program.start(arguments)) << program.errorString().toStdString();

        CoreFixture f;
        CoreContext &ctx = *f.core;
        link_serial::SerialLinkResults results{ctx};
        link_serial::SerialLink link{ctx, results};
        modbus::ModbusMaster &m = ctx.mbRTU;
        m.ComPort = 1;
        m.SerialDevice = pty.endA();
        m.AsciiMode = ascii ? 1 : 0;
        m.TimeoutMs = 8000;
        ASSERT_TRUE(m.OpenLink());
        for (int station : {3, 5}) {
            rigwell::testing::writable(ctx).TotalSlot = 0;
            EXPECT_EQ(link.mailbox().query(136, 1, {}, station, 1), MailboxEnd::Done) << station;
            EXPECT_EQ(ctx.state.TotalSlot, 4) << station;
            EXPECT_EQ(link.mailbox().query(129, 2, {1}, station, 2), MailboxEnd::Done) << station;
            EXPECT_EQ(ctx.state.ModuleName[1], QStringLiteral("3580")) << station;
        }
        EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
        m.CloseLink();
    }
}
