// The whole Connect read-out of an 8-slot controller (handshake, information read-out with the
// address map rebuilt over Modbus TCP, settings frames) against the fake controller in this
// process, timed from Connect to the end of the handshake: once with the console's settle time
// as used and once with settle 0, in pairs whose order alternates. The cost is the median of the
// per-pair ratios minus one; the target is a cost under 10%.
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
#include "core/catalogue/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/mapping/address_mapping.h"
#include "core/monitor/modbus_tcp_link.h"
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
constexpr double kTargetCost = 0.10;
const QString kLocal = QStringLiteral("127.0.0.1");

// The address map as the application runs it, on the fake's Modbus TCP port.
struct MappingHooks : LinkHooks
{
    explicit MappingHooks(CoreContext &core) : tcp(core), mapping(core, tables, tcp) {}
    void RebuildAddressMapping(CoreContext &) override { mapping.RebuildAddressMapping(); }

    catalogue::IoTables tables;
    monitor::ModbusTcpLink tcp;
    mapping::AddressMapping mapping;
};

struct ReadOut
{
    double ms = 0;
    int consoleCommands = 0;
    bool released = false;
};

ReadOut runReadOut(int settleMs)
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
    fake::FakeConsoleServer consoleServer(console);
    fake::FakeSettingsServer settingsServer(console);
    fake::FakeAliasResponder aliasResponder(console);
    if (!consoleServer.listen(QHostAddress::LocalHost, 0) || !settingsServer.listen(QHostAddress::LocalHost, 0)
        || !aliasResponder.listen(QHostAddress::LocalHost, 0))
        return {};

    MappingHooks hooks(core);
    hooks.tcp.setAddressTextSource([] { return kLocal; });
    hooks.tcp.setModbusPort(settingsServer.port());
    EthernetLink link(core, hooks,
                      LinkPorts{consoleServer.port(), settingsServer.port(), 0, aliasResponder.port()});
    hooks.tcp.setConsoleConnectedSource([&link] { return link.wsk3500().isConnected(); });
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;

    runReadOut(kConsoleSettleMs);   // warm-up
    std::vector<double> ratios, settled, unsettled;
    int commands = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        ReadOut with, without;
        if (pair % 2 == 0) {
            with = runReadOut(kConsoleSettleMs);
            without = runReadOut(0);
        } else {
            without = runReadOut(0);
            with = runReadOut(kConsoleSettleMs);
        }
        if (!with.released || !without.released) {
            std::printf("pair %d: the read-out did not complete\n", pair);
            return 2;
        }
        commands = with.consoleCommands;
        settled.push_back(with.ms);
        unsettled.push_back(without.ms);
        ratios.push_back(with.ms / without.ms);
    }

    const double cost = median(ratios) - 1.0;
    std::printf("console read-out, %d console commands, %d pairs\n", commands, pairs);
    std::printf("  settle %d ms: median %.1f ms\n", kConsoleSettleMs, median(settled));
    std::printf("  settle 0 ms: median %.1f ms\n", median(unsettled));
    std::printf("  cost of the settle (median of per-pair ratios - 1): %+.1f%%\n", cost * 100);
    std::printf("target: cost under %.0f%%: %s\n", kTargetCost * 100, cost < kTargetCost ? "met" : "NOT met");
    return cost < kTargetCost ? 0 : 1;
}
