// The silence an RTU master keeps on the line before each request, seen by a relay that stands
// in for the serial line and stamps every byte. Only lower bounds are checked: a busy machine
// makes gaps longer, never shorter.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/modbus/modbus_master.h"
#include "master_test_support.h"
#include "raw_peer.h"
#include "support/line_relay.h"
#include "support/pty_pair.h"

using namespace rigwell::modbus;
using namespace rigwell::modbus::testing;
using rigwell::testing::LineRelay;

namespace {

constexpr int kRtuRequestBytes = 8; // reads: unit, function, address, quantity, CRC

struct LineCase
{
    const char *name;
    int baudIndex;
    int baud;
    int parityCode;   // 0 none (a pty refuses parity)
    int stopBitsCode; // 0 one, 1 two
    int characterBits;
    bool ascii;
};

void PrintTo(const LineCase &c, std::ostream *out) { *out << c.name; }

// 3.5 characters, or 1.75 ms above 19200 baud.
qint64 frameSilenceNs(const LineCase &c)
{
    return c.baud > 19200 ? 1'750'000 : qint64(35) * c.characterBits * 100'000'000 / c.baud;
}

// The sanitizers slow every step several times over and the sanitizer suite runs beside many
// other tests: the relay's stamps then lag the master's own clock by more than a character, so
// these timing checks only mean something in the normal build.
#if defined(__SANITIZE_ADDRESS__)
#define RIGWELL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define RIGWELL_SANITIZED 1
#endif
#endif

class LineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef RIGWELL_SANITIZED
        GTEST_SKIP() << "line timing is not measured in a sanitizer build";
#endif
    }

    void openLine(const LineCase &c)
    {
        ASSERT_TRUE(m_masterLine.start());
        ASSERT_TRUE(m_slaveLine.start());
        ASSERT_TRUE(m_relay.start(m_masterLine.endB(), m_slaveLine.endA(), c.baud, c.characterBits));
        ASSERT_TRUE(m_peer.openSerial(m_slaveLine.endB(), c.ascii));
        configureSerial(m_master, m_masterLine.endA(), c.ascii);
        m_master.BaudIndex = c.baudIndex;
        m_master.ParityCode = c.parityCode;
        m_master.StopBitsCode = c.stopBitsCode;
        m_master.TimeoutMs = 2000;
        ASSERT_TRUE(m_master.OpenLink());
    }

    // Runs a handle `runs` times, each run started from the previous one's result handler, so
    // nothing but the master itself holds the next request back.
    void runBackToBack(int handle, int runs, int code = NoError)
    {
        int left = runs;
        auto next = [&](int h) {
            if (h == handle && --left > 0)
                m_master.RunRequest(handle);
        };
        const auto onOk = QObject::connect(&m_master, &ModbusMaster::ResultOk, &m_master, next);
        const auto onError = QObject::connect(&m_master, &ModbusMaster::ResultError, &m_master, next);
        m_master.RunRequest(handle);
        ASSERT_TRUE(m_recorder.waitForCount(runs, 20000));
        QObject::disconnect(onOk);
        QObject::disconnect(onError);
        for (const auto &event : m_recorder.events())
            ASSERT_EQ(event.code, code);
    }

    rigwell::testing::PtyPair m_masterLine;
    rigwell::testing::PtyPair m_slaveLine;
    LineRelay m_relay;
    RawPeer m_peer;
    ModbusMaster m_master;
    ResultRecorder m_recorder{m_master};
};

class LineSilenceTest : public LineFixture, public ::testing::WithParamInterface<LineCase>
{
protected:
    void SetUp() override
    {
        LineFixture::SetUp();
        if (!IsSkipped())
            openLine(GetParam());
    }
};

TEST_P(LineSilenceTest, SilenceBeforeEachRequestFollowsTheFraming)
{
    const LineCase &c = GetParam();
    m_master.DefineReadHoldingRegisters(1, 1, 10, 2, 0);
    m_master.DefineReadHoldingRegisters(2, 1, 100, 130, 0); // two requests in one run
    runBackToBack(1, 4);
    m_recorder.clear();
    runBackToBack(2, 2);
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(quint16(m_master.RegisterValue(2, i)), RawPeer::registerAt(100 + i)) << "item " << i;

    const std::vector<LineRelay::Byte> log = m_relay.takeLog();
    const std::vector<qint64> silences = rigwell::testing::silencesBeforeRequests(log, c.ascii ? 0 : kRtuRequestBytes);
    ASSERT_EQ(silences.size(), 4u + 2 * 2 - 1);
    const qint64 shortest = *std::min_element(silences.begin(), silences.end());
    if (c.ascii) {
        // ASCII frames end with CR LF and need no silence: requests follow their replies at once.
        EXPECT_LT(shortest, frameSilenceNs(c)) << "ASCII requests were held back";
        return;
    }
    for (size_t i = 0; i < silences.size(); ++i)
        EXPECT_GE(silences[i], frameSilenceNs(c)) << "request " << i + 1 << " after " << silences[i] << " ns";
}

// A request that timed out still took its wire time: the next one waits for the silence after
// its last byte, not after the moment it was written (that would leave no silence at all here).
// Both ends of this silence are the master's writes as the relay read them, each a little late by
// a varying amount: one character of the silence is left to that.
TEST_F(LineFixture, SilenceCountsFromTheLastByteOfTheOwnRequest)
{
    const LineCase slowLine{"Rtu1200_8N1", 2, 1200, 0, 0, 10, false}; // 8 bytes: 66.7 ms on the wire
    openLine(slowLine);
    m_peer.mode = RawPeer::Mode::Silent;
    m_master.TimeoutMs = 5;
    m_master.DefineReadHoldingRegisters(1, 1, 10, 2, 0);
    runBackToBack(1, 3, TimeOutError);
    spinFor(150); // the last request leaves the relay
    const std::vector<qint64> silences = rigwell::testing::silencesBeforeRequests(m_relay.takeLog(), kRtuRequestBytes);
    ASSERT_EQ(silences.size(), 2u);
    for (size_t i = 0; i < silences.size(); ++i)
        EXPECT_GE(silences[i], frameSilenceNs(slowLine) * 5 / 7) // 2.5 of 3.5 characters
            << "request " << i + 1 << " after " << silences[i] << " ns";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineSilenceTest,
                         ::testing::Values(LineCase{"Rtu9600_8N1", 5, 9600, 0, 0, 10, false},
                                           LineCase{"Rtu19200_8N2", 7, 19200, 0, 1, 11, false},
                                           LineCase{"Rtu4800_8N2", 4, 4800, 0, 1, 11, false},
                                           LineCase{"Rtu38400_8N1", 8, 38400, 0, 0, 10, false},
                                           LineCase{"Ascii9600_8N1", 5, 9600, 0, 0, 10, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
