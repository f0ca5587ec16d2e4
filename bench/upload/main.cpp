// The block upload (KelvixAPI::UploadFileData) over UDP loopback against the fake controller OS in
// this process, in blocks per second, beside a bare ping-pong of the same 260-byte blocks and
// 1-byte answers through the same client socket and the same fake: the engine's own cost per
// block (building the block and its CRC, the answer wait) is what the two rates differ by. Rounds
// come in pairs whose order alternates; the figure is the median of the per-pair ratios
// (ping-pong rate / upload rate). Target: at most 1.2.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/app/core_context.h"
#include "core/maintenance/block_upload.h"
#include "core/maintenance/kelvix_api.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

using namespace rigwell;
using namespace rigwell::maintenance;

namespace {

constexpr int kDefaultPairs = 15;
constexpr int kDataBlocks = 1600;   // 400 KB, 1601 blocks with the header
constexpr double kTargetRatio = 1.2;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Bench
{
    Bench()
        : core(dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability})
    {
    }

    bool start()
    {
        core.language.ReCoverEnglishINI();
        if (!server.listenUdp(QHostAddress::LocalHost, 0))
            return false;
        client = std::make_unique<KelvixAPI>(core, 0, server.udpPort(), QHostAddress(QHostAddress::LocalHost));
        client->Init_UDP(socket);
        client->setTimeout(30);
        if (!client->Connect(QStringLiteral("127.0.0.1")))
            return false;
        path = QDir(dir.path()).filePath(QStringLiteral("BENCH.BIN"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < kDataBlocks * kBlockPayload; ++i)
            data.append(char(i * 31 + 7));
        file.write(data);
        file.close();
        blocks << headerBlock(QStringLiteral("BENCH.BIN"), quint32(data.size()),
                              QDateTime(QDate(2026, 8, 28), QTime(13, 5, 9)));
        for (int k = 1; k <= kDataBlocks; ++k)
            blocks << dataBlock(data, k);
        return true;
    }

    bool arrived() { return !os.files.isEmpty() && server.upload().stored.last().data == data; }

    // Blocks per second of the engine; 0 when the upload failed.
    double uploadRate()
    {
        client->SendCommand(QStringLiteral("load"));
        server.upload().stored.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        const QString result = client->UploadFileData(path);
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        if (result != upload_text::finished(int(blocks.size())) || !arrived())
            return 0;
        return double(blocks.size()) / seconds;
    }

    // Blocks per second of the bare exchange: send, wait for the one answer byte, next.
    double pingPongRate()
    {
        client->SendCommand(QStringLiteral("load"));
        server.upload().stored.clear();
        QEventLoop loop;
        char answer = 0;
        QObject::connect(&socket, &QUdpSocket::readyRead, &loop, [&] {
            while (socket.hasPendingDatagrams()) {
                const QByteArray got = socket.receiveDatagram().data();
                answer = got.isEmpty() ? 0 : got.at(0);
                loop.quit();
            }
        });
        const QHostAddress host(QHostAddress::LocalHost);
        QElapsedTimer elapsed;
        elapsed.start();
        for (const QByteArray &block : blocks) {
            answer = 0;
            socket.writeDatagram(block, host, server.udpPort());
            loop.exec();
            if (answer != char(kBlockAck))
                return 0;
        }
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        return arrived() ? double(blocks.size()) / seconds : 0;
    }

    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents{true};
    platform::RecordingProgramLauncher programs{true};
    platform::FixedSerialPorts serialPorts{QStringList{}};
    platform::FixedWritabilityProbe writability{true};
    CoreContext core;
    fake::FakeOsState os;
    fake::FakeOsServer server{os};
    QUdpSocket socket;
    std::unique_ptr<KelvixAPI> client;
    QString path;
    QByteArray data;
    QList<QByteArray> blocks;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;

    Bench bench;
    if (!bench.start()) {
        std::printf("the fake controller OS could not be reached\n");
        return 2;
    }
    bench.uploadRate();   // warm-up
    bench.pingPongRate();
    std::vector<double> uploads, pings, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double upload = 0;
        double ping = 0;
        if (pair % 2 == 0) {
            upload = bench.uploadRate();
            ping = bench.pingPongRate();
        } else {
            ping = bench.pingPongRate();
            upload = bench.uploadRate();
        }
        if (upload <= 0 || ping <= 0) {
            std::printf("round %d failed (upload %.0f, ping-pong %.0f blocks/s)\n", pair, upload, ping);
            return 2;
        }
        uploads.push_back(upload);
        pings.push_back(ping);
        ratios.push_back(ping / upload);
    }
    const double ratio = median(ratios);
    std::printf("Block upload over UDP loopback, %d blocks of 260 bytes per round, %d pairs (medians)\n",
                int(bench.blocks.size()), pairs);
    std::printf("%-28s %12.0f blocks/s\n", "upload (UploadFileData)", median(uploads));
    std::printf("%-28s %12.0f blocks/s\n", "ping-pong 260 B / 1 B", median(pings));
    std::printf("%-28s %12.3f (min %.3f, max %.3f)\n", "ratio ping-pong / upload", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    const bool met = ratio <= kTargetRatio;
    std::printf("target: the upload within %.1fx of the ping-pong rate: %.3fx, %s\n", kTargetRatio, ratio,
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
