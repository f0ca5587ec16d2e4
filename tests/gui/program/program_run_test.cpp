// The whole program, from the splash to its end, on the fake controller: over Ethernet on the
// controller's own ports (on a loopback address of its own) and over a serial pty. Run under the
// sanitizers, any use of a destroyed object on the way out ends the run.
#include "program.h"

#include "core/platform/wait.h"
#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_mailbox.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "fake_controller/fake_settings_server.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/app/start_windows.h"
#include "gui/link_serial/search_dialog.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;

namespace {

// The fake answers on this unit ID as well as on 1; the serial station search must find it.
constexpr int kStation = 3;

// Checks done before the time, so a condition already met returns true even with a zero limit;
// each wait handles events for at most 20 ms. False on timeout.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A condition that is never met turns waitUntil into handling events for ms milliseconds.
void letRun(int ms)
{
    waitUntil([] { return false; }, ms);
}

QSet<QWidget *> visibleWindows()
{
    // Every visible top-level window; openAndClose compares two of these sets to find the windows
    // that open() added.
    QSet<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown.insert(w);
    return shown;
}

template <typename T>
T *shownWindow()
{
    // The first visible top-level window of type T, or nullptr when there is none.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Does `open`, then closes every window it opened: a modal dialog from inside its own loop.
// False when nothing opened.
bool openAndClose(const std::function<void()> &open)
{
    const QSet<QWidget *> before = visibleWindows();
    int closed = 0;
    // A modal exec still handles timers, so the closer also fires while open() is blocked inside a
    // dialog's loop.
    QTimer closer;
    closer.setInterval(300);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Windows already shown before are never closed; only new ones are.
        for (QWidget *w : visibleWindows() - before) {
            w->close();
            ++closed;
        }
    });
    closer.start();
    open();
    // Needs at least one window closed and none of the new ones left, within five seconds.
    return waitUntil([&] { return closed > 0 && (visibleWindows() - before).isEmpty(); }, 5000);
}

class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An address of our own on loopback: the program uses the controller's fixed ports.
        QRandomGenerator &random = *QRandomGenerator::global();
        // Each run gets an address of its own, so runs at the same time can bind the same fixed
        // ports; the last part of the address lies in 2 to 253.
        address = QStringLiteral("127.%1.%2.%3")
                      .arg(random.bounded(1, 255))
                      .arg(random.bounded(1, 255))
                      .arg(random.bounded(2, 254));
        const QHostAddress host(address);
        // Eight slots, the last one empty.
        ASSERT_TRUE(controller.setSlotModels({"34017", "3580", "34040", "3518", "34024", "3588", "3590", ""}));
        controller.setUnitIds({1, kStation});
        ASSERT_TRUE(consoleServer.listen(host, 10000));
        ASSERT_TRUE(settingsServer.listen(host, 502));
        ASSERT_TRUE(aliasResponder.listen(host, 54988));
        // socat makes the pty pair; the test cannot run without it.
        ASSERT_TRUE(pty.start()) << "socat is needed";
        // The fake listens on end B with RTU framing at 19200 baud, and the program sees end A as
        // its only serial port.
        ASSERT_TRUE(serialServer.open(pty.endB(), fake::FakeModbusSerialServer::Framing::Rtu, 19200));
        f.serialPorts.setNames({pty.endA()});
    }

    // Runs the program; `drive` gets the main window once the chooser has opened it with `kind`
    // and must end the program.
    int run(app::ControllerKind kind, const std::function<void(gui::MainWindow &)> &drive)
    {
        // QPointer goes null if the window is destroyed, so the wait below never touches a
        // dangling window.
        QPointer<gui::MainWindow> window;
        bool driven = false;
        // Runs once runProgram's event loop starts, so the whole drive happens inside the
        // program's own loop.
        QTimer::singleShot(0, [&] {
            // Exit codes 2, 3 and 4 tell which step timed out; the tests expect 0.
            if (!waitUntil([] { return shownWindow<gui::frmSplash>() != nullptr; }, 5000))
                return QApplication::exit(2);
            shownWindow<gui::frmSplash>()->Form_Click();
            if (!waitUntil([] { return shownWindow<gui::frmChooseController>() != nullptr; }, 5000))
                return QApplication::exit(3);
            shownWindow<gui::frmChooseController>()->button(kind)->click();
            if (!waitUntil([&] { return window && window->isVisible(); }, 5000))
                return QApplication::exit(4);
            driven = true;
            drive(*window);
        });
        // The callback receives each window the program opens; qobject_cast keeps only the main
        // window.
        const int result = runProgram(ctx(), [&](QWidget *w) { window = qobject_cast<gui::MainWindow *>(w); });
        // False when a step timed out before drive was called.
        EXPECT_TRUE(driven);
        return result;
    }

    CoreContext &ctx() { return *f.core; }
    bool online() { return ctx().state.Online == 1; }

    // Connect on the Ethernet slot controller's window: true once it is on line with its
    // Modbus TCP link open and the window free again.
    bool connectEthernet(gui::MainWindow &w)
    {
        w.controllerFrame().txtIP()->setText(address);
        w.controllerFrame().cmdConnect()->click();
        // An unlocked busy lock means the read-out has ended; the limit is 30 seconds.
        return waitUntil([&] { return online() && ctx().Modbus.IsLinkOpen() && !w.busyLock().isLocked(); }, 30000);
    }

    // Connect on the serial controller's window: the station search finds the fake's station and
    // hands it over; true once the read-out has ended on line.
    bool connectSerial(gui::MainWindow &w)
    {
        w.controllerFrame().cmdConnect()->click();
        if (!waitUntil([] { return shownWindow<gui::frmSearch>() != nullptr; }, 5000))
            return false;
        gui::frmSearch *search = shownWindow<gui::frmSearch>();
        // A short per-station timeout keeps the search over unanswered stations quick.
        search->search().setStationTimeoutLimitMs(100);
        search->cmdSearch()->click();
        if (!waitUntil([&] { return !search->search().foundIds().isEmpty(); }, 60000))
            return false;
        search->cmdStop()->click();
        // The search is stopped first, then the found station is handed to the window.
        search->cmdConnect()->click();
        return waitUntil([&] { return online() && !w.busyLock().isLocked(); }, 60000);
    }

    void monitorFor(gui::MainWindow &w, int ms)
    {
        QAction *enable = w.menus().mnuTimerEnable();
        // The monitoring menu item must be enabled once on line; triggering it starts monitoring,
        // then events run for ms.
        ASSERT_TRUE(enable->isEnabled());
        enable->trigger();
        letRun(ms);
    }

    void openAndCloseDialogs(gui::MainWindow &w)
    {
        EXPECT_TRUE(openAndClose([&] { w.menus().item(QStringLiteral("mnuHelpAbout"))->trigger(); })) << "About";
        EXPECT_TRUE(openAndClose([&] { w.menus().mnuScope()->trigger(); })) << "Trend";
        EXPECT_TRUE(openAndClose([&] { w.menus().item(QStringLiteral("mnuUpdateFirmware"))->trigger(); }))
            << "Update Firmware";
        auto *wdt = w.findChild<QPushButton *>(QStringLiteral("cmdWDT"));
        ASSERT_NE(wdt, nullptr);
        // The watchdog dialog is tried only when its button is enabled.
        if (wdt->isEnabled())
            EXPECT_TRUE(openAndClose([&] { wdt->click(); })) << "Watchdog";
    }

    // Static so the case lambdas, which get the fixture only as a parameter, can call it.
    static void exitThroughToolbar(gui::MainWindow &w) { w.toolbar().button(gui::MainToolbar::kExit)->click(); }

    // Declared in dependency order: the console wraps the controller and the servers share the
    // console, so destruction in reverse order tears the servers down before the state they use.
    fake::FakeControllerState controller;
    fake::FakeConsoleState console{controller};
    fake::FakeConsoleServer consoleServer{console};
    fake::FakeSettingsServer settingsServer{console};
    fake::FakeAliasResponder aliasResponder{console};
    fake::FakeMailbox mailbox{console};
    fake::FakeModbusSerialServer serialServer{controller};
    testing::PtyPair pty;
    testing::CoreFixture f;
    QString address;
};

} // namespace

TEST_F(ProgramRun, EthernetOnLineMonitoringDialogsThenToolbarExit)
{
    EXPECT_EQ(run(app::ControllerKind::EthernetSlot,
                  [&](gui::MainWindow &w) {
                      ASSERT_TRUE(connectEthernet(w));
                      monitorFor(w, 3000);
                      openAndCloseDialogs(w);
                      exitThroughToolbar(w);
                  }),
              0);
    // The Ethernet run must have sent requests to the fake controller.
    EXPECT_FALSE(controller.requestLog().isEmpty());
}

TEST_F(ProgramRun, SerialOnLineMonitoringDialogsThenWindowClosed)
{
    EXPECT_EQ(run(app::ControllerKind::SerialSlot,
                  [&](gui::MainWindow &w) {
                      ASSERT_TRUE(connectSerial(w));
                      monitorFor(w, 3000);
                      openAndCloseDialogs(w);
                      w.close();
                  }),
              0);
    // The serial run must have left entries in the fake mailbox's log.
    EXPECT_FALSE(mailbox.log().isEmpty());
}

TEST_F(ProgramRun, EndsInEveryStateItCanBeLeftIn)
{
    struct Case
    {
        const char *name;
        app::ControllerKind kind;
        std::function<void(ProgramRun &, gui::MainWindow &)> drive;
    };
    const Case cases[] = {
        {"off line, toolbar", app::ControllerKind::EthernetSlot,
         [](ProgramRun &, gui::MainWindow &w) { exitThroughToolbar(w); }},
        {"off line, window closed", app::ControllerKind::SerialSlot,
         [](ProgramRun &, gui::MainWindow &w) { w.close(); }},
        {"Ethernet read-out under way", app::ControllerKind::EthernetSlot,
         [](ProgramRun &t, gui::MainWindow &w) {
             w.controllerFrame().txtIP()->setText(t.address);
             w.controllerFrame().cmdConnect()->click();
             // Closes once the read-out has taken the busy lock, so the window ends mid read-out.
             waitUntil([&] { return w.busyLock().isLocked(); }, 10000);
             w.close();
         }},
        {"serial read-out under way", app::ControllerKind::SerialSlot,
         [](ProgramRun &t, gui::MainWindow &w) {
             // Cleared so the wait below counts only this case's entries; closing after more than
             // three arrive puts the close mid read-out.
             t.mailbox.clearLog();
             w.controllerFrame().cmdConnect()->click();
             waitUntil([] { return shownWindow<gui::frmSearch>() != nullptr; }, 5000);
             gui::frmSearch *search = shownWindow<gui::frmSearch>();
             search->search().setStationTimeoutLimitMs(100);
             search->cmdSearch()->click();
             waitUntil([&] { return !search->search().foundIds().isEmpty(); }, 60000);
             search->cmdStop()->click();
             search->cmdConnect()->click();
             waitUntil([&] { return t.mailbox.log().size() > 3; }, 20000);
             w.close();
         }},
        {"trend window open, on line", app::ControllerKind::EthernetSlot,
         [](ProgramRun &t, gui::MainWindow &w) {
             ASSERT_TRUE(t.connectEthernet(w));
             w.menus().mnuScope()->trigger();
             letRun(500);
             exitThroughToolbar(w);
         }},
        {"station search open", app::ControllerKind::SerialSlot,
         [](ProgramRun &, gui::MainWindow &w) {
             w.controllerFrame().cmdConnect()->click();
             waitUntil([] { return shownWindow<gui::frmSearch>() != nullptr; }, 5000);
             w.close();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh CoreContext for each case, so no run starts with state left by the one before;
        // the platform fakes are shared.
        f.core = std::make_unique<CoreContext>(f.programFolder(),
                                               Platform{f.prompter, f.clock, f.documents, f.programs,
                                                        f.serialPorts, f.writability});
        // Every way of leaving the program must end it with exit code 0.
        EXPECT_EQ(run(c.kind, [&](gui::MainWindow &w) { c.drive(*this, w); }), 0);
    }
}
