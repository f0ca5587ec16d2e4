// The serial Connect of an 8-slot controller (probe, read-out through the mailbox, COM ports) at
// 9600 baud 8N1 against the fake controller, on a relay that paces every byte at the line's rate
// (ptys ignore the baud rate), in pairs of rounds with the same Connect on a bare pty, whose order
// alternates so the machine's load cancels. The wire time of a paced round is what its line
// carried: every byte both ways at 9600 baud and the 3.5 characters of silence before each
// request. The bare round shows the Connect's own work, the program's and the peer's (less the
// requests' wire time, which the master waits for on a bare pty too). The gate: in the median of
// the pairs, the paced Connect less that own work is within 1.3 times its wire time, so what is
// left for waits the line does not need (fixed pauses, silences above t3.5, time-outs of requests
// that were answered, requests asked again) is small. It also prints where the paced round's
// time went between the bytes: on the PC's side and on the peer's. Every round must end on line
// with every module read and every mailbox command executed. Exit code 1 on a miss or a failed
// round.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "common/smoke.h"
#include "core/link_serial/serial_open.h"
#include "support/serial_rig.h"

using namespace rigwell;
using rigwell::testing::LineRelay;
using rigwell::testing::SerialRig;

namespace {

const int kPairs = rigwell::bench::smokeOr(5, 1);
constexpr double kTarget = 1.3;
constexpr int kBaud = 9600;
constexpr int kBaudIndex = 5;
constexpr int kCharacterBits = 10;   // 8N1
constexpr int kStation = 3;
// The main link's time-out after a search at 9600 baud (the scan's, times 20).
constexpr int kTimeoutMs = 12000;
const QStringList kModels{"3580", "3593", "3550", "34017Z-SE", "34024", "3588", "34040", ""};

constexpr qint64 kCharacterNs = qint64(kCharacterBits) * 1'000'000'000 / kBaud;
constexpr qint64 kSilenceNs = kCharacterNs * 35 / 10;

struct Round
{
    bool ok = false;
    double seconds = 0;
    double wireSeconds = 0;   // paced rounds only
    // Of it, the requests' own bytes and the silence before each: a bare pty has the master
    // wait for them too, as it cannot tell the line is not paced.
    double requestWireSeconds = 0;
    int requests = 0;
    double pcSeconds = 0;     // from each reply's last byte handed over to the next request's first
    double peerSeconds = 0;   // from each request's last byte on the line to its reply's first
    double longestPcMs = 0;
};

// Where a paced round's time went between the bytes on the line: on the PC's side (a reply's
// last byte handed over to the next request's first, t3.5 included) and on the peer's.
void splitGaps(const std::vector<LineRelay::Byte> &log, Round &round)
{
    for (size_t i = 1; i < log.size(); ++i) {
        if (log[i].fromMaster == log[i - 1].fromMaster)
            continue;
        if (log[i].fromMaster) {
            const double ms = (log[i].readNs - log[i - 1].sentNs) / 1e6;
            round.pcSeconds += ms / 1e3;
            round.longestPcMs = std::max(round.longestPcMs, ms);
        } else {
            round.peerSeconds += (log[i].readNs - log[i - 1].dueNs) / 1e9;
        }
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Round connectOnce(bool paced)
{
    Round round;
    SerialRig rig;
    std::optional<rigwell::testing::LineModel> line;
    if (paced)
        line = rigwell::testing::LineModel{};
    if (!rig.start({.models = kModels,
                    .units = {kStation},
                    .lineBaud = kBaud,
                    .baudIndex = kBaudIndex,
                    .timeoutMs = kTimeoutMs,
                    .openMaster = false,
                    .line = line})) {
        std::fprintf(stderr, "cannot set up the line: %s\n", qPrintable(rig.errorString()));
        return round;
    }
    link_serial::SerialOpen open{rig.ctx, rig.link};
    QElapsedTimer clock;
    clock.start();
    const QString problem = open.OpenMBRTUConnection(kStation, 0);
    round.seconds = clock.nsecsElapsed() / 1e9;

    const QStringList messages = rig.fixture().prompter.messageTexts();
    round.ok = problem.isEmpty() && messages.isEmpty() && rig.ctx.session.Online == 1;
    for (int slot = 0; round.ok && slot < kModels.size(); ++slot) {
        if (!kModels[slot].isEmpty() && rig.ctx.state.ModuleName[slot] != kModels[slot]) {
            std::fprintf(stderr, "slot %d read as \"%s\"\n", slot, qPrintable(rig.ctx.state.ModuleName[slot]));
            round.ok = false;
        }
    }
    for (const fake::MailboxLogEntry &e : rig.fake.mailbox.log()) {
        if (!e.executed) {
            std::fprintf(stderr, "mailbox command %d not executed\n", e.command);
            round.ok = false;
        }
    }
    if (!problem.isEmpty() || !messages.isEmpty())
        std::fprintf(stderr, "Connect: %s %s\n", qPrintable(problem), qPrintable(messages.join(u'\n')));
    if (paced) {
        QThread::msleep(20); // the last bytes leave the relay
        const std::vector<LineRelay::Byte> log = rig.fake.takeLineLog();
        round.requests = int(rigwell::testing::requestStarts(log, INT_MAX).size());
        round.wireSeconds = (qint64(log.size()) * kCharacterNs + round.requests * kSilenceNs) / 1e9;
        const auto fromMaster = std::count_if(log.begin(), log.end(), [](const LineRelay::Byte &b) { return b.fromMaster; });
        round.requestWireSeconds = (qint64(fromMaster) * kCharacterNs + round.requests * kSilenceNs) / 1e9;
        splitGaps(log, round);
    }
    rig.stop();
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("serial_connect: Connect of an 8-slot controller at %d baud 8N1, paced relay against a bare pty; "
                "%d pairs of rounds\n",
                kBaud, kPairs);
    std::vector<double> ratios, pacedTimes, bareTimes, wireTimes;
    int requests = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        Round paced, bare;
        for (int turn = 0; turn < 2; ++turn) {
            const bool pacedNow = (pair + turn) % 2 == 0;
            const Round round = connectOnce(pacedNow);
            if (!round.ok) {
                std::printf("FAIL: a %s Connect failed or read a wrong value\n", pacedNow ? "paced" : "bare");
                return 1;
            }
            (pacedNow ? paced : bare) = round;
        }
        pacedTimes.push_back(paced.seconds);
        bareTimes.push_back(bare.seconds);
        wireTimes.push_back(paced.wireSeconds);
        requests = paced.requests;
        // The bare round's own work (program and peer), less what it waited for the requests'
        // bytes, is what the paced round spends besides its line.
        const double own = std::max(bare.seconds - paced.requestWireSeconds, 0.0);
        ratios.push_back((paced.seconds - own) / paced.wireSeconds);
        std::printf("  pair %d: paced %.3f s, bare %.3f s (of it %.3f s the requests' wire time); wire %.3f s over %d "
                    "requests: (paced - bare's own work) / wire %.3f\n"
                    "    paced, between the bytes: PC %.3f s (longest %.1f ms), peer %.3f s\n",
                    pair + 1, paced.seconds, bare.seconds, paced.requestWireSeconds, paced.wireSeconds,
                    paced.requests, ratios.back(), paced.pcSeconds, paced.longestPcMs, paced.peerSeconds);
    }
    const double ratio = median(ratios);
    const bool ok = ratio <= kTarget;
    std::printf("median: paced %.3f s, bare %.3f s, wire %.3f s over %d requests\n", median(pacedTimes),
                median(bareTimes), median(wireTimes), requests);
    std::printf("paced Connect less the bare one's own work, over the wire time: %.3f (target <= %.2f) %s\n",
                ratio, kTarget, ok ? "ok" : "MISS");
    return rigwell::bench::targetsStatus(ok);
}
