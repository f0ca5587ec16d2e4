// The command mailbox against the fake controller over a socat pty pair, in RTU and in ASCII.
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_serial_server.h"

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

class MailboxOnFake : public ::testing::TestWithParam<bool> // true: ASCII
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.start());
        controller.setUnitId(kStation);
        ASSERT_TRUE(controller.setSlotModels(
            {"34017", "3580", "34040", "", "3518", "34024", "", "3590"}));
        // The answer of the slot count, in place before any command is written.
        controller.setHoldingRegister(1100, 8);
        ASSERT_TRUE(server.open(pty.endB(),
                                GetParam() ? fake::FakeModbusSerialServer::Framing::Ascii
                                           : fake::FakeModbusSerialServer::Framing::Rtu,
                                19200));
        ctx.language.ReCoverEnglishINI();
        modbus::ModbusMaster &m = ctx.mbRTU;
        m.ComPort = 1;
        m.SerialDevice = pty.endA();
        m.BaudIndex = 7;
        m.AsciiMode = GetParam() ? 1 : 0;
        m.TimeoutMs = 8000;
        ASSERT_TRUE(m.OpenLink());
        ctx.state.Online = 1;
    }

    void TearDown() override
    {
        ctx.mbRTU.CloseLink();
        QCoreApplication::processEvents();
    }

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
        EXPECT_EQ(ctx.state.Online, 0);
        EXPECT_EQ(ctx.state.CommunicationMode, QStringLiteral("OfflineMode"));
    }

    PtyPair pty;
    fake::FakeControllerState controller;
    fake::FakeModbusSerialServer server{controller};
    CoreFixture f;
    CoreContext &ctx = *f.core;
    link_serial::SerialLinkResults results{ctx};
    link_serial::SerialLink link{ctx, results};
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

TEST_P(MailboxOnFake, SilentAnswerEndsAfterItsAttemptsAndClosesTheLink)
{
    controller.addSilence(kReadHolding, 1100);
    EXPECT_EQ(readSlotCount(), MailboxEnd::Failed);
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
    // The master's time-out outlasts the attempts: they all waited on the one run out.
    EXPECT_EQ(answerReads(), 1);

    const qsizetype before = controller.requestLog().size();
    EXPECT_EQ(readSlotCount(), MailboxEnd::NotOpen);
    EXPECT_EQ(mailbox().command(19, {1}, kStation), MailboxEnd::NotOpen);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.requestLog().size(), before);
    EXPECT_EQ(f.prompter.messageTexts().size(), 1);
}

TEST_P(MailboxOnFake, TimeOutsOfEachRunCountSoTwoRunsEndAPhase)
{
    // Each run's own time-out (1 s) comes before its attempt's deadline (1.5 s) and counts.
    ctx.mbRTU.TimeoutMs = 1000;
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
    mailbox().setTimings({300, 300, 300, 3000});
    controller.setReplyDelayMs(1000);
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
    ctx.mbRTU.TimeoutMs = 2000;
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
    ctx.mbRTU.TimeoutMs = 1000;
    controller.addSilence(kWriteMultiple, 1000);
    EXPECT_EQ(mailbox().command(19, {1}, kStation), MailboxEnd::Failed);
    EXPECT_EQ(mailboxWrites(), 3);
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{languageFailure()});
    expectClosedAndIdle();
}

TEST_P(MailboxOnFake, CloseLeavesTheWindowOffLineAndNothingAwaited)
{
    QStringList shown;
    link_serial::SerialLinkEvents &e = link.events();
    QObject::connect(&e, &link_serial::SerialLinkEvents::connectEnabled,
                     [&](bool on) { shown << QStringLiteral("connect %1").arg(on); });
    QObject::connect(&e, &link_serial::SerialLinkEvents::disconnectEnabled,
                     [&](bool on) { shown << QStringLiteral("disconnect %1").arg(on); });
    QObject::connect(&e, &link_serial::SerialLinkEvents::windowMenusEnabled,
                     [&](bool on) { shown << QStringLiteral("window menus %1").arg(on); });
    QObject::connect(&e, &link_serial::SerialLinkEvents::scopeUnloadRequested, [&] { shown << QStringLiteral("scope"); });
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
    ctx.state.COM2Available = true;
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

INSTANTIATE_TEST_SUITE_P(Framings, MailboxOnFake, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Ascii" : "Rtu");
                         });
