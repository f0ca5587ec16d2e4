// Awaiting one Modbus result on the TCP master against the fake controller: the wait knows its
// own run, tells how it ended and writes one line when it runs out.
#include "core/modbus/awaited_runs.h"
#include "core/modbus/modbus_master.h"
#include "master_test_support.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using modbus::AwaitedRuns;
using modbus::ModbusMaster;
using platform::WaitResult;

namespace {

// Handle 7 is defined once in SetUp and reused by every case, so a run one case leaves pending can
// still be running when the next case starts.
constexpr int kHandle = 7;
// Modbus function code 3 (read holding registers), under which the fake arms the faults below for
// the address.
constexpr int kReadHolding = 3;

class AwaitOnTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        modbus::testing::configureTcp(master, server.port());
        master.TimeoutMs = 1500;
        ASSERT_TRUE(master.OpenLink());
        // Reads 4 holding registers from 316 at unit 1, so item 1 of the handle's buffer is
        // address 317.
        master.DefineReadHoldingRegisters(kHandle, 1, 316, 4, 0);
        controller.setHoldingRegister(317, 42);
    }

    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    ModbusMaster master;
    platform::AbortToken abort;
    QStringList lines;
    // Every line the waiter reports is collected in `lines`, which the tests compare with the one
    // time-out line they expect.
    AwaitedRuns awaited{master, {}, abort, [this](const QString &line) { lines << line; }};
};

} // namespace

TEST_F(AwaitOnTcp, EndsWithItsOwnRunAndSaysHow)
{
    struct Case
    {
        const char *name;
        std::function<void(fake::FakeControllerState &)> fault;
        int limitMs;
        WaitResult wait;
        bool succeeded;
    };
    // The first two cases pass -1 and end on the controller's reply. The silent case gives the
    // wait 300 ms, well under the master's 1500 ms time-out, so the wait runs out while the run is
    // still pending.
    const Case cases[] = {
        {"answered", [](fake::FakeControllerState &) {}, -1, WaitResult::Replied, true},
        {"exception", [](fake::FakeControllerState &c) { c.addException(kReadHolding, 316, 2, 1); }, -1,
         WaitResult::Replied, false},
        {"silent within the limit", [](fake::FakeControllerState &c) { c.addSilence(kReadHolding, 316, 1); }, 300,
         WaitResult::TimedOut, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // The fault is armed for a single request (trailing 1), so it hits this case's run and
        // leaves later runs answered.
        c.fault(controller);
        const AwaitedRuns::RunEnd end = awaited.await(kHandle, QStringLiteral("Read back"), c.limitMs);
        EXPECT_EQ(end.wait, c.wait);
        EXPECT_EQ(end.succeeded, c.succeeded);
        EXPECT_EQ(end.ok(), c.wait == WaitResult::Replied && c.succeeded);
        // One line for a wait that ran out, none otherwise (the master's handler reports errors).
        EXPECT_EQ(lines, c.wait == WaitResult::TimedOut ? QStringList{QStringLiteral("Read back: no result in time")}
                                                        : QStringList{});
        // After a timed-out wait the master still holds the run until its own time-out. The next
        // case must not start until it has ended.
        modbus::testing::spinUntil([&] { return !master.IsRequestPending(kHandle); }, 3000);
    }
    // Item 1 is address 317: the answered run stored 42 there, and the failed runs after it left
    // the value as it was.
    EXPECT_EQ(master.RegisterValue(kHandle, 1), 42);
}

TEST_F(AwaitOnTcp, ResultOfAnEarlierRunDoesNotEndTheWait)
{
    // The earlier run is refused; the awaited one, queued behind it, is answered.
    controller.addException(kReadHolding, 316, 2, 1);
    // This run is started by hand and refused; its error result arrives while the await below is
    // already waiting.
    master.RunRequest(kHandle);
    const AwaitedRuns::RunEnd end = awaited.await(kHandle, QStringLiteral("Read back"));
    EXPECT_TRUE(end.ok());
    // Two ended runs: the refused one started by hand, and the run the wait queued behind it and
    // took as its own.
    EXPECT_EQ(master.RunsEnded(kHandle), 2u);
}

TEST_F(AwaitOnTcp, ClosedLinkEndsTheWaitAtOnce)
{
    controller.addSilence(kReadHolding, 316, 1);
    // Closes the link 100 ms in, while the silent request is still pending. The wait must end with
    // LinkClosed at once rather than run out, so no time-out line is written.
    QTimer::singleShot(100, &master, [this] { master.CloseLink(); });
    const AwaitedRuns::RunEnd end = awaited.await(kHandle, QStringLiteral("Read back"));
    EXPECT_EQ(end.wait, WaitResult::LinkClosed);
    EXPECT_FALSE(end.ok());
    EXPECT_TRUE(lines.isEmpty());
}
