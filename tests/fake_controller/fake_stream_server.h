#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace rigwell::fake {

// A TCP server of the fake controller that keeps the bytes each connection has sent and not yet
// used, and writes replies now or after a delay.
class FakeStreamServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeStreamServer(QObject *parent = nullptr);
    ~FakeStreamServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();                  // stops listening and drops every connection
    void dropConnections();        // drops every connection, keeps listening
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int connectionCount() const { return int(m_buffers.size()); }

protected:
    // New bytes have come; `buffer` holds every byte not yet used. The handler may drop the
    // connection, after which `buffer` is gone.
    virtual void received(QTcpSocket *socket, QByteArray &buffer) = 0;
    // Drops the connection; `lastBytes`, when given, are written first and the close waits for
    // them (a controller that stops in the middle of a reply).
    void drop(QTcpSocket *socket, const QByteArray &lastBytes = {});
    void send(QTcpSocket *socket, const QByteArray &bytes, int delayMs);
    bool isOpen(QTcpSocket *socket) const { return m_buffers.contains(socket); }

private:
    void accept();

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace rigwell::fake
