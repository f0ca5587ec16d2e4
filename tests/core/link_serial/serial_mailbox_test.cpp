// The mailbox transactions without a peer: a closed link, the ticket rule and the retry counter.
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "support/core_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using modbus::AwaitedRuns;

namespace {

class MailboxWithoutPeer : public ::testing::Test
{
protected:
    // Delivers what the master has posted.
    void deliver()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    CoreFixture f;
    CoreContext &ctx = *f.core;
    link_serial::SerialLinkResults results{ctx};
    link_serial::SerialLink link{ctx, results};
};

} // namespace

TEST_F(MailboxWithoutPeer, ClosedLinkSendsNothingAndLeavesTheLinkIdle)
{
    link_serial::SerialMailbox &mailbox = link.mailbox();
    ctx.mbRTU.Tag = QStringLiteral("136");
    ASSERT_TRUE(mailbox.prepareCommand(3, 1, {}));
    int code = 99;
    EXPECT_EQ(mailbox.SendMBRTUCommandRead(code, 3, 1), link_serial::MailboxEnd::NotOpen);
    EXPECT_EQ(code, 99);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));

    ctx.mbRTU.Tag = QStringLiteral("19");
    EXPECT_EQ(mailbox.SendMBRTUCommand(), link_serial::MailboxEnd::NotOpen);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_EQ(mailbox.query(136, 1, {}, 3, 1), link_serial::MailboxEnd::NotOpen);
    EXPECT_EQ(mailbox.command(19, {1}, 3), link_serial::MailboxEnd::NotOpen);

    EXPECT_EQ(ctx.mbRTU.RunsQueued(1), 0u);
    EXPECT_EQ(ctx.mbRTU.RunsQueued(2), 0u);
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_F(MailboxWithoutPeer, BlockOpensWithTheGuardWords)
{
    link_serial::SerialMailbox &mailbox = link.mailbox();
    ASSERT_TRUE(mailbox.prepareCommand(3, 6, {2, 5}));
    const modbus::ModbusMaster &m = ctx.mbRTU;
    EXPECT_EQ(quint16(m.RegisterValue(1, 0)), 0x5257);
    EXPECT_EQ(quint16(m.RegisterValue(1, 1)), 0x4D42);
    EXPECT_EQ(m.RegisterValue(1, 2), 6);
    EXPECT_EQ(m.RegisterValue(1, 3), 2);
    EXPECT_EQ(m.RegisterValue(1, 4), 5);

    // Nothing that cannot go on the wire is prepared.
    EXPECT_FALSE(mailbox.prepareCommand(256, 6, {2, 5}));
    EXPECT_FALSE(mailbox.prepareCommand(3, 6, {70000}));
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("cannot be sent")));
}

TEST_F(MailboxWithoutPeer, ResultsOfEarlierRunsNeitherEndNorCountAPhase)
{
    modbus::ModbusMaster &m = ctx.mbRTU;
    AwaitedRuns &awaited = ctx.rtuAwaited;
    m.DefineReadHoldingRegisters(2, 3, 1100, 1, 1000);
    m.RunRequest(2);               // an earlier run, still to report
    awaited.begin(2);
    EXPECT_TRUE(awaited.attempt());
    EXPECT_FALSE(awaited.attempt()); // its run has not reported: no second copy
    results.setRtuRetryCount(0);

    QList<AwaitedRuns::Verdict> verdicts;
    QObject::connect(&m, &modbus::ModbusMaster::ResultError, [&](int handle, int) {
        verdicts << awaited.classify(handle);
    });
    deliver(); // both runs fail on the closed link
    EXPECT_EQ(verdicts, (QList<AwaitedRuns::Verdict>{AwaitedRuns::Verdict::Stale, AwaitedRuns::Verdict::Current}));
    EXPECT_EQ(awaited.failures(), 1);
    EXPECT_EQ(results.RtuRetryCount(), 1);
    EXPECT_TRUE(awaited.attempt()); // its ticket has reported: the next attempt runs

    // Another handle of the phase's pair is stale while the phase is open.
    m.DefineWriteRegisters(1, 3, 1000, 3, 1000);
    m.RunRequest(1);
    deliver();
    EXPECT_EQ(results.RtuRetryCount(), 2);
    EXPECT_EQ(verdicts.last(), AwaitedRuns::Verdict::Stale);

    // With no phase open nothing is filtered.
    awaited.clear();
    m.RunRequest(1);
    deliver();
    EXPECT_EQ(verdicts.last(), AwaitedRuns::Verdict::NotAwaited);
    EXPECT_EQ(results.RtuRetryCount(), 3);
}

TEST_F(MailboxWithoutPeer, OnlyTheMailboxHandlesCountAndTheCountStops)
{
    const struct {
        int handle;
        int code;
        int before;
        int after;
    } cases[] = {
        {1, 10, 0, 1},
        {2, 15, 1, 2},
        {2, 0, 2, 3},          // code 0 clears the status box and still counts
        {11, 15, 3, 3},        // a cyclic read
        {14, 10, 3, 3},
        {15, 21, 3, 3},        // a table write
        {2, 10, 32767, 32767}, // saturates
    };
    for (const auto &c : cases) {
        results.setRtuRetryCount(qint16(c.before));
        results.mbRTU_ResultError(c.handle, c.code);
        EXPECT_EQ(results.RtuRetryCount(), c.after) << c.handle << " " << c.code;
    }
    EXPECT_EQ(ctx.status.text(), QStringLiteral("03:04:05 ModBus ResultError  time out."));
}
