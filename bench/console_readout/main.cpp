// The whole Connect read-out of an 8-slot controller (handshake, information read-out with the
// address map rebuilt over Modbus TCP, settings frames) against the fake controller in this
// process, timed from Connect to the end of the handshake: with the console's framing as built
// (the settle time measured on the connection) and with settle 0, in pairs whose order
// alternates, against a fake that answers at once and one that answers after 2 ms. The framing's
// cost is the median of the per-pair ratios minus one; the target is at most 25 % for both peers.
// First it measures what the settle time must cover: how long after the first part of a reply
// the second comes from a peer with Nagle's algorithm that writes it in two sends, with our
// acknowledgements at once (as the console socket does) and delayed (the system's default).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
int g_settleUs = kConsoleMeasuredSettle;   // the settle time compared with 0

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
    int settleUs = 0;   // at the end of the read-out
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
    double lowCost = 0, highCost = 0;   // the lowest and highest per-pair cost
    double settleUs = 0;   // the settle time the framing chose (median)
};

Figures measure(int pairs, int replyDelayMs)
{
    Figures figures;
    std::vector<double> ratios, settled, unsettled, settleUs;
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
        settleUs.push_back(with.settleUs);
        settled.push_back(with.ms);
        unsettled.push_back(without.ms);
        ratios.push_back(with.ms / without.ms);
    }
    figures.complete = true;
    figures.settledMs = median(settled);
    figures.settleUs = median(settleUs);
    figures.unsettledMs = median(unsettled);
    figures.cost = median(ratios) - 1.0;
    figures.lowCost = *std::min_element(ratios.begin(), ratios.end()) - 1.0;
    figures.highCost = *std::max_element(ratios.begin(), ratios.end()) - 1.0;
    return figures;
}

struct Gaps
{
    double medianUs = 0, p90Us = 0, maxUs = 0;
};

// Microseconds from the first part of a reply to its end, the peer writing "3517" and "-SE" in
// two sends with Nagle's algorithm on, after each command it reads.
Gaps nagleGaps(bool quickAck, int rounds)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!client.waitForConnected(2000) || !server.waitForNewConnection(2000))
        return {};
    QTcpSocket *peer = server.nextPendingConnection();
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 0);
    const auto armQuickAck = [&] {
        const int on = 1;
        if (quickAck)
            ::setsockopt(int(client.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    };
    armQuickAck();
    std::vector<double> gaps;
    for (int round = 0; round < rounds; ++round) {
        client.write("19!IDName 0");
        client.flush();
        if (!peer->waitForReadyRead(2000))
            return {};
        peer->readAll();
        peer->write("3517");
        peer->flush();
        peer->write("-SE");
        peer->flush();
        if (!client.waitForReadyRead(2000))
            return {};
        qsizetype got = client.readAll().size();
        armQuickAck();
        QElapsedTimer gap;
        gap.start();
        while (got < 7 && client.waitForReadyRead(2000)) {
            got += client.readAll().size();
            armQuickAck();
        }
        gaps.push_back(double(gap.nsecsElapsed()) / 1e3);
    }
    std::sort(gaps.begin(), gaps.end());
    return {median(gaps), gaps[gaps.size() * 9 / 10], gaps.back()};
}

void print(const char *peer, const Figures &f)
{
    const double perCommand = (f.settledMs - f.unsettledMs) / std::max(1, f.commands);
    std::printf("%-30s %8d  %8.0f  %10.1f  %10.1f  %+7.1f%%  %+6.1f%% .. %+6.1f%%  %+7.2f  %s\n", peer,
                f.commands, f.settleUs, f.settledMs, f.unsettledMs, f.cost * 100, f.lowCost * 100, f.highCost * 100,
                perCommand, f.cost <= kTargetCost ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // console_readout [pairs] [settle us]: a fixed settle time only to measure what it would cost.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
    if (argc > 2)
        g_settleUs = std::max(0, std::atoi(argv[2]));

    constexpr int kGapRounds = 60;
    std::printf("second part of a reply from a Nagle peer, %d rounds on loopback (us): median, 90%%, max\n",
                kGapRounds);
    for (const bool quickAck : {true, false}) {
        const Gaps g = nagleGaps(quickAck, kGapRounds);
        std::printf("  acknowledged %-8s %10.0f %10.0f %10.0f\n", quickAck ? "at once" : "delayed", g.medianUs,
                    g.p90Us, g.maxUs);
    }

    runReadOut(g_settleUs, 0);   // warm-up
    const QByteArray settle = g_settleUs < 0 ? QByteArray("measured") : QByteArray::number(g_settleUs) + " us";
    std::printf("Connect read-out, settle %s against 0; medians of %d pairs; cost: median of the\n"
                "per-pair ratios - 1 (lowest .. highest pair); target: cost at most %.0f%%\n",
                settle.constData(), pairs, kTargetCost * 100);
    std::printf("%-30s %8s  %8s  %10s  %10s  %8s  %18s  %7s\n", "peer", "commands", "settle us", "settled ms",
                "0 ms", "cost", "spread", "ms/cmd");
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
