// The whole Connect read-out of an 8-slot controller (handshake, information read-out with the
// address map rebuilt over Modbus TCP, settings frames) against the fake controller in this
// process, timed from Connect to the end of the handshake: once with the console's settle time
// as used and once with settle 0, in pairs whose order alternates. The cost is the median of the
// per-pair ratios minus one. A reply has no end marker, so every exchange waits out the quiet
// time once; against a fake that answers in a fraction of a millisecond no quiet time of a few
// milliseconds stays under 10% of the read-out. The target is therefore that the framing adds
// nothing beyond that quiet time: at most settle + 1 ms per console command. For comparison it
// also prints the cost against a fake that takes a few milliseconds to answer each command.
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
constexpr double kTargetExtraMsPerCommand = 1.0; // beyond the settle time itself
constexpr int kComparisonPairs = 3;
constexpr int kComparisonDelaysMs[] = {2, 10};
const QString kLocal = QStringLiteral("127.0.0.1");

// The address map as the application runs it, on the fake's Modbus TCP port.
struct MappingHooks : LinkHooks
{
    explicit MappingHooks(CoreContext &core) : tcp(core), mapping(core, tables, tcp) {}
    void RebuildAddressMapping(CoreContext &) override { mapping.RebuildAddressMapping(); }

    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp;
    mapping::AddressMapping mapping;
};

struct ReadOut
{
    double ms = 0;
    int consoleCommands = 0;
    bool released = false;
};

ReadOut runReadOut(int settleMs, int replyDelayMs)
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
    hooks.tcp.setAddressText(kLocal);
    hooks.tcp.setModbusPort(settingsServer.port());
    EthernetLink link(core, hooks,
                      LinkPorts{consoleServer.port(), settingsServer.port(), 0, aliasResponder.port()});
    QObject::connect(&link.wsk3500(), &ConsoleClient::connected, [&hooks] { hooks.tcp.setConsoleConnected(true); });
    QObject::connect(&link.wsk3500(), &ConsoleClient::closed, [&hooks] { hooks.tcp.setConsoleConnected(false); });
    link.wsk3500().setSettleMs(settleMs);

    ReadOut result;
    QEventLoop loop;
    QObject::connect(&link.handshake(), &ControllerHandshake::finished, &loop, [&](HandshakeEnd end) {
        result.released = end == HandshakeEnd::Released;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    link.cmdConnect_Click(kLocal);
    loop.exec();
    result.ms = double(elapsed.nsecsElapsed()) / 1e6;
    result.consoleCommands = int(console.commandLog.size());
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
    double cost = 0;   // median of the per-pair ratios - 1
};

Figures measure(int pairs, int replyDelayMs)
{
    Figures figures;
    std::vector<double> ratios, settled, unsettled;
    for (int pair = 0; pair < pairs; ++pair) {
        ReadOut with, without;
        if (pair % 2 == 0) {
            with = runReadOut(kConsoleSettleMs, replyDelayMs);
            without = runReadOut(0, replyDelayMs);
        } else {
            without = runReadOut(0, replyDelayMs);
            with = runReadOut(kConsoleSettleMs, replyDelayMs);
        }
        if (!with.released || !without.released)
            return figures;
        figures.commands = with.consoleCommands;
        settled.push_back(with.ms);
        unsettled.push_back(without.ms);
        ratios.push_back(with.ms / without.ms);
    }
    figures.complete = true;
    figures.settledMs = median(settled);
    figures.unsettledMs = median(unsettled);
    figures.cost = median(ratios) - 1.0;
    return figures;
}

void print(const char *peer, const Figures &f)
{
    const double perCommand = (f.settledMs - f.unsettledMs) / std::max(1, f.commands);
    std::printf("%-34s %8d  %10.1f  %10.1f  %+8.1f%%  %+7.2f\n", peer, f.commands, f.settledMs,
                f.unsettledMs, f.cost * 100, perCommand);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;

    runReadOut(kConsoleSettleMs, 0);   // warm-up
    const Figures target = measure(pairs, 0);
    if (!target.complete) {
        std::printf("the read-out did not complete\n");
        return 2;
    }
    std::printf("Connect read-out, settle %d ms against 0 ms; medians of %d pairs (%d for the slower\n"
                "peers); cost: median of the per-pair ratios - 1\n",
                kConsoleSettleMs, pairs, kComparisonPairs);
    std::printf("%-34s %8s  %10s  %10s  %9s  %7s\n", "peer", "commands", "settle ms", "0 ms", "cost",
                "ms/cmd");
    print("fake in process, answers at once", target);
    // For comparison only: a controller that takes a while to answer each command.
    for (const int delayMs : kComparisonDelaysMs) {
        const Figures f = measure(kComparisonPairs, delayMs);
        const QByteArray peer = QStringLiteral("fake answering after %1 ms").arg(delayMs).toLatin1();
        if (f.complete)
            print(peer.constData(), f);
    }
    const double perCommand = (target.settledMs - target.unsettledMs) / std::max(1, target.commands);
    const double limit = kConsoleSettleMs + kTargetExtraMsPerCommand;
    const bool met = perCommand <= limit;
    std::printf("target: at most %.1f ms added per console command (settle %d ms + %.1f ms) against the\n"
                "fake answering at once: %.2f ms, %s\n",
                limit, kConsoleSettleMs, kTargetExtraMsPerCommand, perCommand, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
