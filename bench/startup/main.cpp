// Start-up benchmark: time from starting a new process to the first paint of the main window, as
// a user sees it after choosing the controller kind. The bench starts itself as a child N times;
// each child builds QApplication, the context, the main window and its subsystems, runs the load
// step, shows the window and prints a line at the window's first paint. The parent measures from
// spawn to that line. Each child gets a fresh program folder, so the load creates config.ini and
// the English file, as a first start does. Target: median under 300 ms; a child that fails, does
// not paint or reports a wrong window makes the exit status non-zero.
//
//     startup_bench [runs]     (default 15; 1 in a smoke run)

#include "common/smoke.h"
#include "core/app/controller_kind.h"
#include "core/app/core_context.h"
#include "gui/app/main_window.h"
#include "gui/resources/resources.h"
#include "gui/subsystems/program_window.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace rigwell;

namespace {

constexpr double kTargetMs = 300.0;
// A child that has not painted by then has hung (longer for a smoke run's instrumented build).
const int kChildLimitMs = bench::smokeOr(10000, 60000);
const char kChildFlag[] = "--child";
const char kPaintedLine[] = "painted";

// Prints the painted line at the first paint of the window and ends the child.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const QElapsedTimer &sinceMain) : m_sinceMain(sinceMain) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            const auto *window = static_cast<gui::MainWindow *>(watched);
            // What the parent checks: the window and its I/O tables are there.
            const bool tables = window->findChild<QTabWidget *>(QStringLiteral("sstExport")) != nullptr;
            std::printf("%s %s tables=%d %.1f\n", kPaintedLine, qPrintable(window->objectName()), tables ? 1 : 0,
                        m_sinceMain.nsecsElapsed() / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_sinceMain;
    bool m_painted = false;
};

int child(int argc, char **argv, const QString &folder, const QElapsedTimer &sinceMain)
{
    QApplication app(argc, argv);
    gui::initResources();
    platform::ScriptedPrompter prompter;
    platform::SystemClock clock;
    platform::RecordingDocumentOpener documents;
    platform::RecordingProgramLauncher programs;
    platform::FixedSerialPorts serialPorts;
    platform::FolderWritabilityProbe writability;
    CoreContext ctx(folder, Platform{prompter, clock, documents, programs, serialPorts, writability});

    gui::ProgramWindow program(ctx, app::ControllerKind::EthernetSlot);
    program.window().hooks().endProgram = [] {};
    FirstPaint paint(sinceMain);
    program.window().installEventFilter(&paint);
    if (!program.open()) {
        std::printf("the load step ended the program\n");
        return 1;
    }
    QTimer::singleShot(kChildLimitMs, &app, [] { QCoreApplication::exit(2); });   // never painted
    return app.exec();
}

struct Run
{
    double ms = -1;       // from spawn to the painted line; negative on a failure (reported)
    double inMain = 0;    // the part from the child's main() on
};

Run oneRun(const QString &program)
{
    QTemporaryDir folder;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QLatin1String(kChildFlag), folder.path()});
    QByteArray line;
    double ms = -1;
    while (timer.elapsed() < kChildLimitMs && process.state() != QProcess::NotRunning) {
        if (!process.canReadLine() && !process.waitForReadyRead(100))
            continue;
        while (process.canReadLine()) {
            line = process.readLine().trimmed();
            if (line.startsWith(kPaintedLine) && ms < 0)
                ms = timer.nsecsElapsed() / 1e6;
        }
        if (ms >= 0)
            break;
    }
    if (ms < 0 && process.state() == QProcess::NotRunning)
        line += process.readAll().trimmed();   // a painted line that came with the exit
    if (ms < 0 && line.startsWith(kPaintedLine))
        ms = timer.nsecsElapsed() / 1e6;
    const bool ended = process.waitForFinished(kChildLimitMs);
    const QByteArray expected = QByteArray(kPaintedLine) + " frmMain tables=1 ";
    bool number = false;
    const double inMain = line.mid(expected.size()).toDouble(&number);
    if (ms < 0 || !line.startsWith(expected) || !number || !ended || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::printf("startup: the child failed (exit %d, last line \"%s\", expected \"%s<ms>\")\n",
                    ended ? process.exitCode() : -1, line.constData(), expected.constData());
        if (!ended)
            process.kill();
        return {};
    }
    return {ms, inMain};
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");   // inherited by the children
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]), sinceMain);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::smokeOr(15, 1);
    const QString program = QCoreApplication::applicationFilePath();

    std::vector<double> times, inMain;
    for (int i = 0; i < runs; ++i) {
        const Run run = oneRun(program);
        if (run.ms < 0)
            return 1;
        times.push_back(run.ms);
        inMain.push_back(run.inMain);
    }
    std::sort(times.begin(), times.end());
    std::sort(inMain.begin(), inMain.end());
    const double median = times[times.size() / 2];
    const bool met = median < kTargetMs;
    std::printf("startup: new process to the main window's first paint (platform %s)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"))));
    std::printf("  %d runs: median %.1f ms, min %.1f ms, max %.1f ms; target < %.0f ms %s\n", runs, median,
                times.front(), times.back(), kTargetMs, met ? "met" : "MISSED");
    std::printf("  of which from the child's main() on: median %.1f ms (the rest: process start and loading)\n",
                inMain[inMain.size() / 2]);
    return bench::targetsStatus(met);
}
