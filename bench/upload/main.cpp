// The block upload as the window runs it (the progress window frmUpdatingFirmware calling
// KelvixAPI::UpLoadFile over UDP loopback, offscreen) against the fake controller OS, which runs
// in a thread of its own, beside a plain ping-pong written here: a blocking socket that sends the
// same 260-byte blocks to the same fake and waits for each answer byte. Both rates are taken by
// the fake (first block to last block arriving), so the command before the blocks, the pauses
// and the prompt after them do not count. Rounds come in pairs whose order alternates; the figure
// is the median of the per-pair ratios (upload time / ping-pong time). Target: at most 1.2. Every
// round checks that the fake stored the file whole and that every answer was an ACK.
//
//     upload [pairs]     (default 21)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "common/smoke.h"
#include "core/app/core_context.h"
#include "core/maintenance/block_upload.h"
#include "core/maintenance/kelvix_api.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "gui/maintenance/updating_firmware_window.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

using namespace rigwell;
using namespace rigwell::maintenance;

namespace {

constexpr int kDefaultPairs = 21;
constexpr int kDataBlocks = 1600;   // 400 KB, 1601 blocks with the header
constexpr double kTargetRatio = 1.2;

qint64 nowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which a share `q` of the values lie (nearest rank).
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::clamp(q * double(values.size()), 1.0, double(values.size())));
    return values[rank - 1];
}

// The fake controller OS on its own thread, timing the blocks as they arrive.
class FakeThread : public QThread
{
public:
    void run() override
    {
        fake::FakeOsState state;
        fake::FakeOsServer server(state);
        if (server.listenUdp(QHostAddress::LocalHost, 0)) {
            QObject::connect(&server.upload(), &fake::FakeOsUpload::blockReceived, [this](int index, int total) {
                std::lock_guard lock(m_mutex);
                if (index == 0)
                    m_firstNs = nowNs();
                if (index == total - 1)
                    m_lastNs = nowNs();
            });
            QObject::connect(&server.upload(), &QObject::destroyed, [] {});
            m_server = &server;
        }
        m_port = server.udpPort();
        m_ready = true;
        if (m_port != 0)
            exec();
        m_server = nullptr;
    }

    quint16 waitForPort()
    {
        while (!m_ready)
            QThread::msleep(1);
        return m_port;
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_firstNs = m_lastNs = 0;
    }
    // Seconds from the first block to the last, 0 when they did not both arrive.
    double blockSeconds()
    {
        std::lock_guard lock(m_mutex);
        return m_firstNs && m_lastNs > m_firstNs ? double(m_lastNs - m_firstNs) / 1e9 : 0;
    }
    // The last file the fake stored, asked in its own thread.
    QByteArray lastStored()
    {
        QByteArray data;
        QMetaObject::invokeMethod(
            m_server,
            [&] {
                if (!m_server->upload().stored.isEmpty())
                    data = m_server->upload().stored.last().data;
                m_server->upload().stored.clear();
            },
            Qt::BlockingQueuedConnection);
        return data;
    }

private:
    std::atomic<bool> m_ready{false};
    std::atomic<quint16> m_port{0};
    fake::FakeOsServer *m_server = nullptr;
    std::mutex m_mutex;
    qint64 m_firstNs = 0, m_lastNs = 0;
};

struct Bench
{
    Bench() : core(dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability}) {}

    bool start()
    {
        core.language.ReCoverEnglishINI();
        fake.start();
        port = fake.waitForPort();
        if (port == 0)
            return false;
        client = std::make_unique<KelvixAPI>(core, 0, port, QHostAddress(QHostAddress::LocalHost));
        client->Init_UDP(socket);
        client->setTimeout(30);
        UploadTimes times;
        times.afterLoadMs = 20; // the window's pauses do not count in the rate; shorter rounds
        times.promptPollPauseMs = 10;
        client->setUploadTimes(times);
        if (!client->Connect(rigwell::platform::IpAddress::fromIPv4(0x7F000001u)))
            return false;
        path = QDir(dir.path()).filePath(QStringLiteral("BENCH.BIN"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < kDataBlocks * kBlockPayload; ++i)
            data.append(char(i * 31 + 7));
        file.write(data);
        file.close();
        blocks << headerBlock(QStringLiteral("BENCH.BIN"), quint32(data.size()), QFileInfo(path).lastModified());
        for (int k = 1; k <= kDataBlocks; ++k)
            blocks << dataBlock(data, k);
        return plain.open(port);
    }

    // Seconds of the blocks through the window, 0 when the upload failed.
    double windowRound(double &cpuNsPerBlock)
    {
        fake.reset();
        const qint64 cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        gui::maintenance::UpdatingFirmwareWindow window(*client, path, {});
        window.exec();
        cpuNsPerBlock = double(nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu) / blocks.size();
        const double seconds = fake.blockSeconds();
        return fake.lastStored() == data ? seconds : 0;
    }

    // A plain blocking UDP socket to the same fake.
    struct Plain
    {
        int fd = -1;
        sockaddr_in to{};
        ~Plain()
        {
            if (fd >= 0)
                ::close(fd);
        }
        bool open(quint16 port)
        {
            fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to = local;
            to.sin_port = htons(port);
            timeval limit{2, 0};
            return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                   && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
        }
        bool send(const QByteArray &bytes)
        {
            return ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                            sizeof to) == bytes.size();
        }
        // Everything that arrives within `ms`.
        void drain(int ms)
        {
            const qint64 until = nowNs() + qint64(ms) * 1'000'000;
            char buffer[2048];
            while (nowNs() < until)
                ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        }
        int answer()
        {
            char buffer[2048];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            return n > 0 ? quint8(buffer[0]) : -1;
        }
    };

    // Seconds of the blocks through the plain socket, 0 when a block was not ACKed.
    double plainRound(double &cpuNsPerBlock)
    {
        fake.reset();
        if (!plain.send("load"))
            return 0;
        plain.drain(20);
        const qint64 cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        for (const QByteArray &block : blocks) {
            if (!plain.send(block) || plain.answer() != kBlockAck)
                return 0;
        }
        cpuNsPerBlock = double(nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu) / blocks.size();
        plain.send("\r"); // ends the block mode
        plain.drain(20);
        const double seconds = fake.blockSeconds();
        return fake.lastStored() == data ? seconds : 0;
    }

    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents{true};
    platform::RecordingProgramLauncher programs{true};
    platform::FixedSerialPorts serialPorts{QStringList{}};
    platform::FixedWritabilityProbe writability{true};
    CoreContext core;
    FakeThread fake;
    quint16 port = 0;
    QUdpSocket socket;
    std::unique_ptr<KelvixAPI> client;
    Plain plain;
    QString path;
    QByteArray data;
    QList<QByteArray> blocks;
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform says so at every modal window.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "warning: " : "", qPrintable(message));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::smokeOr(kDefaultPairs, 1);

    auto bench = std::make_unique<Bench>();
    if (!bench->start()) {
        std::printf("upload: the fake controller OS could not be reached\n");
        return 2;
    }
    double cpu = 0;
    bench->windowRound(cpu); // warm-up
    bench->plainRound(cpu);
    std::vector<double> windowTimes, plainTimes, ratios, windowCpu, plainCpu;
    for (int pair = 0; pair < pairs; ++pair) {
        double w = 0, p = 0, wc = 0, pc = 0;
        if (pair % 2 == 0) {
            w = bench->windowRound(wc);
            p = bench->plainRound(pc);
        } else {
            p = bench->plainRound(pc);
            w = bench->windowRound(wc);
        }
        if (w <= 0 || p <= 0) {
            std::printf("upload: round %d failed (window %.3f s, ping-pong %.3f s)\n", pair, w, p);
            return 2;
        }
        windowTimes.push_back(w);
        plainTimes.push_back(p);
        ratios.push_back(w / p);
        windowCpu.push_back(wc);
        plainCpu.push_back(pc);
    }
    const int intervals = int(bench->blocks.size()) - 1;
    const double ratio = median(ratios);
    std::printf("upload: %d blocks of 260 bytes over UDP loopback to the fake controller OS, %d pairs of rounds\n",
                int(bench->blocks.size()), pairs);
    std::printf("  %-34s %8.0f blocks/s (%.1f us per block)\n", "through the window (UpLoadFile)",
                intervals / median(windowTimes), median(windowTimes) / intervals * 1e6);
    std::printf("  %-34s %8.0f blocks/s (%.1f us per block)\n", "plain blocking-socket ping-pong",
                intervals / median(plainTimes), median(plainTimes) / intervals * 1e6);
    std::printf("  client CPU per block: window %.1f us (whole round), ping-pong %.1f us\n", median(windowCpu) / 1e3,
                median(plainCpu) / 1e3);
    const bool met = ratio <= kTargetRatio;
    std::printf("  time ratio window / ping-pong: median %.3f (middle half of the pairs %.3f-%.3f, all %.3f-%.3f;"
                " target <= %.1f) %s\n",
                ratio, quantile(ratios, 0.25), quantile(ratios, 0.75), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), kTargetRatio, met ? "ok" : "MISS");
    bench->client.reset();
    bench->fake.quit();
    bench->fake.wait();
    return bench::targetsStatus(met);
}
