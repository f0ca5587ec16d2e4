// The counter and encoder Set buttons on the serial controller, against the fake controller's
// command mailbox over a socat pty pair.
#include "support/writable_state.h"
#include "core/app/core_context.h"
#include "core/config/axis_config.h"
#include "core/config/counter_config.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_serial/serial_link.h"

#include "support/saved_settings.h"
#include "support/serial_rig.h"


#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using config::CounterPageFields;
using rigwell::testing::CoreFixture;
using rigwell::testing::SerialRig;

namespace {

constexpr int kStation = 3;

CounterPageFields typedPage()
{
    CounterPageFields page;
    for (int ch = 0; ch < 8; ++ch)
        page.channels[size_t(ch)] = {ch % 4, ch % 2, 1, QString::number(200 + ch), ch % 3};
    return page;
}

class ConfigOverMailbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start({.models = {"3580", "3584", "34084", "3590", "3593"},
                               .units = {kStation},
                               .timeoutMs = 8000}))
            << rig.errorString().toStdString();
        ctx.session.Online = 1;
        ctx.session.MBRTUMode = true;
        rigwell::testing::writable(ctx).NetID = kStation;
        const char *models[] = {"3580", "3584", "34084", "3590", "3593"};
        for (int slot = 0; slot < 5; ++slot)
            rigwell::testing::writable(ctx).ModuleName[size_t(slot)] = QLatin1String(models[slot]);

        ctx.operations.RebuildAddressMapping.set(this, [this] { ++rebuilds; });
        counter.hooks().pause = [](int) { return true; };
        QObject::connect(&counter.events(), &config::CounterConfigEvents::busyLock,
                         [this](bool on) { shown << QStringLiteral("lock %1").arg(on); });
        QObject::connect(&counter.events(), &config::CounterConfigEvents::defaultsBusy,
                         [this](bool on) { shown << QStringLiteral("defaults button busy %1").arg(on); });
        QObject::connect(&counter.events(), &config::CounterConfigEvents::pageRedrawn,
                         [this](int slot) { shown << QStringLiteral("redraw %1").arg(slot); });
        QObject::connect(&axes.events(), &config::AxisConfigEvents::busyLock,
                         [this](bool on) { shown << QStringLiteral("lock %1").arg(on); });
    }
    void TearDown() override { rig.stop(); }

    QList<quint16> commands() const { return fakeMailbox.executedCommands(); }
    QList<QList<quint16>> blocksOf(quint16 command) const
    {
        QList<QList<quint16>> blocks;
        for (const fake::MailboxLogEntry &e : fakeMailbox.log())
            if (e.command == command)
                blocks << e.data;
        return blocks;
    }

    SerialRig rig;
    CoreFixture &f = rig.fixture();
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    fake::FakeConsoleState &console = rig.fake.console;
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLink &link = rig.link;
    link_ethernet::ConsoleClient consoleClient{ctx.abort};   // never connected here
    config::CounterConfig counter{ctx, consoleClient, link.mailbox()};
    config::AxisConfig axes{ctx, consoleClient, link.mailbox()};
    QStringList shown;
    int rebuilds = 0;
};

} // namespace

TEST_F(ConfigOverMailbox, SetOf3584WritesTheEightChannelsThenReadsThemBack)
{
    ctx.session.CurrentSlot = 1;
    ASSERT_TRUE(counter.cmdSet3580_Click(QStringLiteral("3584"), typedPage()));

    QList<quint16> expected(8, 26);
    expected += QList<quint16>(8, 25);
    EXPECT_EQ(commands(), expected);
    const QList<QList<quint16>> sets = blocksOf(26);
    ASSERT_EQ(sets.size(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(sets[ch], (QList<quint16>{1, quint16(ch), quint16(ch % 4), quint16(ch % 2), 1,
                                            quint16(200 + ch), quint16(ch % 3)}));
        EXPECT_EQ(blocksOf(25)[ch], (QList<quint16>{1, quint16(ch)}));
        EXPECT_EQ(ctx.state.ChannelMode[1][ch], ch % 4);
        EXPECT_EQ(ctx.state.ChannelXOR[1][ch], ch % 2);
        EXPECT_EQ(ctx.state.LPFStatus[1][ch], 1);
        EXPECT_EQ(ctx.state.LPFUs[1][ch], 200 + ch);
        EXPECT_EQ(ctx.state.FreqMode[1][ch], ch % 3);
    }
    // The fake module holds the page.
    EXPECT_EQ(console.consoleSlots[1].lpfUs[5], 205);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"lock 1", "lock 0"}));
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    // Success on the serial link writes nothing.
    EXPECT_TRUE(ctx.status.text().isEmpty());
}

// The module answers the read-back with other words than were written: that is what is kept,
// the page is drawn from it and the run fails, naming the channel and the controller's value.
TEST_F(ConfigOverMailbox, AReadBackThatDiffersFailsAndKeepsTheControllersWords)
{
    ctx.session.CurrentSlot = 1;
    fakeMailbox.setAnswer(25, {4, 1, 0, 1234, 2}, 1);
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3584"), typedPage()));
    // All eight written, channel 0 read; then every channel written and not confirmed is read
    // before the report.
    QList<quint16> expected(8, 26);
    expected += QList<quint16>(1 + 8, 25);
    EXPECT_EQ(commands(), expected);
    EXPECT_EQ(ctx.state.ChannelMode[1][0], 4);
    EXPECT_EQ(ctx.state.LPFUs[1][0], 1234);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"lock 1", "redraw 1", "lock 0"}));
    EXPECT_TRUE(ctx.status.text().endsWith(QLatin1String(
        "Set 3580/3584/34084 channel error! slot 1 channel 0: the controller holds mode 4, XOR 1, LPF 0 1234 us, "
        "frequency mode 2, not mode 0, XOR 0, LPF 1 200 us, frequency mode 0")))
        << ctx.status.text().toStdString();
}

TEST_F(ConfigOverMailbox, EachModelUsesItsOwnCommandWords)
{
    const struct
    {
        const char *model;
        int slot;
        quint16 set, read, defaults;
    } models[] = {{"3580", 0, 23, 22, 24}, {"3584", 1, 26, 25, 27}, {"34084", 2, 37, 36, 38}};
    for (const auto &m : models) {
        SCOPED_TRACE(m.model);
        fakeMailbox.clearLog();
        ctx.session.CurrentSlot = m.slot;
        ASSERT_TRUE(counter.cmdSet3580_Click(QLatin1String(m.model), typedPage()));
        QList<quint16> expected(8, m.set);
        expected += QList<quint16>(8, m.read);
        EXPECT_EQ(commands(), expected);

        fakeMailbox.clearLog();
        ASSERT_TRUE(counter.cmdSet3580_Default_Click(QLatin1String(m.model)));
        expected = QList<quint16>{m.defaults} + QList<quint16>(8, m.read);
        EXPECT_EQ(commands(), expected);
        EXPECT_EQ(blocksOf(m.defaults).first(), (QList<quint16>{quint16(m.slot)}));
    }
}

TEST_F(ConfigOverMailbox, DefaultsHoldTheWindowAndRedrawThePage)
{
    ctx.session.CurrentSlot = 1;
    console.consoleSlots[1].lpfUs.fill(300);
    for (int ch = 0; ch < 8; ++ch)
        rigwell::testing::writable(ctx).LPFUs[1][ch] = 300;
    ASSERT_TRUE(counter.cmdSet3580_Default_Click(QStringLiteral("3584")));
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(ctx.state.LPFUs[1][ch], 0) << ch;
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown, (QStringList{"lock 1", "redraw 1", "lock 0"}));
}

TEST_F(ConfigOverMailbox, BadPagesSendNothing)
{
    ctx.session.CurrentSlot = 0;
    CounterPageFields page = typedPage();
    page.channels[4].lpfUsText = QStringLiteral("fast");
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), page));
    page = typedPage();
    page.channels[2].mode = -1;
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), page));
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(ctx.status.text().contains(QLatin1String("Set 3580/3584/34084 channel error!")));
}

TEST_F(ConfigOverMailbox, ARefusedCommandEndsTheRunAndTheLink)
{
    link.mailbox().setTimings({200, 200, 200, 10});
    ctx.session.CurrentSlot = 0;
    // The controller answers every mailbox write with an exception: the mailbox gives up,
    // says so and closes the link.
    controller.addException(16, 1000, 4);
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
    EXPECT_EQ(f.prompter.messageTexts().size(), 1);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(shown, (QStringList{"lock 1", "redraw 0", "lock 0"}));
    EXPECT_TRUE(ctx.status.text().contains(QLatin1String("Set 3580/3584/34084 channel error! the set of slot 0 "
                                                         "channel 0 was refused (exception 4)")))
        << ctx.status.text().toStdString();

    // Off line neither button sends or shows anything.
    shown.clear();
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));
    EXPECT_FALSE(counter.cmdSet3580_Default_Click(QStringLiteral("3580")));
    EXPECT_FALSE(axes.cmdSet3590_Click({{0, 1, 2}, {true, true, true}}));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ConfigOverMailbox, AxesGoInTheConsoleCodingOfEachModel)
{
    ctx.session.CurrentSlot = 3;   // 3590
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}));
    EXPECT_EQ(commands(), (QList<quint16>{31, 30, 33, 32}));
    EXPECT_EQ(blocksOf(31).first(), (QList<quint16>{3, 16, 0, 32}));
    EXPECT_EQ(blocksOf(33).first(), (QList<quint16>{3, 1, 0, 1}));
    EXPECT_EQ(ctx.state.AxisMode[3][0], 16);
    EXPECT_EQ(ctx.state.AxisMode[3][2], 32);
    EXPECT_EQ(ctx.state.ChannelEnable[3][1], 0);
    EXPECT_EQ(controller.slotList()[3].axisEnable, (std::array<bool, 3>{true, false, true}));

    fakeMailbox.clearLog();
    ctx.session.CurrentSlot = 4;   // 3593
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {false, false, false}}));
    EXPECT_EQ(blocksOf(31).first(), (QList<quint16>{4, 1, 3, 2}));
    EXPECT_EQ(blocksOf(33).first(), (QList<quint16>{4, 0, 0, 0}));
    EXPECT_EQ(ctx.state.AxisMode[4][1], 3);
    EXPECT_EQ(rebuilds, 2);

    fakeMailbox.clearLog();   // an axis without a mode sends nothing
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, -1}, {true, true, true}}));
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_TRUE(ctx.status.text().endsWith(QLatin1String("Set axis error! axis 2 has no mode; nothing was sent")))
        << ctx.status.text().toStdString();
}

// The module answers the mode read-back with other modes than were written: they are stored,
// the enables are not sent, and the line names the axis and the module's value.
TEST_F(ConfigOverMailbox, AnAxisModeReadBackThatDiffersEndsTheRun)
{
    ctx.session.CurrentSlot = 4;   // 3593
    fakeMailbox.setAnswer(30, {1, 1, 1}, 4);
    EXPECT_FALSE(axes.cmdSet3590_Click({{1, 0, 2}, {true, true, true}}));
    // The modes read once more before the report.
    EXPECT_EQ(commands(), (QList<quint16>{31, 30, 30}));
    EXPECT_EQ(ctx.state.AxisMode[4][1], 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(ctx.status.text().endsWith(QLatin1String("Set axis error! slot 4 Y-axis mode: the controller holds 1, not 3")))
        << ctx.status.text().toStdString();
}

// An answer with a value out of its range stores nothing of its channel and ends the run with
// its line; the link stays open for the next command.
TEST_F(ConfigOverMailbox, AnAnswerOutOfRangeStoresNothingAndEndsTheRun)
{
    ctx.session.CurrentSlot = 0;
    rigwell::testing::writable(ctx).FreqMode[0][0] = 1;
    rigwell::testing::writable(ctx).LPFUs[0][0] = 55;
    fakeMailbox.setAnswer(22, {2, 1, 0, 250, 9}, 0);
    EXPECT_FALSE(counter.cmdSet3580_Click(QStringLiteral("3580"), typedPage()));
    // The channel the run touched is not known any more: lost, never the old values.
    EXPECT_TRUE(ctx.state.FreqMode[0][0].lost());
    EXPECT_TRUE(ctx.state.LPFUs[0][0].lost());
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("Set 3580/3584/34084 channel error!")))
        << ctx.status.text().toStdString();
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
}

// An axis Set whose mode command is refused, unanswered or cut stores nothing: the state the
// page is drawn from keeps the modes and enables read before, the line says which command got no
// whole answer and nothing is rebuilt. The modes it could not read back are unknown: the next
// settings file is refused naming them; the enables, never sent, stay known.
TEST_F(ConfigOverMailbox, AFaultedAxisSetKeepsTheConfirmedAxes)
{
    constexpr int kWriteMultiple = 16;
    link.mailbox().setTimings({300, 300, 300, 10});
    ctx.mbRTU.TimeoutMs = 300;
    ctx.session.CurrentSlot = 3;   // 3590
    rigwell::testing::writable(ctx).TotalSlot = 5;
    for (std::size_t slot = 0; slot < 5; ++slot)
        rigwell::testing::writable(ctx).SlotPresent[slot] = true;
    ASSERT_TRUE(axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}}));
    // Refused only for an exception answer; a lost answer (the command taken or not) is no reply.
    const struct
    {
        const char *what;
        std::function<void()> fault;
        const char *line; // the line's start after its time
    } faults[] = {
        {"refused (04)", [&] { controller.addException(kWriteMultiple, 1000, 4); },
         "Set axis error! the command of the axis modes was refused (exception 4);"},
        {"refused (06)", [&] { controller.addException(kWriteMultiple, 1000, 6); },
         "Set axis error! the command of the axis modes was refused (exception 6);"},
        {"silent", [&] { controller.addSilence(kWriteMultiple, 1000); },
         "Set axis error! no reply to the command of the axis modes; the axis modes of slot 3 could not be read back;"},
        {"taken, every reply cut", [&] { controller.addCut(kWriteMultiple, 1000, 2); },
         "Set axis error! no reply to the command of the axis modes; the axis modes of slot 3 could not be read back;"},
    };
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.what);
        controller.clearFaults();
        if (!ctx.mbRTU.IsLinkOpen()) {
            ASSERT_TRUE(ctx.mbRTU.OpenLink());
        }
        fault.fault();
        rebuilds = 0;
        EXPECT_FALSE(axes.cmdSet3590_Click({{2, 2, 0}, {false, true, false}}));
        EXPECT_TRUE(ctx.status.text().startsWith(ctx.platform.clock.timeOfDayText() + QLatin1String(fault.line)))
            << ctx.status.text().toStdString();
        // The link is closed by then: nothing could be read back, and the line says so.
        EXPECT_TRUE(ctx.status.text().endsWith(QStringLiteral(
            "; not read back, may differ from the controller: the axis modes of slot 3")))
            << ctx.status.text().toStdString();
        EXPECT_EQ(rebuilds, 0);
        const std::array<int, 3> modes{16, 0, 32};
        const std::array<int, 3> enables{1, 0, 1};
        const rigwell::testing::SavedSettings saved = rigwell::testing::saveSettingsNow(ctx, f.programFolder());
        EXPECT_FALSE(saved.saved);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_TRUE(ctx.state.AxisMode[3][size_t(axis)].lost()) << axis << " " << modes[size_t(axis)];
            EXPECT_EQ(ctx.state.ChannelEnable[3][size_t(axis)], enables[size_t(axis)]) << axis;
            EXPECT_TRUE(saved.error.contains(QStringLiteral("slot 3 axis %1 mode").arg(axis))) << saved.error.toStdString();
            EXPECT_TRUE(ctx.state.channelEnable(3, axis).known()) << axis;
        }
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    }
}
