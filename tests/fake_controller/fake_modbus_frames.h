#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace rigwell::fake {

// The controller's own frame code for the three Modbus framings.

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF); sent low byte first.
quint16 crc16Modbus(QByteArrayView data);
// Two's complement of the byte sum.
quint8 lrc(QByteArrayView data);

// Serial frames carry the unit id followed by the PDU (function code and data).
struct SerialFrame
{
    quint8 unit = 0;
    QByteArray pdu;
};

QByteArray encodeRtu(quint8 unit, const QByteArray &pdu);
// ':' + hex of unit, PDU and LRC + CR LF.
QByteArray encodeAscii(quint8 unit, const QByteArray &pdu);
// The text between ':' and CR LF; nullopt when it is not hex or the LRC is wrong.
std::optional<SerialFrame> decodeAsciiBody(QByteArrayView body);

// Length of an RTU request with this function code, given the bytes seen so far: a length, 0
// while more bytes are needed to tell, -1 for a function whose length is not known here.
int rtuRequestLength(QByteArrayView buffer);

// Modbus TCP application header.
inline constexpr int kMbapSize = 7;
QByteArray encodeMbap(quint16 transaction, quint8 unit, const QByteArray &pdu);

} // namespace rigwell::fake
