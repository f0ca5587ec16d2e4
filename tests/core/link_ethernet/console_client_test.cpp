// Console replies against a peer that splits them or sends far too much: the reply is whole
// again, bounded, and the next command still gets its own reply.

#include "core/link_ethernet/ethernet_link.h"

#include "link_test_support.h"
#include "manual_link_fixture.h"
#include "support/core_fixture.h"

#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;

namespace {

struct ConsoleClientTest : ManualLinkTest
{
    ConsoleClientTest() : ManualLinkTest({QStringLiteral("3517-SE"), QStringLiteral("3580")})
    {
        QObject::connect(&core.status, &state::StatusBox::textChanged,
                         [this](const QString &text) { statusLines << text; });
    }

    // Each case connects afresh: the Connect before it has ended.
    void connectAndWait()
    {
        ManualLinkTest::connectAndEndTheConnect();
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

TEST_F(ConsoleClientTest, ReplyCutAtSeveralPointsWithLongPausesIsJoined)
{
    connectAndWait();
    fake.console.consoleSlots[0].rangeCodes[3] = 0x1A;
    fake.console.consoleSlots[0].aiOffsets = {12, -345, 0, 7};
    fake.console.consoleSlots[1].lpfUs[2] = 250;
    fake.console.ipFilter[2] = fake::FakeIpFilterRow{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9"), 1};
    fake.console.setReply(QStringLiteral("19!set_ipfilter 2 10.0.0.1 10.0.0.9 9"), QStringLiteral("-1"));
    using Cut = LinkFault::Cut;
    const struct
    {
        int code;
        const char *command;
        QList<Cut> cuts;
    } cases[] = {
        {513, "19!ModbusLibVersion", {{1, 50}}},
        {514, "19!ModbusLibDate", {{2, 1}, {5, 60}, {9, 10}}},
        {128, "19!IDName 0", {{2, 40}, {6, 60}}},   // "35", "3517-S" are no model yet
        {400, "19!fwver 0", {{2, 20}, {7, 60}}},
        {1536 + 3, "19!getrangecode 0 3", {{1, 60}}},
        {528, "19!GetAIOffset 0", {{3, 1}, {61, 30}, {119, 60}}},
        {1024 + 16 + 2, "19!get3580Config 1 2", {{6, 15}, {11, 60}}},
        {1360 + 2, "19!get_ipfilter 2", {{1, 5}, {12, 60}, {19, 25}}},
        {536, "19!get_freeze_io_config", {{2, 60}}},
        // A set the controller refuses: the refusal is seen whole.
        {1376 + 2, "19!set_ipfilter 2 10.0.0.1 10.0.0.9 9", {{1, 60}}},
    };
    for (const auto &c : cases) {
        const QString command = QLatin1String(c.command);
        SCOPED_TRACE(command.toStdString());
        const ConsoleAnswer unsplit = console().ask(c.code, command);
        ASSERT_EQ(unsplit.result, ExchangeResult::Replied);
        fake.console.addConsoleFault(fake::consoleCommandWord(command),
                                     LinkFault{LinkFault::Action::Split, 0, 0, 1, c.cuts});
        const qsizetype asked = fake.console.commandLog.size();
        const ConsoleAnswer split = console().ask(c.code, command);
        EXPECT_EQ(split.result, ExchangeResult::Replied);
        EXPECT_EQ(split.reply, unsplit.reply);
        EXPECT_EQ(fake.console.commandLog.size(), asked + 1);   // joined, not asked again
        expectPairingKept();
    }
    EXPECT_TRUE(console().ask(1376 + 2, QStringLiteral("19!set_ipfilter 2 10.0.0.1 10.0.0.9 9")).refused());
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("3517-SE"));
    EXPECT_EQ(s.SlotRec[0].RangeCode[3], 0x1A);
    EXPECT_EQ(s.LPFUs[1][2], 250);
    EXPECT_EQ(s.IPFilterStart[2], QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(statusLines.filter(QStringLiteral("Controller(10000)")).isEmpty()) << statusLines.join(u'|').toStdString();
}

// A peer with Nagle's algorithm holds the rest of a reply until our acknowledgement comes; "3517"
// is a whole model name, so only an acknowledgement at once keeps "-SE" within the settle time.
TEST_F(ConsoleClientTest, NaglePeerWritingAReplyInTwoSendsIsJoined)
{
    connectAndWait();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fake.console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Nagle, 0, 4, 1});
        const ConsoleAnswer answer = console().ask(128, QStringLiteral("19!IDName 0"));
        EXPECT_EQ(answer.result, ExchangeResult::Replied);
        EXPECT_EQ(answer.reply, QStringLiteral("3517-SE"));
    }
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("3517-SE"));
    expectPairingKept();
}

TEST_F(ConsoleClientTest, UnfitReplyIsDrainedReportedAndAskedOnceMore)
{
    const struct
    {
        const char *name;
        std::function<void(fake::FakeConsoleState &)> fault;
        ExchangeResult result;
        const char *stored;
        QStringList lines;
    } cases[] = {
        {"wrong once", [](auto &c) { c.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Oversize, 0, 9, 1}); },
         ExchangeResult::Replied, "v1.7.6",
         {" Controller(10000) reply to 19!ModbusLibVersion does not fit: \"1.7.6XXXX\". Asking again."}},
        {"wrong twice", [](auto &c) { c.setReply(QStringLiteral("19!ModbusLibVersion"), QStringLiteral("1.7\r\n")); },
         ExchangeResult::BadReply, "before",
         {" Controller(10000) reply to 19!ModbusLibVersion does not fit: \"1.7??\". Asking again.",
          " Controller(10000) reply to 19!ModbusLibVersion does not fit: \"1.7??\". Nothing is stored."}},
        // The rest comes after the gap: the start is dropped, the command asked again, and the
        // late rest dropped as the tail of the second reply.
        {"paused beyond the gap", [](auto &c) { c.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{2, 4 * kConsoleGapMs}}}); },
         ExchangeResult::Replied, "v1.7.6",
         {" Controller(10000) reply to 19!ModbusLibVersion does not fit: \"1.\". Asking again.",
          " Controller(10000) sent more after a whole reply: dropped."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        statusLines.clear();
        s.ModbusLibVersion = QStringLiteral("before");
        fake.console.setReply(QStringLiteral("19!ModbusLibVersion"), QStringLiteral("1.7.6"));
        c.fault(fake.console);
        const qsizetype asked = fake.console.commandLog.size();
        EXPECT_EQ(console().transact(513, QStringLiteral("19!ModbusLibVersion")), c.result);
        EXPECT_EQ(fake.console.commandLog.size(), asked + 2);
        EXPECT_EQ(s.ModbusLibVersion, QLatin1String(c.stored));
        EXPECT_TRUE(console().pending().isIdle());
        fake::testing::spin(5 * kConsoleGapMs);
        QStringList lines;
        for (const QString &line : statusLines.filter(QStringLiteral("Controller(10000)")))
            lines << line.mid(line.indexOf(QStringLiteral(" Controller")));
        EXPECT_EQ(lines, c.lines);
        expectPairingKept();
    }
}

// A reply paused beyond the gap is asked again; its rest comes in front of the second answer
// (a controller answers in turn), and that answer may itself come in pieces. The two are told
// apart on the whole text: a version in two pieces 5 ms apart, a row of twenty equal AI offsets
// (a text that repeats every 6 bytes) paused after its first byte.
TEST_F(ConsoleClientTest, TheRestOfAReplyAskedAgainIsToldApartWhateverThePieces)
{
    const auto split = [](int at, int ms) { return LinkFault{LinkFault::Action::Split, 0, 0, 1, {{at, ms}}}; };
    const struct
    {
        const char *name;
        QString word;
        QList<LinkFault> faults;
        int code;
        QString command;
        std::function<bool()> stored;
    } cases[] = {
        {"library version", QStringLiteral("ModbusLibVersion"), {split(2, kConsoleGapMs + 40), split(2, 5)}, 513,
         QStringLiteral("19!ModbusLibVersion"), [&] { return s.ModbusLibVersion == QLatin1String("v1.7.6"); }},
        {"AI offset row", QStringLiteral("GetAIOffset"), {split(1, kConsoleGapMs + 30)}, 528,
         QStringLiteral("19!GetAIOffset 0"), [&] { return s.AIOffset[0][0] == 0 && s.AIOffset[0][15] == 0; }},
        {"AI offset row, second answer in pieces", QStringLiteral("GetAIOffset"),
         {split(1, kConsoleGapMs + 30), split(61, 5)}, 528, QStringLiteral("19!GetAIOffset 0"),
         [&] { return s.AIOffset[0][0] == 0 && s.AIOffset[0][15] == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        fake.console.repliesInTurn = true;
        fake.console.setReply(QStringLiteral("19!ModbusLibVersion"), QStringLiteral("1.7.6"));
        s.AICount[0] = 16;
        s.ModbusLibVersion = QStringLiteral("before");
        s.AIOffset[0][0] = s.AIOffset[0][15] = 7;
        for (const LinkFault &fault : c.faults)
            fake.console.addConsoleFault(c.word, fault);
        EXPECT_EQ(console().transact(c.code, c.command), ExchangeResult::Replied)
            << statusLines.join(u'\n').toStdString();
        EXPECT_TRUE(c.stored()) << statusLines.join(u'\n').toStdString();
        fake::testing::spin(2 * kConsoleGapMs);
        fake.console.clearFaults();
        fake.console.repliesInTurn = false;
        expectPairingKept();
    }
}

// "35" is the start of a known model and no model: a name still that short when the gap passes
// is cut, asked once more (its rest dropped in front of the second reply), and never stored.
TEST_F(ConsoleClientTest, AModelNameCutToTheStartOfAKnownModelIsAskedAgainAndNeverStored)
{
    const struct
    {
        const char *name;
        LinkFault fault;
        ExchangeResult result;
        const char *stored;
    } cases[] = {
        {"rest after the gap", LinkFault{LinkFault::Action::Split, 0, 0, 1, {{2, 4 * kConsoleGapMs}}},
         ExchangeResult::Replied, "3517-SE"},
        {"cut on every reply", LinkFault{LinkFault::Action::Short, 0, 2, -1}, ExchangeResult::BadReply, "before"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        s.ModuleName[0] = QStringLiteral("before");
        fake.console.addConsoleFault(QStringLiteral("IDName"), c.fault);
        const qsizetype asked = fake.console.commandLog.size();
        EXPECT_EQ(console().transact(128, QStringLiteral("19!IDName 0")), c.result);
        EXPECT_EQ(fake.console.commandLog.size(), asked + 2);
        EXPECT_EQ(s.ModuleName[0], QLatin1String(c.stored));
        fake::testing::spin(5 * kConsoleGapMs);
        fake.console.clearFaults();
        expectPairingKept();
    }
}

// "1.7.6" is whole by its form; a line end the peer sends later belongs to nothing.
TEST_F(ConsoleClientTest, TailAfterAWholeReplyIsDroppedAndNeverTakenForTheNextReply)
{
    for (const int nextReplyDelayMs : {0, 60}) {
        SCOPED_TRACE(nextReplyDelayMs);
        connectAndWait();
        statusLines.clear();
        fake.console.setReply(QStringLiteral("19!ModbusLibVersion"), QStringLiteral("1.7.6\r\n"));
        fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{5, 20}}});
        fake.console.addConsoleFault(QStringLiteral("ModbusLibDate"), LinkFault{LinkFault::Action::Delay, nextReplyDelayMs, 0, 1});
        const qsizetype asked = fake.console.commandLog.size();
        EXPECT_EQ(console().transact(513, QStringLiteral("19!ModbusLibVersion")), ExchangeResult::Replied);
        EXPECT_EQ(console().transact(514, QStringLiteral("19!ModbusLibDate")), ExchangeResult::Replied);
        EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.7.6 [Aug 28 2024]"));
        ASSERT_TRUE(waitUntil([&] { return !statusLines.filter(QStringLiteral("sent more")).isEmpty(); }));
        EXPECT_EQ(statusLines.filter(QStringLiteral("Controller(10000)")).size(), 1) << statusLines.join(u'|').toStdString();
        EXPECT_EQ(fake.console.commandLog.size(), asked + 2);
        fake.console.clearFaults();
        expectPairingKept();
    }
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
        // The reply ("3", a number of any width) is still being gathered when the link ends
        // at 50 ms.
        console().setSettleUs(300000);
        s.NetID = 99;
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &core.status,
                         [&] { QTimer::singleShot(50, &core.status, [&] { c.end(*this); }); },
                         Qt::SingleShotConnection);
        EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), c.result);
        EXPECT_EQ(s.NetID, 99);
    }
}

TEST_F(ConsoleClientTest, ReplyGatheredWhenTheLinkClosesIsNeverDelivered)
{
    connectAndWait();
    console().setSettleUs(300000);
    s.NetID = 99;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &core.status,
                     [&] { QTimer::singleShot(50, &core.status, [&] { link.cmdDisconnect_Click(); }); },
                     Qt::SingleShotConnection);
    EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), ExchangeResult::LinkClosed);
    // The pending code keeps its value after a close: a settle still running would deliver.
    fake::testing::spin(500);
    EXPECT_EQ(s.NetID, 99);

    console().setSettleUs(kConsoleDefaultQuiet);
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

// "FF" sent as "F", a long pause, then "F": the "F" taken by the quiet time is void once the
// rest comes (in front of the next reply, as a console answering in turn sends it). It is asked
// again and stored right; when its second answer is void too, the next request fails with a line
// and the state holds what it held before.
TEST_F(ConsoleClientTest, ReplyFollowedByMoreIsVoidAndAskedAgain)
{
    const struct
    {
        const char *name;
        int pausedAnswers;
        ExchangeResult third;
        quint32 stored;
        const char *line;
    } cases[] = {
        {"once", 1, ExchangeResult::Replied, 0xFF, "that reply is void. Asking again."},
        {"also when asked again", 2, ExchangeResult::BadReply, 0, "It was void when asked again too."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        statusLines.clear();
        fake.console.repliesInTurn = true;
        const QString command = QStringLiteral("19!Get3550Config 0");
        fake.console.setReply(command, QStringLiteral("FF"));
        fake.console.addConsoleFault(QStringLiteral("Get3550Config"),
                                     LinkFault{LinkFault::Action::Split, 0, 1, c.pausedAnswers, {{1, 2 * kConsoleGapMs}}});
        s.DIOConfig[0] = 0;
        EXPECT_EQ(console().transact(1312, command), ExchangeResult::Replied);
        EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), ExchangeResult::Replied);
        fake::testing::spin(4 * kConsoleGapMs);
        EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), c.third);
        EXPECT_EQ(s.NetID, 3);
        EXPECT_EQ(s.DIOConfig[0], c.stored);
        EXPECT_EQ(fake.console.commandLog.filter(command).size(), 2);
        EXPECT_EQ(statusLines.filter(QLatin1String(c.line)).size(), 1) << statusLines.join(u'|').toStdString();
        fake.console.clearFaults();
        fake.console.clearReplies();
        fake.console.repliesInTurn = false;
        fake.console.commandLog.clear();
    }
}

// The unit id "13" sent as "1", then "3" much later, in front of the next reply, as a console
// answering in turn sends it: that reply, a number too, could take the "3". A read is asked once
// more: the answer without the "3" shows the tail, so the unit id is void and asked again (its
// answer, after a number, is confirmed the same way). A set is never sent twice for it: the read
// before it is asked again instead, and the set's answer, tail and all, is left to the read-back
// that follows every set. Without a tail the same answer comes twice and nothing is void.
TEST_F(ConsoleClientTest, ReplyThatMayBeginWithTheTailBeforeIsConfirmed)
{
    const struct
    {
        const char *name;
        bool tail;
        const char *code;
        const char *command;
        int filterCount;
        const char *reply;
        QStringList commands;
    } cases[] = {
        {"a read after the tail", true, "GetFilter", "19!get_filter_n", 6, "6",
         {"19!NetID", "19!get_filter_n", "19!get_filter_n", "19!NetID", "19!NetID"}},
        {"a set after the tail", true, "SetFilter", "19!set_filter_n 6", 6, "36",
         {"19!NetID", "19!set_filter_n 6", "19!NetID", "19!NetID"}},
        {"a read without a tail", false, "GetFilter", "19!get_filter_n", 16, "16",
         {"19!NetID", "19!get_filter_n", "19!get_filter_n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        statusLines.clear();
        fake.console.repliesInTurn = true;
        fake.controller.setUnitId(13);
        fake.console.filterCount = c.filterCount;
        if (c.tail)
            fake.console.addConsoleFault(QStringLiteral("NetID"),
                                         LinkFault{LinkFault::Action::Split, 0, 1, 1, {{1, 4 * kConsoleGapMs}}});
        fake.console.commandLog.clear();
        s.NetID = 0;
        EXPECT_EQ(console().transact(517, QStringLiteral("19!NetID")), ExchangeResult::Replied);
        const ConsoleAnswer answer = console().ask(QString::fromLatin1(c.code), QString::fromLatin1(c.command));
        EXPECT_EQ(answer.result, ExchangeResult::Replied);
        EXPECT_EQ(answer.reply, QLatin1String(c.reply));
        EXPECT_EQ(s.NetID, 13);
        EXPECT_EQ(fake.console.commandLog, c.commands);
        EXPECT_EQ(statusLines.filter(QStringLiteral("that reply is void")).size(), c.tail ? 1 : 0)
            << statusLines.join(u'|').toStdString();
        fake.console.clearFaults();
        fake.console.repliesInTurn = false;
        fake.controller.setUnitId(3);
    }
}

// The rest of a free-text reply paused beyond the quiet time comes while the next read waits;
// that read is asked again to tell, and its confirmation never comes (the request times out).
// The doubt was not settled, so the reply before is void: its start alone is never kept.
TEST_F(ConsoleClientTest, AReplyInDoubtWhoseConfirmationNeverComesVoidsTheReplyBefore)
{
    connectAndWait();
    statusLines.clear();
    fake.console.repliesInTurn = true;
    fake.console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{6, 4 * kConsoleGapMs}}});
    constexpr int limitMs = 1500;
    fake.console.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Delay, 2 * limitMs, 0, 1});
    s.OSVersion.clear();
    EXPECT_EQ(console().transact(QStringLiteral("Kelvix"), QStringLiteral("22")), ExchangeResult::Replied);
    EXPECT_EQ(s.OSVersion, QStringLiteral("Kelvix"));
    EXPECT_EQ(console().transact(QStringLiteral("Portlane"), QStringLiteral("01"), limitMs), ExchangeResult::TimedOut);
    console().settle();
    fake::testing::spin(2 * limitMs);
    console().settle();
    EXPECT_TRUE(s.OSVersion.isEmpty() || s.OSVersion == QLatin1String("Kelvix 2.3.1")) << s.OSVersion.toStdString();
    EXPECT_EQ(statusLines.filter(QStringLiteral("reply to 22: that reply is void")).size(), 1)
        << statusLines.join(u'|').toStdString();
    fake.console.clearFaults();
    fake.console.repliesInTurn = false;
}

// A free-text reply taken by the quiet time whose rest comes only after the line stayed quiet,
// in front of a next reply that then comes past its limit: nothing settled the reply, so its
// short value ("1." of "1.0.5") is void, never kept, and a line says so.
TEST_F(ConsoleClientTest, AShortReplyIsVoidWhenTheReadAfterItGetsNoAnswer)
{
    connectAndWait();
    statusLines.clear();
    fake.console.repliesInTurn = true;
    fake.console.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{4, 4 * kConsoleGapMs}}});
    constexpr int limitMs = 1500;
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"),
                                 LinkFault{LinkFault::Action::Delay, 2 * limitMs, 0, 1});
    s.PortlaneLibVersion = QStringLiteral("before");
    EXPECT_EQ(console().transact(QStringLiteral("Portlane"), QStringLiteral("01")), ExchangeResult::Replied);
    const QString shortValue = s.PortlaneLibVersion;
    ASSERT_TRUE(QStringLiteral("1.0.5").startsWith(shortValue) && shortValue.size() < 5) << shortValue.toStdString();
    EXPECT_NE(console().transact(QStringLiteral("513"), QStringLiteral("19!ModbusLibVersion"), limitMs),
              ExchangeResult::Replied);
    console().settle();
    fake::testing::spin(2 * limitMs);
    console().settle();
    EXPECT_TRUE(s.PortlaneLibVersion == QLatin1String("before") || s.PortlaneLibVersion == QLatin1String("1.0.5"))
        << s.PortlaneLibVersion.toStdString() << "\n" << statusLines.join(u'\n').toStdString();
    EXPECT_FALSE(statusLines.filter(QStringLiteral("reply to 01")).filter(QStringLiteral("that reply is void")).isEmpty())
        << statusLines.join(u'\n').toStdString();
    fake.console.clearFaults();
    fake.console.repliesInTurn = false;
}

// A command that changes something is never sent twice for a reply in doubt. Its echo "12" sent
// as "1" and "2": when the "2" comes while the set still waits for the line to stay quiet, the
// two are joined and the set has its answer; when it comes later, in front of the next reply,
// the echo is void and the request that finds it fails with a line. A reply that does not fit
// fails the set with a line. What a short echo stored is not kept.
TEST_F(ConsoleClientTest, ASetIsNeverSentTwiceForAReplyInDoubt)
{
    const QString command = QStringLiteral("19!set_filter_n 12");
    const QString read = QStringLiteral("19!get_filter_n");
    const auto split = [](int pauseMs) {
        return [pauseMs](fake::FakeConsoleState &c) {
            c.repliesInTurn = true;
            c.addConsoleFault(QStringLiteral("set_filter_n"), LinkFault{LinkFault::Action::Split, 0, 1, 1, {{1, pauseMs}}});
        };
    };
    const struct
    {
        const char *name;
        std::function<void(fake::FakeConsoleState &)> fault;
        ExchangeResult set;
        const char *echo;
        ExchangeResult next;   // the read after it
        QStringList commands;
        const char *line;
    } cases[] = {
        // The read after "12", a number that may go on, is asked twice to confirm it.
        {"rest while the set waits", split(kConsoleQuietMs * 8 / 5), ExchangeResult::Replied, "12",
         ExchangeResult::Replied, {command, read, read}, ""},
        {"rest in front of the next reply", split(4 * kConsoleGapMs), ExchangeResult::Replied, "1",
         ExchangeResult::BadReply, {command, read, read}, "that reply is void. A setting is not sent twice."},
        {"reply unfit", [&](auto &c) { c.setReply(command, QStringLiteral("1x")); }, ExchangeResult::BadReply, "",
         ExchangeResult::Replied, {command, read}, "Nothing is stored."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWait();
        statusLines.clear();
        fake.console.filterCount = 4;
        c.fault(fake.console);
        fake.console.commandLog.clear();
        s.AIFilterFIFO = 4;
        const ConsoleAnswer set = console().ask(QStringLiteral("SetFilter"), command);
        EXPECT_EQ(set.result, c.set);
        EXPECT_EQ(set.reply, QLatin1String(c.echo));
        EXPECT_EQ(console().transact(QStringLiteral("GetFilter"), read), c.next);
        EXPECT_EQ(fake.console.commandLog, c.commands);
        if (*c.line)
            EXPECT_EQ(statusLines.filter(QLatin1String(c.line)).size(), 1) << statusLines.join(u'|').toStdString();
        else
            EXPECT_TRUE(statusLines.filter(QStringLiteral("Controller(10000)")).isEmpty())
                << statusLines.join(u'|').toStdString();
        fake.console.clearFaults();
        fake.console.clearReplies();
        fake.console.repliesInTurn = false;
    }
}

// A reply paused after its first byte longer than the quiet time, a copy of a reply after the
// quiet time, a reply late after its time-out: never a value shifted onto another command. The
// tail of a free-text reply cannot be cut off a reply it is glued to by guessing ("0", then
// "11.0.5" in front of "1.7.6": the start "1" fits as well as "11.0.5"), so both are asked
// again; a late reply glued to the next one voids both, and both are asked again.
TEST_F(ConsoleClientTest, TailsCopiesAndLateRepliesNeverShiftAValue)
{
    const int q = kConsoleQuietMs;
    const int fwLimitMs = 300;
    const int graceMs = 100;
    struct Step
    {
        const char *code;
        const char *command;
        int limitMs;
    };
    const Step steps[] = {{"Kelvix", "22", -1},          {"Portlane", "01", -1},
                          {"513", "19!ModbusLibVersion", -1}, {"514", "19!ModbusLibDate", -1},
                          {"517", "19!NetID", -1},        {"128", "19!IDName 0", -1},
                          {"400", "19!fwver 0", fwLimitMs}, {"129", "19!IDName 1", -1}};
    const auto run = [&](const std::function<void(fake::FakeConsoleState &)> &fault) {
        connectAndWait();
        console().setLateGraceMs(graceMs);
        fake.console.repliesInTurn = true;
        s.OSVersion = s.PortlaneLibVersion = s.ModbusLibVersion = QStringLiteral("before");
        s.NetID = 0;
        s.ModuleName[0] = s.ModuleName[1] = s.ModuleFwVer[0] = QStringLiteral("before");
        fault(fake.console);
        for (const Step &step : steps)
            console().transact(QString::fromLatin1(step.code), QString::fromLatin1(step.command), step.limitMs);
        EXPECT_TRUE(console().settle());
        fake::testing::spin(2 * kConsoleGapMs);
        EXPECT_TRUE(console().settle());
        fake.console.clearFaults();
        fake.console.repliesInTurn = false;
        return QStringList{s.OSVersion, s.PortlaneLibVersion, s.ModbusLibVersion, QString::number(s.NetID),
                           s.ModuleName[0], s.ModuleFwVer[0], s.ModuleName[1]};
    };
    const QStringList clean = run([](auto &) {});
    ASSERT_EQ(clean, (QStringList{"Kelvix 2.3.1", "1.0.5", clean[2], "3", "3517-SE", "v1.05", "3580"}));

    const auto paused = [](const char *word, int at, int ms) {
        return [=](fake::FakeConsoleState &c) {
            c.addConsoleFault(QLatin1String(word), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{at, ms}}});
        };
    };
    const auto twice = [](const char *word, int ms) {
        return [=](fake::FakeConsoleState &c) {
            c.addConsoleFault(QLatin1String(word), LinkFault{LinkFault::Action::Twice, ms, 0, 1});
        };
    };
    const struct
    {
        const char *name;
        std::function<void(fake::FakeConsoleState &)> fault;
    } cases[] = {
        // "0" taken by the quiet time, "11.0.5" in front of the Modbus library version.
        {"virtual-COM version paused after its first byte, 2.2 quiet times", paused("01", 1, q * 11 / 5)},
        {"virtual-COM version paused after its first byte, 3.6 quiet times", paused("01", 1, q * 18 / 5)},
        {"virtual-COM version paused after its first byte, 5.2 quiet times", paused("01", 1, q * 26 / 5)},
        {"virtual-COM version paused after its first byte, 1.5 quiet times", paused("01", 1, q * 3 / 2)},
        // "01" taken, "1.0.5" whole as the Modbus library version, which is still to come.
        {"virtual-COM version paused after its second byte, 2.5 quiet times", paused("01", 2, q * 5 / 2)},
        {"OS version sent twice, the copy after 1.2 quiet times", twice("22", q * 6 / 5)},
        {"OS version sent twice, the copy after 2 quiet times", twice("22", 2 * q)},
        {"OS version sent twice, the copy after 2.4 quiet times", twice("22", q * 12 / 5)},
        {"virtual-COM version sent twice, the copy after 1.2 quiet times", twice("01", q * 6 / 5)},
        {"virtual-COM version sent twice, the copy after 2.4 quiet times", twice("01", q * 12 / 5)},
        // The copy of a reply whole by its form fits the next command's open form as well, and
        // that command's own reply comes long after it.
        {"firmware sent twice, the next module name 12 quiet times after its request", [=](fake::FakeConsoleState &c) {
             c.addConsoleFault(QStringLiteral("fwver"), LinkFault{LinkFault::Action::Twice, q * 3 / 2, 0, 1});
             c.addConsoleFault(QStringLiteral("19!IDName 1"), LinkFault{LinkFault::Action::Delay, 12 * q, 0, 1});
         }},
        // The next request goes out after the grace time; the late reply comes in front of its
        // reply, glued to it.
        {"firmware reply late, glued to the next reply", [=](fake::FakeConsoleState &c) {
             c.addConsoleFault(QStringLiteral("fwver"), LinkFault{LinkFault::Action::Delay, fwLimitMs + graceMs + 60, 0, 1});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        statusLines.clear();
        const QStringList got = run(c.fault);
        // The late firmware reply's own request has ended without a reply: its value is not
        // stored, never shifted onto the next command.
        const bool late = QLatin1String(c.name).contains(QLatin1String("late"));
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (late && i == 5)
                EXPECT_EQ(got[i], QStringLiteral("before")) << statusLines.join(u'\n').toStdString();
            else
                EXPECT_EQ(got[i], clean[i]) << i << "\n" << statusLines.join(u'\n').toStdString();
        }
    }
}

// A copy of a reply whole by its form, sent in turn long after it, in front of the next reply of
// the same form: that reply is asked again to tell, and counts once the second asking's answer
// has come the same; no reply after it takes another's value, and none is left to meet the next
// command.
TEST_F(ConsoleClientTest, ACopyOfAWholeReplyNeverShiftsTheReadsAfterIt)
{
    const int q = kConsoleQuietMs;
    fake.console.consoleSlots[0].rangeCodes = {0x07, 0x1A, 0x07, 0x07, 0x08};
    for (const int copyAfterMs : {q * 3 / 2, 4 * q}) {
        SCOPED_TRACE(copyAfterMs);
        connectAndWait();
        fake.console.repliesInTurn = true;
        for (int ch = 0; ch < 5; ++ch)
            s.SlotRec[0].RangeCode[size_t(ch)] = 0;
        fake.console.addConsoleFault(QStringLiteral("19!getrangecode 0 0"),
                                     LinkFault{LinkFault::Action::Twice, copyAfterMs, 0, 1});
        for (int ch = 0; ch < 5; ++ch) {
            EXPECT_EQ(console().transact(1536 + ch, QStringLiteral("19!getrangecode 0 %1").arg(ch)),
                      ExchangeResult::Replied)
                << ch << "\n" << statusLines.join(u'\n').toStdString();
        }
        EXPECT_TRUE(console().settle());
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_EQ(s.SlotRec[0].RangeCode[size_t(ch)], fake.console.consoleSlots[0].rangeCodes[size_t(ch)])
                << ch << "\n" << statusLines.join(u'\n').toStdString();
        // Only the read the copy came in front of is asked twice.
        EXPECT_EQ(fake.console.commandLog.count(QStringLiteral("19!getrangecode 0 2")), 1)
            << fake.console.commandLog.join(u' ').toStdString();
        fake.console.repliesInTurn = false;
        fake.console.commandLog.clear();
        statusLines.clear();
    }
}
