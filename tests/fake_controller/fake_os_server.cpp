#include "fake_controller/fake_os_server.h"

#include <QNetworkDatagram>

namespace rigwell::fake {

FakeOsServer::FakeOsServer(FakeOsState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
    connect(&m_serial, &QSerialPort::readyRead, this, &FakeOsServer::readSerial);
    connect(&m_udp, &QUdpSocket::readyRead, this, &FakeOsServer::readUdp);
}

bool FakeOsServer::openSerial(const QString &path)
{
    m_serial.setPortName(path);
    if (!m_serial.open(QIODevice::ReadWrite) || !m_serial.setBaudRate(115200)
        || !m_serial.setDataBits(QSerialPort::Data8) || !m_serial.setParity(QSerialPort::NoParity)
        || !m_serial.setStopBits(QSerialPort::OneStop)) {
        m_error = m_serial.errorString();
        m_serial.close();
        return false;
    }
    return true;
}

bool FakeOsServer::listenUdp(const QHostAddress &address, quint16 port)
{
    if (!m_udp.bind(address, port)) {
        m_error = m_udp.errorString();
        return false;
    }
    m_address = address;
    m_port = m_udp.localPort();
    return true;
}

void FakeOsServer::close()
{
    m_serial.close();
    m_udp.close();
}

bool FakeOsServer::sendSerial(const QByteArray &data)
{
    const bool written = m_serial.isOpen() && m_serial.write(data) == data.size();
    m_serial.flush();
    return written;
}

void FakeOsServer::readSerial()
{
    const QByteArray data = m_serial.readAll();
    for (const char c : data) {
        if (c == '\n')
            continue;
        if (c != '\r') {
            m_line += c;
            continue;
        }
        const FakeOsState::Answer answer = m_state.answer(m_line);
        m_line.clear();
        for (const QByteArray &part : answer.parts)
            m_serial.write(part);
        m_serial.flush();
    }
}

void FakeOsServer::readUdp()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        QByteArray line = datagram.data();
        const qsizetype cr = line.indexOf('\r');
        if (cr >= 0)
            line.truncate(cr);
        const FakeOsState::Answer answer = m_state.answer(line);
        for (const QByteArray &part : answer.parts)
            m_udp.writeDatagram(part, datagram.senderAddress(), quint16(datagram.senderPort()));
        if (answer.restart) {
            // Not from inside the socket's own handler: the socket is closed and bound again.
            QMetaObject::invokeMethod(this, &FakeOsServer::restart, Qt::QueuedConnection);
            return;
        }
    }
}

void FakeOsServer::restart()
{
    if (m_port == 0)
        return;
    m_udp.close();
    const QHostAddress address(m_state.ip);
    const bool listening = !address.isNull() && listenUdp(address, m_port);
    emit restarted(listening);
}

} // namespace rigwell::fake
