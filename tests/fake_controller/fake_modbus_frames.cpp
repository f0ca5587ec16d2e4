/*
 * Builds and checks the byte frames of the three Modbus framings: RTU puts a CRC-16 after the unit
 * and PDU, ASCII hex-encodes the unit, PDU and LRC between ':' and CR LF, and TCP puts a
 * seven-byte MBAP header in front. The checksum helpers serve both the encoders and
 * decodeAsciiBody, and rtuRequestLength lets a reader split an RTU byte stream before the CRC is
 * checked.
 */
#include "fake_controller/fake_modbus_frames.h"

namespace rigwell::fake {

quint16 crc16Modbus(QByteArrayView data)
{
    quint16 crc = 0xFFFF;
    for (char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint8 lrc(QByteArrayView data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    // Negating the wrapped 8-bit sum makes all bytes plus the LRC add up to 0 modulo 256.
    return quint8(-sum);
}

QByteArray encodeRtu(quint8 unit, const QByteArray &pdu)
{
    QByteArray frame;
    frame.append(char(unit));
    frame.append(pdu);
    const quint16 crc = crc16Modbus(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray encodeAscii(quint8 unit, const QByteArray &pdu)
{
    QByteArray raw;
    raw.append(char(unit));
    raw.append(pdu);
    raw.append(char(lrc(raw)));
    return ':' + raw.toHex().toUpper() + "\r\n";
}

std::optional<SerialFrame> decodeAsciiBody(QByteArrayView body)
{
    // At least three bytes (unit, function, LRC) are needed, and the digit count must be even
    // because fromHex pairs the digits.
    if (body.size() < 6 || body.size() % 2 != 0)
        return std::nullopt;
    for (char c : body) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromHex(body.toByteArray());
    if (lrc(QByteArrayView(raw).first(raw.size() - 1)) != quint8(raw.back()))
        return std::nullopt;
    return SerialFrame{quint8(raw[0]), raw.mid(1, raw.size() - 2)};
}

int rtuRequestLength(QByteArrayView buffer)
{
    if (buffer.size() < 2)
        return 0;
    switch (quint8(buffer[1])) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        // unit, function, address, quantity, byte count, data, CRC
        return buffer.size() < 7 ? 0 : 9 + quint8(buffer[6]);
    default:
        return -1;
    }
}

QByteArray encodeMbap(quint16 transaction, quint8 unit, const QByteArray &pdu)
{
    QByteArray frame;
    const int length = int(pdu.size()) + 1;
    frame.append(char(transaction >> 8));
    frame.append(char(transaction & 0xFF));
    frame.append(char(0));
    frame.append(char(0));
    frame.append(char(length >> 8));
    frame.append(char(length & 0xFF));
    frame.append(char(unit));
    frame.append(pdu);
    return frame;
}

} // namespace rigwell::fake
