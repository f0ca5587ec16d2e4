#pragma once

#include "fake_controller/fake_os_state.h"
#include "fake_controller/fake_os_upload.h"

#include <QHostAddress>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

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
    // Set before listenUdp: the UDP address and port may be shared with another fake, as two
    // controllers on one address share it on a LAN (both answer a broadcast from it).
    bool sharesAddress = false;
    void close();
    // Writes bytes nobody asked for to the serial device.
    bool sendSerial(const QByteArray &data);
    quint16 udpPort() const { return m_port; }
    QHostAddress udpAddress() const { return m_address; }
    bool isListening() const { return m_udp.state() == QAbstractSocket::BoundState; }
    QString errorString() const { return m_error; }
    // Answers a command line that reached the OS another way (a broadcast) from the UDP socket,
    // to `to`, restarting after "reset" as for its own datagrams.
    void answerUdp(const QByteArray &line, const QHostAddress &to, quint16 port);
    // The block mode after an upload command. Over UDP a datagram that is not a block ends it;
    // over the serial device it ends after `blockSilenceMs` without data.
    FakeOsUpload &upload() { return m_upload; }
    int blockSilenceMs = 1000;

signals:
    // After a reset, once the UDP side is bound again (or failed to be).
    void restarted(bool listening);

private:
    void readSerial();
    void readUdp();
    void restart();
    bool readSerialBlocks(QByteArray &data);
    // Writes the answer to `line` through `write` as the reply timing asks.
    void sendAnswer(const QByteArray &line, const QList<QByteArray> &parts,
                    const std::function<void(const QByteArray &)> &write);

    FakeOsState &m_state;
    QSerialPort m_serial;
    QUdpSocket m_udp;
    QByteArray m_line;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
    FakeOsUpload m_upload{m_state};
    std::function<void()> m_held;   // a late or repeated reply, sent before the next one
    std::function<void()> m_heldAfterNext;   // a copy sent behind the next reply
    QByteArray m_blockBuffer;
    QTimer m_blockSilence;
};

} // namespace rigwell::fake
