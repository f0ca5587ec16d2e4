// The counter and encoder pages' Set buttons in the real window against the fake controller:
// the buttons reach the senders with what the pages hold, Set keeps the page as typed, Defaults
// redraws it, and a bad entry ends in the failure line.
// The window first: the page headers bring a gui::catalogue namespace that would hide the
// core one in the window's headers.
#include "fake_window_fixture.h"

#include "gui/config/counter_config_view.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

class CounterConfigViewTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "3590"}));
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        ASSERT_TRUE(connectToFake(kWaitMs));
        fake.console.commandLog.clear();
    }

    gui::CounterPages &counter() { return window().modulePages().counter(); }
    gui::EncoderPage &encoder() { return window().modulePages().encoder(); }
    QStringList sent(const char *prefix) const
    {
        QStringList commands;
        for (const QString &c : fake.console.commandLog)
            if (c.startsWith(QLatin1String(prefix)))
                commands << c;
        return commands;
    }
};

} // namespace

TEST_F(CounterConfigViewTest, SetSendsThePageAndKeepsItAsTyped)
{
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fme3580"));
    counter().txt3580LPF_Us(0)->setText(QStringLiteral("250"));
    counter().cbo3580FreqMode(3)->setCurrentIndex(1);
    counter().cmdSet3580()->click();

    const QStringList sets = sent("19!set3580config ");
    ASSERT_EQ(sets.size(), 8);
    EXPECT_TRUE(sets[0].endsWith(QLatin1String(" 250  0"))) << sets[0].toStdString();
    EXPECT_TRUE(sets[3].endsWith(QLatin1String("  1"))) << sets[3].toStdString();
    EXPECT_EQ(sent("19!get3580Config ").size(), 8);
    EXPECT_EQ(counter().txt3580LPF_Us(0)->text(), QStringLiteral("250"));
    EXPECT_EQ(ctx().state.LPFUs[0][0], 250);
    EXPECT_EQ(ctx().state.FreqMode[0][3], 1);
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 channel ok")));
}

// A read-back that differs is no success: the page shows the module's value again, and the
// line, written after the redrawn page's own, names the channel.
TEST_F(CounterConfigViewTest, ADifferingReadBackPutsTheControllersValueOnThePage)
{
    // The module keeps frequency mode High on channel 0 whatever is sent.
    fake.console.setReply(QStringLiteral("19!get3580Config 0 0"), QStringLiteral("0 0 0 002502"));
    counter().txt3580LPF_Us(0)->setText(QStringLiteral("250"));
    counter().cbo3580FreqMode(0)->setCurrentIndex(1);
    counter().cmdSet3580()->click();

    EXPECT_EQ(sent("19!set3580config ").size(), 1);
    EXPECT_EQ(ctx().state.FreqMode[0][0], 2);
    EXPECT_EQ(counter().cbo3580FreqMode(0)->currentIndex(), 2);
    EXPECT_FALSE(window().busyLock().isLocked());
    const QString line = ctx().status.text();
    EXPECT_TRUE(line.contains(QLatin1String("Set 3580/3584/34084 channel error! slot 0 channel 0: the controller holds "))
                && line.contains(QLatin1String("frequency mode 2, not ")))
        << line.toStdString();
}

TEST_F(CounterConfigViewTest, DefaultsRedrawThePageFromTheReadBack)
{
    fake.console.consoleSlots[0].lpfUs.fill(0);
    counter().txt3580LPF_Us(5)->setText(QStringLiteral("777"));
    counter().cmdSet3580_Default()->click();
    EXPECT_EQ(sent("19!set3580config_default "), QStringList{QStringLiteral("19!set3580config_default 0")});
    EXPECT_EQ(counter().txt3580LPF_Us(5)->text(), QStringLiteral("0"));
    // The redrawn page writes its own line first: the run's line is the one left standing.
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")))
        << ctx().status.text().toStdString();
    EXPECT_TRUE(counter().cmdSet3580_Default()->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(CounterConfigViewTest, ABadFilterTimeSendsNothing)
{
    counter().txt3580LPF_Us(2)->setText(QString());
    counter().cmdSet3580()->click();
    EXPECT_TRUE(sent("19!set3580config").isEmpty());
    // The line names the box and what is wrong with it.
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(
        "Set 3580/3584/34084 channel error! the LPF time \"\" of channel 2 is not a whole number from 0 to 32767")))
        << ctx().status.text().toStdString();
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(CounterConfigViewTest, EncoderSetSendsTheAxesOfThePage)
{
    window().slotPanel().optSlot(1)->click();
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fme3590"));
    encoder().cbo3590AxisMode(0)->setCurrentIndex(1);
    encoder().cbo3590AxisMode(1)->setCurrentIndex(0);
    encoder().cbo3590AxisMode(2)->setCurrentIndex(2);
    encoder().axisEnable(0, 1)->setChecked(true);
    encoder().axisEnable(1, 0)->setChecked(true);
    encoder().axisEnable(2, 1)->setChecked(true);
    encoder().cmdSet3590()->click();
    EXPECT_EQ(sent("19!set3590"), (QStringList{"19!set3590AxisMode 1 16 0 32", "19!set3590Axisenable 1 1 0 1"}));
    EXPECT_EQ(ctx().state.ChannelEnable[1][1], 0);
    // The rebuilt map holds the two enabled axes.
    EXPECT_EQ(ctx().state.AICount[1], 2);
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(CounterConfigViewTest, AnEncoderModeReadBackThatDiffersIsShownOnThePage)
{
    window().slotPanel().optSlot(1)->click();
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fme3590"));
    // The module keeps Quadrant on X whatever is sent.
    fake.console.setReply(QStringLiteral("19!Get3590AxisMode 1 0"), QStringLiteral("0"));
    encoder().cbo3590AxisMode(0)->setCurrentIndex(1);
    encoder().cmdSet3590()->click();
    EXPECT_EQ(ctx().state.AxisMode[1][0], 0);
    EXPECT_EQ(encoder().cbo3590AxisMode(0)->currentIndex(), 0);
    EXPECT_TRUE(sent("19!set3590Axisenable").isEmpty());
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String("Set axis error! slot 1 X-axis mode: the controller holds 0, not 16")))
        << ctx().status.text().toStdString();
    EXPECT_FALSE(window().busyLock().isLocked());
}
