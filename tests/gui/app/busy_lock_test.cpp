/*
 * Checks the main window's busy lock. LockMe and UnlockMe show and clear one wait cursor while
 * leaving the frame usable, whereas busyLock().LockMe(false) disables the central widget, menu bar
 * and toolbar without a cursor. BusyGuard releases its lock on scope exit, including by exception.
 * An app::BusyFlows hold blocks a switch of controller kind. The last tests check which monitoring
 * menu items and toolbar buttons EnableMonitorUI turns on and off.
 */
#include "main_window_fixture.h"

#include "core/app/busy_flows.h"
#include "core/app/core_context.h"

#include "gui/widgets/busy_lock.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPushButton>

#include <stdexcept>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

// The frame counts as usable only when the central widget, menu bar and toolbar are all enabled;
// the window itself can stay enabled while they are off.
bool frameUsable(gui::MainWindow &w)
{
    return w.centralWidget()->isEnabled() && w.menuBar()->isEnabled() && w.toolbar().isEnabled();
}

} // namespace

using BusyLock = MainWindowFixture;

// A flow's lock is the hourglass alone: the window stays live (Disconnect above all).
TEST_F(BusyLock, OneUnlockEndsAnyNumberOfLocks)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    w.LockMe();
    w.LockMe();
    EXPECT_TRUE(frameUsable(w));
    EXPECT_TRUE(w.busyLock().isLocked());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // One override cursor, however many locks: one UnlockMe removes it.
    w.UnlockMe();
    EXPECT_TRUE(frameUsable(w));
    EXPECT_FALSE(w.busyLock().isLocked());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // An extra UnlockMe with nothing locked leaves no cursor and does not fail.
    w.UnlockMe();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A dialog that holds the window disables its frame; one UnlockMe frees it and ends the hourglass.
TEST_F(BusyLock, ADialogsHoldDisablesTheFrameUntilUnlocked)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    // Passing false gives a frame lock without the hourglass: frame parts disabled, window
    // enabled, no cursor.
    w.busyLock().LockMe(false);
    EXPECT_FALSE(w.centralWidget()->isEnabled());
    EXPECT_FALSE(w.menuBar()->isEnabled());
    EXPECT_FALSE(w.toolbar().isEnabled());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A flow lock taken on top of the frame lock brings the cursor back.
    w.LockMe();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    w.UnlockMe();
    EXPECT_TRUE(frameUsable(w));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BusyLock, DialogOpenedWhileLockedCanBeUsed)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    w.LockMe();
    // The dialog is a child of the locked window, yet it must stay enabled and clickable.
    QDialog dialog(&w);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Releases the lock so it does not outlast the test.
    w.UnlockMe();
}

TEST_F(BusyLock, GuardReleasedByAnExceptionUnlocks)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    try {
        // The guard locks when built and unlocks when destroyed, which happens as the exception
        // leaves the block.
        gui::BusyGuard guard(w.busyLock());
        EXPECT_TRUE(w.busyLock().isLocked());
        throw std::runtime_error("reply missing");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(w.busyLock().isLocked());
    EXPECT_TRUE(frameUsable(w));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A guard taken while a flow holds the lock (a click the runner refuses) leaves the flow's
// hourglass on.
TEST_F(BusyLock, AGuardInsideALockLeavesItOn)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    w.LockMe();
    {
        // This guard finds the lock already held, and leaving its scope does not release the
        // flow's lock.
        gui::BusyGuard refused(w.busyLock());
    }
    EXPECT_TRUE(w.busyLock().isLocked());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    w.UnlockMe();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window stays live while a flow runs, but the state that flow writes is not swapped under
// it: a switch of the controller kind is refused with its line, and works once the flow is over.
TEST_F(BusyLock, AKindSwitchIsRefusedWhileAFlowRuns)
{
    start(ControllerKind::EthernetSlot);
    const QString before = ctx().session.ControllerType;
    {
        // The hold marks Set All as running until it is destroyed at the closing brace.
        const app::BusyFlows::Hold flow = ctx().busy.hold(app::flow_name::kSetAll);
        triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
        EXPECT_EQ(ctx().session.ControllerType, before);
        // The refusal line names the running flow and ends the status text.
        EXPECT_TRUE(ctx().status.text().endsWith(
            QStringLiteral(" Switch of the controller kind was not started: Set All is still running; nothing was changed.")))
            << ctx().status.text().toStdString();
    }
    // The hold is gone, so the same menu item now switches the kind.
    triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    EXPECT_NE(ctx().session.ControllerType, before);
}

TEST_F(BusyLock, MonitoringControlsStartDisabled)
{
    start(ControllerKind::EthernetSlot);
    // Until monitoring is enabled, the timer, data log and scope items are off.
    for (const char *item : {"mnuTimerEnable", "mnuDatalogStart", "mnuScope"})
        EXPECT_FALSE(window().menus().item(QLatin1String(item))->isEnabled()) << item;
    // Toolbar buttons are addressed by position: 5, 7, 9 and 13 start off, while 1, 3, 11, 15 and
    // 17 start on.
    for (int position : {5, 7, 9, 13})
        EXPECT_FALSE(window().toolbar().isButtonEnabled(position)) << position;
    for (int position : {1, 3, 11, 15, 17})
        EXPECT_TRUE(window().toolbar().isButtonEnabled(position)) << position;
}

TEST_F(BusyLock, EnableMonitorUiTrueResetsPicturesAndChecks)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    // The picture and check mark are put in a running state first, so the checks below show that
    // EnableMonitorUI(true) resets them.
    w.toolbar().setPicture(gui::MainToolbar::kMonitor, gui::MainToolbar::kPictureMonitorRunning);
    w.menus().item(QStringLiteral("mnuTimerEnable"))->setChecked(true);
    w.EnableMonitorUI(true);
    EXPECT_EQ(w.toolbar().picture(gui::MainToolbar::kMonitor), 10);
    EXPECT_EQ(w.toolbar().picture(gui::MainToolbar::kLog), 5);
    for (const char *item : {"mnuTimerEnable", "mnuDatalogStart"}) {
        EXPECT_TRUE(w.menus().item(QLatin1String(item))->isEnabled()) << item;
        EXPECT_FALSE(w.menus().item(QLatin1String(item))->isChecked()) << item;
    }
    EXPECT_TRUE(w.menus().item(QStringLiteral("mnuScope"))->isEnabled());
    // The four buttons that start disabled are now enabled.
    for (int position : {5, 7, 9, 13})
        EXPECT_TRUE(w.toolbar().isButtonEnabled(position)) << position;
}

TEST_F(BusyLock, EnableMonitorUiFalseKeepsTheLogPicture)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    w.EnableMonitorUI(true);
    w.menus().item(QStringLiteral("mnuDatalogStart"))->setChecked(true);
    // The log is set on before monitoring is switched off.
    w.toolbar().setPicture(gui::MainToolbar::kLog, gui::MainToolbar::kPictureLogOn);
    w.EnableMonitorUI(false);
    QAction *log = w.menus().item(QStringLiteral("mnuDatalogStart"));
    EXPECT_FALSE(log->isChecked());
    EXPECT_FALSE(log->isEnabled());
    EXPECT_EQ(w.toolbar().picture(gui::MainToolbar::kLog), 6);
    EXPECT_FALSE(w.toolbar().isButtonEnabled(gui::MainToolbar::kLog));
    EXPECT_FALSE(w.menus().item(QStringLiteral("mnuScope"))->isEnabled());
}

TEST_F(BusyLock, ProgramCheckedItemsDoNotToggleThemselves)
{
    start(ControllerKind::EthernetSlot);
    // Monitoring is enabled first because the timer item starts disabled.
    window().EnableMonitorUI(true);
    triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    // The monitor's handler decides the mark; the stand-in here sets none.
    EXPECT_FALSE(window().menus().item(QStringLiteral("mnuTimerEnable"))->isChecked());
}
