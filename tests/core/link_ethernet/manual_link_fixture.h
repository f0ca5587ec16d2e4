#pragma once

#include "support/writable_state.h"
#include "core/link_ethernet/ethernet_link.h"
#include "link_test_support.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>
#include "support/test_address.h"

namespace rigwell::link_ethernet::testing {

// An Ethernet link to the fake controller (unit 3) on a test context, for tests that drive the
// console by hand: the handshake, which has tests of its own, does not start on connect.
struct ManualLinkTest : ::testing::Test
{
    explicit ManualLinkTest(const QStringList &slotModels)
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(3000);
        core.session.ControllerType = state::kTypeSlotController;
        fake.controller.setUnitId(3);
        fake.controller.setSlotModels(slotModels);
        QObject::disconnect(&link, &EthernetLink::consoleConnected, &link.handshake(), nullptr);
    }

    // `answered`: as if the controller had answered (the state replaced), so the test sets up
    // the state a read-out leaves; false leaves that to the first reply.
    void connectAndWait(bool answered = true)
    {
        core.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(core).ConnectedAddress = rigwell::testing::loopbackAddress();
        link.cmdConnect_Click();
        ASSERT_EQ(link.wsk3500().waitConnected(3000), ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), ExchangeResult::Replied);
        if (answered)
            rigwell::testing::controllerAnswered(core);
    }

    // Connected, and the Connect over as if the skipped handshake had ended: the flows a test
    // runs by hand may start (the runner refuses them while a Connect is under way).
    void connectAndEndTheConnect()
    {
        connectAndWait();
        emit link.handshake().finished(HandshakeEnd::Released);
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    state::SessionState &session = core.session;
    FakeEthernetController fake;
    EthernetLink link{core, fake.ports()};
};

} // namespace rigwell::link_ethernet::testing
