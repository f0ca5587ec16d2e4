// How the master behaves with a peer that misbehaves: time-outs, exception and bad frames, replies
// that are not the answer, chunked reads, the queue, cyclic runs and the link's life.
#include <QThread>

#include <gtest/gtest.h>

#include "core/modbus/modbus_master.h"
#include "master_test_support.h"
#include "raw_peer.h"
#include "support/pty_pair.h"

using namespace rigwell::modbus;
using namespace rigwell::modbus::testing;
using Mode = RawPeer::Mode;

namespace {

// Every master in this file uses this time-out, and several bounds are derived from it: for
// example, at most 1000 / 300 + 1 = 4 time-outs fit in one second.
constexpr int kTimeoutMs = 300;

// Each test runs for TCP, RTU and ASCII. TCP talks to a listening RawPeer; the serial transports
// use one pty, with the peer on end B and the master on end A.
class ModbusBehaviourTest : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Transport::Tcp) {
            ASSERT_TRUE(m_peer.listenTcp());
            configureTcp(m_master, m_peer.port());
        } else {
            ASSERT_TRUE(m_pty.start());
            const bool ascii = GetParam() == Transport::Ascii;
            ASSERT_TRUE(m_peer.openSerial(m_pty.endB(), ascii));
            configureSerial(m_master, m_pty.endA(), ascii);
        }
        m_master.TimeoutMs = kTimeoutMs;
        ASSERT_TRUE(m_master.OpenLink());
    }

    bool isTcp() const { return GetParam() == Transport::Tcp; }

    // Runs once and returns the code of its one event; checks that nothing came from inside the call.
    int runOnce(int handle)
    {
        // RunRequest must only queue the run: an event counted before waitForResult would mean the
        // result was emitted synchronously.
        const qsizetype before = m_recorder.events().size();
        m_master.RunRequest(handle);
        EXPECT_EQ(m_recorder.events().size(), before) << "result delivered from inside RunRequest";
        return m_recorder.waitForResult(handle, 5000);
    }

    // Item i of the handle's buffer must match the peer's register pattern at address + i.
    void expectRegisters(int handle, int address, int quantity)
    {
        for (int i = 0; i < quantity; ++i)
            ASSERT_EQ(quint16(m_master.RegisterValue(handle, i)), RawPeer::registerAt(address + i)) << "item " << i;
    }

    rigwell::testing::PtyPair m_pty;
    RawPeer m_peer;
    ModbusMaster m_master;
    ResultRecorder m_recorder{m_master};
};

TEST_P(ModbusBehaviourTest, SilentPeerGivesOneTimeOutAfterTimeoutMs)
{
    m_peer.mode = Mode::Silent;
    m_master.DefineReadHoldingRegisters(1, 1, 10, 2, 1000);
    m_recorder.restartClock();
    EXPECT_EQ(runOnce(1), TimeOutError);
    // Timers may fire a little early; the point is that it waited for the time-out.
    EXPECT_GE(m_recorder.events().first().atMs, kTimeoutMs * 9 / 10);
    // After waiting past one more time-out there is still one event and one request: a timed-out
    // one-shot run is neither retried nor repeated.
    spinFor(kTimeoutMs + 200);
    EXPECT_EQ(m_recorder.events().size(), 1);
    EXPECT_EQ(m_peer.requests.size(), 1);
    EXPECT_FALSE(m_master.IsRequestPending(1));
}

TEST_P(ModbusBehaviourTest, RepliesThatAreWrongOrNotTheAnswer)
{
    struct Case { Mode mode; int code; int exception; bool tcpOnly; };
    // `exception` is the code LastExceptionCode must report; `tcpOnly` marks the transaction-id
    // case, which only TCP frames can carry.
    const Case cases[] = {
        {Mode::Exception, ReplyError, 2, false},
        {Mode::Corrupt, ReplyError, 0, false},
        {Mode::OtherUnitFirst, NoError, 0, false},       // the other unit's reply is skipped
        {Mode::WrongTransactionFirst, NoError, 0, true}, // so is another transaction's
    };
    for (const Case &c : cases) {
        if (c.tcpOnly && !isTcp())
            continue;
        SCOPED_TRACE("mode " + std::to_string(int(c.mode)));
        m_recorder.clear();
        m_peer.mode = c.mode;
        // Unit 5, so in OtherUnitFirst mode the peer's extra reply names a different unit and must
        // be skipped.
        m_master.DefineReadHoldingRegisters(1, 5, 20, 4, 1000);
        EXPECT_EQ(runOnce(1), c.code);
        EXPECT_EQ(m_master.LastExceptionCode(1), c.exception);
        if (c.code == NoError)
            expectRegisters(1, 20, 4);
        // One event only, and the link still works.
        m_peer.mode = Mode::Answer;
        // A normal run right after each bad reply must succeed and clear the exception code,
        // proving the bad reply left the stream in step. The recorder was cleared, so two events
        // in total.
        m_master.DefineReadHoldingRegisters(1, 5, 40, 3, 1000);
        EXPECT_EQ(runOnce(1), NoError);
        EXPECT_EQ(m_master.LastExceptionCode(1), 0);
        expectRegisters(1, 40, 3);
        EXPECT_EQ(m_recorder.events().size(), 2);
    }
}

TEST_P(ModbusBehaviourTest, LongReadsAreSplitBehindOneEvent)
{
    struct Case { quint8 function; int start; int quantity; QList<int> chunks; };
    // Register reads split at 125 items and coil reads at 2000. For example, 259 registers from 7
    // go as 7+125, 132+125 and 257+9.
    const Case cases[] = {
        {ReadHoldingRegisters, 7, 259, {125, 125, 9}},
        {ReadInputRegisters, 0, 250, {125, 125}},
        {ReadCoils, 3, 2100, {2000, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("quantity " + std::to_string(c.quantity));
        m_peer.requests.clear();
        m_recorder.clear();
        if (c.function == ReadCoils)
            m_master.DefineReadCoils(2, 1, c.start, c.quantity, 1000);
        else if (c.function == ReadInputRegisters)
            m_master.DefineReadInputRegisters(2, 1, c.start, c.quantity, 1000);
        else
            m_master.DefineReadHoldingRegisters(2, 1, c.start, c.quantity, 1000);
        EXPECT_EQ(runOnce(2), NoError);
        spinFor(50);
        EXPECT_EQ(m_recorder.events().size(), 1);
        ASSERT_EQ(m_peer.requests.size(), c.chunks.size());
        // Each chunk must start where the previous one ended, and all of them must end in one
        // event.
        int address = c.start;
        for (qsizetype i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(m_peer.requests[i].function, c.function);
            EXPECT_EQ(m_peer.requests[i].address, address);
            EXPECT_EQ(m_peer.requests[i].quantity, c.chunks[i]);
            address += c.chunks[i];
        }
        if (c.function != ReadCoils) {
            expectRegisters(2, c.start, c.quantity);
            continue;
        }
        for (int i = 0; i < c.quantity; ++i)
            ASSERT_EQ(m_master.CoilValue(2, i), RawPeer::coilAt(c.start + i)) << "item " << i;
    }
}

TEST_P(ModbusBehaviourTest, QuantityZeroSucceedsWithoutTraffic)
{
    // A read and a write of quantity 0 must each end with NoError and send nothing.
    m_master.DefineReadInputRegisters(3, 1, 0, 0, 1000);
    m_master.DefineWriteCoils(4, 1, 100, 0, 1000);
    EXPECT_EQ(runOnce(3), NoError);
    EXPECT_EQ(runOnce(4), NoError);
    spinFor(50);
    EXPECT_TRUE(m_peer.requests.isEmpty());
    EXPECT_EQ(m_recorder.events().size(), 2);
}

TEST_P(ModbusBehaviourTest, ReplyAfterTheTimeOutIsNotTakenForTheNextAnswer)
{
    // The late reply has the same function, unit and length as the next answer but other values.
    m_master.DefineReadHoldingRegisters(1, 1, 30, 3, 1000);
    if (isTcp()) {
        // It comes while the next request is on the wire.
        m_peer.delayMs = kTimeoutMs + 150;
        // The peer answers 150 ms after the time-out, by then during the next run's request.
        EXPECT_EQ(runOnce(1), TimeOutError);
        m_peer.delayMs = 0;
    } else {
        // It waits unread in the line while the program is busy, and is there when the next
        // request goes out.
        m_peer.holdReplies = true;
        EXPECT_EQ(runOnce(1), TimeOutError);
        m_peer.holdReplies = false;
        m_peer.releaseHeld();
        // Sleeping blocks the event loop, so the master cannot read the late reply until the next
        // request has gone out.
        QThread::msleep(200); // busy: no events, the bytes stay in the line
    }
    m_master.DefineReadHoldingRegisters(1, 1, 60, 3, 1000);
    EXPECT_EQ(runOnce(1), NoError);
    expectRegisters(1, 60, 3);
    // Both the late reply and the real one have been written. The extra 100 ms shows the late one
    // made no event of its own.
    ASSERT_TRUE(spinUntil([this] { return m_peer.repliesWritten == 2; }, 2000));
    spinFor(100);
    EXPECT_EQ(m_recorder.events().size(), 2);
    // The stream is still in step.
    m_master.DefineReadHoldingRegisters(1, 1, 90, 2, 1000);
    EXPECT_EQ(runOnce(1), NoError);
    expectRegisters(1, 90, 2);
}

TEST_P(ModbusBehaviourTest, AResultHandlerMayWaitForTheResultOfAnotherRun)
{
    // Results are handed out together when several are ready; one handler that waits in a nested
    // event loop must still get the next result there, once.
    m_master.DefineReadHoldingRegisters(1, 1, 10, 2, 1000);
    m_master.DefineReadHoldingRegisters(2, 1, 20, 3, 1000);
    // Quantity 0 needs no traffic, so handle 3's result is ready together with handle 1's.
    m_master.DefineReadHoldingRegisters(3, 1, 30, 0, 1000); // no traffic: ready with handle 1's
    int nestedCode = -1;
    // The handler for handle 1 starts handle 2 and blocks in a nested event loop until its result.
    // The queued result of handle 3 must not be lost or delivered twice meanwhile.
    const auto nested = QObject::connect(&m_master, &ModbusMaster::ResultOk, &m_master, [&](int handle) {
        if (handle != 1)
            return;
        m_master.RunRequest(2);
        nestedCode = m_recorder.waitForResult(2, 5000);
    });
    m_master.RunRequest(1);
    m_master.RunRequest(3);
    EXPECT_EQ(m_recorder.waitForResult(3, 5000), NoError);
    QObject::disconnect(nested);
    EXPECT_EQ(nestedCode, NoError);
    expectRegisters(2, 20, 3);
    spinFor(50);
    // Exactly one event each for handles 1, 2 and 3.
    ASSERT_EQ(m_recorder.events().size(), 3);
    for (const auto &e : m_recorder.events())
        EXPECT_EQ(e.code, NoError);
}

TEST_P(ModbusBehaviourTest, CloseLinkEndsEveryPendingRunOnce)
{
    m_peer.mode = Mode::Silent;
    for (int h = 1; h <= 3; ++h)
        m_master.DefineReadHoldingRegisters(h, 1, h * 10, 1, 50);
    // Handle 1 is cyclic with 50 ms between runs, and 2 and 3 are one-shot. With the silent peer,
    // all three are still pending when the link is closed.
    m_master.StartRequest(1);
    m_master.RunRequest(2);
    m_master.RunRequest(3);
    ASSERT_TRUE(spinUntil([this] { return !m_peer.requests.isEmpty(); }, 2000));
    EXPECT_TRUE(m_master.IsRequestPending(1));
    m_master.CloseLink();
    // CloseLink must not emit results synchronously; they come later, one per handle.
    EXPECT_TRUE(m_recorder.events().isEmpty()) << "result delivered from inside CloseLink";
    EXPECT_FALSE(m_master.IsLinkOpen());
    ASSERT_TRUE(m_recorder.waitForCount(3));
    // Past another time-out, the cyclic handle has still made no further event.
    spinFor(kTimeoutMs + 100); // the cyclic run is stopped too
    ASSERT_EQ(m_recorder.events().size(), 3);
    for (int h = 1; h <= 3; ++h) {
        EXPECT_EQ(m_recorder.count(h), 1);
        EXPECT_FALSE(m_master.IsRequestPending(h));
    }
    for (const auto &e : m_recorder.events())
        EXPECT_EQ(e.code, LinkClosedError);
}

TEST_P(ModbusBehaviourTest, OneShotRunsGoBeforeCyclicOnes)
{
    // The 50 ms reply delay keeps handle 1's request on the wire while handles 2 and 3 are queued.
    m_peer.delayMs = 50;
    for (int h = 1; h <= 3; ++h)
        m_master.DefineReadHoldingRegisters(h, 1, h * 100, 1, 5000);
    m_master.StartRequest(1);
    ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 1; }, 2000)); // 1 is on the wire
    m_master.StartRequest(2);
    m_master.RunRequest(3);
    ASSERT_TRUE(m_recorder.waitForCount(3));
    m_master.StopRequest(1);
    m_master.StopRequest(2);
    ASSERT_EQ(m_peer.requests.size(), 3);
    // The order is 100, 300, 200: the one-shot run of handle 3 goes ahead of cyclic handle 2,
    // which was started earlier.
    EXPECT_EQ(m_peer.requests[0].address, 100);
    EXPECT_EQ(m_peer.requests[1].address, 300);
    EXPECT_EQ(m_peer.requests[2].address, 200);
}

TEST_P(ModbusBehaviourTest, CyclicReadRepeatsUntilStopped)
{
    m_master.DefineReadCoils(1, 1, 0, 16, 100);
    m_master.StartRequest(1);
    EXPECT_TRUE(m_recorder.events().isEmpty()) << "result delivered from inside StartRequest";
    spinFor(1000);
    m_master.StopRequest(1);
    const int inOneSecond = m_recorder.count(1);
    // With a 100 ms interval, about ten runs fit in a second; the bounds leave room for a slow
    // machine.
    EXPECT_GE(inOneSecond, 5);
    EXPECT_LE(inOneSecond, 15);
    // Once the last run has ended, the count must stay the same for a further 300 ms.
    ASSERT_TRUE(spinUntil([this] { return !m_master.IsRequestPending(1); }, 2000));
    spinFor(50);
    const int afterStop = m_recorder.count(1);
    spinFor(300);
    EXPECT_EQ(m_recorder.count(1), afterStop);
    for (const auto &e : m_recorder.events())
        EXPECT_EQ(e.code, NoError);
}

TEST_P(ModbusBehaviourTest, CyclicTickIsSkippedWhileTheRunIsPending)
{
    m_peer.mode = Mode::Silent;
    // With a 50 ms interval and a 300 ms time-out, six ticks fall within each time-out.
    m_master.DefineReadHoldingRegisters(1, 1, 0, 1, 50); // ticks six times per time-out
    m_master.StartRequest(1);
    spinFor(1000);
    m_master.StopRequest(1);
    ASSERT_TRUE(spinUntil([this] { return !m_master.IsRequestPending(1); }, 2000));
    spinFor(100);
    // Queued ticks would still be running out one time-out after another.
    EXPECT_LE(m_recorder.events().size(), 1000 / kTimeoutMs + 1);
    // One request per event: a tick that was skipped sent nothing.
    EXPECT_EQ(m_recorder.events().size(), m_peer.requests.size());
    for (const auto &e : m_recorder.events())
        EXPECT_EQ(e.code, TimeOutError);
}

TEST_P(ModbusBehaviourTest, RedefiningAHandleChangesItsNextRun)
{
    m_master.DefineReadHoldingRegisters(1, 1, 10, 2, 1000);
    EXPECT_EQ(runOnce(1), NoError);
    // The same handle is redefined as a write of one register at unit 2, address 40, taking its
    // value from buffer item 0.
    m_master.DefineWriteRegister(1, 2, 40, 1000);
    m_master.setRegisterValue(1, 0, 1234);
    EXPECT_EQ(runOnce(1), NoError);
    ASSERT_EQ(m_peer.requests.size(), 2);
    EXPECT_EQ(m_peer.requests[1].function, WriteSingleRegister);
    EXPECT_EQ(m_peer.requests[1].unit, 2);
    EXPECT_EQ(m_peer.requests[1].address, 40);
}

INSTANTIATE_TEST_SUITE_P(Transports, ModbusBehaviourTest,
                         ::testing::Values(Transport::Tcp, Transport::Rtu, Transport::Ascii),
                         [](const auto &info) { return transportName(info.param).toStdString(); });

// Runs that cannot start still end in exactly one event, after the call returns.
TEST(ModbusMasterWithoutPeer, RunsThatCannotStartEndWithOneError)
{
    // The link is never opened, and no peer exists.
    ModbusMaster master;
    ResultRecorder recorder(master);
    master.DefineReadCoils(1, 1, 0, 8, 50);
    struct Case { std::function<void()> call; int handle; int code; };
    const Case cases[] = {
        {[&] { master.RunRequest(1); }, 1, LinkClosedError},
        {[&] { master.StartRequest(1); }, 1, LinkClosedError}, // and does not repeat
        {[&] { master.RunRequest(2); }, 2, NotDefinedError},
        {[&] { master.RunRequest(ModbusMaster::HandleCount); }, ModbusMaster::HandleCount, NotDefinedError},
    };
    for (const Case &c : cases) {
        recorder.clear();
        c.call();
        // No event arrives inside the call, and exactly one arrives within 200 ms. For the cyclic
        // start with a 50 ms interval, this also shows it does not repeat.
        EXPECT_TRUE(recorder.events().isEmpty());
        spinFor(200);
        ASSERT_EQ(recorder.events().size(), 1);
        EXPECT_EQ(recorder.events().first().handle, c.handle);
        EXPECT_EQ(recorder.events().first().code, c.code);
    }
}

TEST(ModbusMasterWithoutPeer, DefinitionsAndBuffersCheckTheirRanges)
{
    ModbusMaster master;
    // 65000 + 536 = 65536, so the read ends exactly at address 65535; 537 items would pass it.
    // Unit 247 is accepted, and handle 64 and unit 256 are refused.
    EXPECT_TRUE(master.DefineReadHoldingRegisters(63, 247, 65000, 536, 0));
    EXPECT_FALSE(master.DefineReadHoldingRegisters(64, 1, 0, 1, 0));
    EXPECT_FALSE(master.DefineReadHoldingRegisters(1, 1, 65000, 537, 0)); // past address 65535
    EXPECT_FALSE(master.DefineReadHoldingRegisters(1, 256, 0, 1, 0));
    EXPECT_TRUE(master.DefineReadHoldingRegisters(1, 1, 0, 65535, 0));
    master.setRegisterValue(1, 65534, 0xFFFF);
    // RegisterValue returns the item signed, so 0xFFFF reads as -1. Item 65535 lies outside the
    // 65535-item buffer and reads as 0.
    EXPECT_EQ(master.RegisterValue(1, 65534), -1);
    EXPECT_EQ(master.RegisterValue(1, 65535), 0); // outside: 0, no crash
    master.setLongValue(2, 3, -123456);
    EXPECT_EQ(master.LongValue(2, 3), -123456);
    // The long at index 3 covers register items 6 and 7; item 6 holds its low 16 bits.
    EXPECT_EQ(quint16(master.RegisterValue(2, 6)), quint16(quint32(-123456) & 0xFFFF));
    // Bad link settings are refused.
    master.ComPort = 0;
    master.IPOctet1 = 256;
    EXPECT_FALSE(master.OpenLink());
    master.ComPort = 1;
    master.SerialDevice = QStringLiteral("/dev/rigwell-no-such-port");
    EXPECT_FALSE(master.OpenLink());
    EXPECT_FALSE(master.IsLinkOpen());
}

// The TCP link's life: connecting, dropping, reopening.
class ModbusTcpLinkTest : public ::testing::Test
{
protected:
    // SetUp does not open the link, so each test chooses when OpenLink is called.
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.listenTcp());
        configureTcp(m_master, m_peer.port());
        m_master.TimeoutMs = kTimeoutMs;
        m_master.DefineReadHoldingRegisters(1, 1, 5, 2, 1000);
    }

    RawPeer m_peer;
    ModbusMaster m_master;
    ResultRecorder m_recorder{m_master};
};

TEST_F(ModbusTcpLinkTest, RunRightAfterOpenLinkWaitsForTheConnection)
{
    ASSERT_TRUE(m_master.OpenLink());
    EXPECT_TRUE(m_master.IsLinkOpen());
    m_master.RunRequest(1);
    EXPECT_EQ(m_recorder.waitForResult(1), NoError);
    // A single connection: the run waited for it rather than failing or connecting twice.
    EXPECT_EQ(m_peer.connections, 1);
}

TEST_F(ModbusTcpLinkTest, RefusedConnectionFailsTheRunWithALinkError)
{
    // OpenLink still returns true; the refused connection only shows as the run's LinkFailedError.
    configureTcp(m_master, rigwell::testing::freeTcpPort()); // nobody listens there
    ASSERT_TRUE(m_master.OpenLink());
    m_master.RunRequest(1);
    EXPECT_EQ(m_recorder.waitForResult(1), LinkFailedError);
    spinFor(100);
    EXPECT_EQ(m_recorder.events().size(), 1);
}

TEST_F(ModbusTcpLinkTest, DroppedConnectionFailsTheRunAndTheNextRunReconnects)
{
    ASSERT_TRUE(m_master.OpenLink());
    // The peer drops the connection on the request, and the following run must reconnect (two
    // connections).
    m_peer.mode = Mode::Drop;
    m_master.RunRequest(1);
    EXPECT_EQ(m_recorder.waitForResult(1), LinkFailedError);
    m_peer.mode = Mode::Answer;
    m_master.RunRequest(1);
    EXPECT_EQ(m_recorder.waitForResult(1), NoError);
    EXPECT_EQ(m_peer.connections, 2);
    EXPECT_EQ(m_recorder.events().size(), 2);
}

TEST_F(ModbusTcpLinkTest, OpenLinkKeepsAnUnchangedLinkAndReopensAChangedOne)
{
    ASSERT_TRUE(m_master.OpenLink());
    m_master.RunRequest(1);
    ASSERT_EQ(m_recorder.waitForResult(1), NoError);
    // The time-out is not a link setting, so OpenLink keeps the connection: the count stays at 1.
    m_master.TimeoutMs = kTimeoutMs + 1; // not a link setting
    ASSERT_TRUE(m_master.OpenLink());
    m_master.RunRequest(1);
    ASSERT_EQ(m_recorder.waitForResult(1), NoError);
    EXPECT_EQ(m_peer.connections, 1);

    RawPeer other;
    ASSERT_TRUE(other.listenTcp());
    m_peer.mode = Mode::Silent;
    m_master.RunRequest(1);
    // The third request is pending on the silent peer when the address changes. OpenLink then
    // reopens the link, ending that run with LinkClosedError. The next run goes to the other peer,
    // for four events in all.
    ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 3; }, 2000));
    configureTcp(m_master, other.port());
    ASSERT_TRUE(m_master.OpenLink());
    EXPECT_EQ(m_recorder.waitForResult(1), LinkClosedError);
    m_master.RunRequest(1);
    EXPECT_EQ(m_recorder.waitForResult(1), NoError);
    EXPECT_EQ(other.connections, 1);
    EXPECT_EQ(m_recorder.events().size(), 4);
}

} // namespace
