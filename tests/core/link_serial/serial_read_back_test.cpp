// The read-back of the power-on and safe values over the serial link (RTU and ASCII on a socat
// pty pair) against the fake controller.
#include "read_back_rig.h"
#include "support/serial_rig.h"

#include "core/state/state_replacement.h"
#include "fake_controller/fake_controller_state.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// The parameter picks the framing (false: RTU, true: ASCII), so each test below runs once over
// each framing and is named by the generator at the end of the file.
class SerialReadBack : public ::testing::TestWithParam<bool> // true: ASCII
{
protected:
    void SetUp() override
    {
        // Starts the fake controller behind the pty pair with the read-back models and a 500 ms
        // timeout; ASSERT_TRUE ends SetUp on failure and prints the rig's error text.
        ASSERT_TRUE(serial.start({.models = readBackModels(false),
                                  .versions = fake::FakeVersions{0, 0},
                                  .ascii = GetParam(),
                                  .timeoutMs = 500,
                                  .englishTexts = false}))
            << serial.errorString().toStdString();
        // Loads the pattern into the fake controller, so each block read back has known values
        // that expectReadBack compares against.
        preload(controller, values);

        // Read back at any library version on this link.
        rig.s.ModbusLibVersionNum = 0;
        rig.s.IOLibVersionNum = 0;
        rig.session.MBRTUMode = true;
        rig.session.CommunicationMode = state::kModeOnlineCom;
        // The slots are set before the sentinels, and setSentinels puts marker values into state
        // (the last test finds 77 in DOPowerOnValue[1][0]), so a block left unread still shows its
        // marker.
        rig.setSlots(readBackModels(false));
        setSentinels(rig.s);
    }
    void TearDown() override { serial.stop(); }

    MappingRig rig;
    // Declared after rig, because it is built on rig's context and serial results and needs them
    // to exist first.
    SerialRig serial{rig.ctx, rig.serial};
    fake::FakeControllerState &controller = serial.fake.controller;
    BlockValues values = BlockValues::pattern();
};

} // namespace

// Rebuilding the mapping runs the read-back; the controller must have seen the four expected
// requests, and a Tag of "-1" afterwards means no request is still awaited.
TEST_P(SerialReadBack, ReadsTheFourBlocksInOrderAndStoresThem)
{
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values);
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

TEST_P(SerialReadBack, SilentBlockIsReportedAndTheNextIsStillRead)
{
    // The silenced block is the third in the flag list below: it stays unread and the status line
    // reports the time-out, yet the fourth block is still requested and stored.
    controller.addSilence(3, 320);
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 ModBus ResultError  time out."));
    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values, {true, true, false, true});
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_P(SerialReadBack, BusyBlockLeavesItsValuesUnknownAndUnsaved)
{
    // An exception reply marks its block unknown rather than storing it; the block is then listed
    // as lost, and the refusal text for unread state names it.
    controller.addException(3, 320, 6, 1);
    rig.mapping.RebuildAddressMapping();
    expectReadBack(rig.s, values, {true, true, false, true});
    EXPECT_EQ(rig.s.lostNames(), QStringList{QStringLiteral("the AO power-on values of slot 3")});
    EXPECT_TRUE(state::unreadRefusal(rig.s).contains(QStringLiteral("the AO power-on values of slot 3")));
}

TEST_P(SerialReadBack, CyclicReadsRunningMeanwhileKeepTheirOwnValues)
{
    // Distinct values in the four I/O areas: a read-back that took a poll's reply would show them.
    const fake::FakeLayout &layout = controller.layout();
    for (int i = 0; i < layout.doTotal; ++i)
        controller.setCoil(i, true);
    for (int i = 0; i < layout.aoTotal; ++i)
        controller.setHoldingRegister(i, 4242);
    modbus::ModbusMaster &master = rig.ctx.mbRTU;
    // Four cyclic polls on handles 11 to 14 cover all four I/O areas and run while the read-back
    // goes on, sharing the one link.
    master.DefineReadDiscreteInputs(11, 3, 0, layout.diTotal + layout.slotCount(), 10);
    master.DefineReadCoils(12, 3, 0, layout.doTotal, 10);
    master.DefineReadInputRegisters(13, 3, 0, layout.aiTotal, 10);
    master.DefineReadHoldingRegisters(14, 3, 0, layout.aoTotal, 10);
    int polls = 0;
    QObject::connect(&rig.serial, &link_serial::SerialLinkResults::pollResult, [&](int) { ++polls; });
    for (int handle = 11; handle <= 14; ++handle)
        master.StartRequest(handle);

    rig.mapping.RebuildAddressMapping();
    // Taken right after the read-back, so polls that finish later are not counted as running
    // during it.
    const int pollsDuringReadBack = polls;
    for (int handle = 11; handle <= 14; ++handle)
        master.StopRequest(handle);

    EXPECT_GT(pollsDuringReadBack, 0);
    EXPECT_EQ(readBackRequests(controller), kFourSlotReadBacks);
    expectReadBack(rig.s, values);
    // Each poll kept its own reply (coil true, register 4242) while the read-back still stored the
    // pattern, so no reply went to the wrong side.
    EXPECT_TRUE(master.CoilValue(12, 0));
    EXPECT_EQ(master.RegisterValue(14, 0), 4242);
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    // Spin the last poll results out before the link closes.
    spinUntil([&] {
        for (int handle = 11; handle <= 14; ++handle)
            if (master.IsRequestPending(handle))
                return false;
        return true;
    }, 3000);
}

TEST_P(SerialReadBack, LinkThatStaysBusyEndsTheReadBack)
{
    // With a Tag of "19" the link already waits for a reply, so the read-back waits for it to be
    // free until the 300 ms abort limit.
    rig.ctx.abort.setDefaultLimitMs(300);
    rig.ctx.mbRTU.Tag = QStringLiteral("19"); // another request's reply never comes
    rig.mapping.RebuildAddressMapping();
    // The link never freed up: nothing was sent, all four blocks stay unread, the other request's
    // Tag is left as it was, and the status reports a time-out.
    EXPECT_TRUE(readBackRequests(controller).empty());
    expectReadBack(rig.s, values, {false, false, false, false});
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("19"));
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 ModBus ResultError  time out."));
}

INSTANTIATE_TEST_SUITE_P(Framings, SerialReadBack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Ascii" : "Rtu");
                         });

// Results are delivered straight to the results object without a running link, to check which
// handle and pending code pairs count as the awaited read-back.
TEST(SerialLinkResults, OnlyTheAwaitedReadBackClearsThePendingCode)
{
    MappingRig rig;
    rig.setSlots(readBackModels(false));
    rig.mapping.RebuildAddressMapping(); // the counts, without a link
    setSentinels(rig.s);
    modbus::ModbusMaster &master = rig.ctx.mbRTU;

    // Only handle 2 under code "-4" is the awaited read-back and resets the code to "-1"; poll
    // handles, a table write and other pending codes leave it unchanged.
    const struct {
        const char *pending;
        int handle;
        const char *after;
    } cases[] = {
        {"-5", 12, "-5"},   // a poll result
        {"-5", 15, "-5"},   // a table write
        {"7", 2, "7"},      // another awaited reply: not a read-back
        {"-4", 2, "-1"},    // the awaited AO safe values
    };
    for (const auto &c : cases) {
        master.Tag = QLatin1String(c.pending);
        rig.serial.mbRTU_ResultOk(c.handle);
        EXPECT_EQ(master.Tag, QLatin1String(c.after)) << c.pending << " " << c.handle;
    }
    // The reply buffer was empty: the AO safe values of slot 3 (3526) took its zeros, the block
    // whole (its inputs' entries too).
    EXPECT_EQ(rig.s.AOSafeValue[3][0], 0);
    EXPECT_EQ(rig.s.AOSafeValue[3][7], 0);
    // Still the sentinel: only the awaited AO safe block was stored, and none of the other
    // deliveries wrote to state.
    EXPECT_EQ(rig.s.DOPowerOnValue[1][0], 77);

    // Each error is reported by handle and code; the poll handles name their area (DO, AO), handle
    // 2 names none, and code 0 on handle 2 leaves an empty status.
    const struct {
        int handle, code;
        const char *status;
    } errors[] = {
        {2, 10, "03:04:05 ModBus ResultError  time out."},
        {12, 15, "03:04:05 ModBus ResultError Read DO  read error, bad frame."},
        {14, 21, "03:04:05 ModBus ResultError Read AO  connection failed."},
        {2, 0, ""},
    };
    master.Tag = QStringLiteral("-3");
    for (const auto &e : errors) {
        rig.serial.mbRTU_ResultError(e.handle, e.code);
        EXPECT_EQ(rig.ctx.status.text(), QLatin1String(e.status)) << e.handle;
        EXPECT_EQ(master.Tag, QStringLiteral("-3")); // the waiter sets it back itself
    }
}
