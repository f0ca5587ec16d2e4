// The result events of the Modbus TCP link and the opening with a bad address.
#include "support/writable_state.h"
#include "read_back_rig.h"
#include "support/pty_pair.h"

#include "core/modbus/modbus_result_texts.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/test_address.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

// For each case, ResultError must set the status line, and must mark only the case's own handle in
// RequestDone when `releases` is true, or no handle at all otherwise. In the table, handles 1, 2
// and 20 release nothing.
TEST(ModbusTcpLinkResults, ErrorReportsAndReleasesTheAwaitedHandles)
{
    MappingRig rig;
    // Online, every code writes its line. Offline, code 20 leaves the status as it was, as the
    // last test shows.
    rig.session.CommunicationMode = state::kModeOnlineEthernet;
    const struct {
        int handle, code;
        const char *status;
        bool releases;
    } cases[] = {
        {2, 10, "03:04:05 ModBus ResultError Read DO  time out.", false},
        {9, 15, "03:04:05 ModBus ResultError Read AO power on value read error, bad frame.", true},
        {7, 21, "03:04:05 ModBus ResultError Read DO power on value connection failed.", true},
        {1, 20, "03:04:05 ModBus ResultError Read DI  connection closed.", false},
        {6, 22, "03:04:05 ModBus ResultError Write AO  request not defined.", true},
        {8, 10, "03:04:05 ModBus ResultError Read DO safe value time out.", true},
        {10, 10, "03:04:05 ModBus ResultError Read AO safe value time out.", true},
        {14, 10, "03:04:05 ModBus ResultError Clear CPU reset counts time out.", true},
        {20, 99, "03:04:05 ModBus ResultError Unknown Handle unknown error.", false},
        {5, 0, "", true}, // code 0 empties the status box
    };
    for (const auto &c : cases) {
        // Resetting before each case means only this call's marks are seen. The "before" text
        // shows that an empty expected status comes from clearing, not from never writing.
        rig.session.RequestDone.fill(false);
        rig.ctx.status.setText(QStringLiteral("before"));
        rig.tcp.Modbus_ResultError(c.handle, c.code);
        EXPECT_EQ(rig.ctx.status.text(), QLatin1String(c.status)) << c.handle;
        for (int h = 0; h < state::kRequestHandles; ++h)
            EXPECT_EQ(rig.session.RequestDone[std::size_t(h)], c.releases && h == c.handle) << c.handle << " " << h;
    }
}

TEST(ModbusTcpLinkResults, EachSuccessMarksOnlyItsOwnHandle)
{
    MappingRig rig;
    int polls = 0;
    // `polls` adds the emitted handle, so a single emission for handle 3 gives 3 and no emission
    // gives 0.
    QObject::connect(&rig.tcp, &link_ethernet::ModbusTcpLink::pollResult, [&](int handle) { polls += handle; });
    rig.tcp.watchdog().setWatchdogTime(QStringLiteral("6"));
    for (int handle = 0; handle <= 20; ++handle) {
        rig.session.RequestDone.fill(false);
        polls = 0;
        rig.tcp.Modbus_ResultOk(handle);
        // Handles 5 to 14 are marked done, handles 1 to 4 emit pollResult instead, and 0 and 15 to
        // 20 do neither. Every success leaves the status empty.
        const bool awaited = handle >= 5 && handle <= 14;
        for (int h = 0; h < state::kRequestHandles; ++h)
            EXPECT_EQ(rig.session.RequestDone[std::size_t(h)], awaited && h == handle) << handle << " " << h;
        EXPECT_EQ(polls, handle >= 1 && handle <= 4 ? handle : 0) << handle;
        EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << handle;
    }
}

// A mixed module's block is stored whole: its outputs and the entries of its inputs, which Set
// All writes back as held.
TEST(ModbusTcpLinkResults, MixedModuleReadBackTakesItsWholeBlock)
{
    MappingRig rig;
    rig.setSlots({QStringLiteral("34028U"), QStringLiteral(""), QStringLiteral("34026P")});
    rig.s.AOCount[0] = 8;
    rig.s.AOCount[2] = 2;
    // As the checks on slot 1 and on AOSafeValue show, entries that nothing writes keep the
    // sentinel 77.
    setSentinels(rig.s);
    for (int position = 0; position < 24; ++position)
        rig.ctx.Modbus.setRegisterValue(9, position, 500 + position);

    rig.tcp.Modbus_ResultOk(9);

    // Slot 0 takes positions 0 to 7 (500 to 507). Slot 2's eight entries come from positions 16 to
    // 23 (516 to 523), though its AOCount is 2. Handle 9 fills only power-on values, so
    // AOSafeValue keeps 77.
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(rig.s.AOPowerOnValue[0][std::size_t(ch)], 500 + ch) << ch;
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(rig.s.AOPowerOnValue[2][std::size_t(ch)], 516 + ch) << ch;
    EXPECT_EQ(rig.s.AOPowerOnValue[2][6], 522);
    EXPECT_EQ(rig.s.AOPowerOnValue[2][7], 523);
    EXPECT_EQ(rig.s.AOPowerOnValue[1][0], 77);
    EXPECT_EQ(rig.s.AOSafeValue[2][6], 77);
    EXPECT_TRUE(rig.session.RequestDone[9]);
}

TEST(ModbusTcpLinkResults, ReadBackAgainstASilentControllerEndsAtTheWaitsLimit)
{
    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    ASSERT_TRUE(server.listen());
    controller.setUnitId(3);
    controller.setVersions({166, 162});
    ASSERT_TRUE(controller.setSlotModels(readBackModels()));
    // The expectations below require that the controller answers none of the read-back requests.
    controller.addSilence(-1);

    MappingRig rig;
    rig.tcp.setModbusPort(server.port());
    rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
    rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
    rig.tcp.setConsoleConnected(true);
    rig.setSlots(readBackModels());
    rig.session.CommunicationMode = state::kModeOnlineEthernet;
    setSentinels(rig.s);
    // Shorter than the link's own time-out: only the limit can end these waits.
    rig.ctx.abort.setDefaultLimitMs(200);

    // The rebuild sends the read-back requests on handles 7 to 10. With no reply, each wait ends
    // at the 200 ms limit, so the call returns with nothing marked and the sentinels intact.
    rig.mapping.RebuildAddressMapping();

    for (int handle = 7; handle <= 10; ++handle)
        EXPECT_FALSE(rig.session.RequestDone[std::size_t(handle)]) << handle;
    expectReadBack(rig.s, BlockValues::pattern(), {false, false, false, false});
    EXPECT_FALSE(readBackRequests(controller).empty());
    rig.ctx.Modbus.CloseLink();
}

// The link takes only the address Connect read (texts are refused there); without one it opens
// nothing.
TEST(ModbusTcpLinkOpen, WithoutAConnectedAddressClosesTheLinkAndReports)
{
    // An address, an octet out of range and an empty text all fail the same way, because no
    // ConnectedAddress is set on a fresh rig.
    for (const char *typed : {"127.0.0.1", "10.0.0.300", ""}) {
        MappingRig rig;
        rig.ctx.Modbus.IPOctet1 = 127;
        rig.ctx.Modbus.IPOctet4 = 1;
        rig.ctx.Modbus.TcpPort = int(freeTcpPort());
        // The link is opened first, on a free port, so the test can see OpenMBTCPConnection close
        // it.
        ASSERT_TRUE(rig.ctx.Modbus.OpenLink());
        rig.ctx.session.IPText = QString::fromLatin1(typed);
        EXPECT_FALSE(rig.tcp.OpenMBTCPConnection()) << typed;
        EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05Error: no controller address has been connected"));
        EXPECT_FALSE(rig.ctx.Modbus.IsLinkOpen()) << typed;
        EXPECT_EQ(rig.session.PollInterval, 0) << typed; // the later steps did not run
    }
}

// Code 15 with a nonzero exception names it in two-digit decimal plus a description; 0x2B has no
// description and gives "43 (unknown exception)". Code 15 with exception 0 means a bad frame. Code
// 10 is a time-out, and other codes are unknown errors.
TEST(ModbusTcpLinkResults, ErrorTextNamesTheExceptionItsCodeAndABadFrame)
{
    const struct {
        int code, exception;
        const char *text;
    } cases[] = {
        {15, 4, " read error, exception 04 (server device failure)."},
        {15, 2, " read error, exception 02 (illegal data address)."},
        {15, 0x2B, " read error, exception 43 (unknown exception)."},
        {15, 0, " read error, bad frame."},
        {10, 0, " time out."},
        {99, 0, " unknown error."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modbus::ModbusErrorText(c.code, c.exception), QLatin1String(c.text)) << c.exception;
}

// Runs that our own Disconnect ended write nothing: the line of the flow or Disconnect that
// closed the link stays. Any other failure off line is still said.
TEST(ModbusTcpLinkResults, RunsEndedByOurOwnDisconnectLeaveTheLastLine)
{
    MappingRig rig;
    rig.session.CommunicationMode = state::kModeOffline;
    rig.ctx.status.setText(QStringLiteral("the Disconnect's line"));
    // Off line, code 20 (connection closed) keeps the Disconnect's line, but code 10 (time out)
    // still replaces it.
    rig.tcp.Modbus_ResultError(1, 20);
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("the Disconnect's line"));
    rig.tcp.Modbus_ResultError(1, 10);
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 ModBus ResultError Read DI  time out."));
}
