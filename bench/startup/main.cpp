// Start-up benchmark: constructs the main window as the chooser does (load step, show) and
// measures the time until the window's first paint. Each run uses a fresh program folder, so the
// load creates config.ini and the English file every time, as a first start does.
//
//     startup_bench [runs]     (default 15; the first run, which warms Qt up, is shown apart)

#include "core/app/controller_kind.h"
#include "core/app/core_context.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"
#include "gui/app/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace rigwell;

namespace {

// Ends a local loop at the first paint of a widget tree.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QEventLoop &loop) : m_loop(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            m_loop.quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

double oneRun(app::ControllerKind kind)
{
    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::SystemClock clock;
    platform::RecordingDocumentOpener documents;
    platform::RecordingProgramLauncher programs;
    platform::FixedSerialPorts serialPorts;
    platform::FolderWritabilityProbe writability;
    CoreContext ctx(dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability});
    app::applyKind(ctx.state, kind);

    QElapsedTimer timer;
    timer.start();
    gui::MainWindow window(ctx);
    window.hooks().endProgram = [] {};
    QEventLoop loop;
    FirstPaint paint(loop);
    window.installEventFilter(&paint);
    if (!window.Form_Load())
        return -1;
    window.show();
    window.showKindControls();
    if (!paint.painted) {
        QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a platform that never paints
        loop.exec();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return paint.painted ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    const double first = oneRun(app::ControllerKind::EthernetSlot);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = oneRun(app::ControllerKind::EthernetSlot);
        if (ms < 0) {
            std::printf("startup: the window was not painted\n");
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("startup (main window construction to first paint, platform %s)\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("  first run %.1f ms; %d runs: median %.1f ms, min %.1f ms, max %.1f ms; target < 300 ms %s\n",
                first, runs, median, times.front(), times.back(), median < 300 ? "met" : "MISSED");
    return 0;
}
