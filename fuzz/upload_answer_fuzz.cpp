// The answers a controller gives to the blocks of a file upload over UDP, from a peer socket on
// 127.0.0.1. The input's first byte picks the file's length (up to seven blocks); the rest is the
// peer's answers, one datagram per block received, separated by 0x1F (an empty one is no answer
// in time). Once the input's answers are used up, every block gets an ACK.

#include "fuzz_support.h"

#include "core/maintenance/block_upload.h"
#include "core/maintenance/kelvix_api.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstdlib>
#include <memory>

using namespace rigwell;
using namespace rigwell::maintenance;

namespace {

constexpr int kLengths = 8;

struct Peer
{
    QUdpSocket socket;
    QList<QByteArray> answers;
    qsizetype next = 0;
    int blocks = 0;
    int acks = 0;

    void answer()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            QByteArray reply = QByteArrayLiteral("\r\nA:\\>");
            if (datagram.data().size() == kBlockSize) {
                ++blocks;
                reply = next < answers.size() ? answers[next++] : QByteArray(1, char(kBlockAck));
                for (const char c : reply) {
                    if (c != '\0') {
                        acks += quint8(c) == kBlockAck;
                        break;
                    }
                }
                if (reply.isEmpty())
                    continue;   // no answer: the block waits out its time
            }
            socket.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }
};

struct Rig
{
    fuzz::Core c;
    Peer peer;
    QUdpSocket clientSocket;
    std::unique_ptr<KelvixAPI> client;
    QString files[kLengths];
};

Rig *rig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    rig = new Rig;   // lives as long as the process
    rig->c.core->language.ReCoverEnglishINI();
    if (!rig->peer.socket.bind(QHostAddress::LocalHost, 0))
        abort();
    QObject::connect(&rig->peer.socket, &QUdpSocket::readyRead, [] { rig->peer.answer(); });
    rig->client = std::make_unique<KelvixAPI>(*rig->c.core, 0, rig->peer.socket.localPort(),
                                              QHostAddress(QHostAddress::LocalHost));
    rig->client->Init_UDP(rig->clientSocket);
    UploadTimes times;
    times.udpAnswerMs = 5;   // short: an input may leave many blocks unanswered
    rig->client->setUploadTimes(times);
    rig->client->setTimeout(200);
    if (!rig->client->Connect(rigwell::platform::IpAddress::fromIPv4(0x7F000001u)))
        abort();
    for (int i = 0; i < kLengths; ++i) {
        rig->files[i] = fuzz::programFolder() + QStringLiteral("/UP%1.BIN").arg(i);
        QFile file(rig->files[i]);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(QByteArray(i * 230 + 1, 'x'));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int pick = data[0] % kLengths;
    Peer &peer = rig->peer;
    peer.answers = fuzz::bytes(data + 1, size - 1).split('\x1f');
    peer.next = 0;
    peer.blocks = 0;
    peer.acks = 0;
    const int total = blockCount(pick * 230 + 1);
    const QString result = rig->client->UploadFileData(rig->files[pick]);
    // A block is sent at most three times; a finished upload had every block taken with an ACK.
    if (peer.blocks > 3 * total)
        abort();
    if (result == upload_text::finished(total) && peer.acks < total)
        abort();
    if (result.isEmpty())
        abort();
    return 0;
}
