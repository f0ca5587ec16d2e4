#include "fake_controller/fake_modbus_tcp_server.h"

#include "fake_controller/fake_modbus_frames.h"
#include "fake_controller/fake_modbus_processor.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace rigwell::fake {

FakeModbusTcpServer::FakeModbusTcpServer(FakeControllerState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModbusTcpServer::acceptConnections);
}

FakeModbusTcpServer::~FakeModbusTcpServer()
{
    close();
}

bool FakeModbusTcpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void FakeModbusTcpServer::close()
{
    m_server.close();
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void FakeModbusTcpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeModbusTcpServer::readFrom(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    while (it->size() >= kMbapSize) {
        const QByteArray &buffer = *it;
        const quint16 transaction = quint16((quint8(buffer[0]) << 8) | quint8(buffer[1]));
        const quint16 protocol = quint16((quint8(buffer[2]) << 8) | quint8(buffer[3]));
        const int length = (quint8(buffer[4]) << 8) | quint8(buffer[5]);
        if (length < 2 || length > 254) {
            // No way to find the next frame: a controller closes such a connection.
            m_buffers.erase(it);
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (buffer.size() < 6 + length)
            return;
        const quint8 unit = quint8(buffer[6]);
        const QByteArray pdu = buffer.mid(kMbapSize, length - 1);
        it->remove(0, 6 + length);
        if (protocol != 0)
            continue; // not Modbus

        const ModbusAnswer answer = answerModbusRequest(m_state, LinkKind::Tcp, unit, pdu);
        if (answer.action == ModbusAnswer::Action::DropConnection) {
            m_buffers.erase(it);
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (answer.action != ModbusAnswer::Action::Reply)
            continue;
        const QByteArray frame = encodeMbap(transaction, unit, answer.pdu);
        if (answer.delayMs <= 0) {
            socket->write(frame);
        } else {
            QTimer::singleShot(answer.delayMs, socket, [socket, frame] {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(frame);
            });
        }
        it = m_buffers.find(socket);
        if (it == m_buffers.end())
            return;
    }
}

} // namespace rigwell::fake
