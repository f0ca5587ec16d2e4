/*
 * Receives datagrams on a shared broadcast address, cuts each one at its first CR and passes it to
 * the OS server. The server answers the sender from its own socket. If listen fails, the reason is
 * kept for errorString.
 */
#include "fake_controller/fake_os_broadcast.h"

#include <QNetworkDatagram>

namespace rigwell::fake {

FakeOsBroadcast::FakeOsBroadcast(FakeOsServer &server, QObject *parent)
    : QObject(parent), m_server(server)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeOsBroadcast::read);
}

bool FakeOsBroadcast::listen(quint16 port, const QHostAddress &address)
{
    // ShareAddress together with ReuseAddressHint lets several fakes bind the same address and
    // port.
    if (!m_socket.bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        m_error = m_socket.errorString();
        return false;
    }
    return true;
}

void FakeOsBroadcast::close()
{
    m_socket.close();
}

void FakeOsBroadcast::read()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        QByteArray line = datagram.data();
        const qsizetype cr = line.indexOf('\r');
        if (cr >= 0)
            line.truncate(cr);
        m_server.answerUdp(line, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace rigwell::fake
