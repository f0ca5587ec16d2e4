// Sequential reads of holding registers (FC3, 10 and 125 registers) by our master and by
// libmodbus's own client, both against one libmodbus TCP server on 127.0.0.1. They run in pairs
// of rounds (ours and theirs, alternating which goes first); the median of the per-pair ratios
// counts, so that a busy machine disturbs both sides alike. Every value read is checked.
//
//   modbus_roundtrip [requests-per-round] [--only ours|theirs]
//
// --only runs one side (for strace -c -f) and checks no targets.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/smoke.h"
#include "core/modbus/modbus_master.h"

namespace {

// An odd count, so the median of the per-pair ratios is one pair's own ratio: with 11 pairs, the
// sorted values[5].
constexpr int kPairs = 11;
// For example, if libmodbus makes 20000 requests/s, our master must reach 19000/s.
constexpr double kRateTarget = 0.95;  // ours / theirs, at least
constexpr double kCpuTarget = 1.3;    // our CPU per request / theirs, at most
// The server's holding registers start at address 0, so the largest read, 125 registers from
// address 0, stays inside the table.
constexpr int kTableSize = 200;

// The value the server holds at each address and both clients check. Address 3 holds 38; the
// highest, 199, holds 2194, which fits a quint16.
quint16 expectedRegister(int address) { return quint16(address * 11 + 5); }

// The CPU time of the calling thread only. Both clients run on the main thread, so the server's
// thread is never counted on either side.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Serves one client after the other until stopped.
class Server
{
public:
    // Port 0 lets the system choose a free port, and getsockname reads back the one actually
    // bound. On any failure the members set so far are left to the destructor.
    bool start()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        m_mapping = modbus_mapping_new(0, 0, kTableSize, 0);
        if (!m_ctx || !m_mapping)
            return false;
        for (int i = 0; i < kTableSize; ++i)
            m_mapping->tab_registers[i] = expectedRegister(i);
        // A backlog of 1 is enough because the rounds connect one after the other.
        m_listen = modbus_tcp_listen(m_ctx, 1);
        if (m_listen < 0)
            return false;
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        // The serving thread starts only once the port is known, so the clients never get port 0.
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    // Shutting down the listening socket first makes the blocked accept in serve() fail and end
    // its loop, so the join returns. The socket is closed only after the join, once the thread no
    // longer uses it.
    ~Server()
    {
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR); // ends the accept that waits
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
        modbus_mapping_free(m_mapping);
        if (m_ctx)
            modbus_free(m_ctx);
    }

    int port() const { return m_port; }

private:
    // Each round opens a new connection. Its requests are answered until receiving fails, then
    // that connection is closed and the next client is accepted.
    void serve()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (modbus_tcp_accept(m_ctx, &m_listen) >= 0) {
            for (;;) {
                // A return of 0 neither sends a reply nor drops the client.
                const int rc = modbus_receive(m_ctx, query);
                if (rc > 0)
                    modbus_reply(m_ctx, query, rc, m_mapping);
                else if (rc < 0)
                    break; // client gone
            }
            modbus_close(m_ctx);
        }
    }

    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

struct Round
{
    // The default of -1 makes `return {}` a failed round, which main tests with rate <= 0.
    double rate = -1;       // requests per second; below 0: failed
    double cpuUsPerRequest = 0;
};

// Requests are chained: each ResultOk checks every register, then starts the next request. With
// count 3, done goes -1, 0 (clock started), 1, 2, 3 (quit), so the timed figure covers the 3
// requests after an untimed first one.
Round runOurs(int port, int registers, int count)
{
    rigwell::modbus::ModbusMaster master;
    master.IPOctet1 = 127;
    master.IPOctet4 = 1;
    master.TcpPort = port;
    master.TimeoutMs = 3000;
    if (!master.OpenLink())
        return {};
    // Request 1 is defined here, and RunRequest(1) and RegisterValue(1, i) below refer to it.
    master.DefineReadHoldingRegisters(1, 1, 0, registers, 0);

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 cpuStart = 0;
    int done = -1; // the first run waits for the connection and is not counted
    bool failed = false;
    QObject::connect(&master, &rigwell::modbus::ModbusMaster::ResultOk, &loop, [&](int) {
        for (int i = 0; i < registers; ++i) {
            if (quint16(master.RegisterValue(1, i)) != expectedRegister(i)) {
                std::fprintf(stderr, "our master: register %d read %d\n", i, master.RegisterValue(1, i));
                failed = true;
                loop.quit();
                return;
            }
        }
        // The first good reply starts the wall clock and the CPU baseline.
        if (done < 0) {
            cpuStart = threadCpuNs();
            clock.start();
        }
        if (++done == count) {
            loop.quit();
            return;
        }
        master.RunRequest(1);
    });
    QObject::connect(&master, &rigwell::modbus::ModbusMaster::ResultError, &loop, [&](int, int code) {
        std::fprintf(stderr, "our master: error %d\n", code);
        failed = true;
        loop.quit();
    });
    master.RunRequest(1);
    loop.exec();
    const qint64 ns = clock.nsecsElapsed();
    const qint64 cpuNs = threadCpuNs() - cpuStart;
    master.CloseLink();
    if (failed)
        return {};
    // For example, 1000 requests in 0.05 s give 20000 requests/s, and 30 ms of CPU gives 30 us per
    // request.
    return {count / (ns / 1e9), cpuNs / 1e3 / count};
}

// This mirrors runOurs with libmodbus's blocking calls, so both sides time the same number of
// checked reads.
Round runLibmodbus(int port, int registers, int count)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus client: %s\n", modbus_strerror(errno));
        if (ctx)
            modbus_free(ctx);
        return {};
    }
    modbus_set_slave(ctx, 1);
    std::vector<uint16_t> values(registers);
    bool failed = false;
    auto readOnce = [&] {
        if (modbus_read_registers(ctx, 0, registers, values.data()) != registers) {
            std::fprintf(stderr, "libmodbus client: %s\n", modbus_strerror(errno));
            return false;
        }
        for (int i = 0; i < registers; ++i) {
            if (values[i] != expectedRegister(i)) {
                std::fprintf(stderr, "libmodbus client: register %d read %d\n", i, values[i]);
                return false;
            }
        }
        return true;
    };
    // An untimed first read, as in runOurs. If it fails, the timed loop does not run.
    failed = !readOnce();
    const qint64 cpuStart = threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count && !failed; ++i)
        failed = !readOnce();
    const qint64 ns = clock.nsecsElapsed();
    const qint64 cpuNs = threadCpuNs() - cpuStart;
    modbus_close(ctx);
    modbus_free(ctx);
    if (failed)
        return {};
    return {count / (ns / 1e9), cpuNs / 1e3 / count};
}

// Sorts a copy: {3,1,2} gives 2, and {4,1,3,2} gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

// Any argument other than --only and its value sets the request count, the last one winning: "500
// --only ours" runs 500 reads on our side only.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = rigwell::bench::smokeOr(1000, 50);
    const char *only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            count = std::atoi(argv[i]);
    }
    // atoi gives 0 for a non-number, so an unreadable count is rejected here too.
    if (count <= 0 || (only && std::strcmp(only, "ours") != 0 && std::strcmp(only, "theirs") != 0)) {
        std::fprintf(stderr, "usage: modbus_roundtrip [requests-per-round] [--only ours|theirs]\n");
        return 2;
    }
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the libmodbus server\n");
        return 1;
    }
    // One side, reads of 10 registers, one round. Only the round's success sets the exit status.
    if (only) {
        const bool ours = std::strcmp(only, "ours") == 0;
        const Round r = ours ? runOurs(server.port(), 10, count) : runLibmodbus(server.port(), 10, count);
        std::printf("modbus_roundtrip: %s only, %d reads of 10 registers: %.0f requests/s, %.1f us CPU each\n",
                    only, count, r.rate, r.cpuUsPerRequest);
        return r.rate > 0 ? 0 : 1;
    }

    // A smoke run makes a single pair per read size.
    const int pairs = rigwell::bench::smokeOr(kPairs, 1);
    std::printf("modbus_roundtrip: FC3 reads over TCP on 127.0.0.1, %d pairs of rounds of %d requests,\n"
                "libmodbus server; medians of the per-pair figures\n", pairs, count);
    bool ok = true;
    for (const int registers : {10, 125}) {
        std::vector<double> rateRatios, cpuRatios, oursRates, theirsRates, oursCpu, theirsCpu;
        for (int pair = 0; pair < pairs; ++pair) {
            Round ours, theirs;
            // Alternating which side goes first keeps either side from always running on a warmer
            // or colder machine.
            if (pair % 2 == 0) {
                ours = runOurs(server.port(), registers, count);
                theirs = runLibmodbus(server.port(), registers, count);
            } else {
                theirs = runLibmodbus(server.port(), registers, count);
                ours = runOurs(server.port(), registers, count);
            }
            // A failed round or a wrong value ends the run with 1, even in a smoke run.
            if (ours.rate <= 0 || theirs.rate <= 0) {
                std::printf("FAIL: a round failed or read a wrong value\n");
                return 1;
            }
            // A rate ratio above 1 means our master is faster; a CPU ratio below 1 means it is
            // cheaper per request.
            rateRatios.push_back(ours.rate / theirs.rate);
            cpuRatios.push_back(ours.cpuUsPerRequest / theirs.cpuUsPerRequest);
            oursRates.push_back(ours.rate);
            theirsRates.push_back(theirs.rate);
            oursCpu.push_back(ours.cpuUsPerRequest);
            theirsCpu.push_back(theirs.cpuUsPerRequest);
        }
        const double rateRatio = median(rateRatios);
        const double cpuRatio = median(cpuRatios);
        const bool rateOk = rateRatio >= kRateTarget;
        const bool cpuOk = cpuRatio <= kCpuTarget;
        // Both read sizes must meet both targets. targetsStatus turns a miss into exit status 1
        // except in a smoke run.
        ok = ok && rateOk && cpuOk;
        std::printf("FC3 x %d registers\n", registers);
        std::printf("  ModbusMaster     %8.0f requests/s  %6.1f us CPU per request\n", median(oursRates),
                    median(oursCpu));
        std::printf("  libmodbus client %8.0f requests/s  %6.1f us CPU per request\n", median(theirsRates),
                    median(theirsCpu));
        std::printf("  rate ratio  %5.2f (target >= %.2f) %s\n", rateRatio, kRateTarget, rateOk ? "ok" : "MISS");
        std::printf("  CPU ratio   %5.2f (target <= %.2f) %s\n", cpuRatio, kCpuTarget, cpuOk ? "ok" : "MISS");
    }
    return rigwell::bench::targetsStatus(ok);
}
