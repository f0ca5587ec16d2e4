/*
 * A scripted Modbus slave for tests that listens either on a localhost TCP port or on a serial
 * device. Incoming bytes flow from readyRead into onData, which cuts frames by the chosen framing
 * and drops RTU or ASCII frames whose checksum fails. Each frame goes to onRequest, which records
 * the request and builds an answer according to mode. That answer can be a normal reply from
 * coilAt and registerAt, silence, a dropped connection, exception code 2, a decoy reply first, or
 * a damaged frame. Replies go out through write immediately, after delayMs, or are kept while
 * holdReplies is set until releaseHeld.
 */
#include "raw_peer.h"

#include <QTimer>

#include "core/modbus/checksums.h"

namespace rigwell::modbus::testing {

namespace {

// Big-endian word starting at index; the caller must make sure index + 1 is inside bytes.
quint16 word(const QByteArray &bytes, int index)
{
    return quint16((quint8(bytes[index]) << 8) | quint8(bytes[index + 1]));
}

void putWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

} // namespace

bool RawPeer::listenTcp()
{
    m_framing = Framing::Tcp;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // A new connection replaces the previous client and resets the receive buffer. Data
        // arriving later on an old socket is ignored by the socket == m_client check.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->deleteLater();
            m_client = socket;
            m_rx.clear();
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket == m_client)
                    onData(socket->readAll());
            });
        }
    });
    // Port 0 lets the system choose a free port.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool RawPeer::openSerial(const QString &device, bool ascii)
{
    m_framing = ascii ? Framing::Ascii : Framing::Rtu;
    m_port.setPortName(device);
    connect(&m_port, &QSerialPort::readyRead, this, [this] { onData(m_port.readAll()); });
    return m_port.open(QIODevice::ReadWrite);
}

void RawPeer::onData(const QByteArray &data)
{
    m_rx += data;
    for (;;) {
        if (m_framing == Framing::Tcp) {
            // The length word at offset 4 counts the unit byte and the PDU, so a frame is 6 +
            // length bytes. The unit is byte 6 and the PDU starts at byte 7.
            if (m_rx.size() < 6 || m_rx.size() < 6 + word(m_rx, 4))
                return;
            const int size = 6 + word(m_rx, 4);
            onRequest(word(m_rx, 0), quint8(m_rx[6]), m_rx.mid(7, size - 7));
            m_rx.remove(0, size);
        } else if (m_framing == Framing::Rtu) {
            if (m_rx.size() < 7)
                return;
            const quint8 function = quint8(m_rx[1]);
            // Functions 15 and 16 carry a byte count at offset 6, giving 7 + count + 2 CRC bytes;
            // writing two registers (count 4) makes 13. All other functions are 8 bytes: unit,
            // function, two words and the CRC.
            const int size = (function == 15 || function == 16) ? 7 + quint8(m_rx[6]) + 2 : 8;
            if (m_rx.size() < size)
                return;
            const QByteArray frame = m_rx.left(size);
            m_rx.remove(0, size);
            // The CRC is stored low byte first. A frame that fails the check has already been
            // removed from the buffer and is dropped without a reply.
            const quint16 crc = quint16(quint8(frame[size - 2]) | (quint8(frame[size - 1]) << 8));
            if (crc == crc16Modbus(frame.left(size - 2)))
                onRequest(0, quint8(frame[0]), frame.mid(1, size - 3));
        } else {
            const int end = int(m_rx.indexOf("\r\n"));
            if (end < 0)
                return;
            const QByteArray line = m_rx.left(end);
            m_rx.remove(0, end + 2);
            // Anything before ':' is discarded; if there is no ':', indexOf gives -1 and the whole
            // line is decoded. The last decoded byte is the LRC, so at least unit, function and
            // LRC must be present.
            const QByteArray bytes = QByteArray::fromHex(line.mid(line.indexOf(':') + 1));
            if (bytes.size() >= 3 && lrc(bytes.left(bytes.size() - 1)) == quint8(bytes.back()))
                onRequest(0, quint8(bytes[0]), bytes.mid(1, bytes.size() - 2));
        }
    }
}

void RawPeer::onRequest(quint16 transactionId, quint8 unit, const QByteArray &pdu)
{
    Request request;
    request.unit = unit;
    request.function = quint8(pdu[0]);
    request.address = word(pdu, 1);
    // For functions 5 and 6 the second word is the value, not a quantity.
    request.quantity = (request.function == 5 || request.function == 6) ? 1 : word(pdu, 3);
    // Recorded before mode is checked, so Silent and Drop requests are still counted.
    requests.append(request);

    QByteArray out;
    switch (mode) {
    case Mode::Silent:
        return;
    case Mode::Drop:
        if (m_client)
            m_client->abort();
        return;
    case Mode::Exception:
        out = frame(transactionId, unit, QByteArray(1, char(request.function | 0x80)) + '\x02');
        break;
    case Mode::OtherUnitFirst: {
        // Same function and length, other values: taking it would show.
        QByteArray shifted = pdu;
        // Bumping the low address byte shifts the data read, or the echoed address of a write. A
        // master that accepted the decoy would therefore see different values.
        shifted[2] = char(quint8(shifted[2]) + 1);
        out = frame(transactionId, quint8(unit + 1), replyPdu(shifted)) + frame(transactionId, unit, replyPdu(pdu));
        break;
    }
    case Mode::WrongTransactionFirst: {
        QByteArray shifted = pdu;
        shifted[2] = char(quint8(shifted[2]) + 1);
        out = frame(quint16(transactionId + 1), unit, replyPdu(shifted)) + frame(transactionId, unit, replyPdu(pdu));
        break;
    }
    case Mode::Corrupt:
        out = frame(transactionId, unit, replyPdu(pdu));
        // For TCP this sets the low protocol-id byte. For RTU it flips a bit in the CRC's high
        // byte. For ASCII, size minus 3 is the last LRC digit before CRLF.
        if (m_framing == Framing::Tcp)
            out[3] = 1; // protocol id
        else if (m_framing == Framing::Rtu)
            out[out.size() - 1] = char(out[out.size() - 1] ^ 0x01);
        else // a wrong LRC that is still a hex digit
            out[out.size() - 3] = out[out.size() - 3] == '0' ? '1' : '0';
        break;
    case Mode::Answer:
        out = frame(transactionId, unit, replyPdu(pdu));
        break;
    }
    // Holding takes precedence over delay. The delayed lambda captures out by value, so it
    // outlives this call.
    if (holdReplies)
        m_held += out;
    else if (delayMs > 0)
        QTimer::singleShot(delayMs, this, [this, out] { write(out); });
    else
        write(out);
}

QByteArray RawPeer::replyPdu(const QByteArray &pdu) const
{
    const quint8 function = quint8(pdu[0]);
    const quint16 address = word(pdu, 1);
    const quint16 quantity = word(pdu, 3);
    QByteArray reply(1, char(function));
    switch (function) {
    case 1: case 2: {
        // Bits are packed low bit first, in (quantity + 7) / 8 bytes; 19 coils need 3.
        QByteArray packed((quantity + 7) / 8, '\0');
        for (int i = 0; i < quantity; ++i) {
            if (coilAt(address + i))
                packed[i / 8] = char(packed[i / 8] | (1 << (i % 8)));
        }
        reply.append(char(packed.size()));
        reply.append(packed);
        break;
    }
    case 3: case 4:
        reply.append(char(quantity * 2));
        for (int i = 0; i < quantity; ++i)
            putWord(reply, registerAt(address + i));
        break;
    default: // writes: echo address and value or quantity
        // The first five bytes are the function, the address and the value or quantity.
        reply = pdu.left(5);
        break;
    }
    return reply;
}

QByteArray RawPeer::frame(quint16 transactionId, quint8 unit, const QByteArray &pdu) const
{
    QByteArray body = char(unit) + pdu;
    switch (m_framing) {
    case Framing::Tcp: {
        QByteArray header;
        putWord(header, transactionId);
        putWord(header, 0);
        // The length counts the unit byte as well as the PDU.
        putWord(header, quint16(body.size()));
        return header + body;
    }
    case Framing::Rtu: {
        const quint16 crc = crc16Modbus(body);
        return body + char(crc & 0xFF) + char(crc >> 8);
    }
    case Framing::Ascii:
        return ':' + (body + char(lrc(body))).toHex().toUpper() + "\r\n";
    }
    return {};
}

void RawPeer::releaseHeld()
{
    // All held replies go out in one write and add one to repliesWritten.
    write(m_held);
    m_held.clear();
}

void RawPeer::write(const QByteArray &bytes)
{
    if (m_framing == Framing::Tcp) {
        if (!m_client)
            return;
        m_client->write(bytes);
        m_client->flush();
    } else {
        m_port.write(bytes);
        m_port.flush();
    }
    // Counts write calls, not frames: the two frames of a decoy reply count once.
    ++repliesWritten;
}

} // namespace rigwell::modbus::testing
