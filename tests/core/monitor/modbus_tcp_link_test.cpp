// The result events of the Modbus TCP link and the opening with a bad address.
#include "read_back_rig.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

// Each case feeds Modbus_ResultError one handle and code, then checks two things: the exact status
// line, and that RequestDone is set for that handle alone when `releases` is true. Handles 2 and
// 20 release nothing. Code 0 must leave the status box empty, not leave the previous text.
TEST(ModbusTcpLinkResults, ErrorReportsAndReleasesTheAwaitedHandles)
{
    MappingRig rig;
    const struct {
        int handle, code;
        const char *status;
        bool releases;
    } cases[] = {
        {2, 10, "03:04:05 ModBus ResultError Read DO  time out.", false},
        {9, 15, "03:04:05 ModBus ResultError Read AO power on value read error.", true},
        {7, 21, "03:04:05 ModBus ResultError Read DO power on value unknown error.", true},
        {8, 10, "03:04:05 ModBus ResultError Read DO safe value time out.", true},
        {10, 10, "03:04:05 ModBus ResultError Read AO safe value time out.", true},
        {14, 10, "03:04:05 ModBus ResultError Clear CPU reset counts time out.", true},
        {20, 99, "03:04:05 ModBus ResultError Unknown Handle unknown error.", false},
        {5, 0, "", true}, // code 0 empties the status box
    };
    for (const auto &c : cases) {
        // Clearing every flag first means a handle released by an earlier case cannot pass this
        // case's check.
        rig.s.RequestDone.fill(false);
        // A known text before the call shows that the call replaced the line; the code-0 case
        // expects it emptied rather than left as "before".
        rig.ctx.status.setText(QStringLiteral("before"));
        rig.tcp.Modbus_ResultError(c.handle, c.code);
        EXPECT_EQ(rig.ctx.status.text(), QLatin1String(c.status)) << c.handle;
        for (int h = 0; h < state::kRequestHandles; ++h)
            EXPECT_EQ(rig.s.RequestDone[std::size_t(h)], c.releases && h == c.handle) << c.handle << " " << h;
    }
}

TEST(ModbusTcpLinkResults, SuccessMarksOnlyItsOwnHandle)
{
    MappingRig rig;
    int polls = 0;
    // The handles that pollResult reports are summed. Only 3 is expected: handle 12 would give 12,
    // and both handles would give 15.
    QObject::connect(&rig.tcp, &monitor::ModbusTcpLink::pollResult, [&](int handle) { polls += handle; });
    rig.tcp.Modbus_ResultOk(12);
    rig.tcp.Modbus_ResultOk(3);
    for (int h = 0; h < state::kRequestHandles; ++h)
        EXPECT_EQ(rig.s.RequestDone[std::size_t(h)], h == 12) << h;
    EXPECT_EQ(polls, 3);
}

// Each address must fail to open, close the already open master link, and report why.
TEST(ModbusTcpLinkOpen, AddressThatIsNotFourOctetsClosesTheLinkAndReports)
{
    const struct {
        const char *address;
        const char *status;
    } cases[] = {
        {"a/b", "03:04:05Error: the IP address \"a/b\" does not have four parts"},
        {"10.0.0", "03:04:05Error: the IP address \"10.0.0\" does not have four parts"},
        {"10.0.x.1", "03:04:05Error: part 3 of the IP address \"10.0.x.1\" is not a number"},
        {"10.0.0.300", "03:04:05Error: part 4 of the IP address \"10.0.0.300\" is not between 0 and 255"},
        {"", "03:04:05Error: the IP address \"\" does not have four parts"},
    };
    for (const auto &c : cases) {
        // A fresh rig for every case, so a link or status left by one case cannot carry into the
        // next.
        MappingRig rig;
        rig.ctx.Modbus.IPOctet1 = 127;
        rig.ctx.Modbus.IPOctet4 = 1;
        rig.ctx.Modbus.TcpPort = int(freeTcpPort());
        // The master link is opened first so the test can show that the bad address closes it
        // again.
        ASSERT_TRUE(rig.ctx.Modbus.OpenLink());
        rig.tcp.setAddressText(QString::fromLatin1(c.address));
        EXPECT_FALSE(rig.tcp.OpenMBTCPConnection()) << c.address;
        EXPECT_EQ(rig.ctx.status.text(), QLatin1String(c.status));
        EXPECT_FALSE(rig.ctx.Modbus.IsLinkOpen()) << c.address;
        // PollInterval is still 0, which shows that opening stopped at the address check.
        EXPECT_EQ(rig.s.PollInterval, 0) << c.address; // the later steps did not run
    }
}
