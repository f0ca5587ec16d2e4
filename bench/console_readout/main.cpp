// The whole Connect read-out of an 8-slot controller (handshake, information read-out with the
// address map rebuilt over Modbus TCP, settings frames) against the fake controller in this
// process, timed from Connect to the end of the handshake: with the console's quiet time as built
// and with quiet time 0, in pairs whose order alternates, against a fake that answers at once and
// one that answers after 2 ms. The quiet time is set by correctness: every reply whose form cannot
// show its end waits it, and once more after it. The gate is that Connect waits no longer than
// those quiet times: per pair, the time spent waiting (wall time less the process's CPU time) with
// the quiet time, less the quiet times its replies called for, less the waiting without it, is at
// most kSlackPerQuietMs per quiet time (a wake-up's latency), in the median of the pairs, for both
// peers. It prints the total of the quiet times, what the link measured waiting for them, and what
// the read-out costs beyond them in wall time and CPU time (printed, not gated: against a peer
// answering at once the read-out's own work is a few ms, and each wake-up after a quiet time costs
// some of it again in cold caches, whatever the framing does).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

#include "common/smoke.h"
#include "core/app/core_context.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_settings_server.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

using namespace rigwell;
using namespace rigwell::link_ethernet;

namespace {

constexpr int kDefaultPairs = 15;
constexpr double kSlackPerQuietMs = 0.5;
constexpr int kPeerDelaysMs[] = {0, 2};
const QString kLocal = QStringLiteral("127.0.0.1");
int g_settleUs = kConsoleDefaultQuiet;   // the quiet time compared with 0

// The address map as the application runs it, on the fake's Modbus TCP port (its rebuild is on
// the context's operations).
struct MappingHooks
{
    explicit MappingHooks(CoreContext &core) : tcp(core), mapping(core, tables, tcp) {}

    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp;
    mapping::AddressMapping mapping;
};

struct ReadOut
{
    double ms = 0;
    int consoleCommands = 0;
    int settleUs = 0;   // the quiet time in use
    int quietReplies = 0;   // replies taken by the quiet time
    double quietWaitedMs = 0;   // what the link measured waiting for it
    double cpuMs = 0;   // the process's CPU time, the fake's included
    bool released = false;
};

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

ReadOut runReadOut(int settleUs, int replyDelayMs)
{
    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents(true);
    platform::RecordingProgramLauncher programs(true);
    platform::FixedSerialPorts serialPorts(QStringList{});
    platform::FixedWritabilityProbe writability(true);
    CoreContext core(dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability});
    core.language.ReCoverEnglishINI();
    core.session.ControllerType = state::kTypeSlotController;

    fake::FakeControllerState controller;
    controller.setUnitId(3);
    controller.setSlotModels({QStringLiteral("34017"), QStringLiteral("3580"), QStringLiteral("34040"),
                              QStringLiteral("3590"), QStringLiteral("3517-SE"), QStringLiteral("34018"),
                              QStringLiteral("3584"), QStringLiteral("3550")});
    fake::FakeConsoleState console(controller);
    console.replyDelayMs = replyDelayMs;
    fake::FakeConsoleServer consoleServer(console);
    fake::FakeSettingsServer settingsServer(console);
    fake::FakeAliasResponder aliasResponder(console);
    if (!consoleServer.listen(QHostAddress::LocalHost, 0) || !settingsServer.listen(QHostAddress::LocalHost, 0)
        || !aliasResponder.listen(QHostAddress::LocalHost, 0))
        return {};

    MappingHooks hooks(core);
    core.session.IPText = kLocal;
    hooks.tcp.setModbusPort(settingsServer.port());
    EthernetLink link(core,
                      LinkPorts{consoleServer.port(), settingsServer.port(), 0, aliasResponder.port()});
    hooks.tcp.followConsole(link.wsk3500());
    link.wsk3500().setSettleUs(settleUs);

    ReadOut result;
    QEventLoop loop;
    QObject::connect(&link.handshake(), &ControllerHandshake::finished, &loop, [&](HandshakeEnd end) {
        result.released = end == HandshakeEnd::Released;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpuBefore = processCpuMs();
    QElapsedTimer elapsed;
    elapsed.start();
    link.cmdConnect_Click();
    loop.exec();
    result.ms = double(elapsed.nsecsElapsed()) / 1e6;
    result.cpuMs = processCpuMs() - cpuBefore;
    result.consoleCommands = int(console.commandLog.size());
    result.settleUs = link.wsk3500().settleUs();
    result.quietReplies = link.wsk3500().quietReplies();
    result.quietWaitedMs = double(link.wsk3500().quietWaitedNs()) / 1e6;
    link.cmdDisconnect_Click();
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures
{
    bool complete = false;
    int commands = 0;
    double settledMs = 0;
    double unsettledMs = 0;
    double settledCpuMs = 0, unsettledCpuMs = 0;
    double beyondWaitMs = 0;   // median per pair: waiting beyond the quiet times called for
    double slackMs = 0;        // what the gate allows of it
    double cost = 0;   // median of the per-pair wall-time ratios - 1, the quiet times taken off
    double settleUs = 0;   // the quiet time
    int quietReplies = 0;
    double quietCalledForMs = 0;   // quiet waits times the quiet time
    double quietWaitedMs = 0;      // median of what the link measured
    bool met() const { return beyondWaitMs <= slackMs; }
};

Figures measure(int pairs, int replyDelayMs)
{
    Figures figures;
    std::vector<double> ratios, beyond, settled, unsettled, settledCpu, unsettledCpu, settleUs, waited;
    for (int pair = 0; pair < pairs; ++pair) {
        ReadOut with, without;
        if (pair % 2 == 0) {
            with = runReadOut(g_settleUs, replyDelayMs);
            without = runReadOut(0, replyDelayMs);
        } else {
            without = runReadOut(0, replyDelayMs);
            with = runReadOut(g_settleUs, replyDelayMs);
        }
        if (!with.released || !without.released)
            return figures;
        figures.commands = with.consoleCommands;
        figures.quietReplies = with.quietReplies;
        const double calledForMs = with.quietReplies * with.settleUs / 1000.0;
        figures.quietCalledForMs = calledForMs;
        settleUs.push_back(with.settleUs);
        waited.push_back(with.quietWaitedMs);
        settled.push_back(with.ms);
        unsettled.push_back(without.ms);
        settledCpu.push_back(with.cpuMs);
        unsettledCpu.push_back(without.cpuMs);
        ratios.push_back((with.ms - calledForMs) / without.ms);
        beyond.push_back((with.ms - with.cpuMs - calledForMs) - (without.ms - without.cpuMs));
    }
    figures.complete = true;
    figures.settledMs = median(settled);
    figures.unsettledMs = median(unsettled);
    figures.settledCpuMs = median(settledCpu);
    figures.unsettledCpuMs = median(unsettledCpu);
    figures.settleUs = median(settleUs);
    figures.quietWaitedMs = median(waited);
    figures.cost = median(ratios) - 1.0;
    figures.beyondWaitMs = median(beyond);
    figures.slackMs = figures.quietReplies * kSlackPerQuietMs;
    return figures;
}

void print(const char *peer, const Figures &f)
{
    std::printf("%-26s %8d  %6d  %8.0f  %9.1f  %8.1f  %8.1f  %6.1f  %6.1f  %+7.1f%%  %+7.2f  %6.1f  %s\n", peer,
                f.commands, f.quietReplies, f.quietCalledForMs, f.quietWaitedMs, f.settledMs, f.unsettledMs,
                f.settledCpuMs, f.unsettledCpuMs, f.cost * 100, f.beyondWaitMs, f.slackMs,
                f.met() ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // console_readout [pairs] [quiet us]: another quiet time only to see what it would cost.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::smokeOr(kDefaultPairs, 1);
    if (argc > 2)
        g_settleUs = std::max(0, std::atoi(argv[2]));

    runReadOut(g_settleUs, 0);   // warm-up
    const QByteArray quiet = g_settleUs < 0 ? QByteArray::number(kConsoleQuietMs * 1000) + " us (as built)"
                                            : QByteArray::number(g_settleUs) + " us";
    std::printf("Connect read-out, quiet time %s against 0; medians of %d pairs.\n"
                "quiet: quiet times waited (after a reply and once more after it); quiet ms: their total;\n"
                "waited ms: what the link measured waiting for them; wall and cpu: with the quiet time and\n"
                "with 0; cost: wall-time ratio - 1, the quiet times taken off (printed only);\n"
                "beyond ms: waiting (wall - cpu) beyond the quiet times and beyond the waiting with 0;\n"
                "target: beyond ms at most %.1f ms per quiet time (slack ms)\n",
                quiet.constData(), pairs, kSlackPerQuietMs);
    std::printf("%-26s %8s  %6s  %8s  %9s  %8s  %8s  %6s  %6s  %8s  %7s  %6s\n", "peer", "commands", "quiet",
                "quiet ms", "waited ms", "wall ms", "wall 0", "cpu", "cpu 0", "cost", "beyond", "slack");
    bool met = true;
    for (const int delayMs : kPeerDelaysMs) {
        const Figures f = measure(pairs, delayMs);
        const QByteArray peer = delayMs == 0 ? QByteArray("fake answering at once")
                                             : QStringLiteral("fake answering after %1 ms").arg(delayMs).toLatin1();
        if (!f.complete) {
            std::printf("%-26s the read-out did not complete\n", peer.constData());
            return 2;
        }
        print(peer.constData(), f);
        met = met && f.met();
    }
    return bench::targetsStatus(met);
}
