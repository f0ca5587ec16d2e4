#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// Modbus PDUs and the three ways of framing them (TCP MBAP header, RTU with CRC, ASCII with LRC).
// Pure functions, no I/O: the master and the tests use them on byte arrays.
namespace rigwell::modbus {

enum FunctionCode : quint8 {
    ReadCoils = 1,
    ReadDiscreteInputs = 2,
    ReadHoldingRegisters = 3,
    ReadInputRegisters = 4,
    WriteSingleCoil = 5,
    WriteSingleRegister = 6,
    WriteMultipleCoils = 15,
    WriteMultipleRegisters = 16,
};

enum class Framing { Tcp, Rtu, Ascii };

bool isSupportedFunction(quint8 function);
bool isBitFunction(quint8 function);  // 1, 2, 5, 15
bool isReadFunction(quint8 function); // 1 to 4
// Most items one request of this function may carry (125 registers, 2000 bits, ...).
int maxItemsPerRequest(quint8 function);

// One request as it goes on the wire; values are used by the write functions only.
struct PduRequest
{
    quint8 function = 0;
    quint16 address = 0;
    quint16 quantity = 0;
    QList<quint16> registers; // 6: one value; 16: `quantity` values
    QList<bool> bits;         // 5: one value; 15: `quantity` values
};

// Function byte and data of the request.
QByteArray encodeRequest(const PduRequest &request);
// PDU length (function byte included) of the normal reply to `request`.
int expectedReplyLength(const PduRequest &request);

enum class ReplyStatus { Ok, Exception, Malformed };

struct DecodedReply
{
    ReplyStatus status = ReplyStatus::Malformed;
    quint8 exceptionCode = 0;
    QList<quint16> registers; // reads of 3 and 4
    QList<bool> bits;         // reads of 1 and 2
};

// Checks a reply PDU against its request: length, byte count, echoed address and values.
DecodedReply decodeReply(const PduRequest &request, QByteArrayView pdu);

// Application data unit: the PDU with its unit id (and transaction id on TCP).
struct Adu
{
    quint16 transactionId = 0;
    quint8 unit = 0;
    QByteArray pdu;
};

QByteArray encodeAdu(Framing framing, const Adu &adu);

enum class FrameState {
    Incomplete, // more bytes needed
    Complete,   // `adu` holds a frame whose checksum is right
    Corrupt,    // bad checksum, bad header or unreadable characters
};

struct ExtractedFrame
{
    FrameState state = FrameState::Incomplete;
    qsizetype consumed = 0; // bytes to drop from the front of the buffer (also noise when Incomplete)
    Adu adu;
};

// Takes the first frame from the front of `buffer`. RTU has no delimiter: its length comes from
// `expectedPduLength` (see expectedReplyLength) or is five bytes for an exception reply.
ExtractedFrame extractFrame(Framing framing, QByteArrayView buffer, int expectedPduLength = 0);

} // namespace rigwell::modbus
