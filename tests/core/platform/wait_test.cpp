#include "core/platform/link_silence.h"
#include "core/platform/pending_code.h"
#include "core/platform/wait.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace rigwell::platform;

namespace {

// Limits long enough never to be reached when the test works; a broken wait fails by timing out.
constexpr int kGenerous = 5000;

class WaitTest : public ::testing::Test
{
protected:
    AbortToken m_abort;
    PendingCode m_pending;
};

TEST_F(WaitTest, RepliedWhenTheConditionHolds)
{
    m_pending.setCode(19);
    QTimer::singleShot(10, &m_pending, [this] { m_pending.reset(); });
    Wait wait(m_abort);
    wait.wakeOn(&m_pending, &PendingCode::changed);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, kGenerous), WaitResult::Replied);
    EXPECT_TRUE(m_pending.isIdle());
    // Already true: no waiting at all, not even with no time left.
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, 0), WaitResult::Replied);
}

TEST_F(WaitTest, TimedOutAfterTheLimit)
{
    m_pending.setCode(5);
    Wait wait(m_abort);
    wait.wakeOn(&m_pending, &PendingCode::changed);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, 20), WaitResult::TimedOut);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, 0), WaitResult::TimedOut);
}

TEST_F(WaitTest, WaitWithoutLimitGetsTheDefault)
{
    EXPECT_EQ(kDefaultWaitLimitMs, 30000);
    EXPECT_EQ(AbortToken().defaultLimitMs(), kDefaultWaitLimitMs);
    m_abort.setDefaultLimitMs(20);
    m_pending.setCode(5);
    Wait wait(m_abort);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }), WaitResult::TimedOut);
}

TEST_F(WaitTest, LinkClosedWhenTheSocketCloses)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    bool connected = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = true; });
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());

    Wait wait(m_abort);
    wait.wakeOn(&socket, &QTcpSocket::connected)
        .closeOn(&socket, &QTcpSocket::disconnected)
        .closeOn(&socket, &QTcpSocket::errorOccurred);
    ASSERT_EQ(wait.until([&] { return connected; }, kGenerous), WaitResult::Replied);

    Wait accept(m_abort);
    accept.wakeOn(&server, &QTcpServer::newConnection);
    ASSERT_EQ(accept.until([&] { return server.hasPendingConnections(); }, kGenerous),
              WaitResult::Replied);
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QTimer::singleShot(10, peer.get(), [&] { peer->close(); });

    m_pending.setCode(3);   // never answered
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, kGenerous), WaitResult::LinkClosed);
}

TEST_F(WaitTest, LinkClosedWhenAWatchedObjectIsDestroyed)
{
    auto *link = new PendingCode;
    link->setCode(7);
    Wait wait(m_abort);
    wait.wakeOn(link, &PendingCode::changed);
    QTimer::singleShot(10, link, [link] { link->deleteLater(); });
    // The condition refers to the object: after its end it is not asked again.
    EXPECT_EQ(wait.until([link] { return link->isIdle(); }, kGenerous), WaitResult::LinkClosed);
    EXPECT_EQ(wait.until([link] { return link->isIdle(); }, kGenerous), WaitResult::LinkClosed);
}

TEST_F(WaitTest, AbortedByTheToken)
{
    m_pending.setCode(5);
    QTimer::singleShot(10, &m_abort, [this] { m_abort.abort(); });
    Wait wait(m_abort);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, kGenerous), WaitResult::Aborted);
    // After the abort every wait ends at once, even one whose condition holds.
    m_pending.reset();
    EXPECT_EQ(Wait(m_abort).until([] { return true; }, kGenerous), WaitResult::Aborted);
    EXPECT_FALSE(pause(m_abort, kGenerous));
}

TEST_F(WaitTest, NestedWaitsEndInnerFirst)
{
    PendingCode inner;
    m_pending.setCode(1);
    inner.setCode(2);
    QStringList order;
    WaitResult innerResult = WaitResult::Aborted;
    QTimer::singleShot(5, &m_abort, [&] {
        // A handler that runs during the outer wait and waits itself; the outer condition
        // comes true first, but the outer wait can only return after this one.
        QTimer::singleShot(5, &m_pending, [&] { m_pending.reset(); });
        QTimer::singleShot(30, &inner, [&] { inner.reset(); });
        Wait wait(m_abort);
        wait.wakeOn(&inner, &PendingCode::changed);
        innerResult = wait.until([&] { return inner.isIdle(); }, kGenerous);
        order.append("inner");
    });
    Wait wait(m_abort);
    wait.wakeOn(&m_pending, &PendingCode::changed);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, kGenerous), WaitResult::Replied);
    order.append("outer");
    EXPECT_EQ(innerResult, WaitResult::Replied);
    EXPECT_EQ(order, QStringList({"inner", "outer"}));
}

TEST_F(WaitTest, AbortEndsNestedWaits)
{
    m_pending.setCode(1);
    WaitResult innerResult = WaitResult::Replied;
    QTimer::singleShot(5, &m_abort, [&] {
        QTimer::singleShot(10, &m_abort, [&] { m_abort.abort(); });
        innerResult = Wait(m_abort).until([] { return false; }, kGenerous);
    });
    EXPECT_EQ(Wait(m_abort).until([this] { return m_pending.isIdle(); }, kGenerous),
              WaitResult::Aborted);
    EXPECT_EQ(innerResult, WaitResult::Aborted);
}

// Disconnect ends the running flow: its waits end now (nested ones too) and every wait it starts
// before its last hold is released ends at once; the next flow waits as ever. Outside a flow only
// the waits running now end.
TEST_F(WaitTest, AbortFlowEndsTheFlowsWaitsUntilItEnds)
{
    m_abort.enterFlow();
    WaitResult inner = WaitResult::Replied;
    QTimer::singleShot(5, &m_abort, [&] {
        QTimer::singleShot(10, &m_abort, [&] { m_abort.abortFlow(); });
        inner = Wait(m_abort).until([] { return false; }, kGenerous);
    });
    EXPECT_EQ(Wait(m_abort).until([] { return false; }, kGenerous), WaitResult::Aborted);
    EXPECT_EQ(inner, WaitResult::Aborted);
    EXPECT_EQ(Wait(m_abort).until([] { return true; }, kGenerous), WaitResult::Aborted);
    EXPECT_FALSE(pause(m_abort, kGenerous));
    m_abort.leaveFlow();

    EXPECT_FALSE(m_abort.isAborted());
    EXPECT_EQ(Wait(m_abort).until([] { return true; }, kGenerous), WaitResult::Replied);
    EXPECT_TRUE(pause(m_abort, 1));
    QTimer::singleShot(10, &m_abort, [this] { m_abort.abortFlow(); });
    EXPECT_EQ(Wait(m_abort).until([] { return false; }, kGenerous), WaitResult::Aborted);
    EXPECT_FALSE(m_abort.isAborted());
    EXPECT_TRUE(pause(m_abort, 1));
}

TEST_F(WaitTest, RepliedOnlyWhileTheConditionStillHolds)
{
    // The code comes free, but a handler takes it again before the wait returns: the wait goes
    // on until the code is free at its return.
    m_pending.setCode(1);
    bool freedAgain = false;
    QTimer::singleShot(5, &m_pending, [&] {
        m_pending.reset();
        m_pending.setCode(2);
        QTimer::singleShot(20, &m_pending, [&] {
            freedAgain = true;
            m_pending.reset();
        });
    });
    Wait wait(m_abort);
    wait.wakeOn(&m_pending, &PendingCode::changed);
    EXPECT_EQ(wait.until([this] { return m_pending.isIdle(); }, kGenerous), WaitResult::Replied);
    EXPECT_TRUE(freedAgain);
    EXPECT_TRUE(m_pending.isIdle());
}

TEST_F(WaitTest, SeesStateSetBySlotsConnectedAfterIt)
{
    m_pending.setCode(1);
    Wait wait(m_abort);
    wait.wakeOn(&m_pending, &PendingCode::changed);
    bool resultHandled = false;   // set by a handler the wait knows nothing about
    QObject::connect(&m_pending, &PendingCode::changed, [&] { resultHandled = true; });
    QTimer::singleShot(5, &m_pending, [this] { m_pending.setCode(9); });
    EXPECT_EQ(wait.until([&] { return resultHandled; }, kGenerous), WaitResult::Replied);
}

TEST_F(WaitTest, PauseProcessesEvents)
{
    int fired = 0;
    QTimer::singleShot(5, &m_abort, [&] { ++fired; });
    QTimer::singleShot(10, &m_abort, [&] { ++fired; });
    EXPECT_TRUE(pause(m_abort, 100));
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(pause(m_abort, 0));
    EXPECT_TRUE(pause(m_abort, -5));
}

TEST(PendingCode, TellsChangesOnly)
{
    PendingCode pending;
    QStringList seen;
    QObject::connect(&pending, &PendingCode::changed, [&](const QString &code) { seen.append(code); });
    EXPECT_TRUE(pending.isIdle());
    EXPECT_EQ(pending.code(), "-1");
    pending.setCode(-5);
    pending.setCode("-5");
    EXPECT_TRUE(pending.is("-5"));
    EXPECT_FALSE(pending.isIdle());
    pending.reset();
    pending.reset();
    EXPECT_EQ(seen, QStringList({"-5", "-1"}));
}

// A link's silence holds for the flow that met it: inside a flow two requests in a row left
// unanswered end the later ones unsent until bytes come (one is a lost reply); the flow's end
// forgets it and writes one line naming them; outside a flow nothing is marked.
TEST(LinkSilence, MarksOnlyInsideAFlowAndEndsWithBytesOrTheFlow)
{
    struct Case
    {
        const char *what;
        bool inFlow;
        int unanswered;    // requests in a row left unanswered
        bool heard;        // bytes came after them
        bool skipped;      // the next request ends unsent
    };
    const Case cases[] = {
        {"in a flow", true, 2, false, true},
        {"in a flow, one lost reply", true, 1, false, false},
        {"in a flow, the link answers again", true, 2, true, false},
        {"outside a flow", false, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AbortToken abort;
        LinkSilence silence(abort, QStringLiteral("Controller(10000)"));
        QStringList lines;
        silence.setReport([&](const QString &line) { lines << line; });
        if (c.inFlow)
            abort.enterFlow();
        silence.unanswered(QStringLiteral("19!getrangecode 3 0"));
        if (c.unanswered > 1)
            silence.unanswered(QStringLiteral("19!getrangecode 3 1"));
        if (c.heard)
            silence.heard();
        EXPECT_EQ(silence.skips(QStringLiteral("19!GetAIOffset 3")), c.skipped);
        if (c.inFlow)
            abort.leaveFlow();
        EXPECT_FALSE(silence.isSilent());
        EXPECT_FALSE(silence.skips(QStringLiteral("19!GetAIOffset 3")));
        const QStringList expected = c.skipped ? QStringList{QStringLiteral(
                                                     " No reply from Controller(10000) to 19!getrangecode 3 0; not sent: 19!GetAIOffset 3.")}
                                               : QStringList{};
        EXPECT_EQ(lines, expected);
    }
}

// A pulled cable silences every link to the controller: once one of them is found silent, the
// flow's requests on the others end at once too, each link saying so in its line, until the silent
// one hears again; another group is not touched.
TEST(LinkSilence, ALinkFoundSilentEndsTheRequestsOfItsGroup)
{
    AbortToken abort;
    LinkSilence console(abort, QStringLiteral("Controller(10000)"));
    LinkSilence settings(abort, QStringLiteral("Controller(502)"));
    LinkSilence modbus(abort, QStringLiteral("the controller (Modbus TCP)"));
    LinkSilence serial(abort, QStringLiteral("the controller (serial)"));
    LinkSilence::group({&console, &settings, &modbus});
    QStringList lines;
    for (LinkSilence *link : {&console, &settings, &modbus, &serial})
        link->setReport([&](const QString &line) { lines << line; });

    abort.enterFlow();
    console.unanswered(QStringLiteral("19!SetRangeCode 0 0 8"));
    EXPECT_FALSE(modbus.skips(QStringLiteral("FC16 at 320")));   // one lost reply is no silence
    console.unanswered(QStringLiteral("19!getrangecode 0 0"));
    EXPECT_TRUE(modbus.skips(QStringLiteral("FC16 at 384")));
    EXPECT_TRUE(settings.skips(QStringLiteral("frame 1071")));
    EXPECT_FALSE(serial.skips(QStringLiteral("FC16 at 1000")));
    console.heard();
    EXPECT_FALSE(modbus.skips(QStringLiteral("FC3 at 320")));
    abort.leaveFlow();

    EXPECT_EQ(lines, QStringList({QStringLiteral(" Controller(10000) fell silent; not sent to Controller(502): frame 1071."),
                                  QStringLiteral(" Controller(10000) fell silent; not sent to the controller (Modbus TCP): "
                                                 "FC16 at 384.")}));
    abort.enterFlow();
    EXPECT_FALSE(settings.skips(QStringLiteral("frame 1071")));
    abort.leaveFlow();

    // Modbus TCP alone again (the Ethernet link with its console and port 502 went away).
    LinkSilence::group({&modbus});
    abort.enterFlow();
    console.unanswered(QStringLiteral("19!getrangecode 0 1"));
    console.unanswered(QStringLiteral("19!getrangecode 0 2"));
    EXPECT_FALSE(modbus.skips(QStringLiteral("FC3 at 320")));
    abort.leaveFlow();
}

// A request that makes attempts of its own (the serial mailbox) does not mark the link by them;
// nested flows end once, with the outer one.
TEST(LinkSilence, OwnAttemptsAndNestedHoldsKeepTheMarkWhereItBelongs)
{
    AbortToken abort;
    LinkSilence silence(abort, QStringLiteral("the line"));
    abort.enterFlow();
    {
        const LinkSilence::OwnAttempts attempts(silence);
        for (int attempt = 0; attempt < 4; ++attempt)
            silence.unanswered(QStringLiteral("FC16 at 1000"));
        EXPECT_FALSE(silence.isSilent());
    }
    abort.enterFlow();
    silence.unanswered(QStringLiteral("FC3 at 320"));
    silence.unanswered(QStringLiteral("FC3 at 384"));
    abort.leaveFlow();
    EXPECT_TRUE(silence.isSilent());
    abort.leaveFlow();
    EXPECT_FALSE(silence.isSilent());
}

} // namespace
