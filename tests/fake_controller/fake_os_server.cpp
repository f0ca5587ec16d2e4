/*
 * Connects the OS command state to a serial device and to a UDP socket. Incoming bytes or
 * datagrams become command lines, and FakeOsState answers them. sendAnswer writes the reply parts
 * according to the reply timing, holding late or repeated replies in m_held and m_heldAfterNext
 * until the next answer. After an upload command the server feeds 260-byte blocks to FakeOsUpload
 * until the upload ends; on serial, a single-shot timer abandons the upload after a silence. A
 * reset answer rebinds UDP on the state's ip through a queued call.
 */
#include "fake_controller/fake_os_server.h"

#include <QNetworkDatagram>

#include <utility>

namespace rigwell::fake {

FakeOsServer::FakeOsServer(FakeOsState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
    connect(&m_serial, &QSerialPort::readyRead, this, &FakeOsServer::readSerial);
    connect(&m_udp, &QUdpSocket::readyRead, this, &FakeOsServer::readUdp);
    // When the silence timer fires, partial block bytes are dropped and the upload is abandoned,
    // so the next bytes are read as command lines again.
    m_blockSilence.setSingleShot(true);
    connect(&m_blockSilence, &QTimer::timeout, this, [this] {
        m_blockBuffer.clear();
        m_upload.abandon();
    });
}

bool FakeOsServer::openSerial(const QString &path)
{
    m_serial.setPortName(path);
    // The port is opened first and then set to 115200 8N1; any failure closes it again so it is
    // not left half set up.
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
    const QAbstractSocket::BindMode mode = sharesAddress
                                               ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                                               : QAbstractSocket::DefaultForPlatform;
    if (!m_udp.bind(address, port, mode)) {
        m_error = m_udp.errorString();
        return false;
    }
    m_address = address;
    // localPort gives the actual port when 0 was passed and the system picked one; restart rebinds
    // to this port.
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

// Feeds block mode from the front of `data`; what follows the last block stays in `data`.
bool FakeOsServer::readSerialBlocks(QByteArray &data)
{
    m_blockBuffer += data;
    data.clear();
    // Counted from the start and from the last whole block, not from stray bytes.
    if (!m_blockSilence.isActive())
        m_blockSilence.start(blockSilenceMs);
    // Only whole 260-byte blocks are taken; a shorter tail waits in m_blockBuffer, e.g. 600 bytes
    // give two blocks and leave 80.
    while (m_upload.isActive() && m_blockBuffer.size() >= 260) {
        const QByteArray block = m_blockBuffer.left(260);
        m_blockBuffer.remove(0, 260);
        for (const QByteArray &part : m_upload.block(block))
            m_serial.write(part);
        m_serial.flush();
        m_blockSilence.start(blockSilenceMs);
    }
    if (m_upload.isActive())
        return true;
    // The upload ended inside this data, so the bytes after the last block go back to the caller
    // to be read as command text.
    m_blockSilence.stop();
    data = m_blockBuffer;
    m_blockBuffer.clear();
    return false;
}

void FakeOsServer::readSerial()
{
    QByteArray data = m_serial.readAll();
    // During an upload, bytes go to block mode first; only what follows the end of the upload is
    // split into lines.
    if (m_upload.isActive() && readSerialBlocks(data))
        return;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '\n')
            continue;
        if (c != '\r') {
            m_line += c;
            continue;
        }
        // A command is complete at CR; m_line carries unfinished text from one read to the next.
        const FakeOsState::Answer answer = m_state.answer(m_line);
        sendAnswer(m_line, answer.parts, [this](const QByteArray &part) {
            m_serial.write(part);
            m_serial.flush();
        });
        m_line.clear();
        if (!answer.upload.isEmpty()) {
            m_upload.begin(answer.upload);
            // The bytes after the upload command's CR may already be blocks. Whatever is left when
            // block mode ends is parsed from its start, because i = -1 becomes 0 after the loop's
            // increment.
            QByteArray rest = data.mid(i + 1);
            if (readSerialBlocks(rest))
                return;
            data = rest;
            i = -1;
        }
    }
}

void FakeOsServer::readUdp()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        if (m_upload.isActive()) {
            // During an upload, a 260-byte datagram is a block and is answered to its sender; any
            // other datagram abandons the upload and is then handled as a command.
            if (datagram.data().size() == 260) {
                for (const QByteArray &part : m_upload.block(datagram.data()))
                    m_udp.writeDatagram(part, datagram.senderAddress(), quint16(datagram.senderPort()));
                continue;
            }
            m_upload.abandon();
        }
        QByteArray line = datagram.data();
        const qsizetype cr = line.indexOf('\r');
        if (cr >= 0)
            line.truncate(cr);
        const FakeOsState::Answer answer = m_state.answer(line);
        const QHostAddress to = datagram.senderAddress();
        const quint16 port = quint16(datagram.senderPort());
        sendAnswer(line, answer.parts, [this, to, port](const QByteArray &part) { m_udp.writeDatagram(part, to, port); });
        if (!answer.upload.isEmpty())
            m_upload.begin(answer.upload);
        if (answer.restart) {
            // Not from inside the socket's own handler: the socket is closed and bound again.
            QMetaObject::invokeMethod(this, &FakeOsServer::restart, Qt::QueuedConnection);
            return;
        }
    }
}

void FakeOsServer::sendAnswer(const QByteArray &line, const QList<QByteArray> &parts,
                              const std::function<void(const QByteArray &)> &write)
{
    // Without a replyTiming hook, the default timing sends the reply at once, a single time.
    const FakeOsState::ReplyTiming timing = m_state.replyTiming ? m_state.replyTiming(line) : FakeOsState::ReplyTiming{};
    const auto send = [parts, write] {
        for (const QByteArray &part : parts)
            write(part);
    };
    // Order on the wire: the previously held reply first, then this reply unless it is late, then
    // the copy held for after the next reply. A late reply to A therefore goes out just before the
    // reply to B.
    if (const std::function<void()> held = std::exchange(m_held, {}))
        held();
    if (!timing.late)
        send();
    if (const std::function<void()> after = std::exchange(m_heldAfterNext, {}))
        after();
    // A late reply is kept instead of sent; a repeated reply has already been sent above and is
    // kept to go out again before the next reply.
    if (timing.late || timing.repeated)
        m_held = send;
    if (timing.repeatedAfterNext)
        m_heldAfterNext = send;
}

void FakeOsServer::answerUdp(const QByteArray &line, const QHostAddress &to, quint16 port)
{
    // Broadcast lines are ignored while the UDP socket is unbound, e.g. after a restart failed to
    // rebind.
    if (!isListening())
        return;
    const FakeOsState::Answer answer = m_state.answer(line);
    sendAnswer(line, answer.parts, [this, to, port](const QByteArray &part) { m_udp.writeDatagram(part, to, port); });
    if (answer.restart)
        QMetaObject::invokeMethod(this, &FakeOsServer::restart, Qt::QueuedConnection);
}

void FakeOsServer::restart()
{
    // UDP was never bound, so there is nothing to rebind.
    if (m_port == 0)
        return;
    m_udp.close();
    const QHostAddress address(m_state.ip);
    // An empty or unparsable ip leaves the socket closed, and the signal reports false.
    const bool listening = !address.isNull() && listenUdp(address, m_port);
    emit restarted(listening);
}

} // namespace rigwell::fake
