// rigwellconsole-drive: the program as main() runs it (runProgram: splash, chooser, the real main
// window with its subsystems, their teardown) on the fake controller, driven through its widgets
// like a user would, from the start to its exit. The sanitizer stage runs each scenario once
// (scripts/program_run.sh); any use of a destroyed object on the way makes the process fail.
//
//     rigwellconsole-drive SCENARIO      (rigwellconsole-drive --list names them)
//
// Every step has its own time limit; a step that fails or runs late prints one line saying
// which, and the program is ended through its window, so its teardown still runs. A watchdog
// thread ends the process when even that does not end it.

#include "program.h"

#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_settings_server.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/app/start_windows.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/monitor/scope_window.h"
#include "gui/resources/resources.h"
#include "support/core_fixture.h"
#include "support/serial_rig.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using namespace rigwell;

namespace {

constexpr int kStation = 3;
constexpr int kMonitorMs = 3000;

// Ends the process when the run outlives its limit, also when the UI thread is stuck where no
// timer of its own can fire.
class Watchdog
{
public:
    Watchdog(const QString &scenario, int limitS)
        : m_thread([this, name = scenario.toStdString(), limitS] {
              std::unique_lock lock(m_mutex);
              if (m_cv.wait_for(lock, std::chrono::seconds(limitS), [this] { return m_done; }))
                  return;
              std::fprintf(stderr, "program run %s: FAILED: still running after %d s, ended by force\n",
                           name.c_str(), limitS);
              std::fflush(stderr);
              std::_Exit(3);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

QSet<QWidget *> visibleWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown.insert(w);
    return shown;
}

template <typename T>
T *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// The steps of one run. Each step either ends within its limit or fails the run; after the
// first failure every further step fails at once, so a scenario just stops.
class Driver
{
public:
    explicit Driver(QString scenario) : m_scenario(std::move(scenario)) { m_runClock.start(); }

    // Runs `action` (which may open a modal window), then lets events run until `done` holds.
    // At the limit the step fails and ends the program (closing its windows ends the waits an
    // action may be stuck in).
    bool step(const QString &what, int limitMs, const std::function<void()> &action,
              const std::function<bool()> &done = {})
    {
        if (m_failed)
            return false;
        QElapsedTimer clock;
        clock.start();
        bool late = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            late = true;
            endProgram();
        });
        deadline.start(limitMs);
        if (action)
            action();
        while (!late && done && !done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        deadline.stop();
        if (late)
            return fail(what, QStringLiteral("no end within %1 ms").arg(limitMs));
        std::printf("program run %s: %s (%lld ms)\n", qPrintable(m_scenario), qPrintable(what),
                    static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        return true;
    }

    bool waitFor(const QString &what, int limitMs, const std::function<bool()> &done)
    {
        return step(what, limitMs, {}, done);
    }

    // Lets the program run for `ms`.
    bool letRun(const QString &what, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        return waitFor(what, ms + 5000, [&] { return clock.elapsed() >= ms; });
    }

    bool check(const QString &what, bool holds, const QString &why = QString())
    {
        if (m_failed)
            return false;
        if (!holds)
            return fail(what, why.isEmpty() ? QStringLiteral("does not hold") : why);
        return true;
    }

    // Does `open`, then closes every window it opened (a modal one from inside its own loop).
    // Fails when nothing opened or something stays open.
    bool openAndClose(const QString &what, const std::function<void()> &open)
    {
        const QSet<QWidget *> before = visibleWindows();
        int closed = 0;
        QTimer closer;
        closer.setInterval(150);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget *w : visibleWindows() - before) {
                w->close();
                ++closed;
            }
        });
        closer.start();
        return step(QStringLiteral("open and close ") + what, 10000, open,
                    [&] { return closed > 0 && (visibleWindows() - before).isEmpty(); });
    }

    bool failed() const { return m_failed; }

    // Ends the program as a user would after a failure, so its teardown still runs.
    static void endProgram()
    {
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        for (QWidget *w : visibleWindows())
            w->close();
        QApplication::exit(1);
    }
    qint64 elapsedMs() const { return m_runClock.elapsed(); }

private:
    bool fail(const QString &what, const QString &why)
    {
        if (!m_failed)
            std::fprintf(stderr, "program run %s: FAILED at \"%s\": %s\n", qPrintable(m_scenario),
                         qPrintable(what), qPrintable(why));
        std::fflush(stderr);
        m_failed = true;
        return false;
    }

    QString m_scenario;
    QElapsedTimer m_runClock;
    bool m_failed = false;
};

// The fake controller on its fixed ports (on a loopback address of its own, so runs beside each
// other do not meet) and on one end of a pty pair, whose other end the program is offered.
struct FakeController
{
    bool start(QString &error)
    {
        QRandomGenerator &random = *QRandomGenerator::global();
        address = QStringLiteral("127.%1.%2.%3")
                      .arg(random.bounded(1, 255))
                      .arg(random.bounded(1, 255))
                      .arg(random.bounded(2, 254));
        const QHostAddress host(address);
        if (!consoleServer.listen(host, 10000) || !settingsServer.listen(host, 502)
            || !aliasResponder.listen(host, 54988)) {
            error = QStringLiteral("cannot listen on %1 (ports 10000, 502, UDP 54988)").arg(address);
            return false;
        }
        if (!serial.start({.models = {"34017", "3580", "34040", "3518", "34024", "3588", "3590", ""},
                           .units = {1, kStation}})) {
            error = serial.errorString();
            return false;
        }
        return true;
    }

    fake::FakeControllerState controller;
    fake::FakeConsoleState console{controller};
    fake::FakeConsoleServer consoleServer{console};
    fake::FakeSettingsServer settingsServer{console};
    fake::FakeAliasResponder aliasResponder{console};
    testing::FakeSerialLine serial{console};
    QString address;
};

// One scenario on the running program, from its main window on.
class Run
{
public:
    Run(Driver &d, FakeController &fake, CoreContext &ctx, gui::MainWindow &w) : d(d), fake(fake), ctx(ctx), w(w) {}

    bool online() const { return ctx.session.Online == 1; }

    bool connectEthernet()
    {
        return d.step(QStringLiteral("connect over Ethernet"), 30000,
                      [&] {
                          w.controllerFrame().txtIP()->setText(fake.address);
                          w.controllerFrame().cmdConnect()->click();
                      },
                      [&] { return online() && ctx.Modbus.IsLinkOpen() && !w.busyLock().isLocked(); });
    }

    bool openSearch()
    {
        return d.step(QStringLiteral("open the station search"), 10000,
                      [&] { w.controllerFrame().cmdConnect()->click(); },
                      [] { return shownWindow<gui::frmSearch>() != nullptr; });
    }

    // The search finds the fake's station and hands it over.
    bool startSerialReadOut()
    {
        gui::frmSearch *search = shownWindow<gui::frmSearch>();
        if (!d.check(QStringLiteral("station search shown"), search != nullptr))
            return false;
        search->search().setStationTimeoutLimitMs(100);
        return d.step(QStringLiteral("search finds station 3"), 60000, [&] { search->cmdSearch()->click(); },
                      [&] { return search->search().foundIds().contains(kStation); })
               && d.step(QStringLiteral("stop the search and connect"), 10000, [&] {
                      search->cmdStop()->click();
                      search->cmdConnect()->click();
                  });
    }

    bool connectSerial()
    {
        return openSearch() && startSerialReadOut()
               && d.waitFor(QStringLiteral("serial read-out ends on line"), 60000,
                            [&] { return online() && !w.busyLock().isLocked(); });
    }

    // Monitor > Enable, then the cyclic reads reach the fake for a few seconds.
    bool monitor()
    {
        QAction *enable = w.menus().mnuTimerEnable();
        if (!d.check(QStringLiteral("Monitor > Enable offered"), enable->isEnabled()))
            return false;
        const qsizetype before = fake.controller.requestLog().size();
        return d.step(QStringLiteral("Monitor > Enable"), 5000, [&] { enable->trigger(); },
                      [&] { return enable->isChecked(); })
               && d.letRun(QStringLiteral("monitoring"), kMonitorMs)
               && d.check(QStringLiteral("cyclic reads reach the controller"),
                          fake.controller.requestLog().size() > before + 4,
                          QStringLiteral("%1 requests in %2 ms")
                              .arg(fake.controller.requestLog().size() - before)
                              .arg(kMonitorMs));
    }

    bool openAndCloseDialogs()
    {
        bool ok = d.openAndClose(QStringLiteral("About"),
                                 [&] { w.menus().item(QStringLiteral("mnuHelpAbout"))->trigger(); })
                  && d.openAndClose(QStringLiteral("Trend"), [&] { w.menus().mnuScope()->trigger(); })
                  && d.openAndClose(QStringLiteral("Update Firmware"),
                                    [&] { w.menus().item(QStringLiteral("mnuUpdateFirmware"))->trigger(); });
        // The controller's own dialogs, where the read-out offered them.
        for (const char *name : {"cmdWDT", "cmdIPFilter", "cmdMoreInfo_IO_Match_3500E"}) {
            auto *button = w.findChild<QPushButton *>(QLatin1String(name));
            if (ok && button && button->isEnabled() && button->isVisibleTo(&w))
                ok = d.openAndClose(QLatin1String(name), [button] { button->click(); });
        }
        return ok;
    }

    // Connect, and close the window from inside the read-out, when the fake has seen `count`
    // of its commands (`signal` of `sender`).
    template <typename Signal, typename Sender>
    void connectEthernetClosingAt(Signal signal, Sender &sender, int count)
    {
        closeAt(signal, sender, count, QStringLiteral("Ethernet"), [&] {
            w.controllerFrame().txtIP()->setText(fake.address);
            w.controllerFrame().cmdConnect()->click();
        });
    }
    template <typename Signal, typename Sender>
    void connectSerialClosingAt(Signal signal, Sender &sender, int count)
    {
        closeAt(signal, sender, count, QStringLiteral("serial"), [&] { startSerialReadOut(); });
    }
    template <typename Signal, typename Sender>
    void closeAt(Signal signal, Sender &sender, int count, const QString &link, const std::function<void()> &start)
    {
        int seen = 0;
        const QMetaObject::Connection closer = QObject::connect(&sender, signal, &w, [&] {
            if (++seen == count)
                w.close();
        });
        d.step(QStringLiteral("close the window during the %1 read-out").arg(link), 30000, start,
               [&] { return seen >= count; });
        QObject::disconnect(closer);
    }

    // Does `open`; once it has shown a window, the main window is closed from inside it (from
    // the modal dialog's own loop when it is one).
    void closeWhileOpen(const QString &what, const std::function<void()> &open)
    {
        const QSet<QWidget *> before = visibleWindows();
        bool closed = false;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!closed && !(visibleWindows() - before).isEmpty()) {
                closed = true;
                w.close();
            }
        });
        closer.start();
        d.step(QStringLiteral("close the window while %1 is open").arg(what), 10000, open, [&] { return closed; });
    }

    void exitThroughToolbar()
    {
        d.step(QStringLiteral("toolbar Exit"), 5000, [&] { w.toolbar().button(gui::MainToolbar::kExit)->click(); });
    }
    void closeWindow()
    {
        d.step(QStringLiteral("close the window"), 5000, [&] { w.close(); });
    }

    Driver &d;
    FakeController &fake;
    CoreContext &ctx;
    gui::MainWindow &w;
};

struct Scenario
{
    const char *name;
    app::ControllerKind kind;
    std::function<void(Run &)> drive; // ends the program unless a step failed
};

const Scenario kScenarios[] = {
    {"ethernet", app::ControllerKind::EthernetSlot,
     [](Run &r) {
         if (r.connectEthernet() && r.monitor() && r.openAndCloseDialogs())
             r.exitThroughToolbar();
     }},
    {"serial", app::ControllerKind::SerialSlot,
     [](Run &r) {
         if (r.connectSerial() && r.monitor() && r.openAndCloseDialogs())
             r.closeWindow();
     }},
    // The states the program can be left in.
    {"off-line", app::ControllerKind::EthernetSlot, [](Run &r) { r.exitThroughToolbar(); }},
    {"ethernet-read-out", app::ControllerKind::EthernetSlot,
     [](Run &r) {
         r.connectEthernetClosingAt(&fake::FakeConsoleState::commandReceived, r.fake.console, 3);
     }},
    {"serial-read-out", app::ControllerKind::SerialSlot,
     [](Run &r) {
         if (r.openSearch())
             r.connectSerialClosingAt(&fake::FakeMailbox::commandLogged, r.fake.serial.mailbox, 4);
     }},
    {"trend-open", app::ControllerKind::EthernetSlot,
     [](Run &r) {
         if (r.connectEthernet()
             && r.d.step(QStringLiteral("open Trend"), 5000, [&] { r.w.menus().mnuScope()->trigger(); },
                         [] { return shownWindow<gui::monitor::ScopeWindow>() != nullptr; })
             && r.d.letRun(QStringLiteral("Trend samples"), 500))
             r.exitThroughToolbar();
     }},
    {"dialogs-open", app::ControllerKind::EthernetSlot,
     [](Run &r) {
         auto *wdt = r.w.findChild<QPushButton *>(QStringLiteral("cmdWDT"));
         if (r.connectEthernet()
             && r.d.step(QStringLiteral("open Trend"), 5000, [&] { r.w.menus().mnuScope()->trigger(); },
                         [] { return shownWindow<gui::monitor::ScopeWindow>() != nullptr; })
             && r.d.check(QStringLiteral("Watchdog offered"), wdt && wdt->isEnabled()))
             r.closeWhileOpen(QStringLiteral("Watchdog"), [wdt] { wdt->click(); });
     }},
    {"search-open", app::ControllerKind::SerialSlot,
     [](Run &r) {
         if (r.openSearch())
             r.closeWindow();
     }},
};

int usage()
{
    std::fprintf(stderr, "usage: rigwellconsole-drive SCENARIO   (one of:");
    for (const Scenario &s : kScenarios)
        std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr, ")\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Scenario &s : kScenarios)
            std::printf("%s\n", s.name);
        return 0;
    }
    const Scenario *scenario = nullptr;
    for (const Scenario &s : kScenarios)
        if (argc == 2 && std::strcmp(argv[1], s.name) == 0)
            scenario = &s;
    if (!scenario)
        return usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RigwellConsole"));
    gui::initResources();
    const QString name = QLatin1String(scenario->name);
    Watchdog watchdog(name, 90);

    FakeController fake;
    QString error;
    if (!fake.start(error)) {
        std::fprintf(stderr, "program run %s: FAILED: %s\n", scenario->name, qPrintable(error));
        return 1;
    }
    testing::CoreFixture f;
    f.serialPorts.setNames({fake.serial.masterEnd()});
    CoreContext &ctx = *f.core;

    Driver d(name);
    QPointer<gui::MainWindow> window;
    bool driven = false;
    std::function<void()> drive = [&] {
        // Posted calls can be delivered before the program's event loop runs (while its first
        // window shows itself); an exit asked for then would be lost, so start inside the loop.
        if (QThread::currentThread()->loopLevel() == 0) {
            QTimer::singleShot(10, drive);
            return;
        }
        driven = true;
        const bool started =
            d.step(QStringLiteral("splash"), 10000, {}, [] { return shownWindow<gui::frmSplash>() != nullptr; })
            && d.step(QStringLiteral("chooser"), 10000, [] { shownWindow<gui::frmSplash>()->Form_Click(); },
                      [] { return shownWindow<gui::frmChooseController>() != nullptr; })
            && d.step(QStringLiteral("main window"), 20000,
                      [&] { shownWindow<gui::frmChooseController>()->button(scenario->kind)->click(); },
                      [&] { return window && window->isVisible(); });
        if (started) {
            Run run(d, fake, ctx, *window);
            scenario->drive(run);
        }
        if (d.failed())
            Driver::endProgram();
    };
    QTimer::singleShot(0, drive);
    QElapsedTimer exitClock;
    const int result = runProgram(ctx, [&](QWidget *w) {
        window = qobject_cast<gui::MainWindow *>(w);
        if (!w)
            exitClock.start();
    });
    if (!driven)
        std::fprintf(stderr, "program run %s: FAILED: the program ended before the driver ran\n", scenario->name);
    if (d.failed() || !driven)
        return 1;
    if (result != 0) {
        std::fprintf(stderr, "program run %s: FAILED: the program's exit code is %d\n", scenario->name, result);
        return 1;
    }
    // None of the scenarios meets a fault: a message box says something went wrong.
    const QStringList messages = f.prompter.messageTexts();
    for (const QString &text : messages)
        std::fprintf(stderr, "program run %s: FAILED: a message box said: %s\n", scenario->name, qPrintable(text));
    if (!messages.isEmpty())
        return 1;
    std::printf("program run %s: ended in %lld ms, teardown %lld ms\n", scenario->name,
                static_cast<long long>(d.elapsedMs()), static_cast<long long>(exitClock.elapsed()));
    return 0;
}
