// Memory of the window while modules flap: the main window with its subsystems (offscreen,
// shown) connects to the fake controller (in this process, on loopback) with eight slots and
// monitors at 100 ms; after every DI result the fake turns every slot's on-line bit over, so at
// each poll every slot picture changes between the module and the alarm picture and the status
// line reports a module off line.
//
// Target: resident memory growth after the warm-up under 1 MB. The growth after each round is
// printed, so a slow steady climb shows as well as a jump. Slots that never turned to the alarm
// picture fail the run even where the targets are not gated (a smoke run, which also shortens
// the warm-up).
//
//     slot_flap [seconds]    (default 180, or RIGWELL_SLOT_FLAP_SECONDS)
#include "core/app/controller_kind.h"
#include "core/app/core_context.h"
#include "core/link_ethernet/controller_handshake.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/modbus/request_handles.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_window.h"
#include "gui/resources/resources.h"
#include "gui/subsystems/subsystems.h"
#include "common/connected_window.h"
#include "common/smoke.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_settings_server.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace rigwell;
using rigwell::bench::residentKb;
using rigwell::bench::runFor;

namespace {

constexpr int kDefaultSeconds = 180;
constexpr int kWarmUpMs = 20000;
constexpr int kRounds = 6;
constexpr int kIntervalMs = 100;
constexpr double kRssGrowthTargetKb = 1024;
constexpr int kSlots = 8;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::initResources();
    const int seconds = bench::benchSeconds(argc, argv, "RIGWELL_SLOT_FLAP_SECONDS", kDefaultSeconds, kRounds);
    if (seconds == 0)
        return 2;

    // The controller: eight slots, each with a module.
    fake::FakeControllerState controller;
    if (!controller.setSlotModels({"34017", "3556", "34017", "3556", "34024U", "34051", "3550", "34017"})) {
        std::printf("slot_flap: the fake does not know the modules\n");
        return 1;
    }
    fake::FakeConsoleState console{controller};
    fake::FakeConsoleServer consoleServer{console};
    fake::FakeSettingsServer settingsServer{console};
    fake::FakeAliasResponder aliasResponder{console};
    if (!consoleServer.listen(QHostAddress::LocalHost, 0) || !settingsServer.listen(QHostAddress::LocalHost, 0)
        || !aliasResponder.listen(QHostAddress::LocalHost, 0)) {
        std::printf("slot_flap: the fake controller did not start\n");
        return 1;
    }

    QTemporaryDir folder;
    bench::ConnectedWindow connected;
    if (!connected.start(folder.path(), link_ethernet::LinkPorts{consoleServer.port(), settingsServer.port(), 0, aliasResponder.port()}, settingsServer.port(), "slot_flap"))
        return 1;
    CoreContext &ctx = *connected.ctx;
    platform::ScriptedPrompter &prompter = connected.prompter;
    gui::MainWindow &window = connected.window();
    gui::Subsystems &subsystems = connected.subsystems();
    const bool released = connected.connect();
    if (!released || ctx.state.TotalSlot != kSlots) {
        std::printf("slot_flap: the connect read-out did not complete (%d slots)\n", int(ctx.state.TotalSlot));
        return 1;
    }

    // Every DI result turns every on-line bit over, so the next result changes every picture.
    int diResults = 0;
    QObject::connect(&subsystems.modbusTcpLink(), &link_ethernet::ModbusTcpLink::pollResult, [&](int handle) {
        if (handle != modbus::tcp_handle::kPollDI)
            return;
        ++diResults;
        for (int slot = 0; slot < kSlots; ++slot)
            controller.setOnline(slot, !controller.isOnline(slot));
    });
    int pictureChanges = 0;
    QObject::connect(&ctx.events, &app::ControllerEvents::slotButtonChanged,
                     [&](int, app::SlotPicture picture, const QString &) {
                         pictureChanges += picture == app::SlotPicture::Alarm;
                     });
    prompter.queueInput(QString::number(kIntervalMs));
    for (const char *item : {"mnuTimerEnable", "mnuTimerInterval"}) {
        QAction *action = window.findChild<QAction *>(QLatin1String(item));
        if (!action) {
            std::printf("slot_flap: the window has no %s\n", item);
            return 1;
        }
        action->trigger();
    }
    if (ctx.session.PollInterval != kIntervalMs || !subsystems.modbusTcpLink().isMonitoringEnabled()) {
        std::printf("slot_flap: monitoring did not start at %d ms\n", kIntervalMs);
        return 1;
    }

    const int warmUpMs = bench::smokeOr(kWarmUpMs, 1000);
    runFor(warmUpMs);
    const double rssStartKb = residentKb();
    const int diStart = diResults, alarmsStart = pictureChanges;
    std::vector<double> rssKb;
    for (int round = 0; round < kRounds; ++round) {
        runFor(seconds * 1000 / kRounds);
        rssKb.push_back(residentKb() - rssStartKb);
    }
    const double rssGrowthKb = rssKb.back();
    const double perSecond = double(diResults - diStart) / seconds;
    const double alarmsPerSecond = double(pictureChanges - alarmsStart) / seconds;
    // Every other DI result sets all eight slots to the alarm picture.
    const bool flapping = alarmsPerSecond >= 0.4 * kSlots * perSecond / 2 && perSecond >= 5;
    const bool rssOk = rssGrowthKb < kRssGrowthTargetKb;

    std::printf("slot_flap: the window monitoring at %d ms, %d slots whose on-line bits all turn over after each\n"
                "DI result; %d rounds over %d s after a %d ms warm-up\n",
                kIntervalMs, kSlots, kRounds, seconds, warmUpMs);
    std::printf("  DI results %.1f /s, slots turned to the alarm picture %.1f /s  %s\n", perSecond, alarmsPerSecond,
                flapping ? "ok" : "MISS (the slots did not flap)");
    std::printf("  resident memory growth   %6.0f kB (target < %.0f)  %s\n", rssGrowthKb, kRssGrowthTargetKb,
                rssOk ? "ok" : "MISS");
    std::printf("    after each round:");
    for (double kb : rssKb)
        std::printf(" %.0f", kb);
    std::printf(" kB\n");

    window.findChild<QAction *>(QStringLiteral("mnuTimerEnable"))->trigger();
    if (pictureChanges == alarmsStart)
        return 1;
    return bench::targetsStatus(rssOk && flapping);
}
