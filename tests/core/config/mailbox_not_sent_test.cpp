// Every write of a module page over the serial link, when nothing of it goes out: the link stays
// busy with another request, or closes while the write waits for it. The line says the write was
// not sent (never "no reply"), nothing reaches the controller, and the values the write would
// have touched keep their mark: known values stay known.

#include "core/config/axis_config.h"
#include "core/config/counter_config.h"
#include "core/config/dio_config.h"
#include "core/config/do_power_safe.h"
#include "core/config/watchdog_settings.h"

#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/link_serial/serial_com_ports.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_open.h"
#include "core/mapping/address_mapping.h"
#include "core/monitor/output_writes.h"
#include "core/watchdog/watchdog_results.h"

#include "fake_controller/fake_controller_state.h"
#include "support/serial_rig.h"

#include <QTimer>

#include <cctype>
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

using namespace rigwell;
using state::ValueId;
using state::ValueKind;

namespace {

// Station number given both to the rig's units and to OpenMBRTUConnection, so the opened link
// reaches the fake.
constexpr int kStation = 3;
// The slots of the fake: one module for each page.
constexpr int kCounterSlot = 0; // 3580
constexpr int kAxisSlot = 1;    // 3590
constexpr int kSplitSlot = 2;   // 3550
constexpr int kDiSlot = 3;      // 34051
constexpr int kDoSlot = 4;      // 34041

// Declared ahead so the std::function members of Command can name the fixture before it is
// defined.
class MailboxNotSent;

struct Command
{
    const char *what;
    int slot;
    // Runs one page's set button on the fixture, using the members declared in MailboxNotSent.
    std::function<void(MailboxNotSent &)> click;
    const char *says;             // what the run's line says, up to "was not sent"
    std::vector<ValueId> touched; // what the write would change on the controller
    // Where the run's line is written: the status box when none.
    std::function<QString(MailboxNotSent &)> line = {};
};
// gtest calls this to print a parameter, so failures name the command by its label and do not dump
// the struct's bytes.
void PrintTo(const Command &c, std::ostream *out)
{
    *out << c.what;
}

class MailboxNotSent : public ::testing::TestWithParam<Command>
{
protected:
    // The rig starts the fake with one module per slot, and the session is then opened over Modbus
    // RTU; OpenMBRTUConnection must return an empty string and leave the session online, or every
    // command below would fail for an unrelated reason.
    void SetUp() override
    {
        ASSERT_TRUE(rig.start({.models = {"3580", "3590", "3550", "34051", "34041"}, .units = {kStation},
                               .openMaster = false}))
            << rig.errorString().toStdString();
        ctx.session.ControllerType = state::kTypeSlotController;
        ctx.session.MBRTUMode = true;
        ASSERT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
        ASSERT_EQ(ctx.session.CommunicationMode, state::kModeOnlineCom);
        counter.hooks().pause = [](int) { return true; };
        rig.results.setWatchdog(&watchdogResults);
        // The other request's reply never comes: each wait for the link gives up quickly.
        ctx.abort.setDefaultLimitMs(300);
    }
    void TearDown() override { rig.stop(); }

    // Writes of any kind that reached the fake: mailbox commands, coils, registers.
    int writesSeen() const
    {
        // Modbus function codes 5, 6, 15 and 16 are the single and multiple coil and register
        // writes, so reads made during the run are not counted.
        int writes = 0;
        for (const fake::RequestLogEntry &e : controller.requestLog()) {
            if (e.function == 5 || e.function == 6 || e.function == 15 || e.function == 16)
                ++writes;
        }
        return writes;
    }

public:
    // Members are built in declaration order, and later members take references to earlier ones,
    // such as ctx from rig, mapping from tables and tcp, dos from writes and watchdog from
    // watchdogResults, so this order must be kept.
    rigwell::testing::SerialRig rig;
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    link_serial::SerialLink &link = rig.link;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{ctx};
    mapping::AddressMapping mapping{ctx, tables, tcp};
    link_serial::SerialOpen open{ctx, link};
    link_ethernet::ConsoleClient console{ctx.abort}; // never connected here
    config::CounterConfig counter{ctx, console, link.mailbox()};
    config::AxisConfig axes{ctx, console, link.mailbox()};
    config::DioConfig dio{ctx, console, link, open.readout()};
    monitor::OutputWrites writes{ctx, tables};
    config::DOPowerSafe dos{ctx, writes, link.mailbox()};
    watchdog::WatchdogResults watchdogResults{ctx.platform.clock};
    config::WatchdogSettings watchdog{ctx, watchdogResults, link.mailbox()};
    link_serial::SerialComPorts coms{ctx, link};
};

config::CounterPageFields counterPage()
{
    config::CounterPageFields page;
    for (int ch = 0; ch < 8; ++ch)
        page.channels[size_t(ch)] = {ch % 4, ch % 2, 1, QString::number(300 + ch), ch % 3};
    return page;
}

// Builds ids 0 to count-1 of one kind at one slot; (CounterChannel, 0, 8) gives the eight counter
// channels of slot 0.
std::vector<ValueId> channels(ValueKind kind, int slot, int count)
{
    std::vector<ValueId> ids;
    for (int ch = 0; ch < count; ++ch)
        ids.push_back({kind, slot, ch});
    return ids;
}

// Each entry becomes its own test through INSTANTIATE_TEST_SUITE_P. The slot becomes CurrentSlot,
// and the says text must match the start of the line exactly.
const Command kCommands[] = {
    {"DO power-on/safe set", kDoSlot,
     [](MailboxNotSent &t) {
         config::DOBoxes boxes;
         boxes.powerOn[3] = true;
         boxes.safe[5] = true;
         t.dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), boxes);
     },
     "Set DO power-on/safe error! the write of slot 4's DO power-on block was not sent",
     {{ValueKind::DOPowerOn, kDoSlot}, {ValueKind::DOSafe, kDoSlot}}},
    {"DI/DO split", kSplitSlot, [](MailboxNotSent &t) { t.dio.cmdSet3550DIONum_Click({"3550", "6"}); },
     "Set DIO config error! the split of 6 inputs was not sent",
     {{ValueKind::DIOSplit, kSplitSlot}}},
    {"DI counter enables", kDiSlot,
     [](MailboxNotSent &t) {
         config::DiCounterPage page;
         page.counting[2] = true;
         t.dio.cmdSet_34K_DI_Counter_Click(page);
     },
     "Set DI counter error! the DI counter command was not sent",
     channels(ValueKind::ChannelEnable, kDiSlot, 16)},
    {"axis modes", kAxisSlot, [](MailboxNotSent &t) { t.axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}); },
     "Set axis error! the command of the axis modes was not sent",
     channels(ValueKind::AxisMode, kAxisSlot, 3)},
    {"counter set", kCounterSlot,
     [](MailboxNotSent &t) { t.counter.cmdSet3580_Click(QStringLiteral("3580"), counterPage()); },
     "Set 3580/3584/34084 channel error! the set of slot 0 channel 0 was not sent",
     channels(ValueKind::CounterChannel, kCounterSlot, 8)},
    {"counter defaults", kCounterSlot,
     [](MailboxNotSent &t) { t.counter.cmdSet3580_Default_Click(QStringLiteral("3580")); },
     "Set 3580/3584/34084 channel error! the defaults command of slot 0 was not sent",
     channels(ValueKind::CounterChannel, kCounterSlot, 8)},
    {"watchdog time", 0, [](MailboxNotSent &t) { t.watchdog.cmdWDTSet_Click(QStringLiteral("6")); },
     "Set WDT error! the write of 6 was not sent",
     {{ValueKind::Watchdog}},
     // The dialog's own log, newest line first.
     [](MailboxNotSent &t) { return t.watchdogResults.log().section(QStringLiteral("\r\n"), 0, 0); }},
    {"COM port set", 0,
     [](MailboxNotSent &t) {
         t.coms.cmdSetCOMPortSetting_Click(
             {QStringLiteral("COM2"), QStringLiteral("19200"), QStringLiteral("8"), QStringLiteral("1"), 0,
              QStringLiteral("Modbus/RTU Slave"), QStringLiteral("200")});
     },
     "Set COM port error! the setting of COM2 was not sent",
     {{ValueKind::ComSettings}}},
};

TEST_P(MailboxNotSent, AWriteThatNeverWentOutIsSaidSoAndKeepsTheMarks)
{
    const Command &c = GetParam();
    ctx.session.CurrentSlot = c.slot;
    // The values must be known before the click, or the check that they stay known afterwards
    // would prove nothing.
    for (const ValueId &id : c.touched)
        ASSERT_TRUE(ctx.state.isKnownId(id)) << id.name().toStdString();

    const struct
    {
        const char *how;
        bool closes;        // the link closes while the write waits for it
        const char *reason; // after "was not sent"
    } ways[] = {
        {"the link stays busy", false, ""},
        {"the link closes before the write", true, ": the link is not open"},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        // The request log, the status box and the watchdog log are cleared for each way, so the
        // second way is not judged by what the first one left behind.
        controller.clearRequestLog();
        ctx.status.clear();
        watchdogResults.clear();
        ctx.mbRTU.Tag = QStringLiteral("7"); // another request's answer is awaited
        if (way.closes)
            QTimer::singleShot(50, &ctx.mbRTU, [this] { ctx.mbRTU.CloseLink(); });
        c.click(*this);
        // The watchdog command's line is read from its own log; every other command's line is read
        // from the status box.
        const QString line = c.line ? c.line(*this) : ctx.status.text();
        // For the busy way the reason is empty, so the line need only hold the says text; the
        // closing way also needs ": the link is not open" right after it.
        EXPECT_TRUE(line.contains(QLatin1String(c.says) + QLatin1String(way.reason))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("no reply"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("not read back"))) << line.toStdString();
        EXPECT_EQ(writesSeen(), 0);
        for (const ValueId &id : c.touched)
            EXPECT_TRUE(ctx.state.isKnownId(id)) << id.name().toStdString();
        // Undoes the "7" set above, so the link is no longer marked as waiting when the next way
        // or the next command runs.
        ctx.mbRTU.Tag = QStringLiteral("-1");
    }
}

// Test names keep only the letters and digits of what, since gtest names may not hold spaces, '/'
// or '-'; "DO power-on/safe set" becomes "DOpoweronsafeset".
INSTANTIATE_TEST_SUITE_P(Commands, MailboxNotSent, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; ++p) {
                                 // The cast to unsigned char keeps std::isalnum defined for a char
                                 // that holds a negative value.
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             }
                             return name;
                         });

} // namespace
