// Modbus TCP replies are paired by their header, never by when they arrive: a reply cut short,
// one that comes after its time-out, one that comes twice or another transaction's frame never
// answers a later request.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/modbus/modbus_master.h"
#include "master_test_support.h"

using namespace rigwell::modbus;
using namespace rigwell::modbus::testing;

namespace {

constexpr int kTimeoutMs = 300;

quint16 wordAt(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void putWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

// The register values the peer holds: distinct per address.
quint16 valueAt(int address)
{
    return quint16(address * 11 + 5);
}

// One part of what the peer writes for a request, `atMs` after the request came.
struct Part
{
    int atMs = 0;
    QByteArray bytes;
};

// A Modbus TCP slave for reads of holding registers whose replies a test shapes per request.
class ScriptedPeer : public QObject
{
public:
    // Request number (from 0) and the right reply; returns what is written and when.
    using Script = std::function<QList<Part>(int request, const QByteArray &reply)>;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            m_rx.clear();
            ++connections;
            connect(m_client, &QTcpSocket::readyRead, this, [this] { onData(); });
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

    Script script;
    int requests = 0;
    int connections = 0;

private:
    void onData()
    {
        m_rx += m_client->readAll();
        while (m_rx.size() >= 6 && m_rx.size() >= 6 + wordAt(m_rx, 4)) {
            const int size = 6 + wordAt(m_rx, 4);
            const QByteArray request = m_rx.left(size);
            m_rx.remove(0, size);
            answer(request);
        }
    }

    void answer(const QByteArray &request)
    {
        const quint16 address = wordAt(request, 8);
        const quint16 quantity = wordAt(request, 10);
        QByteArray pdu(1, char(request[7]));
        pdu.append(char(quantity * 2));
        for (int i = 0; i < quantity; ++i)
            putWord(pdu, valueAt(address + i));
        QByteArray reply;
        putWord(reply, wordAt(request, 0));
        putWord(reply, 0);
        putWord(reply, quint16(pdu.size() + 1));
        reply.append(request[6]);
        reply.append(pdu);
        const QList<Part> parts = script ? script(requests, reply) : QList<Part>{{0, reply}};
        ++requests;
        for (const Part &part : parts) {
            QTimer::singleShot(part.atMs, Qt::PreciseTimer, this, [this, bytes = part.bytes] {
                if (m_client && m_client->state() == QAbstractSocket::ConnectedState) {
                    m_client->write(bytes);
                    m_client->flush();
                }
            });
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    QByteArray m_rx;
};

class TcpFramingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.listen());
        configureTcp(m_master, m_peer.port());
        m_master.TimeoutMs = kTimeoutMs;
        QObject::connect(&m_master, &ModbusMaster::frameDropped, &m_master,
                [this](const QString &) { ++m_dropped; });
        ASSERT_TRUE(m_master.OpenLink());
    }

    // Reads `quantity` registers at `address`; the code of its one event.
    int read(int address, int quantity = 3)
    {
        m_master.DefineReadHoldingRegisters(1, 1, address, quantity, 1000);
        m_master.RunRequest(1);
        return m_recorder.waitForResult(1, 5000);
    }

    bool holds(int address, int quantity = 3)
    {
        for (int i = 0; i < quantity; ++i) {
            if (quint16(m_master.RegisterValue(1, i)) != valueAt(address + i))
                return false;
        }
        return true;
    }

    ScriptedPeer m_peer;
    ModbusMaster m_master;
    ResultRecorder m_recorder{m_master};
    int m_dropped = 0;
};

TEST_F(TcpFramingTest, AFaultyFirstReplyLeavesEveryLaterReplyRight)
{
    const int late = kTimeoutMs + 100;
    struct Case
    {
        const char *name;
        std::function<QList<Part>(const QByteArray &reply)> first;
        int firstCode;
    };
    const Case cases[] = {
        {"cut short", [](const QByteArray &r) { return QList<Part>{{0, r.left(r.size() - 3)}}; },
         TimeOutError},
        {"cut inside the header", [](const QByteArray &r) { return QList<Part>{{0, r.left(5)}}; },
         TimeOutError},
        {"rest after the time-out",
         [late](const QByteArray &r) { return QList<Part>{{0, r.left(9)}, {late, r.mid(9)}}; },
         TimeOutError},
        {"whole after the time-out", [late](const QByteArray &r) { return QList<Part>{{late, r}}; },
         TimeOutError},
        {"sent twice", [](const QByteArray &r) { return QList<Part>{{0, r + r}}; }, NoError},
        {"copy after the next request",
         [](const QByteArray &r) { return QList<Part>{{0, r}, {40, r}}; }, NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.clear();
        m_dropped = 0;
        // The first request gets the faulty reply; the second is answered late enough that
        // whatever still comes for the first lands in front of it.
        const int first = m_peer.requests;
        m_peer.script = [&](int request, const QByteArray &reply) {
            if (request == first)
                return c.first(reply);
            return QList<Part>{{request == first + 1 ? kTimeoutMs * 2 / 3 : 0, reply}};
        };
        EXPECT_EQ(read(100), c.firstCode);
        if (c.firstCode == NoError) {
            EXPECT_TRUE(holds(100));
        }
        for (int k = 1; k <= 4; ++k) {
            const int address = 100 + 10 * k;
            EXPECT_EQ(read(address), NoError) << "read " << k;
            EXPECT_TRUE(holds(address)) << "read " << k;
        }
        spinFor(late + 100);
        EXPECT_EQ(m_recorder.events().size(), 5);
        if (QLatin1String(c.name) != QLatin1String("cut short")
            && QLatin1String(c.name) != QLatin1String("cut inside the header")) {
            EXPECT_GT(m_dropped, 0) << "a frame that answered nothing was not reported";
        }
    }
}

TEST_F(TcpFramingTest, AFrameOfAnotherTransactionOrFunctionIsDroppedAndTheRightOneTaken)
{
    m_peer.script = [](int, const QByteArray &reply) {
        QByteArray otherId = reply;
        otherId[1] = char(quint8(otherId[1]) + 7);
        otherId[10] = char(quint8(otherId[10]) + 1);  // other values: taking it would show
        QByteArray otherFunction = reply;
        otherFunction[7] = 4;
        otherFunction[10] = char(quint8(otherFunction[10]) + 1);
        return QList<Part>{{0, otherId + otherFunction.left(8)}, {20, otherFunction.mid(8) + reply}};
    };
    EXPECT_EQ(read(200), NoError);
    EXPECT_TRUE(holds(200));
    EXPECT_GT(m_dropped, 0);
}

// A frame of another transaction: `pdu` behind an MBAP header of its own length.
QByteArray foreignFrame(quint16 transaction, quint8 unit, const QByteArray &pdu)
{
    QByteArray frame;
    putWord(frame, transaction);
    putWord(frame, 0);
    putWord(frame, quint16(pdu.size() + 1));
    frame.append(char(unit));
    frame.append(pdu);
    return frame;
}

TEST_F(TcpFramingTest, AForeignFrameHoldingThePendingRepliesBytesIsNeverTaken)
{
    m_peer.script = [](int, const QByteArray &reply) {
        // The pending reply's header with other values (BEEF CAFE ...), inside the data of a
        // frame of another transaction; the right reply follows.
        QByteArray inner = reply.left(9);
        putWord(inner, 0xBEEF);
        putWord(inner, 0xCAFE);
        putWord(inner, 0xBEEF);
        const quint16 other = quint16(wordAt(reply, 0) + 1000);
        const QByteArray holding = foreignFrame(other, quint8(reply[6]), QByteArray(1, char(3))
                                                + char(inner.size() + 2) + QByteArray(2, '\0') + inner);
        return QList<Part>{{0, holding}, {30, reply}};
    };
    EXPECT_EQ(read(300), NoError);
    EXPECT_TRUE(holds(300));
    EXPECT_EQ(m_peer.connections, 1);
}

TEST_F(TcpFramingTest, ARightReplyAfterFramesOfOtherTransactionsIsAlwaysTaken)
{
    // Frames of other transactions of every length, their data random (some holding a copy of the
    // pending reply's header), in parts cut anywhere; the right reply behind them.
    std::mt19937 random(58);
    m_peer.script = [&random](int, const QByteArray &reply) {
        QByteArray stream;
        const int frames = int(random() % 40) + 1;
        for (int i = 0; i < frames; ++i) {
            QByteArray pdu(1, char(random() % 2 ? 3 : 4));
            const int size = int(random() % 60);
            for (int b = 0; b < size; ++b)
                pdu.append(char(random() % 3 == 0 ? reply[int(random() % reply.size())] : char(random())));
            if (random() % 4 == 0)
                pdu.append(reply);
            stream += foreignFrame(quint16(wordAt(reply, 0) + 1 + random() % 500), quint8(random() % 3), pdu);
        }
        stream += reply;
        QList<Part> parts;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype size = std::min<qsizetype>(stream.size() - at, 1 + random() % 90);
            parts.append({int(parts.size() / 8), stream.mid(at, size)});
            at += size;
        }
        return parts;
    };
    for (int k = 0; k < 40; ++k) {
        const int address = 20 + 7 * k;
        ASSERT_EQ(read(address), NoError) << k;
        ASSERT_TRUE(holds(address)) << k;
    }
    EXPECT_EQ(m_peer.connections, 1);
    EXPECT_GT(m_dropped, 0);
}

TEST_F(TcpFramingTest, AStreamThatCannotBeFramedIsOpenedAgainAndTheRequestSentOnce)
{
    // A header no frame has (protocol id 1) in front of the first reply: the connection is opened
    // again and the request answered on the new one; a second time the run fails.
    int bad = 1;
    m_peer.script = [&bad](int, const QByteArray &reply) {
        if (bad-- <= 0)
            return QList<Part>{{0, reply}};
        QByteArray broken = reply;
        broken[3] = 1;
        return QList<Part>{{0, broken + reply}};
    };
    EXPECT_EQ(read(400), NoError);
    EXPECT_TRUE(holds(400));
    EXPECT_EQ(m_peer.connections, 2);
    EXPECT_GT(m_dropped, 0);

    bad = 2;
    EXPECT_EQ(read(410), ReplyError);
    EXPECT_EQ(m_peer.connections, 3);
    // The next run is answered on a stream in step.
    EXPECT_EQ(read(420), NoError);
    EXPECT_TRUE(holds(420));
    EXPECT_EQ(m_peer.connections, 4);
}

} // namespace
