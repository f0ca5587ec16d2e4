#pragma once

#include "fake_controller/fake_os_state.h"

#include <QHostAddress>
#include <QObject>
#include <QSerialPort>
#include <QUdpSocket>

namespace rigwell::fake {

// The controller OS's command line on a serial device (a pty end) and/or on UDP. Over UDP each
// datagram is one command and each reply part one datagram, sent to the asker from the bound
// address; after "reset" the OS answers on its LAN 1 address (the "ip" last set), same port, and
// stays silent when that address cannot be bound. Over the serial device a command ends at CR
// (a LF is ignored) and each reply part is one write.
class FakeOsServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeOsServer(FakeOsState &state, QObject *parent = nullptr);

    bool openSerial(const QString &path);
    bool listenUdp(const QHostAddress &address, quint16 port = 0);
    void close();
    // Writes bytes nobody asked for to the serial device.
    bool sendSerial(const QByteArray &data);
    quint16 udpPort() const { return m_port; }
    QHostAddress udpAddress() const { return m_address; }
    bool isListening() const { return m_udp.state() == QAbstractSocket::BoundState; }
    QString errorString() const { return m_error; }

signals:
    // After a reset, once the UDP side is bound again (or failed to be).
    void restarted(bool listening);

private:
    void readSerial();
    void readUdp();
    void restart();

    FakeOsState &m_state;
    QSerialPort m_serial;
    QUdpSocket m_udp;
    QByteArray m_line;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace rigwell::fake
