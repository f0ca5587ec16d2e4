// The 3550 split, DI counter and 34082 Set buttons of the main window reach the configuration
// with what their pages hold, inside the busy lock, and the page is drawn again afterwards.

#include "fake_window_fixture.h"

#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "support/flow_commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// Each test first picks a slot with choose(); sent and lockedWhileSent are filled by the same
// handler, so entry i of one belongs to entry i of the other.
class DioConfigWindowTest : public FakeWindowFixture
{
protected:
    void SetUp() override
    {
        // The order fixes the slot numbers the tests pick: choose(0) is the 34051 (page
        // fmeDIO_Setting), choose(1) the 34082 and choose(2) the 3550.
        fake.controller.setSlotModels({"34051", "34082", "3550", "34040"});
        // Given before the window opens, so the read-out at connect draws the 34082 page from
        // these codes.
        fake.console.consoleSlots[1].rangeCodes = {0x50, 0x50, 0};
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->dioConfig().setSplitSettleMs(50);
        // Connected before the command handler below is attached, so the connect's own traffic
        // never reaches sent.
        ASSERT_TRUE(connectToFake(15000));
        // Every command the controller gets, with whether the window was held meanwhile.
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [this](const QString &command) {
            sent << command;
            lockedWhileSent << window().busyLock().isLocked();
        });
    }

    // Clicking the slot's option brings that module's page to the front, which the tests check
    // through frontPage().
    void choose(int slot) { window().slotPanel().optSlot(slot)->click(); }
    gui::DigitalPages &digital() { return window().modulePages().digital(); }
    gui::CounterPages &counter() { return window().modulePages().counter(); }
    QString status() { return ctx().status.text(); }

    QStringList sent;
    QList<bool> lockedWhileSent;
};

} // namespace

// The 3550 opens with 8 inputs; the split chosen in its combo goes out as a hex value: 6 is sent
// as 3F here, and 4 as F in the refused-split test.
TEST_F(DioConfigWindowTest, SplitButtonSendsTheChosenCountAndRedrawsThePage)
{
    choose(2);
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fme3550"));
    ASSERT_EQ(digital().cmb3550DINumber()->currentText(), QStringLiteral("8"));
    digital().cmb3550DINumber()->setCurrentText(QStringLiteral("6"));
    digital().cmdSet3550DIONum()->click();

    // The set is followed by a read-back of the split; nothing else is sent.
    EXPECT_EQ(sent, (QStringList{"19!set3550config 2 3F", "19!get3550config 2"}));
    EXPECT_EQ(lockedWhileSent, (QList<bool>{true, true}));
    EXPECT_FALSE(window().busyLock().isLocked());
    // Drawn again from the split read back: DO channel 0 is box 6 now.
    EXPECT_EQ(digital().cmb3550DINumber()->currentText(), QStringLiteral("6"));
    EXPECT_FALSE(digital().chkDOPowerOn(5)->isEnabled());
    EXPECT_TRUE(digital().chkDOPowerOn(6)->isEnabled());
    // Six inputs out of sixteen leave ten outputs in the state.
    EXPECT_EQ(ctx().state.DOCount[2], 10);
}

TEST_F(DioConfigWindowTest, CounterButtonSendsTheTickedBoxes)
{
    choose(0);
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fmeDIO_Setting"));
    digital().chk34K_DI_Counter(0)->setChecked(true);
    digital().chk34K_DI_Counter(2)->setChecked(true);
    digital().cmdSet_34K_DI_Counter()->click();

    // The slot (0) comes first, then one flag per box; boxes 0 and 2 ticked give 1 in the second
    // and fourth places after the slot.
    EXPECT_EQ(sent, (QStringList{"19!set_34kdi_counter_enable 0 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0",
                                 "19!get_34kdi_counter_enable 0"}));
    EXPECT_EQ(lockedWhileSent, (QList<bool>{true, true}));
    EXPECT_FALSE(window().busyLock().isLocked());
    // The fake counts the two ticked boxes as enabled DI counters.
    EXPECT_EQ(fake.controller.layout().diCounterCount, 2);
    EXPECT_TRUE(status().endsWith(QLatin1String("Set 34K DI counter enable/disable ok"))) << status().toStdString();
}

// A set the module answers but does not carry out: the boxes go back to what it holds.
TEST_F(DioConfigWindowTest, CounterBoxesTheModuleDidNotTakeAreDrawnAsItHoldsThem)
{
    choose(0);
    // The fake answers the set with "0" without taking the ticks, so the read-back still holds
    // every counter off.
    fake.console.addConsoleFault(QStringLiteral("set_34kdi_counter_enable"),
                                 {fake::LinkFault::Action::Answer, 0, 0, 1, {}, QStringLiteral("0")});
    digital().chk34K_DI_Counter(0)->setChecked(true);
    digital().chk34K_DI_Counter(2)->setChecked(true);
    digital().cmdSet_34K_DI_Counter()->click();

    // The ticks are cleared by the redraw from the read-back, not kept as typed.
    EXPECT_FALSE(digital().chk34K_DI_Counter(0)->isChecked());
    EXPECT_FALSE(digital().chk34K_DI_Counter(2)->isChecked());
    EXPECT_EQ(fake.controller.layout().diCounterCount, 0);
    // The line names the first box that differs: 0 held, 1 sent.
    EXPECT_TRUE(status().contains(QLatin1String("slot 0 DI counter 0: the controller holds 0, not 1"))) << status().toStdString();
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(DioConfigWindowTest, Mode34082ButtonSendsTheBoxesAndRedrawsThePage)
{
    choose(1);
    ASSERT_EQ(window().modulePages().frontPage(), QStringLiteral("fme34082"));
    counter().cmb34082Mode(0)->setCurrentIndex(1);
    counter().cmb34082ConnectMode(0)->setCurrentIndex(1);
    counter().cmb34082ConnectMode(1)->setCurrentIndex(0);
    counter().cmd34082Set()->click();

    // Only the first three commands are pinned, one range-code set per channel; more commands
    // follow them.
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"19!SetRangeCode 1 0 51", "19!SetRangeCode 1 1 51", "19!SetRangeCode 1 2 3"}));
    EXPECT_EQ(rigwell::testing::flowCommands(sent, subsystems->ethernetLink().wsk3500()).size(), 6);
    // Checked as "no false" rather than by count, since the whole run is not pinned here, only its
    // length on the console flow.
    EXPECT_FALSE(lockedWhileSent.contains(false));
    EXPECT_FALSE(window().busyLock().isLocked());
    // These combos are drawn again from the codes the module holds after the set.
    EXPECT_EQ(counter().cmb34082Mode(1)->currentIndex(), 1);
    EXPECT_EQ(counter().cmb34082ConnectMode(0)->currentIndex(), 1);
    EXPECT_EQ(counter().cmb34082ConnectMode(1)->currentIndex(), 0);
}

TEST_F(DioConfigWindowTest, RefusedSplitWritesTheFailureLineAndReleasesTheWindow)
{
    choose(2);
    // The fault makes the fake refuse the split set; the window still reads the split back.
    fake.console.addConsoleFault(QStringLiteral("set3550config"), fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
    digital().cmb3550DINumber()->setCurrentText(QStringLiteral("4"));
    digital().cmdSet3550DIONum()->click();
    // The split is read back, so the page is drawn again from what the module holds.
    EXPECT_EQ(sent, (QStringList{"19!set3550config 2 F", "19!get3550config 2"}));
    // The whole line is compared: the clock's time, then the failure text, with nothing else in
    // it.
    EXPECT_EQ(status(), ctx().platform.clock.timeOfDayText()
                            + QStringLiteral("Set DIO config error! the split of 4 inputs was refused"));
    EXPECT_FALSE(window().busyLock().isLocked());
    // The refused split leaves the state at the 3550's 8 inputs, and the combo shows 8 again
    // although 4 was chosen.
    EXPECT_EQ(ctx().state.DICount[2], 8);
    EXPECT_EQ(digital().cmb3550DINumber()->currentText(), QStringLiteral("8"));
}
