/*
 * Encodes Modbus requests into PDUs and ADUs and decodes replies for the TCP, RTU and ASCII
 * framings. encodeRequest builds a PDU from a PduRequest, and expectedReplyLength gives the length
 * its normal reply must have. decodeReply accepts a reply only when its function, length, byte
 * count and, for writes, echo all match the request. encodeAdu wraps a PDU with the unit id and
 * the framing's header or checksum. extractFrame takes one frame off the front of a receive buffer
 * and reports how many bytes to drop and whether the frame is incomplete, complete or corrupt.
 */
#include "core/modbus/modbus_frame.h"

#include "core/modbus/checksums.h"

namespace rigwell::modbus {

namespace {

// The high bit of the function code, set by an exception reply.
constexpr quint8 kExceptionFlag = 0x80;
constexpr int kMbapHeaderSize = 7;   // transaction, protocol, length, unit
constexpr int kMaxMbapLength = 254;  // unit id + the largest PDU (253)
// That is 1 + 2 × (1 + 253 + 1) + 2 = 513 characters.
constexpr int kMaxAsciiFrame = 513;  // ':' + 2 x (unit + PDU + LRC) + CR LF

void appendWord(QByteArray &out, quint16 value)
{
    // High byte first, as Modbus sends every 16-bit field except the RTU CRC.
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

quint16 wordAt(QByteArrayView data, qsizetype index)
{
    return static_cast<quint16>((static_cast<quint8>(data[index]) << 8) | static_cast<quint8>(data[index + 1]));
}

// Rounds up: 10 bits need 2 bytes.
int byteCountForBits(int bits) { return (bits + 7) / 8; }

QByteArray packBits(const QList<bool> &bits, int count)
{
    QByteArray packed(byteCountForBits(count), '\0');
    for (int i = 0; i < count && i < bits.size(); ++i) {
        if (bits[i])
            packed[i / 8] = static_cast<char>(packed[i / 8] | (1 << (i % 8)));
    }
    return packed;
}

} // namespace

bool isSupportedFunction(quint8 function)
{
    switch (function) {
    case ReadCoils: case ReadDiscreteInputs: case ReadHoldingRegisters: case ReadInputRegisters:
    case WriteSingleCoil: case WriteSingleRegister: case WriteMultipleCoils: case WriteMultipleRegisters:
        return true;
    default:
        return false;
    }
}

bool isBitFunction(quint8 function)
{
    return function == ReadCoils || function == ReadDiscreteInputs || function == WriteSingleCoil
           || function == WriteMultipleCoils;
}

// Relies on the read codes running without a gap from ReadCoils to ReadInputRegisters.
bool isReadFunction(quint8 function) { return function >= ReadCoils && function <= ReadInputRegisters; }

int maxItemsPerRequest(quint8 function)
{
    switch (function) {
    case ReadCoils: case ReadDiscreteInputs: return 2000;
    case ReadHoldingRegisters: case ReadInputRegisters: return 125;
    case WriteMultipleCoils: return 1968;
    case WriteMultipleRegisters: return 123;
    default: return 1;
    }
}

QByteArray encodeRequest(const PduRequest &request)
{
    QByteArray pdu;
    pdu.append(static_cast<char>(request.function));
    appendWord(pdu, request.address);
    switch (request.function) {
    case WriteSingleCoil:
        // A coil is on as 0xFF00 and off as 0x0000; an empty bit list writes off.
        appendWord(pdu, !request.bits.isEmpty() && request.bits.first() ? 0xFF00 : 0x0000);
        break;
    case WriteSingleRegister:
        appendWord(pdu, request.registers.isEmpty() ? 0 : request.registers.first());
        break;
    case WriteMultipleCoils: {
        appendWord(pdu, request.quantity);
        const QByteArray packed = packBits(request.bits, request.quantity);
        // The byte count follows the quantity; for example, 10 coils take 2 bytes.
        pdu.append(static_cast<char>(packed.size()));
        pdu.append(packed);
        break;
    }
    case WriteMultipleRegisters:
        appendWord(pdu, request.quantity);
        pdu.append(static_cast<char>(request.quantity * 2));
        for (int i = 0; i < request.quantity; ++i)
            appendWord(pdu, i < request.registers.size() ? request.registers[i] : 0);
        break;
    default: // reads
        appendWord(pdu, request.quantity);
        break;
    }
    return pdu;
}

int expectedReplyLength(const PduRequest &request)
{
    switch (request.function) {
    // These are function plus byte count plus data; for example, 10 coils give 2 + 2 = 4 and 3
    // registers give 2 + 6 = 8.
    case ReadCoils: case ReadDiscreteInputs: return 2 + byteCountForBits(request.quantity);
    case ReadHoldingRegisters: case ReadInputRegisters: return 2 + 2 * request.quantity;
    default: return 5; // writes echo address and value or quantity
    }
}

DecodedReply decodeReply(const PduRequest &request, QByteArrayView pdu)
{
    DecodedReply reply;
    // Every early return leaves the status unset, so the reply never reads as Ok.
    if (pdu.isEmpty())
        return reply;
    const quint8 function = static_cast<quint8>(pdu[0]);
    if (function == (request.function | kExceptionFlag)) {
        // An exception counts only at exactly two bytes (the flagged function and its code); any
        // other length returns without a status.
        if (pdu.size() == 2) {
            reply.status = ReplyStatus::Exception;
            reply.exceptionCode = static_cast<quint8>(pdu[1]);
        }
        return reply;
    }
    if (function != request.function || pdu.size() != expectedReplyLength(request))
        return reply;

    switch (request.function) {
    case ReadCoils: case ReadDiscreteInputs:
        // The stated byte count must match the request too, not only the total length.
        if (static_cast<quint8>(pdu[1]) != byteCountForBits(request.quantity))
            return reply;
        reply.bits.reserve(request.quantity);
        for (int i = 0; i < request.quantity; ++i)
            reply.bits.append((static_cast<quint8>(pdu[2 + i / 8]) >> (i % 8)) & 1);
        break;
    case ReadHoldingRegisters: case ReadInputRegisters:
        if (static_cast<quint8>(pdu[1]) != 2 * request.quantity)
            return reply;
        reply.registers.reserve(request.quantity);
        for (int i = 0; i < request.quantity; ++i)
            reply.registers.append(wordAt(pdu, 2 + 2 * i));
        break;
    default: {
        // The echo of a write must be the request's own address and value or quantity.
        const QByteArray sent = encodeRequest(request);
        // For every write the first five encoded bytes are the function, the address and the value
        // or quantity, which is exactly what the echo holds.
        if (QByteArrayView(sent).first(5) != pdu)
            return reply;
        break;
    }
    }
    reply.status = ReplyStatus::Ok;
    return reply;
}

QByteArray encodeAdu(Framing framing, const Adu &adu)
{
    QByteArray body;
    // Every framing starts from the unit id followed by the PDU.
    body.append(static_cast<char>(adu.unit));
    body.append(adu.pdu);
    switch (framing) {
    case Framing::Tcp: {
        QByteArray frame;
        appendWord(frame, adu.transactionId);
        // Protocol id 0, then a length that counts the unit and the PDU.
        appendWord(frame, 0);
        appendWord(frame, static_cast<quint16>(body.size()));
        return frame + body;
    }
    case Framing::Rtu: {
        const quint16 crc = crc16Modbus(body);
        // CRC low byte first, the reverse of the other words.
        body.append(static_cast<char>(crc & 0xFF));
        body.append(static_cast<char>(crc >> 8));
        return body;
    }
    case Framing::Ascii:
        body.append(static_cast<char>(lrc(body)));
        // For example, unit 1 with PDU 03 00 00 00 01 has LRC 0xFB and becomes ":010300000001FB"
        // followed by CR LF.
        return ':' + body.toHex().toUpper() + "\r\n";
    }
    return {};
}

ExtractedFrame extractFrame(Framing framing, QByteArrayView buffer, int expectedPduLength)
{
    ExtractedFrame frame;
    switch (framing) {
    case Framing::Tcp: {
        // Shorter than the header: incomplete, and nothing is consumed.
        if (buffer.size() < kMbapHeaderSize)
            return frame;
        const quint16 protocol = wordAt(buffer, 2);
        const quint16 length = wordAt(buffer, 4);
        // A bad protocol id or length gives no way to find the next frame, so the whole buffer is
        // dropped as corrupt; a length below 2 cannot hold a unit and a function.
        if (protocol != 0 || length < 2 || length > kMaxMbapLength) {
            frame.state = FrameState::Corrupt;
            frame.consumed = buffer.size();
            return frame;
        }
        // The length counts from the unit byte after six header bytes; for example, length 6 needs
        // 12 bytes.
        if (buffer.size() < 6 + length)
            return frame;
        frame.state = FrameState::Complete;
        frame.consumed = 6 + length;
        frame.adu.transactionId = wordAt(buffer, 0);
        frame.adu.unit = static_cast<quint8>(buffer[6]);
        frame.adu.pdu = buffer.sliced(7, length - 1).toByteArray();
        return frame;
    }
    case Framing::Rtu: {
        if (buffer.size() < 2)
            return frame;
        const bool exception = static_cast<quint8>(buffer[1]) & kExceptionFlag;
        // RTU carries no length, so the size comes from the expected PDU length, or 5 for an
        // exception (unit, function, code, CRC); for example, an expected length of 4 needs 7
        // bytes.
        const qsizetype size = exception ? 5 : 1 + expectedPduLength + 2;
        if (buffer.size() < size)
            return frame;
        const QByteArrayView body = buffer.first(size - 2);
        const quint16 crc = static_cast<quint16>(static_cast<quint8>(buffer[size - 2])
                                                 | (static_cast<quint8>(buffer[size - 1]) << 8));
        // A CRC mismatch drops the whole buffer.
        if (crc != crc16Modbus(body)) {
            frame.state = FrameState::Corrupt;
            frame.consumed = buffer.size();
            return frame;
        }
        frame.state = FrameState::Complete;
        frame.consumed = size;
        frame.adu.unit = static_cast<quint8>(buffer[0]);
        frame.adu.pdu = body.sliced(1).toByteArray();
        return frame;
    }
    case Framing::Ascii: {
        // Anything before the start character is noise.
        const qsizetype start = buffer.indexOf(':');
        if (start < 0) {
            // With no ':' at all, everything is noise and is consumed while the frame stays
            // incomplete.
            frame.consumed = buffer.size();
            return frame;
        }
        const qsizetype end = buffer.indexOf(QByteArrayView("\r\n"), start);
        if (end < 0) {
            // Drops the noise before ':' and keeps the partial frame; past kMaxAsciiFrame bytes
            // with no CR LF, the whole buffer is dropped as corrupt.
            frame.consumed = start;
            if (buffer.size() - start > kMaxAsciiFrame) {
                frame.state = FrameState::Corrupt;
                frame.consumed = buffer.size();
            }
            return frame;
        }
        // Consumed through CR LF even if the frame then proves corrupt, so the next call starts
        // after it.
        frame.consumed = end + 2;
        // A later start character begins the frame again: what came before it is noise.
        const qsizetype from = buffer.first(end).lastIndexOf(':');
        const QByteArrayView hex = buffer.sliced(from + 1, end - from - 1);
        const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
        // fromHex skips characters that are not hex, so the round trip through toHex rejects any
        // such character and any odd count.
        const bool hexOk = hex.size() % 2 == 0 && bytes.size() * 2 == hex.size()
                           && bytes.toHex().compare(hex, Qt::CaseInsensitive) == 0;
        // At least three bytes (unit, function, LRC) are required, and the LRC is checked over
        // every byte before the last.
        if (!hexOk || bytes.size() < 3 || lrc(QByteArrayView(bytes).chopped(1)) != static_cast<quint8>(bytes.back())) {
            frame.state = FrameState::Corrupt;
            return frame;
        }
        frame.state = FrameState::Complete;
        frame.adu.unit = static_cast<quint8>(bytes[0]);
        // The PDU is what lies between the unit and the LRC.
        frame.adu.pdu = bytes.mid(1, bytes.size() - 2);
        return frame;
    }
    }
    return frame;
}

} // namespace rigwell::modbus
