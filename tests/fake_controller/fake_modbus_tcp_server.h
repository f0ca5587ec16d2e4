#pragma once

#include "fake_controller/fake_controller_state.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace rigwell::fake {

// Modbus TCP on the controller's side: any number of connections, each request answered in
// order unless a fault says otherwise.
class FakeModbusTcpServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeModbusTcpServer(FakeControllerState &state, QObject *parent = nullptr);
    ~FakeModbusTcpServer() override;

    // Port 0 picks a free port; port() tells which.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close(); // stops listening and drops every connection
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int connectionCount() const { return int(m_buffers.size()); }

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);

    FakeControllerState &m_state;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace rigwell::fake
