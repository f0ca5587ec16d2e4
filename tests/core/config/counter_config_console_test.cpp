// The counter and encoder Set buttons over the console, against the fake controller on
// 127.0.0.1: the texts and their order, the pauses, what is stored, and the failed runs.
#include "core/io_tables/io_tables.h"
#include "core/config/axis_config.h"
#include "core/config/counter_config.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"

#include "manual_link_fixture.h"
#include "support/flow_commands.h"
#include "core/state/state_replacement.h"

#include <functional>

using namespace rigwell;
using config::AxisPageFields;
using config::CounterPageFields;
using fake::LinkFault;

namespace {

const QString kCounterError = QStringLiteral("Set 3580/3584/34084 channel error!");
const QString kAxisError = QStringLiteral("Set axis error!");

// Channel ch of the page: mode ch % 4, XOR ch % 2, filter on, time 100 + ch, frequency mode 2.
CounterPageFields typedPage()
{
    CounterPageFields page;
    for (int ch = 0; ch < 8; ++ch)
        page.channels[size_t(ch)] = {ch % 4, ch % 2, 1, QString::number(100 + ch), 2};
    return page;
}

class ConfigOverConsole : public link_ethernet::testing::ManualLinkTest
{
protected:
    ConfigOverConsole() : ManualLinkTest({"3584", "3590", "3580", "3593"}) {}

    void SetUp() override
    {
        connectAndEndTheConnect();
        core.operations.RebuildAddressMapping.set(this, [this] { ++rebuilds; });
        counter.hooks().pause = [this](int ms) {
            steps << QStringLiteral("pause %1").arg(ms);
            return true;
        };
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { steps << command; });
        QObject::connect(&counter.events(), &config::CounterConfigEvents::busyLock,
                         [this](bool on) { shown << QStringLiteral("lock %1").arg(on); });
        QObject::connect(&counter.events(), &config::CounterConfigEvents::defaultsBusy,
                         [this](bool on) { shown << QStringLiteral("defaults button busy %1").arg(on); });
        QObject::connect(&counter.events(), &config::CounterConfigEvents::pageRedrawn,
                         [this](int slot) { shown << QStringLiteral("redraw %1").arg(slot); });
        QObject::connect(&axes.events(), &config::AxisConfigEvents::busyLock,
                         [this](bool on) { shown << QStringLiteral("lock %1").arg(on); });
    }

    QStringList sent(const char *prefix) const
    {
        QStringList commands;
        for (const QString &step : steps)
            if (step.startsWith(QLatin1String(prefix)))
                commands << step;
        return commands;
    }

    QStringList commandsOnly() const
    {
        QStringList commands;
        for (const QString &step : steps)
            if (step.startsWith(QLatin1String("19!")))
                commands << step;
        return commands;
    }

    // The console runs never use the mailbox; the serial link is closed here.
    link_serial::SerialLinkResults serialResults{core};
    link_serial::SerialMailbox mailbox{core, serialResults};
    config::CounterConfig counter{core, link.wsk3500(), mailbox};
    config::AxisConfig axes{core, link.wsk3500(), mailbox};
    QStringList steps;   // console commands as the fake got them, and the pauses
    QStringList shown;   // what the senders asked the window to show
    int rebuilds = 0;
};

} // namespace

TEST_F(ConfigOverConsole, SetWritesAndReadsEachChannelWithItsPauses)
{
    core.session.CurrentSlot = 2;
    ASSERT_TRUE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));

    QStringList expected;
    for (int ch = 0; ch < 8; ++ch) {
        expected << QStringLiteral("19!set3580config 2 %1  %2  %3  1 %4  2").arg(ch).arg(ch % 4).arg(ch % 2).arg(100 + ch)
                 << QStringLiteral("pause 100") << QStringLiteral("19!get3580Config 2 %1").arg(ch)
                 << QStringLiteral("pause 100");
    }
    EXPECT_EQ(steps, expected);
    // The example of the set text, character for character.
    EXPECT_EQ(steps.at(12), QStringLiteral("19!set3580config 2 3  3  1  1 103  2"));

    for (int ch = 0; ch < 8; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(s.ChannelMode[2][ch], ch % 4);
        EXPECT_EQ(s.ChannelXOR[2][ch], ch % 2);
        EXPECT_EQ(s.LPFStatus[2][ch], 1);
        EXPECT_EQ(s.LPFUs[2][ch], 100 + ch);
        EXPECT_EQ(s.FreqMode[2][ch], 2);
    }
    // The fake module now holds the page.
    EXPECT_EQ(fake.controller.slotList()[2].channelMode[3], 3);
    EXPECT_EQ(fake.console.consoleSlots[2].lpfUs[7], 107);
    EXPECT_EQ(rebuilds, 1);
    // Set keeps the page as typed.
    EXPECT_EQ(shown, (QStringList{"lock 1", "lock 0"}));
    EXPECT_TRUE(core.status.text().endsWith(QLatin1String(" Set 3580/3584/34084 channel ok")));
}

// A read-back that differs from the row sent ends the run: what the module answered is kept,
// the page is drawn from it, and the line names the channel and the controller's value.
TEST_F(ConfigOverConsole, AReadBackThatDiffersFailsNamingTheChannelAndTheControllersValue)
{
    core.session.CurrentSlot = 2;
    fake.console.setReply(QStringLiteral("19!get3580Config 2 5"), QStringLiteral("3 1 0 004502"));
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));

    // Nothing is written after channel 5; channel 5 is read once more before the report.
    const QStringList commands = commandsOnly();
    ASSERT_EQ(commands.size(), 13);
    EXPECT_EQ(commands.at(11), QStringLiteral("19!get3580Config 2 5"));
    EXPECT_EQ(commands.at(12), QStringLiteral("19!get3580Config 2 5"));
    EXPECT_EQ(s.ChannelMode[2][5], 3);
    EXPECT_EQ(s.LPFUs[2][5], 450);
    EXPECT_EQ(s.LPFUs[2][4], 104);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"lock 1", "redraw 2", "lock 0"}));
    EXPECT_TRUE(core.status.text().endsWith(QLatin1String(
        "Set 3580/3584/34084 channel error! slot 2 channel 5: the controller holds mode 3, XOR 1, LPF 0 450 us, "
        "frequency mode 2, not mode 1, XOR 1, LPF 1 105 us, frequency mode 2")))
        << core.status.text().toStdString();
}

TEST_F(ConfigOverConsole, ModelWordsAndSignPositions)
{
    core.session.CurrentSlot = 0;
    CounterPageFields page = typedPage();
    page.channels[0] = {4, 1, 0, QStringLiteral(" 7 "), 2};   // A/B Phase
    counter.cmdSet3580_Click(QStringLiteral("3584"), page);
    ASSERT_FALSE(commandsOnly().isEmpty());
    EXPECT_EQ(commandsOnly().first(), QStringLiteral("19!set3584config 0 0  4  1  0 7  2"));
    // Boxes without a choice are not the controller's: nothing is sent for them.
    const qsizetype before = commandsOnly().size();
    page.channels[0] = {4, -1, 0, QStringLiteral(" 7 "), -1};
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3584"), page));
    EXPECT_EQ(commandsOnly().size(), before) << commandsOnly().join(u'|').toStdString();
}

TEST_F(ConfigOverConsole, DefaultsHoldOnlyTheirButtonAndRedrawThePage)
{
    core.session.CurrentSlot = 2;
    fake.console.consoleSlots[2].lpfUs.fill(300);
    for (int ch = 0; ch < 8; ++ch)
        s.LPFUs[2][ch] = 300;
    ASSERT_TRUE(counter.cmdSet3580_Default_Click(QStringLiteral("3580")));

    QStringList expected{QStringLiteral("19!set3580config_default 2"), QStringLiteral("pause 500")};
    for (int ch = 0; ch < 8; ++ch)
        expected << QStringLiteral("19!get3580Config 2 %1").arg(ch);
    expected << QStringLiteral("pause 100");
    EXPECT_EQ(rigwell::testing::flowCommands(steps, link.wsk3500()), expected);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(s.LPFUs[2][ch], 0) << ch;
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"defaults button busy 1", "redraw 2", "defaults button busy 0"}));
    EXPECT_TRUE(core.status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")));
}

TEST_F(ConfigOverConsole, FailedCounterRunsStopWithTheirLine)
{
    // A run that sent something reads back the channel it touched before it reports, and draws
    // the page again from what the controller holds.
    struct Case
    {
        const char *what;
        std::function<void(ConfigOverConsole &, CounterPageFields &)> arrange;
        int commandsSent;
        int rebuilds;
    };
    const Case cases[] = {
        {"first set refused",
         [](ConfigOverConsole &t, CounterPageFields &) {
             t.fake.console.addConsoleFault(QStringLiteral("set3580config"), {LinkFault::Action::MinusOne});
         },
         2, 1},
        {"silent console",
         [](ConfigOverConsole &t, CounterPageFields &) {
             t.core.abort.setDefaultLimitMs(300);
             t.fake.console.addConsoleFault(QStringLiteral("get3580Config"), {LinkFault::Action::Silent});
         },
         3, 0},
        {"link closed",
         [](ConfigOverConsole &t, CounterPageFields &) {
             t.fake.console.addConsoleFault(QStringLiteral("set3580config"), {LinkFault::Action::Close});
         },
         1, 0},
        {"LPF not a number", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[6].lpfUsText = "1O0"; }, 0, 0},
        {"LPF empty", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[0].lpfUsText.clear(); }, 0, 0},
        {"LPF beyond 16 bits", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[1].lpfUsText = "40000"; }, 0, 0},
        {"LPF negative", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[1].lpfUsText = "-5"; }, 0, 0},
        {"LPF with a fraction", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[1].lpfUsText = "10.5"; }, 0, 0},
        {"channel without a mode", [](ConfigOverConsole &, CounterPageFields &p) { p.channels[7].mode = -1; }, 0, 0},
        {"read of channel 0 cut",
         [](ConfigOverConsole &t, CounterPageFields &) {
             t.fake.console.addConsoleFault(QStringLiteral("get3580Config"), {LinkFault::Action::Short, 0, 7});
         },
         5, 0}, // each cut read is asked once more
        // Last: the reply stays set.
        {"read of channel 2 refused",
         [](ConfigOverConsole &t, CounterPageFields &) {
             t.fake.console.setReply(QStringLiteral("19!get3580Config 2 2"), QStringLiteral("-1"));
         },
         7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!link.wsk3500().isConnected())
            connectAndEndTheConnect();
        steps.clear();
        shown.clear();
        rebuilds = 0;
        fake.console.clearFaults();
        core.abort.setDefaultLimitMs(3000);
        core.session.CurrentSlot = 2;
        CounterPageFields page = typedPage();
        c.arrange(*this, page);
        EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), page));
        EXPECT_EQ(commandsOnly().size(), c.commandsSent);
        EXPECT_EQ(rebuilds, c.rebuilds);
        const QStringList expected = c.commandsSent > 0 ? QStringList{"lock 1", "redraw 2", "lock 0"}
                                                        : QStringList{"lock 1", "lock 0"};
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(core.status.text().contains(kCounterError)) << core.status.text().toStdString();
        EXPECT_FALSE(core.status.text().contains(QLatin1String(" ok")));
    }
}

// A cut read-back stores nothing of its channel: what the controller confirmed last is not known
// to hold any more, the channel is unknown (no save takes it, the page shows it blank), and the
// line names the command whose reply was cut.
TEST_F(ConfigOverConsole, CutReadBackKeepsTheChannelAsConfirmedLast)
{
    core.session.CurrentSlot = 2;
    s.FreqMode[2][0] = 1;
    s.LPFUs[2][0] = 55;
    fake.console.addConsoleFault(QStringLiteral("get3580Config"), {LinkFault::Action::Short, 0, 9});
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));
    EXPECT_TRUE(s.FreqMode[2][0].lost());
    EXPECT_TRUE(s.LPFUs[2][0].lost());
    EXPECT_FALSE(s.counterChannel(2, 0).known());
    EXPECT_TRUE(s.counterChannel(2, 1).known());
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral("Set 3580/3584/34084 channel error! the reply to "
                                                           "\"get3580Config 2 0\" was cut or not valid; nothing of it was stored; "
                                                           "not read back, may differ from the controller: slot 2 channel 0")))
        << core.status.text().toStdString();
}

// A read-back that gets no answer leaves what it would have confirmed unknown, per value: no save
// takes the old values for the controller's (it names them), and the next whole read makes
// them known again.
TEST_F(ConfigOverConsole, ReadBackWithoutAnswerLeavesItsValuesUnknownUntilAWholeRead)
{
    using state::ValueKind;
    const auto channels = [](ValueKind kind, int slot, int count) {
        std::vector<state::ValueId> ids;
        for (int ch = 0; ch < count; ++ch)
            ids.push_back({kind, slot, ch});
        return ids;
    };
    struct Case
    {
        const char *what;
        const char *silentWord;
        int slot;
        std::function<bool()> run;
        std::vector<state::ValueId> unknown;
        std::vector<state::ValueId> known;
    };
    const Case cases[] = {
        {"counter Set", "get3580Config", 2,
         [this] { return counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()); },
         {{ValueKind::CounterChannel, 2, 0}},
         {{ValueKind::CounterChannel, 2, 1}}},
        {"counter Defaults", "get3580Config", 2,
         [this] { return counter.cmdSet3580_Default_Click(QStringLiteral("3580")); },
         channels(ValueKind::CounterChannel, 2, 8),
         {}},
        {"axis Set", "Get3590AxisMode", 1,
         [this] { return axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}); },
         channels(ValueKind::AxisMode, 1, 3),
         channels(ValueKind::ChannelEnable, 1, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!link.wsk3500().isConnected())
            connectAndEndTheConnect();
        s.Unknown.clear();
        s.ModuleName[1] = QStringLiteral("3590");
        core.session.CurrentSlot = c.slot;
        core.abort.setDefaultLimitMs(300);
        fake.console.clearFaults();
        fake.console.addConsoleFault(QLatin1String(c.silentWord), {LinkFault::Action::Silent});
        EXPECT_FALSE(c.run());
        const QString refusal = state::unreadRefusal(s);
        for (const state::ValueId &id : c.unknown) {
            EXPECT_FALSE(s.isKnownId(id)) << id.name().toStdString();
            EXPECT_TRUE(refusal.contains(id.name())) << refusal.toStdString();
        }
        for (const state::ValueId &id : c.known)
            EXPECT_TRUE(s.isKnownId(id)) << id.name().toStdString();

        fake.console.clearFaults();
        core.abort.setDefaultLimitMs(3000);
        if (!link.wsk3500().isConnected())
            connectAndEndTheConnect();
        EXPECT_TRUE(c.run()) << core.status.text().toStdString();
        EXPECT_FALSE(s.anyLost()) << s.lostNames().join(u'|').toStdString();
    }
}

// A refused defaults command may still have touched the module: every channel is read back
// and the page drawn from what the controller holds.
TEST_F(ConfigOverConsole, RefusedDefaultsReadEveryChannelBack)
{
    core.session.CurrentSlot = 2;
    fake.console.consoleSlots[2].lpfUs.fill(300);
    for (int ch = 0; ch < 8; ++ch)
        s.LPFUs[2][ch] = 9;
    fake.console.addConsoleFault(QStringLiteral("set3580config_default"), {LinkFault::Action::MinusOne});
    EXPECT_FALSE(counter.cmdSet3580_Default_Click(QStringLiteral("3580")));
    QStringList expected{QStringLiteral("19!set3580config_default 2")};
    for (int ch = 0; ch < 8; ++ch)
        expected << QStringLiteral("19!get3580Config 2 %1").arg(ch);
    EXPECT_EQ(rigwell::testing::flowCommands(commandsOnly(), link.wsk3500()), expected);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(s.LPFUs[2][ch], 300) << ch;
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"defaults button busy 1", "redraw 2", "defaults button busy 0"}));
    EXPECT_TRUE(core.status.text().endsWith(QLatin1String(
        "Set 3580/3584/34084 channel error! \"set3580config_default 2\" was refused")))
        << core.status.text().toStdString();
}

TEST_F(ConfigOverConsole, OffLineNeitherButtonSendsOrShowsAnything)
{
    link.wsk3500().close();
    core.status.clear();
    ASSERT_TRUE(link_ethernet::testing::waitUntil([&] { return !link.wsk3500().isConnected(); }));
    core.session.CurrentSlot = 2;
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));
    EXPECT_FALSE(counter.cmdSet3580_Default_Click(QStringLiteral("3580")));
    core.session.CurrentSlot = 1;
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}));
    EXPECT_TRUE(commandsOnly().isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(core.status.text().isEmpty());
}

TEST_F(ConfigOverConsole, AxesOf3590GoAsSixteenfoldListPositions)
{
    core.session.CurrentSlot = 1;
    s.ModuleName[1] = QStringLiteral("3590");
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}));
    EXPECT_EQ(rigwell::testing::flowCommands(commandsOnly(), link.wsk3500()),
              (QStringList{"19!set3590AxisMode 1 16 0 32", "19!Get3590AxisMode 1 0", "19!Get3590AxisMode 1 1",
                           "19!Get3590AxisMode 1 2", "19!set3590Axisenable 1 1 0 1", "19!Get3590AxisEnable 1 0",
                           "19!Get3590AxisEnable 1 1", "19!Get3590AxisEnable 1 2"}));
    EXPECT_EQ(s.AxisMode[1][0], 16);
    EXPECT_EQ(s.AxisMode[1][1], 0);
    EXPECT_EQ(s.AxisMode[1][2], 32);
    EXPECT_EQ(s.ChannelEnable[1][0], 1);
    EXPECT_EQ(s.ChannelEnable[1][1], 0);
    EXPECT_EQ(s.ChannelEnable[1][2], 1);
    EXPECT_EQ(fake.console.consoleSlots[1].axisMode, (std::array<int, 3>{16, 0, 32}));
    EXPECT_EQ(fake.controller.slotList()[1].axisEnable, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"lock 1", "lock 0"}));
}

TEST_F(ConfigOverConsole, AxesOf3593GoInItsOwnCoding)
{
    fake.controller.setSlotModels({"3584", "3593", "3580", "3593"});
    core.session.CurrentSlot = 1;
    s.ModuleName[1] = QStringLiteral("3593");
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}));
    EXPECT_EQ(sent("19!set3593"), (QStringList{"19!set3593AxisMode 1 1 3 2", "19!set3593Axisenable 1 1 0 1"}));
    EXPECT_EQ(rigwell::testing::flowCommands(sent("19!Get3593"), link.wsk3500()).size(), 6);
    EXPECT_EQ(s.AxisMode[1][1], 3);   // Quadrant
}

TEST_F(ConfigOverConsole, AllAxesDisabledLeaveNoAxisPointsAfterTheRebuild)
{
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp}; // the real rebuild, on the operations now
    s.TotalSlot = 4;
    const char *models[] = {"3584", "3590", "3580", "3593"};
    for (int slot = 0; slot < 4; ++slot) {
        s.ModuleName[size_t(slot)] = QLatin1String(models[slot]);
        s.SlotPresent[size_t(slot)] = true;
    }
    for (int axis = 0; axis < 3; ++axis)
        s.ChannelEnable[1][size_t(axis)] = 1;
    mapping.RebuildAddressMapping();
    ASSERT_GT(s.AICount[1], 0);

    core.session.CurrentSlot = 1;
    ASSERT_TRUE(axes.cmdSet3590_Click({{0, 0, 0}, {false, false, false}}));
    EXPECT_EQ(sent("19!set3590Axisenable"), QStringList{QStringLiteral("19!set3590Axisenable 1 0 0 0")});
    EXPECT_EQ(s.AICount[1], 0);
}

TEST_F(ConfigOverConsole, FailedAxisRunsStoreOnlyWhatWasAccepted)
{
    core.session.CurrentSlot = 1;
    s.ModuleName[1] = QStringLiteral("3590");
    const auto reset = [&] {
        steps.clear();
        rebuilds = 0;
        fake.console.clearFaults();
        for (int axis = 0; axis < 3; ++axis) {
            s.AxisMode[1][size_t(axis)] = 7;
            s.ChannelEnable[1][size_t(axis)] = 7;
        }
    };

    reset();   // an axis without a mode: nothing goes out
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, -1, 2}, {true, true, true}}));
    EXPECT_TRUE(commandsOnly().isEmpty());
    EXPECT_EQ(s.AxisMode[1][0], 7);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(core.status.text().contains(kAxisError)) << core.status.text().toStdString();

    reset();   // an enable shown unknown and not chosen since is not sent as "disabled"
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}, {true, false, true}}));
    EXPECT_TRUE(commandsOnly().isEmpty());
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral(" axis 1 is neither enabled nor disabled; nothing was sent")))
        << core.status.text().toStdString();

    // The module holds modes 0, 32, 0 and enables 1, 0, 1 before each refused run.
    fake.console.consoleSlots[1].axisMode = {0, 32, 0};
    std::vector<fake::FakeSlot> slotList = fake.controller.slotList();
    slotList[1].axisEnable = {true, false, true};
    ASSERT_TRUE(fake.controller.setSlots(slotList));

    reset();   // the modes refused: no enables sent; the modes read back, the enables untouched
    fake.console.addConsoleFault(QStringLiteral("set3590AxisMode"), {LinkFault::Action::MinusOne});
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}));
    EXPECT_EQ(rigwell::testing::flowCommands(commandsOnly(), link.wsk3500()), (QStringList{"19!set3590AxisMode 1 16 0 32", "19!Get3590AxisMode 1 0",
                                           "19!Get3590AxisMode 1 1", "19!Get3590AxisMode 1 2"}));
    EXPECT_EQ(s.AxisMode[1][0], 0);
    EXPECT_EQ(s.AxisMode[1][1], 32);
    EXPECT_EQ(s.ChannelEnable[1][0], 7);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(core.status.text().endsWith(kAxisError + QStringLiteral(" \"set3590AxisMode 1 16 0 32\" was refused")))
        << core.status.text().toStdString();

    reset();   // the enables refused: the modes confirmed, the enables read back
    fake.console.addConsoleFault(QStringLiteral("set3590Axisenable"), {LinkFault::Action::MinusOne});
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {false, true, true}}));
    // (The last read of the case before may be asked again after the first set, its answer
    // being a number that could have gone on.)
    const QStringList flow = rigwell::testing::flowCommands(commandsOnly(), link.wsk3500());
    EXPECT_EQ(flow.filter(QStringLiteral("19!set")).size(), 2);
    EXPECT_EQ(flow.mid(flow.size() - 4), (QStringList{"19!set3590Axisenable 1 0 1 1", "19!Get3590AxisEnable 1 0",
                                                      "19!Get3590AxisEnable 1 1", "19!Get3590AxisEnable 1 2"}));
    EXPECT_EQ(s.AxisMode[1][0], 16);
    EXPECT_EQ(s.ChannelEnable[1][0], 1);
    EXPECT_EQ(s.ChannelEnable[1][1], 0);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(core.status.text().contains(kAxisError)) << core.status.text().toStdString();

    reset();   // a mode read back that differs: the line names the axis and the module's value
    fake.console.setReply(QStringLiteral("19!Get3590AxisMode 1 2"), QStringLiteral("16"));
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}));
    fake.console.clearReplies();
    EXPECT_EQ(s.AxisMode[1][2], 16);
    EXPECT_TRUE(sent("19!set3590Axisenable").isEmpty());
    EXPECT_TRUE(core.status.text().endsWith(
        kAxisError + QStringLiteral(" slot 1 Z-axis mode: the controller holds 16, not 32")))
        << core.status.text().toStdString();

    reset();   // a slot that holds no encoder
    s.ModuleName[1] = QStringLiteral("3580");
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}));
    EXPECT_TRUE(commandsOnly().isEmpty());
    EXPECT_TRUE(core.status.text().contains(kAxisError)) << core.status.text().toStdString();

    reset();   // a retry that succeeds replaces the error line with its own
    s.ModuleName[1] = QStringLiteral("3590");
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}));
    EXPECT_TRUE(core.status.text().endsWith(QLatin1String("Set axis ok"))) << core.status.text().toStdString();
}

namespace {

// A row whose list the page left blank (a channel the module did not report, the user picked
// only its mode) sends nothing: the Set names what is not known, never sends -1 or 0 for it.
TEST(CounterPageCheck, ABlankListOfARowIsNotSent)
{
    using namespace rigwell::config;
    CounterPageFields page;
    for (CounterChannelFields &row : page.channels)
        row = {0, 0, 0, QStringLiteral("100"), 0};
    ASSERT_TRUE(checkCounterPage(page));
    const struct
    {
        int CounterChannelFields::*field;
        const char *named;
    } cases[] = {{&CounterChannelFields::xorIndex, "channel 3's XOR is not known"},
                 {&CounterChannelFields::lpfStatus, "channel 3's LPF is not known"},
                 {&CounterChannelFields::freqMode, "channel 3's frequency mode is not known"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        CounterPageFields blank = page;
        blank.channels[3].*c.field = -1;
        EXPECT_FALSE(checkCounterPage(blank));
        EXPECT_TRUE(counterPageProblem(blank).startsWith(QLatin1String(c.named))) << counterPageProblem(blank).toStdString();
    }
}

} // namespace
