// Console replies against a peer that splits them or sends far too much: the reply is whole
// again, bounded, and the next command still gets its own reply.

#include "core/link_ethernet/ethernet_link.h"

#include "link_test_support.h"
#include "manual_link_fixture.h"
#include "support/core_fixture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;

namespace {

struct ConsoleClientTest : ManualLinkTest<>
{
    ConsoleClientTest() : ManualLinkTest({QStringLiteral("3517-SE"), QStringLiteral("3580")})
    {
        QObject::connect(&core.status, &state::StatusBox::textChanged,
                         [this](const QString &text) { statusLines << text; });
    }

    void connectAndWait()
    {
        ManualLinkTest::connectAndWait();
        s.TotalSlot = 8;
    }
    ConsoleClient &console() { return link.wsk3500(); }
    // The next command after a troubled reply is answered with its own reply.
    void expectPairingKept()
    {
        s.NetID = 0;
        EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), ExchangeResult::Replied);
        EXPECT_EQ(s.NetID, 3);
        EXPECT_EQ(console().transact(128 + 1, QStringLiteral("19!IDName 1")), ExchangeResult::Replied);
        EXPECT_EQ(s.ModuleName[1], QStringLiteral("3580"));
    }
    QStringList cutReports() const { return statusLines.filter(QStringLiteral("longer than")); }

    QStringList statusLines;
};

TEST_F(ConsoleClientTest, ReplyInTwoPartsAFewMillisecondsApartIsTakenWhole)
{
    connectAndWait();
    // Parts closer together than the settle time are one reply.
    static_assert(kConsoleSettleMs > 2);
    const struct
    {
        int code;
        const char *command;
        const char *word;
        int firstPart;
        int gapMs;
        std::function<QString(const state::ControllerState &)> stored;
        const char *expected;
    } cases[] = {
        {128, "19!IDName 0", "IDName", 1, 2, [](auto &st) { return st.ModuleName[0]; }, "3517-SE"},
        {128, "19!IDName 0", "IDName", 6, 1, [](auto &st) { return st.ModuleName[0]; }, "3517-SE"},
        {515, "19!TCPIPLibVersion", "TCPIPLibVersion", 2, 2, [](auto &st) { return st.TCPIPLibVersion; }, "v1.2.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command + QStringLiteral(" split after %1, %2 ms").arg(c.firstPart).arg(c.gapMs).toStdString());
        s.ModuleName[0].clear();
        s.TCPIPLibVersion.clear();
        fake.console.addConsoleFault(QLatin1String(c.word), LinkFault{LinkFault::Action::Split, c.gapMs, c.firstPart, 1});
        EXPECT_EQ(console().transact(c.code, QLatin1String(c.command)), ExchangeResult::Replied);
        EXPECT_EQ(c.stored(s), QLatin1String(c.expected));
        expectPairingKept();
    }
    EXPECT_TRUE(cutReports().isEmpty());
}

TEST_F(ConsoleClientTest, LateReplyInTwoPartsIsDroppedWholeBeforeTheNextCommand)
{
    connectAndWait();
    console().setLateGraceMs(2000);
    s.ModuleName[0] = QStringLiteral("before");
    // Its reply comes after the limit, in two parts a few milliseconds apart.
    fake.console.replyDelayMs = 300;
    fake.console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Split, 2, 3, 1});
    EXPECT_EQ(console().transact(128, QStringLiteral("19!IDName 0"), 100), ExchangeResult::TimedOut);
    EXPECT_TRUE(console().lateReplyExpected());
    // The next command goes out once the whole late reply has come and been dropped; its own
    // reply comes after the second part would.
    fake.console.replyDelayMs = 10;
    expectPairingKept();
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("before"));
}

TEST_F(ConsoleClientTest, OversizedReplyIsCutReportedOnceAndTheEventLoopKeepsRunning)
{
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Oversize, 0, 0, 1});

    // Queued while the reply is still coming in: it must run before the exchange ends.
    bool fired = false;
    bool firedWhileWaiting = false;
    QObject::connect(&console(), &ConsoleClient::replyCut, [&] {
        QTimer::singleShot(0, [&] {
            fired = true;
            firedWhileWaiting = !console().pending().isIdle();
        });
    });
    EXPECT_EQ(console().transact(128, QStringLiteral("19!IDName 0")), ExchangeResult::Replied);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(firedWhileWaiting);

    EXPECT_LE(s.ModuleName[0].size(), kConsoleReplyBound);
    EXPECT_TRUE(s.ModuleName[0].startsWith(QStringLiteral("3517-SEXXX")));
    EXPECT_EQ(cutReports().size(), 1) << cutReports().join(u'|').toStdString();
    EXPECT_TRUE(cutReports().value(0).endsWith(
        QStringLiteral(" Controller(10000) reply longer than 4096 bytes: the rest is dropped.")));
    // Nothing of the 2 MB is left over for the next command.
    expectPairingKept();
    EXPECT_EQ(cutReports().size(), 1);
}

TEST_F(ConsoleClientTest, EndingTheLinkWhileAReplyIsGatheredEndsTheWait)
{
    const struct
    {
        const char *name;
        ExchangeResult result;
        std::function<void(ConsoleClientTest &)> end;
    } cases[] = {
        {"disconnect", ExchangeResult::LinkClosed, [](ConsoleClientTest &t) { t.link.cmdDisconnect_Click(); }},
        {"abort", ExchangeResult::Aborted, [](ConsoleClientTest &t) { t.core.abort.abort(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        // The reply is still being gathered when the link ends at 50 ms.
        console().setSettleMs(300);
        s.ModuleName[0] = QStringLiteral("before");
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &core.status,
                         [&] { QTimer::singleShot(50, &core.status, [&] { c.end(*this); }); },
                         Qt::SingleShotConnection);
        EXPECT_EQ(console().transact(128, QStringLiteral("19!IDName 0")), c.result);
        EXPECT_EQ(s.ModuleName[0], QStringLiteral("before"));
    }
}

TEST_F(ConsoleClientTest, ReplyGatheredWhenTheLinkClosesIsNeverDelivered)
{
    connectAndWait();
    console().setSettleMs(300);
    s.ModuleName[0] = QStringLiteral("before");
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &core.status,
                     [&] { QTimer::singleShot(50, &core.status, [&] { link.cmdDisconnect_Click(); }); },
                     Qt::SingleShotConnection);
    EXPECT_EQ(console().transact(128, QStringLiteral("19!IDName 0")), ExchangeResult::LinkClosed);
    // The pending code keeps its value after a close: a settle still running would deliver.
    fake::testing::spin(500);
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("before"));

    console().setSettleMs(kConsoleSettleMs);
    connectAndWait();
    expectPairingKept();
}

} // namespace

TEST_F(ConsoleClientTest, AskHandsTheSenderTheReplySoARefusalIsSeen)
{
    connectAndWait();
    const struct
    {
        const char *reply;
        bool refused;
    } cases[] = {{"-1", true}, {"0", false}, {"-1 ", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        fake.console.setReply(QStringLiteral("19!set3550config 1 3F"), QLatin1String(c.reply));
        const ConsoleAnswer answer = console().ask(1329, QStringLiteral("19!set3550config 1 3F"));
        EXPECT_EQ(answer.result, ExchangeResult::Replied);
        EXPECT_EQ(answer.reply, QLatin1String(c.reply));
        EXPECT_EQ(answer.refused(), c.refused);
        EXPECT_EQ(answer.accepted(), !c.refused);
    }
    // No reply: neither refused nor accepted, and no reply text from an earlier command.
    fake.console.addConsoleFault(QStringLiteral("set3550config"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    const ConsoleAnswer silent = console().ask(1329, QStringLiteral("19!set3550config 1 3F"), 200);
    EXPECT_EQ(silent.result, ExchangeResult::TimedOut);
    EXPECT_TRUE(silent.reply.isEmpty());
    EXPECT_FALSE(silent.refused());
    EXPECT_FALSE(silent.accepted());
}
