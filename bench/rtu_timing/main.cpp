// Our RTU master through a relay that paces every byte at the line's rate (ptys ignore the baud
// rate), with a libmodbus RTU server behind it, at 9600, 19200 and 115200 baud, 8N1:
//  - every request follows at least 3.5 characters (1.75 ms above 19200 baud) of silence;
//  - the median transaction (request start to next request start) is printed beside the wire time
//    of request and reply plus that silence, and beside libmodbus's plus that silence (not gated:
//    both include the relay's latency, which the wire time does not);
//  - the request rate is at least 0.95 x that of libmodbus's RTU client through the same relay
//    with t3.5 added to each of its transactions (libmodbus sends its next request at once after a
//    reply, skipping the silence our master keeps); median of the ratios of alternating pairs of
//    rounds. The bare ratio is printed beside it.
//  - with the replies handed over in USB pieces (latency timer 1 and 4 ms), our request rate may
//    fall below the unpieced one by no more than the pieces' own time: one tick per reply.
// Every value read is checked. Exit code 1 on a miss or a wrong value.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/smoke.h"
#include "core/modbus/modbus_master.h"
#include "support/line_relay.h"
#include "support/pty_pair.h"

using rigwell::testing::LineRelay;

namespace {

const int kPairs = rigwell::bench::smokeOr(5, 1);
constexpr int kRegisters = 10;
constexpr int kRequestBytes = 8;                  // unit, FC3, address, quantity, CRC
constexpr int kReplyBytes = 3 + 2 * kRegisters + 2; // unit, FC3, count, values, CRC
constexpr int kCharacterBits = 10;                // 8N1
constexpr double kRateTarget = 0.95;

quint16 expectedRegister(int address) { return quint16(address * 11 + 5); }

struct Line
{
    int baud;
    int baudIndex; // ModbusMaster::BaudIndex
    int requests;  // per round
};

qint64 silenceNs(int baud) { return baud > 19200 ? 1'750'000 : qint64(35) * kCharacterBits * 100'000'000 / baud; }
qint64 wireNs(int baud, int bytes) { return qint64(bytes) * kCharacterBits * 1'000'000'000 / baud; }

// A libmodbus RTU server on the far end of the line, until stopped.
class Server
{
public:
    bool start(const QString &device, int baud)
    {
        m_ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
        m_mapping = modbus_mapping_new(0, 0, 100, 0);
        if (!m_ctx || !m_mapping || modbus_set_slave(m_ctx, 1) != 0 || modbus_connect(m_ctx) != 0)
            return false;
        for (int i = 0; i < 100; ++i)
            m_mapping->tab_registers[i] = expectedRegister(i);
        modbus_set_indication_timeout(m_ctx, 0, 100000); // to notice the stop
        m_thread = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int rc = modbus_receive(m_ctx, query);
                if (rc > 0)
                    modbus_reply(m_ctx, query, rc, m_mapping);
            }
        });
        return true;
    }

    ~Server()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        modbus_mapping_free(m_mapping);
    }

private:
    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Requests per second, below 0 when the round failed or read a wrong value.
double runOurs(const QString &device, const Line &line)
{
    rigwell::modbus::ModbusMaster master;
    master.ComPort = 1;
    master.SerialDevice = device;
    master.BaudIndex = line.baudIndex;
    master.TimeoutMs = 1000;
    if (!master.OpenLink()) {
        std::fprintf(stderr, "our master: cannot open %s\n", qPrintable(device));
        return -1;
    }
    master.DefineReadHoldingRegisters(1, 1, 0, kRegisters, 0);
    QEventLoop loop;
    int done = 0;
    bool failed = false;
    QObject::connect(&master, &rigwell::modbus::ModbusMaster::ResultOk, &loop, [&](int) {
        for (int i = 0; i < kRegisters; ++i) {
            if (quint16(master.RegisterValue(1, i)) != expectedRegister(i)) {
                std::fprintf(stderr, "our master: register %d read %d\n", i, master.RegisterValue(1, i));
                failed = true;
                loop.quit();
                return;
            }
        }
        if (++done == line.requests)
            loop.quit();
        else
            master.RunRequest(1);
    });
    QObject::connect(&master, &rigwell::modbus::ModbusMaster::ResultError, &loop, [&](int, int code) {
        std::fprintf(stderr, "our master: error %d\n", code);
        failed = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    master.RunRequest(1);
    loop.exec();
    const qint64 ns = clock.nsecsElapsed();
    master.CloseLink();
    return failed ? -1 : line.requests / (ns / 1e9);
}

double runLibmodbus(const QString &device, const Line &line)
{
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), line.baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus client: %s\n", modbus_strerror(errno));
        if (ctx)
            modbus_free(ctx);
        return -1;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    uint16_t values[kRegisters];
    bool failed = false;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < line.requests && !failed; ++n) {
        failed = modbus_read_registers(ctx, 0, kRegisters, values) != kRegisters;
        for (int i = 0; i < kRegisters && !failed; ++i)
            failed = values[i] != expectedRegister(i);
        if (failed)
            std::fprintf(stderr, "libmodbus client: request %d failed or read a wrong value\n", n);
    }
    const qint64 ns = clock.nsecsElapsed();
    modbus_close(ctx);
    modbus_free(ctx);
    return failed ? -1 : line.requests / (ns / 1e9);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Request start to next request start, in ns.
std::vector<double> transactionTimes(const std::vector<LineRelay::Byte> &log)
{
    const std::vector<size_t> starts = rigwell::testing::requestStarts(log, kRequestBytes);
    std::vector<double> times;
    for (size_t i = 1; i < starts.size(); ++i)
        times.push_back(double(log[starts[i]].readNs - log[starts[i - 1]].readNs));
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Line lines[] = {{9600, 5, 8}, {19200, 7, 16}, {115200, 11, 64}};
    std::printf("rtu_timing: FC3 x %d registers, 8N1, paced pty relay, libmodbus RTU server; %d pairs of rounds\n",
                kRegisters, kPairs);
    bool ok = true;
    for (const Line &line : lines) {
        rigwell::testing::PtyPair masterLine;
        rigwell::testing::PtyPair slaveLine;
        LineRelay relay;
        Server server;
        if (!masterLine.start() || !slaveLine.start()
            || !relay.start(masterLine.endB(), slaveLine.endA(), line.baud, kCharacterBits)
            || !server.start(slaveLine.endB(), line.baud)) {
            std::printf("FAIL: cannot set up the line at %d baud\n", line.baud);
            return 1;
        }
        const qint64 silence = silenceNs(line.baud);
        std::vector<double> ratios, boundRatios, transactions, theirTransactions, ourRates, theirRates;
        qint64 shortestOurs = -1;
        qint64 shortestTheirs = -1;
        for (int pair = 0; pair < kPairs; ++pair) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (pair + turn) % 2 == 0;
                relay.takeLog();
                const double rate = oursNow ? runOurs(masterLine.endA(), line) : runLibmodbus(masterLine.endA(), line);
                if (rate <= 0) {
                    std::printf("FAIL: a round at %d baud failed or read a wrong value\n", line.baud);
                    return 1;
                }
                QThread::msleep(20); // the last bytes leave the relay
                const std::vector<LineRelay::Byte> log = relay.takeLog();
                const std::vector<qint64> silences = rigwell::testing::silencesBeforeRequests(log, kRequestBytes);
                const qint64 shortest = silences.empty() ? -1 : *std::min_element(silences.begin(), silences.end());
                qint64 &keep = oursNow ? shortestOurs : shortestTheirs;
                if (keep < 0 || (shortest >= 0 && shortest < keep))
                    keep = shortest;
                const std::vector<double> times = transactionTimes(log);
                std::vector<double> &into = oursNow ? transactions : theirTransactions;
                into.insert(into.end(), times.begin(), times.end());
                (oursNow ? ourRates : theirRates).push_back(rate);
            }
            ratios.push_back(ourRates.back() / theirRates.back());
            boundRatios.push_back(ourRates.back() * (1.0 / theirRates.back() + silence / 1e9));
        }
        const double wireAndSilence = double(wireNs(line.baud, kRequestBytes + kReplyBytes) + silence);
        const double transaction = median(transactions);
        const double ratio = median(boundRatios);
        const bool silenceOk = shortestOurs >= silence;
        const bool rateOk = ratio >= kRateTarget;
        ok = ok && silenceOk && rateOk;
        std::printf("%d baud (t3.5 %.3f ms, wire %.3f ms per transaction)\n", line.baud, silence / 1e6,
                    wireNs(line.baud, kRequestBytes + kReplyBytes) / 1e6);
        std::printf("  shortest silence before a request: ours %.3f ms (target >= %.3f) %s; libmodbus %.3f ms\n",
                    shortestOurs / 1e6, silence / 1e6, silenceOk ? "ok" : "MISS", shortestTheirs / 1e6);
        std::printf("  transaction, median: ours %.3f ms; wire + t3.5 %.3f ms; libmodbus + t3.5 %.3f ms\n",
                    transaction / 1e6, wireAndSilence / 1e6, (median(theirTransactions) + double(silence)) / 1e6);
        std::printf("  requests/s: ours %.1f, libmodbus %.1f (bare ratio %.3f, for reference)\n", median(ourRates),
                    median(theirRates), median(ratios));
        std::printf("  ratio to libmodbus with t3.5 added per transaction: %.3f (pairs %.3f-%.3f; target >= %.2f) %s\n",
                    ratio, *std::min_element(boundRatios.begin(), boundRatios.end()),
                    *std::max_element(boundRatios.begin(), boundRatios.end()), kRateTarget, rateOk ? "ok" : "MISS");

        // The same line with the replies in USB pieces: each reply waits for at most one tick.
        // Rounds alternate with unpieced ones on the same ends, so the machine's load cancels.
        relay.stop();
        for (const int tickUs : {1000, 4000}) {
            std::vector<double> piecedRates, plainRates, margins;
            for (int pair = 0; pair < kPairs; ++pair) {
                for (const bool pieced : {false, true}) {
                    LineRelay paced;
                    const rigwell::testing::LineModel model{.tickUs = pieced ? tickUs : 0};
                    if (!paced.start(masterLine.endB(), slaveLine.endA(), line.baud, kCharacterBits, model)) {
                        std::printf("FAIL: cannot set up the pieced line at %d baud\n", line.baud);
                        return 1;
                    }
                    const double rate = runOurs(masterLine.endA(), line);
                    if (rate <= 0) {
                        std::printf("FAIL: a round in %d ms pieces at %d baud failed or read a wrong value\n",
                                    tickUs / 1000, line.baud);
                        return 1;
                    }
                    QThread::msleep(20); // the last bytes leave the relay
                    (pieced ? piecedRates : plainRates).push_back(rate);
                }
                // Unpieced less one tick per reply, over what the pieced round reached.
                margins.push_back(piecedRates.back() * (1.0 / plainRates.back() + tickUs / 1e6));
            }
            const double margin = median(margins);
            const bool piecesOk = margin >= 1.0;
            ok = ok && piecesOk;
            std::printf("  in %d ms USB pieces: %.1f requests/s, unpieced %.1f; rate over (unpieced less one tick per "
                        "reply) %.3f (target >= 1) %s\n",
                        tickUs / 1000, median(piecedRates), median(plainRates), margin, piecesOk ? "ok" : "MISS");
        }
    }
    return rigwell::bench::targetsStatus(ok);
}
