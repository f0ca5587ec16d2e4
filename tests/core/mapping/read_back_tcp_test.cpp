// A rebuild on the Ethernet link against the fake controller: the link is reopened with the new
// totals, the cyclic reads follow them and the power-on and safe values are read back.
#include "support/writable_state.h"
#include "read_back_rig.h"

#include "core/state/state_replacement.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/test_address.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class TcpReadBack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        controller.setUnitId(3);
        controller.setVersions({166, 162});
        ASSERT_TRUE(controller.setSlotModels(readBackModels()));
        preload(controller, values);

        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rig.tcp.setConsoleConnected(true);
        rig.setSlots(readBackModels());
        rig.session.CommunicationMode = state::kModeOnlineEthernet;
        setSentinels(rig.s);
    }

    // The first request of a function from address 0 (a cyclic read), if any came.
    std::optional<LoggedRequest> cyclic(int function) const
    {
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.function == function && e.address == 0 && e.unit == 3)
                return LoggedRequest{e.function, e.address, e.quantity};
        return std::nullopt;
    }

    bool allCyclicReadsSeen(std::initializer_list<int> functions) const
    {
        for (int f : functions)
            if (!cyclic(f))
                return false;
        return true;
    }

    MappingRig rig;
    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    BlockValues values = BlockValues::pattern();
};

} // namespace

TEST_F(TcpReadBack, ReadsTheFourBlocksInOrderAndStoresThem)
{
    rig.session.PollInterval = 250;
    rig.mapping.RebuildAddressMapping();

    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values);
    EXPECT_EQ(rig.session.PollInterval, 1000);
    EXPECT_TRUE(rig.ctx.Modbus.IsLinkOpen());
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    for (int handle = 7; handle <= 10; ++handle)
        EXPECT_TRUE(rig.session.RequestDone[std::size_t(handle)]);
}

TEST_F(TcpReadBack, CyclicReadsFollowTheNewTotals)
{
    rig.tcp.setMonitoringEnabled(true);
    rig.mapping.RebuildAddressMapping();
    ASSERT_TRUE(spinUntil([&] { return allCyclicReadsSeen({1, 2, 3, 4}); }, 5000));

    // The fake lays the modules out with its own table: both sides must agree.
    const fake::FakeLayout &layout = controller.layout();
    EXPECT_EQ(*cyclic(2), (LoggedRequest{2, 0, layout.diTotal + 4}));
    EXPECT_EQ(*cyclic(1), (LoggedRequest{1, 0, layout.doTotal}));
    EXPECT_EQ(*cyclic(4), (LoggedRequest{4, 0, layout.aiTotal}));
    EXPECT_EQ(*cyclic(3), (LoggedRequest{3, 0, layout.aoTotal}));
    EXPECT_EQ(rig.s.DITotal + rig.s.TotalSlot, 22);
    EXPECT_EQ(rig.s.AOTotal, 2);
    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values);
}

TEST_F(TcpReadBack, BelowIoLibrary155TheLinkIsReopenedButNothingIsReadBack)
{
    rig.s.IOLibVersionNum = 154;
    controller.setVersions({166, 154});
    // The 3550 takes no points below 162: new totals for the cyclic reads.
    rig.tcp.setMonitoringEnabled(true);
    rig.mapping.RebuildAddressMapping();
    ASSERT_TRUE(spinUntil([&] { return allCyclicReadsSeen({1, 2, 3, 4}); }, 5000));
    EXPECT_EQ(*cyclic(1), (LoggedRequest{1, 0, 2 + 1}));
    EXPECT_EQ(*cyclic(2), (LoggedRequest{2, 0, 8 + 2 + 4}));
    EXPECT_TRUE(readBackRequests(controller).empty());
    expectReadBack(rig.s, values, {false, false, false, false});
}

TEST_F(TcpReadBack, SilentBlockIsReportedAndTheOthersAreStillRead)
{
    controller.addSilence(1, 576);
    rig.mapping.RebuildAddressMapping();

    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 ModBus ResultError Read DO safe value time out."));
    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values, {true, false, true, true});
}

TEST_F(TcpReadBack, BlockWithoutWholeReplyLeavesItsValuesUnknownUntilReadAgain)
{
    // Busy (exception 06) or silent: the AO power-on values held before are not the controller's,
    // and no save may write them as such; the next whole read takes the mark away.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "exception 06" : "no reply");
        if (busy)
            controller.addException(3, 320, 6, 1);
        else
            controller.addSilence(3, 320, 1);
        rig.mapping.RebuildAddressMapping();
        expectReadBack(rig.s, values, {true, true, false, true});
        EXPECT_EQ(rig.s.lostNames(), QStringList{QStringLiteral("the AO power-on values of slot 3")});
        EXPECT_FALSE(rig.s.aoValue(false, 3, 6).known());
        EXPECT_TRUE(rig.s.aoValue(true, 3, 6).known());
        EXPECT_TRUE(state::unreadRefusal(rig.s).contains(QStringLiteral("the AO power-on values of slot 3")))
            << state::unreadRefusal(rig.s).toStdString();

        rig.mapping.RebuildAddressMapping();
        expectReadBack(rig.s, values);
        EXPECT_FALSE(rig.s.anyLost());
        EXPECT_EQ(state::unreadRefusal(rig.s), QString());
        setSentinels(rig.s);
    }
}

TEST_F(TcpReadBack, NoReadOfQuantityZeroIsDefinedOrStarted)
{
    // No AO module: the AO poll is neither defined nor started, and nothing reports it.
    const QStringList models{QStringLiteral("3552"), QStringLiteral("34017")};
    ASSERT_TRUE(controller.setSlotModels(models));
    rig.setSlots(models);
    rig.session.CommunicationMode = state::kModeOffline;
    rig.tcp.setMonitoringEnabled(true);
    rig.mapping.RebuildAddressMapping();
    ASSERT_TRUE(spinUntil([&] { return allCyclicReadsSeen({1, 2, 4}); }, 5000));
    // The AO read would have followed the AI read at once.
    EXPECT_FALSE(spinUntil([&] { return cyclic(3).has_value(); }, 300));
    EXPECT_FALSE(rig.tcp.isPollRequestDefined(modbus::tcp_handle::kPollAO));
    EXPECT_TRUE(rig.tcp.isPollRequestDefined(modbus::tcp_handle::kPollDI));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    EXPECT_TRUE(readBackRequests(controller).empty()); // "OfflineMode" reads nothing back
}

TEST_F(TcpReadBack, WithoutConsoleTheLinkIsNotOpened)
{
    rig.tcp.setConsoleConnected(false);
    rig.session.CommunicationMode = state::kModeOffline;
    rig.mapping.RebuildAddressMapping();
    EXPECT_FALSE(rig.ctx.Modbus.IsLinkOpen());
    EXPECT_EQ(rig.session.PollInterval, 0);
    EXPECT_TRUE(controller.requestLog().isEmpty());
}
