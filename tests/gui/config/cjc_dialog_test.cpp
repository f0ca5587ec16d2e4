// frmCJC and the AI filter button in the main window, against the fake controller.

#include "core/config/cjc_settings.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/config/cjc_dialog.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"

#include "fake_window_fixture.h"
#include "support/flow_commands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

// The helpers drive the real main window against the fake controller. Tests that need a connection
// call connectWithCjcModule first.
class CjcWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    // On line with a thermocouple module in slot 1 and its page shown.
    void connectWithCjcModule()
    {
        // Slot 0 holds 3517 and slot 1 holds 34019Z. The CJC tests use slot 1, and the filter test
        // uses slot 0.
        fake.controller.setSlotModels({"3517", "34019Z"});
        openWindow(app::ControllerKind::EthernetSlot);
        // Allows up to 15000 ms to get on line. The ASSERTs here stop this helper, and gtest still
        // records them as failures.
        ASSERT_TRUE(connectToFake(15000));
        window().slotPanel().optSlot(1)->click();
        ASSERT_EQ(ctx().session.CurrentSlot, 1);
        // Clearing the log here means each test sees only the commands sent after the module page
        // is shown.
        fake.console.commandLog.clear();
    }
    QPushButton *cmdCJC() { return window().modulePages().analog().cmdCJC(); }
    QPushButton *cmdFilterSetting() { return window().modulePages().analog().cmdFilterSetting(); }
    // Null until the dialog has been opened once. OffLineTheButtonsDoNothing relies on that.
    gui::frmCJC *dialog() { return subsystems->cjcView().dialog(); }
    // The main window while the dialog's flow runs: usable for reading, Disconnect enabled, no
    // hourglass; the runner refuses what sends.
    bool windowLive()
    {
        // All five conditions must hold together: central widget and menus enabled, Disconnect
        // enabled, busy lock not held, and no override cursor.
        return window().centralWidget()->isEnabled() && window().menuBar()->isEnabled()
               && window().controllerFrame().cmdDisconnect()->isEnabled() && !window().busyLock().isHeld()
               && QApplication::overrideCursor() == nullptr;
    }
    bool linksClosed()
    {
        // True only when both fake servers have no connections and the Modbus link is closed.
        return fake.consoleServer.connectionCount() == 0 && fake.settingsServer.connectionCount() == 0
               && !ctx().Modbus.IsLinkOpen();
    }
};

} // namespace

TEST_F(CjcWindowTest, DialogShowsTheModuleAndLeavesTheMainWindowLive)
{
    connectWithCjcModule();
    EXPECT_TRUE(cmdCJC()->isVisibleTo(&window()));
    // Set before the click, so the dialog's opening reads show 25.30 with Enable checked.
    fake.console.cjcValue = 25.3;
    fake.console.cjcEnabled = true;

    cmdCJC()->click();

    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Adjcect CJC"));
    EXPECT_EQ(dialog()->txtCJCValue()->text(), QStringLiteral("25.30"));
    EXPECT_TRUE(dialog()->optEnableCJC()->isChecked());
    EXPECT_EQ(dialog()->txtCJCAdjustValue()->text(), QStringLiteral("0.00"));
    // The opening sequence is a read, a status read, and a second read.
    EXPECT_EQ(rigwell::testing::flowCommands(fake.console.commandLog, subsystems->ethernetLink().wsk3500()), (QStringList{"19!readcjc 1", "19!readcjcstatus 1", "19!readcjc 1"}));
    EXPECT_TRUE(windowLive());
    EXPECT_TRUE(ctx().busy.isBusy());
    // Timer1 stays running while the dialog is open. It is stopped again when the dialog exits.
    EXPECT_TRUE(subsystems->cjcSettings().Timer1().isActive());

    // The spinner steps the adjustment in hundredths.
    dialog()->updownCJCAdjustValue()->setValue(123);
    // The spinner value is read as hundredths: 123 shows as 1.23, and -5000 shows as -50.00.
    EXPECT_EQ(dialog()->txtCJCAdjustValue()->text(), QStringLiteral("1.23"));
    dialog()->updownCJCAdjustValue()->setValue(-5000);
    EXPECT_EQ(dialog()->txtCJCAdjustValue()->text(), QStringLiteral("-50.00"));

    // A reading the controller refuses shows "Error".
    fake.console.setReply(QStringLiteral("19!readcjc 1"), QStringLiteral("-1"));
    // Runs one timer tick directly, so the refused read shows at once without waiting for the
    // timer.
    subsystems->cjcSettings().Timer1_Timer();
    EXPECT_EQ(dialog()->txtCJCValue()->text(), QStringLiteral("Error"));

    dialog()->cmdExit()->click();
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_FALSE(ctx().busy.isBusy());
    EXPECT_TRUE(window().centralWidget()->isEnabled());
    EXPECT_FALSE(subsystems->cjcSettings().Timer1().isActive());
}

TEST_F(CjcWindowTest, SetSendsWhatTheDialogHoldsAndReadsBack)
{
    connectWithCjcModule();
    cmdCJC()->click();
    ASSERT_NE(dialog(), nullptr);
    fake.console.commandLog.clear();
    dialog()->txtCJCAdjustValue()->setText(QStringLiteral("1.5"));
    dialog()->optDisableCJC()->setChecked(true);

    dialog()->cmdSet()->click();

    // The adjustment is sent as typed ("1.5"), Disable is sent as status 0, and then both values
    // are read back.
    EXPECT_EQ(rigwell::testing::flowCommands(fake.console.commandLog, subsystems->ethernetLink().wsk3500()), (QStringList{"19!setcjc 1 1.5", "19!setcjcstatus 1 0", "19!readcjc 1",
                                                   "19!readcjcstatus 1"}));
    EXPECT_DOUBLE_EQ(fake.console.cjcAdjust, 1.5);
    EXPECT_FALSE(fake.console.cjcEnabled);
    EXPECT_TRUE(dialog()->optDisableCJC()->isChecked());
    EXPECT_TRUE(dialog()->cmdSet()->isEnabled());
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Set CJC ok.")});

    // Not a number: nothing sent.
    fake.console.commandLog.clear();
    dialog()->txtCJCAdjustValue()->setText(QStringLiteral("abc"));
    // "abc" is not a number, so the Set sends nothing and the button stays enabled.
    dialog()->cmdSet()->click();
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
    EXPECT_TRUE(dialog()->cmdSet()->isEnabled());

    // Closed with the window's close box: the window is released too; opened again it starts
    // from a fresh adjustment.
    dialog()->close();
    EXPECT_FALSE(window().busyLock().isLocked());
    cmdCJC()->click();
    // Reopening starts from 0.00, not from the "abc" left in the field before closing.
    EXPECT_EQ(dialog()->txtCJCAdjustValue()->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(windowLive());
    dialog()->close();
}

// Disconnect while the dialog's opening waits for a reply the controller holds back: the flow
// ends within a second, nothing is sent after the click, every link closes, the dialog closes
// and a line says what the flow was doing.
TEST_F(CjcWindowTest, DisconnectWhileTheDialogWaitsEndsItsFlowAndClosesIt)
{
    connectWithCjcModule();
    // Raises the limit to 20000 ms, so the 1000 ms bound below can only be met by the Disconnect
    // ending the flow, not by a timeout.
    ctx().abort.setDefaultLimitMs(20000);
    // The fake never answers the status read, so the dialog's opening stays waiting on it.
    fake.console.addConsoleFault(QStringLiteral("19!readcjcstatus 1"), {.action = fake::LinkFault::Action::Silent});
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    bool live = false;
    qsizetype sentAtClick = -1;
    QElapsedTimer clock;
    qint64 clickedAt = -1;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &window(), [&](const QString &command) {
        // Once sentAtClick is set, later commands are ignored, so the Disconnect is clicked only
        // once.
        if (sentAtClick >= 0 || command != QLatin1String("19!readcjcstatus 1"))
            return;
        // The Disconnect runs 50 ms after the status read arrives, while the flow is still
        // waiting. The clock restarts at the click, so clickedAt is 0.
        QTimer::singleShot(50, &window(), [&] {
            live = windowLive();
            sentAtClick = fake.console.commandLog.size();
            clock.start();
            clickedAt = 0;
            window().controllerFrame().cmdDisconnect()->click();
        });
    });
    clock.start();
    cmdCJC()->click();

    // The expectations right after the click need the timed Disconnect to have run by the time
    // click() returns.
    ASSERT_GE(sentAtClick, 0);
    EXPECT_TRUE(live);
    EXPECT_TRUE(waitUntil([&] { return !ctx().busy.isBusy() && ctx().session.Online == 0; }, 1000))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(clock.elapsed() - clickedAt, 1000);
    // The log size must be unchanged from the moment of the Disconnect click: nothing is sent
    // after it.
    EXPECT_EQ(fake.console.commandLog.size(), sentAtClick) << fake.console.commandLog.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitUntil([&] { return linksClosed(); }, 2000));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(lines.filter(QStringLiteral("CJC ended by Disconnect: it was only reading; nothing was being set.")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(subsystems->cjcSettings().Timer1().isActive());
    EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
}

// The dialog closed while its Set waits for the controller: the Set ends at once with its line,
// the flow ends, and the session stays on line.
TEST_F(CjcWindowTest, ClosingTheDialogWhileItsSetWaitsEndsTheFlowWithItsLine)
{
    connectWithCjcModule();
    ctx().abort.setDefaultLimitMs(20000);
    cmdCJC()->click();
    ASSERT_NE(dialog(), nullptr);
    // Stopped so that no timed reads mix with the Set's own commands.
    subsystems->cjcSettings().Timer1().stop();
    // Enable is sent as status 1. The fake holds back that reply, and the dialog is closed 50 ms
    // after the command arrives.
    fake.console.addConsoleFault(QStringLiteral("19!setcjcstatus 1 1"), {.action = fake::LinkFault::Action::Silent});
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &window(), [&](const QString &command) {
        if (command == QLatin1String("19!setcjcstatus 1 1"))
            QTimer::singleShot(50, &window(), [&] { dialog()->close(); });
    });
    dialog()->optEnableCJC()->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    dialog()->cmdSet()->click();

    // Well under the 20000 ms limit, so it was the close that ended the Set, not a timeout.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(ctx().busy.isBusy());
    // Closing the dialog ends only the flow. The session stays on line.
    EXPECT_EQ(ctx().session.Online, 1);
    EXPECT_FALSE(lines.filter(QStringLiteral("CJC ended when its dialog was closed: a Set was running")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Set CJC error!")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CjcWindowTest, RefusedSetShowsOnlyWhatWasReadBack)
{
    connectWithCjcModule();
    fake.console.cjcEnabled = true;
    cmdCJC()->click();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(dialog()->optEnableCJC()->isChecked());
    dialog()->txtCJCAdjustValue()->setText(QStringLiteral("1.5"));
    dialog()->optDisableCJC()->setChecked(true);

    // Set and the switch's read refused: neither the sent switch nor the sent adjustment stays.
    for (const char *command : {"19!setcjc 1 1.5", "19!setcjcstatus 1 0", "19!readcjcstatus 1"})
        fake.console.setReply(QString::fromLatin1(command), QStringLiteral("-1"));
    dialog()->cmdSet()->click();
    // With Set and the status read refused, neither option is checked and the adjustment field is
    // empty. The dialog keeps only values read back, and here nothing was read back.
    EXPECT_FALSE(dialog()->optDisableCJC()->isChecked());
    EXPECT_FALSE(dialog()->optEnableCJC()->isChecked());
    EXPECT_TRUE(dialog()->txtCJCAdjustValue()->text().isEmpty());
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("Set CJC error!")));

    // The switch read again: it shows what the controller holds, the adjustment still none.
    fake.console.setReply(QStringLiteral("19!readcjcstatus 1"), QStringLiteral("1"));
    dialog()->txtCJCAdjustValue()->setText(QStringLiteral("1.5"));
    dialog()->optDisableCJC()->setChecked(true);
    dialog()->cmdSet()->click();
    // The status read now answers 1, so Enable is checked even though Disable was chosen. setcjc
    // is still refused, and the adjustment field stays empty.
    EXPECT_TRUE(dialog()->optEnableCJC()->isChecked());
    EXPECT_TRUE(dialog()->txtCJCAdjustValue()->text().isEmpty());
    dialog()->close();
}

TEST_F(CjcWindowTest, OffLineTheButtonsDoNothing)
{
    fake.controller.setSlotModels({"3517", "34019Z"});
    openWindow(app::ControllerKind::EthernetSlot);
    // The handlers are called directly, because off line the buttons may not be visible to click.
    subsystems->cjcView().cmdCJC_Click();
    subsystems->cjcView().cmdFilterSetting_Click();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_TRUE(f.prompter.prompts().isEmpty());
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
}

TEST_F(CjcWindowTest, FilterButtonSetsTheCountAndShowsTheAnswer)
{
    connectWithCjcModule();
    window().slotPanel().optSlot(0)->click();
    // The filter button must be visible for the module in slot 0.
    ASSERT_TRUE(cmdFilterSetting()->isVisibleTo(&window()));
    fake.console.filterCount = 8;
    fake.console.commandLog.clear();
    // Queued input answers the next prompt, so the test needs no user.
    f.prompter.queueInput(QStringLiteral("10"));

    cmdFilterSetting()->click();

    // The count is read back before it is shown.
    EXPECT_EQ(rigwell::testing::flowCommands(fake.console.commandLog, subsystems->ethernetLink().wsk3500()), (QStringList{"19!get_filter_n", "19!set_filter_n 10", "19!get_filter_n"}));
    // Two prompts appear: the input prompt with the count read first (8), and the message with the
    // count read back after the set (10).
    ASSERT_EQ(f.prompter.prompts().size(), 2);
    EXPECT_EQ(f.prompter.prompts().at(0).text,
              QStringLiteral("Set FIFO count of moving average filter. The number can be 5~20. It is 8 now."));
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("FIFO count of moving average filter=10")});
    EXPECT_EQ(fake.console.filterCount, 10);

    f.prompter.queueInput(QStringLiteral("30"));
    fake.console.commandLog.clear();
    // 30 is outside 5~20, so only the first read is sent and the count stays 10.
    cmdFilterSetting()->click();
    EXPECT_EQ(rigwell::testing::flowCommands(fake.console.commandLog, subsystems->ethernetLink().wsk3500()), QStringList{"19!get_filter_n"});
    EXPECT_EQ(fake.console.filterCount, 10);
}
