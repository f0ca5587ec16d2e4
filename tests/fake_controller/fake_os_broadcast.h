#pragma once

#include "fake_controller/fake_os_server.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace rigwell::fake {

// The broadcast side of one fake controller OS. It listens on a broadcast address, shared, so
// that several fakes on one PC all hear the same datagram (on Linux loopback "127.255.255.255"
// is a real broadcast address: a datagram sent there reaches every socket bound to it), and
// hands each command to its OS server, which answers from the fake's own address and port, so
// the senders of the answers differ as they do on a LAN.
class FakeOsBroadcast : public QObject
{
    Q_OBJECT
public:
    explicit FakeOsBroadcast(FakeOsServer &server, QObject *parent = nullptr);

    // `port` is the OS server's UDP port; the address defaults to the loopback broadcast.
    bool listen(quint16 port, const QHostAddress &address = loopbackBroadcast());
    void close();
    QString errorString() const { return m_error; }

    static QHostAddress loopbackBroadcast() { return QHostAddress(QStringLiteral("127.255.255.255")); }

private:
    void read();

    FakeOsServer &m_server;
    QUdpSocket m_socket;
    QString m_error;
};

} // namespace rigwell::fake
