// A serial reply names no request: once a run has been ended while its reply may still come, the
// line must not carry another request until that reply's window has passed. Only a copy of the
// same request (RunAgain) may go meanwhile, once the earlier copy's answer, had it come at once,
// is off the wire, and either reply answers it.
#include <gtest/gtest.h>

#include "core/modbus/modbus_master.h"

#include <QElapsedTimer>
#include "master_test_support.h"
#include "raw_peer.h"
#include "support/pty_pair.h"

using namespace rigwell::modbus;
using namespace rigwell::modbus::testing;

namespace {

constexpr int kTimeoutMs = 1000;
constexpr int kPeerDelayMs = 300;  // every reply comes this late
constexpr int kGiveUpAtMs = 100;   // the caller's own deadline, far shorter than the time-out

class SerialLateReplyTest : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.start());
        const bool ascii = GetParam() == Transport::Ascii;
        ASSERT_TRUE(m_peer.openSerial(m_pty.endB(), ascii));
        configureSerial(m_master, m_pty.endA(), ascii);
        m_master.TimeoutMs = kTimeoutMs;
        ASSERT_TRUE(m_master.OpenLink());
        m_peer.delayMs = kPeerDelayMs;
        // Same unit, function and length: only the values tell the replies apart.
        m_master.DefineReadHoldingRegisters(1, 1, 30, 3, 1000);
        m_master.DefineReadHoldingRegisters(2, 1, 60, 3, 1000);
    }

    // Runs handle 1 and gives up on it while its reply is still on its way.
    void runAndGiveUp(bool sendAgain)
    {
        m_recorder.restartClock();
        m_master.RunRequest(1);
        ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 1; }, 2000));
        spinFor(kGiveUpAtMs);
        if (sendAgain)
            m_master.RunAgain(1);
        else
            m_master.EndRuns(1);
    }

    qint64 timeOf(int handle, int code) const
    {
        for (const ResultRecorder::Event &e : m_recorder.events()) {
            if (e.handle == handle && e.code == code)
                return e.atMs;
        }
        return -1;
    }

    // Handle 1's request and its answer on the wire at 1200 baud, 10 bits a character: RTU 8 and
    // 11 bytes, ASCII 17 and 23 characters.
    static int wireTimeAt1200Ms() { return (GetParam() == Transport::Ascii ? 17 + 23 : 8 + 11) * 10 * 1000 / 1200; }

    void expectRegisters(int handle, int address)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(quint16(m_master.RegisterValue(handle, i)), RawPeer::registerAt(address + i)) << "item " << i;
    }

    rigwell::testing::PtyPair m_pty;
    RawPeer m_peer;
    ModbusMaster m_master;
    ResultRecorder m_recorder{m_master};
};

} // namespace

TEST_P(SerialLateReplyTest, AReplyStillDueForAnEndedRunNeverAnswersTheNextRequest)
{
    runAndGiveUp(false);
    m_master.RunRequest(2);
    ASSERT_EQ(m_recorder.waitForResult(2, 5000), NoError);
    expectRegisters(2, 60);
    EXPECT_EQ(m_recorder.events().first().code, TimeOutError);
    // The next request waited until the ended run's reply window was over.
    EXPECT_GE(timeOf(2, NoError), kTimeoutMs);
    EXPECT_EQ(m_recorder.events().size(), 2);
}

TEST_P(SerialLateReplyTest, ACopySentAgainGoesWithinTheWindowAndHoldsTheLineForItsOwnReply)
{
    runAndGiveUp(true);
    ASSERT_EQ(m_recorder.waitForResult(1, 5000), TimeOutError); // the ended copy
    ASSERT_EQ(m_recorder.waitForResult(1, 5000), NoError);
    expectRegisters(1, 30);
    // Answered by the first copy's reply, with the second copy already on the line.
    EXPECT_LT(timeOf(1, NoError), kGiveUpAtMs + kPeerDelayMs);
    EXPECT_EQ(m_peer.requests.size(), 2);

    // The second copy's reply may still come: the next request waits out its window.
    m_master.RunRequest(2);
    ASSERT_EQ(m_recorder.waitForResult(2, 5000), NoError);
    expectRegisters(2, 60);
    EXPECT_GE(timeOf(2, NoError), kGiveUpAtMs + kTimeoutMs);
    EXPECT_EQ(m_recorder.events().size(), 3);
}

TEST_P(SerialLateReplyTest, ACopyWaitsUntilTheEarlierCopysAnswerIsOffTheWire)
{
    // At 1200 baud the request and its answer take far longer on the wire than the caller waits
    // before it sends again (a pty carries them at once, the master counts the line's time).
    m_master.CloseLink();
    m_master.BaudIndex = 2;
    ASSERT_TRUE(m_master.OpenLink());
    m_peer.mode = RawPeer::Mode::Silent;
    QElapsedTimer clock;
    clock.start();
    m_master.RunRequest(1);
    ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 1; }, 2000));
    m_master.RunAgain(1);
    ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 2; }, 3000));
    EXPECT_GE(clock.elapsed(), wireTimeAt1200Ms());
}

TEST_P(SerialLateReplyTest, ATimeOutIsNeverShorterThanTheLinesTime)
{
    m_master.CloseLink();
    m_master.BaudIndex = 2;
    m_master.TimeoutMs = 5;
    ASSERT_TRUE(m_master.OpenLink());
    m_peer.mode = RawPeer::Mode::Silent;
    m_recorder.restartClock();
    m_master.RunRequest(1);
    ASSERT_EQ(m_recorder.waitForResult(1, 5000), TimeOutError);
    EXPECT_GE(timeOf(1, TimeOutError), wireTimeAt1200Ms());
}

TEST_P(SerialLateReplyTest, AReplyLateAfterATimeOutNeverAnswersTheNextRequestToItsStation)
{
    m_peer.delayMs = kTimeoutMs + 50;
    m_master.RunRequest(1);
    ASSERT_TRUE(spinUntil([this] { return m_peer.requests.size() == 1; }, 2000));
    // The next request's own reply comes after the late one would have.
    m_peer.delayMs = 100;
    ASSERT_EQ(m_recorder.waitForResult(1, 5000), TimeOutError);
    m_master.RunRequest(2);
    ASSERT_EQ(m_recorder.waitForResult(2, 5000), NoError);
    expectRegisters(2, 60);
    EXPECT_EQ(m_recorder.events().size(), 2);
}

TEST_P(SerialLateReplyTest, AFrameOfOurStationWithABadChecksumEndsItsRunWithoutWaitingOutTheTimeOut)
{
    m_master.TimeoutMs = 6000;
    m_peer.mode = RawPeer::Mode::Corrupt;
    m_peer.delayMs = 0;
    m_recorder.restartClock();
    m_master.RunRequest(1);
    ASSERT_EQ(m_recorder.waitForResult(1, 8000), ReplyError);
    // Ended by the bad frame, not by the time-out.
    EXPECT_LT(timeOf(1, ReplyError), m_master.TimeoutMs / 2);

    // The line goes on: the next answer is taken.
    m_peer.mode = RawPeer::Mode::Answer;
    m_master.RunRequest(2);
    ASSERT_EQ(m_recorder.waitForResult(2, 8000), NoError);
    expectRegisters(2, 60);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialLateReplyTest, ::testing::Values(Transport::Rtu, Transport::Ascii),
                         [](const ::testing::TestParamInfo<Transport> &info) {
                             return transportName(info.param).toStdString();
                         });
