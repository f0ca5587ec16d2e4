// N sequential reads of 10 holding registers by our master and by libmodbus's client, both
// against one libmodbus TCP server on 127.0.0.1, and the ratio of the two rates. The two run in
// alternating rounds and the best round of each counts, so that a busy machine disturbs less.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/modbus/modbus_master.h"

namespace {

constexpr int kRegisters = 10;
constexpr int kRounds = 3;              // alternating rounds; the best of each side counts
constexpr int kClients = 2 * kRounds;   // ours, then libmodbus's, per round

// Serves the clients one after the other, then ends.
class Server
{
public:
    bool start()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        m_mapping = modbus_mapping_new(0, 0, 100, 0);
        if (!m_ctx || !m_mapping)
            return false;
        for (int i = 0; i < 100; ++i)
            m_mapping->tab_registers[i] = static_cast<uint16_t>(i * 11);
        m_listen = modbus_tcp_listen(m_ctx, 1);
        if (m_listen < 0)
            return false;
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    ~Server()
    {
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
    void serve()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (int client = 0; client < kClients; ++client) {
            if (modbus_tcp_accept(m_ctx, &m_listen) < 0)
                return;
            for (;;) {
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

double runOurs(int port, int count)
{
    rigwell::modbus::ModbusMaster master;
    master.IPOctet1 = 127;
    master.IPOctet4 = 1;
    master.TcpPort = port;
    master.TimeoutMs = 3000;
    if (!master.OpenLink())
        return -1;
    master.DefineReadHoldingRegisters(1, 1, 0, kRegisters, 0);

    QEventLoop loop;
    QElapsedTimer clock;
    int done = -1; // the first run waits for the connection and is not counted
    bool failed = false;
    QObject::connect(&master, &rigwell::modbus::ModbusMaster::ResultOk, &loop, [&](int) {
        if (done < 0)
            clock.start();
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
    if (master.RegisterValue(1, 3) != 33)
        std::fprintf(stderr, "our master: wrong value %d\n", master.RegisterValue(1, 3));
    master.CloseLink();
    return failed ? -1 : count / (ns / 1e9);
}

double runLibmodbus(int port, int count)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus client: %s\n", modbus_strerror(errno));
        return -1;
    }
    modbus_set_slave(ctx, 1);
    uint16_t values[kRegisters];
    bool failed = modbus_read_registers(ctx, 0, kRegisters, values) != kRegisters;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count && !failed; ++i)
        failed = modbus_read_registers(ctx, 0, kRegisters, values) != kRegisters;
    const qint64 ns = clock.nsecsElapsed();
    modbus_close(ctx);
    modbus_free(ctx);
    return failed ? -1 : count / (ns / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: modbus_roundtrip [requests]\n");
        return 2;
    }
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the libmodbus server\n");
        return 1;
    }
    double ours = 0;
    double theirs = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double oursNow = runOurs(server.port(), count);
        const double theirsNow = runLibmodbus(server.port(), count);
        if (oursNow <= 0 || theirsNow <= 0)
            return 1;
        ours = std::max(ours, oursNow);
        theirs = std::max(theirs, theirsNow);
    }
    std::printf("modbus_roundtrip: %d reads of %d registers over TCP on 127.0.0.1, best of %d rounds\n", count,
                kRegisters, kRounds);
    std::printf("  ModbusMaster     %10.0f requests/s\n", ours);
    std::printf("  libmodbus client %10.0f requests/s\n", theirs);
    std::printf("  ratio            %10.2f (target 0.80 or more)\n", ours / theirs);
    return 0;
}
