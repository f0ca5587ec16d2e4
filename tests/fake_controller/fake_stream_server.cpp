/*
 * Accepts TCP connections and keeps one receive buffer per socket. Each readyRead appends to that
 * buffer and hands it to the virtual received, which subclasses override to take frames off its
 * front. drop ends a connection either at once or after writing last bytes. send writes either now
 * or later from a timer that checks the socket still exists and is connected.
 */
#include "fake_controller/fake_stream_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace rigwell::fake {

FakeStreamServer::FakeStreamServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeStreamServer::accept);
}

FakeStreamServer::~FakeStreamServer()
{
    close();
}

bool FakeStreamServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void FakeStreamServer::close()
{
    m_server.close();
    dropConnections();
}

void FakeStreamServer::dropConnections()
{
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets)
        drop(socket);
}

void FakeStreamServer::drop(QTcpSocket *socket, const QByteArray &lastBytes)
{
    // Only sockets still held are closed, so a second drop is a no-op, for example the one from
    // the disconnected handler.
    if (!m_buffers.remove(socket))
        return;
    // Detaching our handlers stops readyRead and disconnected from reaching this server for a
    // socket it no longer holds.
    socket->disconnect(this);
    if (lastBytes.isEmpty()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(lastBytes);
    // A graceful disconnect lets lastBytes be flushed, and the socket is deleted only once it has
    // disconnected.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

void FakeStreamServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const auto it = m_buffers.find(socket);
            // A socket dropped during an earlier call may still deliver readyRead, so it is
            // ignored.
            if (it == m_buffers.end())
                return;
            it->append(socket->readAll());
            received(socket, *it);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void FakeStreamServer::send(QTcpSocket *socket, const QByteArray &bytes, int delayMs)
{
    if (bytes.isEmpty())
        return;
    if (delayMs <= 0) {
        socket->write(bytes);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    // The timer belongs to the server, so destroying the server cancels it. Bytes for a socket
    // that is gone or no longer connected are discarded.
    QTimer::singleShot(delayMs, this, [guard, bytes] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            guard->write(bytes);
    });
}

} // namespace rigwell::fake
