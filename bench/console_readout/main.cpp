// The whole Connect read-out of an 8-slot controller (handshake, information read-out with the
// address map rebuilt over Modbus TCP, settings frames) against the fake controller in this
// process, timed from Connect to the end of the handshake: with the console's quiet time as built
// and with quiet time 0, in pairs whose order alternates, against a fake that answers at once and
// one that answers after 2 ms. The quiet time is set by correctness: every reply whose form cannot
// show its end waits it once. What the read-out may cost beyond those waits is the gate: the
// median of the per-pair ratios (time with the quiet time, less the quiet times its replies called
// for, over the time without) minus one is at most 25 % for both peers. It prints the total of
// the quiet times and what the link measured waiting for them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
constexpr double kTargetCost = 0.25;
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
    bool released = false;
};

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
    core.state.ControllerType = state::kTypeSlotController;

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
    core.state.IPText = kLocal;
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
    QElapsedTimer elapsed;
    elapsed.start();
    link.cmdConnect_Click();
    loop.exec();
    result.ms = double(elapsed.nsecsElapsed()) / 1e6;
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
    double cost = 0;   // median of the per-pair ratios - 1, the quiet times taken off
    double lowCost = 0, highCost = 0;   // the lowest and highest per-pair cost
    double settleUs = 0;   // the quiet time
    int quietReplies = 0;
    double quietCalledForMs = 0;   // quiet replies times the quiet time
    double quietWaitedMs = 0;      // median of what the link measured
};

Figures measure(int pairs, int replyDelayMs)
{
    Figures figures;
    std::vector<double> ratios, settled, unsettled, settleUs, waited;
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
        ratios.push_back((with.ms - calledForMs) / without.ms);
    }
    figures.complete = true;
    figures.settledMs = median(settled);
    figures.settleUs = median(settleUs);
    figures.quietWaitedMs = median(waited);
    figures.unsettledMs = median(unsettled);
    figures.cost = median(ratios) - 1.0;
    figures.lowCost = *std::min_element(ratios.begin(), ratios.end()) - 1.0;
    figures.highCost = *std::max_element(ratios.begin(), ratios.end()) - 1.0;
    return figures;
}

void print(const char *peer, const Figures &f)
{
    std::printf("%-28s %8d  %6d  %9.0f  %9.1f  %10.1f  %10.1f  %+7.1f%%  %+6.1f%% .. %+6.1f%%  %s\n", peer,
                f.commands, f.quietReplies, f.quietCalledForMs, f.quietWaitedMs, f.settledMs, f.unsettledMs,
                f.cost * 100, f.lowCost * 100, f.highCost * 100, f.cost <= kTargetCost ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // console_readout [pairs] [quiet us]: another quiet time only to see what it would cost.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
    if (argc > 2)
        g_settleUs = std::max(0, std::atoi(argv[2]));

    runReadOut(g_settleUs, 0);   // warm-up
    const QByteArray quiet = g_settleUs < 0 ? QByteArray::number(kConsoleQuietMs * 1000) + " us (as built)"
                                            : QByteArray::number(g_settleUs) + " us";
    std::printf("Connect read-out, quiet time %s against 0; medians of %d pairs; cost: median of the\n"
                "per-pair ratios - 1, the quiet times the replies' forms call for taken off (lowest ..\n"
                "highest pair); target: cost at most %.0f%%\n",
                quiet.constData(), pairs, kTargetCost * 100);
    std::printf("%-28s %8s  %6s  %9s  %9s  %10s  %10s  %8s  %18s\n", "peer", "commands", "quiet", "quiet ms",
                "waited ms", "with ms", "0 ms", "cost", "spread");
    bool met = true;
    for (const int delayMs : kPeerDelaysMs) {
        const Figures f = measure(pairs, delayMs);
        const QByteArray peer = delayMs == 0 ? QByteArray("fake answering at once")
                                             : QStringLiteral("fake answering after %1 ms").arg(delayMs).toLatin1();
        if (!f.complete) {
            std::printf("%-30s the read-out did not complete\n", peer.constData());
            return 2;
        }
        print(peer.constData(), f);
        met = met && f.cost <= kTargetCost;
    }
    return met ? 0 : 1;
}
