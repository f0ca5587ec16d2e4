// The Monitor menu: Enable and Timer Interval on the Ethernet link and on the serial link.
#include "support/writable_state.h"
#include "read_back_rig.h"
#include "support/serial_rig.h"

#include "core/app/core_context.h"
#include "core/monitor/monitor_commands.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;
using monitor::MonitorCommands;

namespace {

// The prompt expected whenever PollInterval is 250, which is the value TimerIntervalAnswers sets
// before each case.
const QString kPromptAt250 = QStringLiteral("Enter the required Timer interval in milliseconds.\r\n"
                                            "The current interval = 250 ms.");

// The commands on a rig, with what they announced to the window.
class MonitorMenu : public ::testing::Test
{
protected:
    MonitorMenu()
    {
        // English texts are loaded so Lng_Getkey returns the English "Input error." that
        // TimerIntervalAnswers asserts.
        rig.ctx.language.ReCoverEnglishINI();
        // Every check-mark change and Monitor picture the commands announce is recorded in order,
        // for the tests to compare as lists.
        QObject::connect(&commands, &MonitorCommands::timerEnableChecked, [this](bool on) { checks << on; });
        QObject::connect(&commands, &MonitorCommands::monitorPictureShown, [this](int p) { pictures << p; });
    }

    // The slot list of the read-back tests, with its totals counted and no link opened.
    void countTotals()
    {
        // Slots, offline mode and a rebuild give the mapping its totals without opening any link.
        rig.setSlots(readBackModels());
        rig.session.CommunicationMode = state::kModeOffline;
        rig.mapping.RebuildAddressMapping();
    }

    // Queues what the user types (std::nullopt stands for Cancel), then opens the Timer Interval
    // box, which takes that queued input.
    void answer(std::optional<QString> text)
    {
        rig.fixture.prompter.queueInput(std::move(text));
        commands.mnuTimerInterval_Click();
    }

    MappingRig rig;
    MonitorCommands commands{rig.ctx, rig.tcp};
    QList<bool> checks;
    QList<int> pictures;
};

} // namespace

TEST_F(MonitorMenu, TimerIntervalBeforeAnyLinkShowsIntervalZero)
{
    // Cancel is enough here, since only the prompt's text, kind, empty title and empty default are
    // checked.
    answer(std::nullopt);
    ASSERT_EQ(rig.fixture.prompter.prompts().size(), 1);
    const auto &box = rig.fixture.prompter.prompts().first();
    EXPECT_EQ(box.kind, platform::ScriptedPrompter::Kind::Input);
    EXPECT_EQ(box.text, QStringLiteral("Enter the required Timer interval in milliseconds.\r\n"
                                       "The current interval = 0 ms."));
    EXPECT_TRUE(box.title.isEmpty());
    EXPECT_TRUE(box.defaultText.isEmpty());
}

TEST_F(MonitorMenu, TimerIntervalAnswers)
{
    countTotals();
    // Accepted starts monitoring at the new interval, Stopped switches it off, and InputError and
    // Nothing leave everything as it was.
    enum class Outcome { Accepted, InputError, Stopped, Nothing };
    const struct {
        std::optional<QString> typed;
        bool monitoringBefore;
        Outcome outcome;
        // The PollInterval expected after the answer; 250 means it was left unchanged. Worked
        // cases: "499.5" gives 500, "&H10" is read as hex and gives 16, and "32767" is one above
        // the largest accepted value, 32766.
        int pollInterval;
    } cases[] = {
        {QStringLiteral("1"), true, Outcome::Accepted, 1},
        {QStringLiteral("32766"), true, Outcome::Accepted, 32766},
        {QStringLiteral("500"), false, Outcome::Accepted, 500}, // switches monitoring on
        {QStringLiteral("499.5"), false, Outcome::Accepted, 500},
        {QStringLiteral("&H10"), true, Outcome::Accepted, 16},   // "&H" as every box reads it
        {QStringLiteral("&HFFFF"), true, Outcome::Stopped, 250},
        {QStringLiteral("&H10zz"), true, Outcome::InputError, 250},
        {QStringLiteral("32767"), true, Outcome::InputError, 250},
        {QStringLiteral("40000"), true, Outcome::InputError, 250},
        {QStringLiteral("abc"), false, Outcome::InputError, 250},
        {QStringLiteral(" "), true, Outcome::InputError, 250},
        {QStringLiteral("0"), true, Outcome::Stopped, 250},
        {QStringLiteral("-5"), true, Outcome::Stopped, 250},
        {QStringLiteral(""), true, Outcome::Nothing, 250},
        {std::nullopt, false, Outcome::Nothing, 250}, // Cancel
    };
    const QString inputError = rig.ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Input_Error"));
    ASSERT_EQ(inputError, QStringLiteral("Input error."));
    for (const auto &c : cases) {
        const std::string label = c.typed ? c.typed->toStdString() : "<cancel>";
        // The prompter, interval, monitoring state, trend timer and both recordings are reset for
        // each case. The timer at 1000 ms and enabled lets the unchanged outcomes show that
        // nothing touched it.
        rig.fixture.prompter = {};
        rig.session.PollInterval = 250;
        rig.tcp.setMonitoringEnabled(c.monitoringBefore);
        commands.trendTimer().set(1000, true);
        checks.clear();
        pictures.clear();

        answer(c.typed);

        const QStringList messages = rig.fixture.prompter.messageTexts();
        // Every case first sees the prompt with the current 250 ms, whatever is typed after it.
        EXPECT_EQ(rig.fixture.prompter.prompts().first().text, kPromptAt250) << label;
        EXPECT_EQ(rig.session.PollInterval, c.pollInterval) << label;
        EXPECT_TRUE(pictures.isEmpty()) << label; // the Monitor button keeps its picture
        switch (c.outcome) {
        case Outcome::Accepted:
            EXPECT_TRUE(messages.isEmpty()) << label;
            EXPECT_EQ(checks, QList<bool>{true}) << label;
            EXPECT_TRUE(commands.isMonitoring()) << label;
            EXPECT_EQ(commands.trendTimer().intervalMs(), c.pollInterval) << label;
            EXPECT_TRUE(commands.trendTimer().isEnabled()) << label;
            // An accepted interval also defines the four TCP poll requests, handles 1 to 4.
            for (int handle = 1; handle <= 4; ++handle)
                EXPECT_TRUE(rig.tcp.isPollRequestDefined(handle)) << label << " " << handle;
            break;
        case Outcome::InputError:
            EXPECT_EQ(messages, QStringList{inputError}) << label;
            break;
        case Outcome::Stopped:
            EXPECT_TRUE(messages.isEmpty()) << label;
            EXPECT_EQ(checks, QList<bool>{false}) << label;
            EXPECT_FALSE(commands.isMonitoring()) << label;
            EXPECT_EQ(commands.trendTimer().intervalMs(), 0) << label;
            EXPECT_FALSE(commands.trendTimer().isEnabled()) << label;
            break;
        case Outcome::Nothing:
            EXPECT_TRUE(messages.isEmpty()) << label;
            break;
        }
        // An input error or an empty answer or Cancel sends no check-mark change and keeps the
        // earlier monitoring state and timer.
        if (c.outcome == Outcome::InputError || c.outcome == Outcome::Nothing) {
            EXPECT_TRUE(checks.isEmpty()) << label;
            EXPECT_EQ(commands.isMonitoring(), c.monitoringBefore) << label;
            EXPECT_EQ(commands.trendTimer().intervalMs(), 1000) << label;
            EXPECT_TRUE(commands.trendTimer().isEnabled()) << label;
        }
    }
}

namespace {

// The commands against the fake controller over Modbus TCP, with the time of every DI read.
class MonitorMenuTcp : public MonitorMenu
{
protected:
    void SetUp() override
    {
        // The fake controller answers as unit 3, which the `seen` checks below require of each
        // logged read.
        ASSERT_TRUE(server.listen());
        controller.setUnitId(3);
        controller.setVersions({166, 162});
        ASSERT_TRUE(controller.setSlotModels(readBackModels()));
        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        // The connected address is written directly through the writable view, so the link sees
        // itself connected to the loopback server.
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        countTotals();
        rig.tcp.setConsoleConnected(true);
        clock.start();
        // The time of each DI read (function 2 at address 0) is logged, so that poll periods can
        // be measured from the gaps.
        QObject::connect(&controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             if (e.function == 2 && e.address == 0)
                                 diReads << clock.elapsed();
                         });
    }
    // The master link is closed so no poll continues into the next test.
    void TearDown() override { rig.ctx.Modbus.CloseLink(); }

    // Gaps between the next `count` + 1 DI reads.
    QList<qint64> nextGaps(int count)
    {
        // Collects `count` + 1 fresh DI reads and returns the gaps between neighbours. If the 10 s
        // wait runs out it returns fewer gaps, which the callers' ASSERT_GE catches.
        diReads.clear();
        spinUntil([&] { return diReads.size() > count; }, 10000);
        QList<qint64> gaps;
        for (int i = 1; i < diReads.size(); ++i)
            gaps << diReads[i] - diReads[i - 1];
        return gaps;
    }

    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    QElapsedTimer clock;
    QList<qint64> diReads;
};

} // namespace

TEST_F(MonitorMenuTcp, EnableWithTheLinkClosedSendsNothing)
{
    // Opening once defines the reads, and closing afterwards leaves them defined with no link.
    // Enable must therefore check the link itself and not just whether reads exist.
    ASSERT_TRUE(rig.tcp.OpenMBTCPConnection()); // defines the reads
    rig.tcp.CloseMBTCPConnection();             // as a disconnect does
    controller.clearRequestLog();

    commands.mnuTimerEnable_Click();

    EXPECT_FALSE(commands.isMonitoring());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_TRUE(pictures.isEmpty());
    // The false result means no request reached the controller within 300 ms.
    EXPECT_FALSE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 300));
}

TEST_F(MonitorMenuTcp, EnableStartsAndStopsTheReadsAsTheLinkDefinedThem)
{
    ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    commands.mnuTimerEnable_Click();
    EXPECT_TRUE(commands.isMonitoring());
    EXPECT_EQ(checks, QList<bool>{true});
    EXPECT_EQ(pictures, QList<int>{MonitorCommands::kPictureRunning});
    const fake::FakeLayout &layout = controller.layout();
    // A read counts only if it is at address 0 for unit 3 with the quantity taken from the
    // controller's layout.
    auto seen = [&](int function, int quantity) {
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.function == function && e.address == 0 && e.unit == 3 && e.quantity == quantity)
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntil([&] {
        return seen(2, layout.diTotal + 4) && seen(1, layout.doTotal) && seen(4, layout.aiTotal)
               && seen(3, layout.aoTotal);
    }, 5000));

    commands.mnuTimerEnable_Click();
    EXPECT_FALSE(commands.isMonitoring());
    EXPECT_EQ(checks, (QList<bool>{true, false}));
    EXPECT_EQ(pictures, (QList<int>{MonitorCommands::kPictureRunning, MonitorCommands::kPictureStopped}));
    // The log is cleared only after no handle is pending, so an answer to a read still in flight
    // cannot be mistaken for a new one.
    ASSERT_TRUE(spinUntil([&] {
        for (int handle = 1; handle <= 4; ++handle)
            if (rig.ctx.Modbus.IsRequestPending(handle))
                return false;
        return true;
    }, 5000));
    controller.clearRequestLog();
    EXPECT_FALSE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 1500));
}

// While a flow holds the runner, Enable and Timer Interval start no reads (they would share the
// link with the flow's requests inside its wait) and say so; a stop sends nothing and is taken.
TEST_F(MonitorMenuTcp, AStartWhileAFlowWaitsIsRefusedAndAStopIsTaken)
{
    ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    QStringList lines;
    // Every status line is captured, because the two refusals are reported only there.
    QObject::connect(&rig.ctx.status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    {
        // The hold lasts only to the end of this block, so the Enable after it runs with no flow
        // waiting.
        const app::BusyFlows::Hold flow = rig.ctx.busy.hold(app::flow_name::kSetAll);
        commands.mnuTimerEnable_Click();
        rig.fixture.prompter.queueInput(QStringLiteral("200"));
        commands.mnuTimerInterval_Click();
    }
    EXPECT_FALSE(commands.isMonitoring());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_TRUE(pictures.isEmpty());
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1String(" Monitor was not started: Set All is still running; nothing was sent.")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QLatin1String(" Monitor Timer Interval was not started: "))) << lines[1].toStdString();
    // The interval box never opens while the flow holds the runner, so the queued "200" is never
    // read.
    EXPECT_TRUE(rig.fixture.prompter.prompts().isEmpty());
    for (int handle = 1; handle <= 4; ++handle)
        EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(handle)) << handle;

    commands.mnuTimerEnable_Click();
    ASSERT_TRUE(commands.isMonitoring());
    {
        // A stop under the same hold is taken, and the recorded checks show exactly one on and one
        // off.
        const app::BusyFlows::Hold flow = rig.ctx.busy.hold(app::flow_name::kSetAll);
        commands.mnuTimerEnable_Click();
        EXPECT_FALSE(commands.isMonitoring());
    }
    EXPECT_EQ(checks, (QList<bool>{true, false}));
}

// A rebuild (a save's text report, a Set) keeps the interval the user chose.
TEST_F(MonitorMenuTcp, IntervalSetsThePeriodAndARebuildKeepsIt)
{
    ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    // A 500 ms interval with gaps accepted between 300 and 800 ms, so a slow machine still passes.
    answer(QStringLiteral("500"));
    // Loose bounds: only the period is checked, never the machine's speed.
    const QList<qint64> gaps = nextGaps(3);
    ASSERT_GE(gaps.size(), 3);
    for (qint64 gap : gaps) {
        EXPECT_GE(gap, 300);
        EXPECT_LE(gap, 800);
    }

    // The rebuild runs while monitoring is on. The interval and the period must both survive it.
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(rig.session.PollInterval, 500);
    EXPECT_TRUE(commands.isMonitoring()); // a rebuild keeps monitoring on
    const QList<qint64> rebuiltGaps = nextGaps(2);
    ASSERT_GE(rebuiltGaps.size(), 2);
    for (qint64 gap : rebuiltGaps) {
        EXPECT_GE(gap, 300);
        EXPECT_LE(gap, 800);
    }
}

namespace {

// The commands with the serial controller: the fake's RTU server on a pty pair.
class MonitorMenuSerial : public MonitorMenu
{
protected:
    void SetUp() override
    {
        // The master stays closed: Enable must find the link closed first.
        const SerialRigOptions options{.models = readBackModels(false), .versions = fake::FakeVersions{0, 0},
                                       .timeoutMs = 500, .openMaster = false};
        ASSERT_TRUE(line.start(options)) << line.errorString().toStdString();

        rig.setSlots(readBackModels(false));
        rig.session.CommunicationMode = state::kModeOffline;
        rig.mapping.RebuildAddressMapping(); // the totals, without a link
        // The serial link is chosen, and its 200 ms poll interval keeps the 600 ms quiet check at
        // the end well over one period.
        rig.session.MBRTUMode = true;
        rig.session.PollInterval = 200;
        ASSERT_TRUE(setUpSerialMaster(rig.ctx.mbRTU, line.masterEnd(), options));
    }
    void TearDown() override { rig.ctx.mbRTU.CloseLink(); }

    FakeSerialLine line;
    fake::FakeControllerState &controller = line.controller;
};

} // namespace

TEST_F(MonitorMenuSerial, EnableDefinesAndStartsTheSerialReadsWithTheNetId)
{
    modbus::ModbusMaster &master = rig.ctx.mbRTU;
    // With the port still closed, Enable must neither start anything nor define the serial polls.
    commands.mnuTimerEnable_Click(); // the serial link is not open yet
    EXPECT_FALSE(commands.isMonitoring());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_FALSE(commands.isSerialPollDefined(11));

    ASSERT_TRUE(master.OpenLink());
    commands.mnuTimerEnable_Click();
    EXPECT_TRUE(commands.isMonitoring());
    EXPECT_EQ(checks, QList<bool>{true});
    EXPECT_EQ(pictures, QList<int>{MonitorCommands::kPictureRunning});
    // Opening and enabling leaves the master's PollOption at 50 and defines the serial polls,
    // handles 11 to 14.
    EXPECT_EQ(master.PollOption, 50);
    for (int handle = 11; handle <= 14; ++handle)
        EXPECT_TRUE(commands.isSerialPollDefined(handle)) << handle;

    const fake::FakeLayout &layout = controller.layout();
    const std::pair<int, int> reads[] = {
        {2, layout.diTotal + layout.slotCount()}, {1, layout.doTotal}, {4, layout.aiTotal}, {3, layout.aoTotal}};
    // Only answered requests that came over the RTU line for unit 3 count, so reads that got no
    // reply do not pass.
    auto seen = [&](int function, int quantity) {
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.link == fake::LinkKind::SerialRtu && e.function == function && e.address == 0
                && e.unit == 3 && e.quantity == quantity && e.answered)
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntil([&] {
        for (const auto &[function, quantity] : reads)
            if (!seen(function, quantity))
                return false;
        return true;
    }, 5000));
    // An empty status line means no read reported an error.
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();

    commands.mnuTimerEnable_Click();
    EXPECT_FALSE(commands.isMonitoring());
    EXPECT_EQ(pictures.last(), MonitorCommands::kPictureStopped);
    // Waiting until no serial handle is pending, before clearing the log, keeps a reply still in
    // flight from counting as a new read.
    ASSERT_TRUE(spinUntil([&] {
        for (int handle = 11; handle <= 14; ++handle)
            if (master.IsRequestPending(handle))
                return false;
        return true;
    }, 5000));
    controller.clearRequestLog();
    EXPECT_FALSE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 600));
}
