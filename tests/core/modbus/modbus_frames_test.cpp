// Request encoding and reply decoding against the examples of the published Modbus standard,
// and frame extraction from a byte stream.
#include <QByteArray>

#include <gtest/gtest.h>

#include "core/modbus/modbus_frame.h"

using namespace rigwell::modbus;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

TEST(ModbusFrames, RequestsEncodeAsInTheStandard)
{
    // Coil values are packed low bit first. The first eight values 1,0,1,1,0,0,1,1 set bits 0, 2,
    // 3, 6 and 7, which gives 0xCD. The last two values 1,0 give 0x01. Address 19 becomes 0x0013,
    // quantity 10 becomes 0x000A, and the byte count is 02.
    PduRequest coils{WriteMultipleCoils, 19, 10, {}, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}};
    PduRequest registers{WriteMultipleRegisters, 1, 2, {0x000A, 0x0102}, {}};
    // A single coil set to true is sent as FF00, and address 172 becomes 0x00AC.
    PduRequest coil{WriteSingleCoil, 172, 1, {}, {true}};
    PduRequest reg{WriteSingleRegister, 1, 1, {0x0003}, {}};
    PduRequest read{ReadInputRegisters, 8, 1, {}, {}};
    EXPECT_EQ(encodeRequest(coils), hex("0F0013000A02CD01"));
    EXPECT_EQ(encodeRequest(registers), hex("100001000204000A0102"));
    EXPECT_EQ(encodeRequest(coil), hex("0500ACFF00"));
    EXPECT_EQ(encodeRequest(reg), hex("0600010003"));
    EXPECT_EQ(encodeRequest(read), hex("0400080001"));

    // The first Adu field is the first word of the TCP header (0001). The second field is the
    // unit, so the TCP length word is 6: one unit byte plus the five PDU bytes.
    const Adu adu{1, 1, encodeRequest({ReadHoldingRegisters, 0, 10, {}, {}})};
    EXPECT_EQ(encodeAdu(Framing::Tcp, adu), hex("00010000000601030000000A"));
    // RTU framing drops the header and appends the CRC of the unit and PDU bytes.
    EXPECT_EQ(encodeAdu(Framing::Rtu, adu), hex("01030000000AC5CD"));
    // The LRC is the two's complement of the byte sum. Here 01+03+00+00+00+01 = 5, so the LRC is
    // 0xFB.
    EXPECT_EQ(encodeAdu(Framing::Ascii, Adu{0, 1, hex("0300000001")}), QByteArray(":010300000001FB\r\n"));
}

TEST(ModbusFrames, RepliesDecodeAndAreChecked)
{
    // Read 19 coils from 19: the standard's reply CD 6B 05.
    const PduRequest readCoils{ReadCoils, 19, 19, {}, {}};
    // The three data bytes unpack low bit first. 0xCD gives 1,0,1,1,0,0,1,1, 0x6B gives
    // 1,1,0,1,0,1,1,0, and 0x05 gives 1,0,1. The five unused high bits of the last byte are
    // dropped.
    const DecodedReply bits = decodeReply(readCoils, hex("0103CD6B05"));
    ASSERT_EQ(bits.status, ReplyStatus::Ok);
    const QList<bool> expected{1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
    EXPECT_EQ(bits.bits, expected);

    const PduRequest readRegisters{ReadHoldingRegisters, 107, 3, {}, {}};
    const DecodedReply registers = decodeReply(readRegisters, hex("0306022B00000064"));
    ASSERT_EQ(registers.status, ReplyStatus::Ok);
    EXPECT_EQ(registers.registers, QList<quint16>({0x022B, 0x0000, 0x0064}));

    struct Case { PduRequest request; const char *pdu; ReplyStatus status; };
    const PduRequest write{WriteSingleRegister, 1, 1, {3}, {}};
    // "8302" is function 0x83, which is 0x80 or'ed with 3, carrying exception code 2. A byte count
    // of 2 for 19 coils is malformed because 19 bits need 3 bytes.
    const Case cases[] = {
        {readRegisters, "8302", ReplyStatus::Exception},
        {readRegisters, "0304022B0000", ReplyStatus::Malformed},     // two registers, not three
        {readRegisters, "0306022B000000", ReplyStatus::Malformed},   // cut short
        {readCoils, "0102CD6B", ReplyStatus::Malformed},             // byte count
        {write, "0600010003", ReplyStatus::Ok},
        {write, "0600010004", ReplyStatus::Malformed},               // echo of another value
        {write, "0400010003", ReplyStatus::Malformed},               // other function
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeReply(c.request, hex(c.pdu)).status, c.status) << c.pdu;
}

TEST(ModbusFrames, FramesAreTakenFromTheStream)
{
    struct Case {
        Framing framing;
        QByteArray buffer;
        int expectedPduLength;
        FrameState state;
        qsizetype consumed;
        const char *pdu;
    };
    // For TCP the length word 5 means the frame is 6 + 5 = 11 bytes. Ten bytes are therefore
    // incomplete, and the trailing FF in the second case is left unconsumed. In the RTU cases the
    // expected PDU length plus unit and CRC gives the frame size, so 5 gives 8 bytes. A function
    // byte with 0x80 set instead means a 5-byte exception frame. In ASCII, bytes before ':' are
    // dropped, and a frame ends at CRLF even when the LRC or a digit is bad.
    const Case cases[] = {
        {Framing::Tcp, hex("00070000000511030200"), 0, FrameState::Incomplete, 0, ""},
        {Framing::Tcp, hex("0007000000051103020102FF"), 0, FrameState::Complete, 11, "03020102"},
        {Framing::Tcp, hex("00070001000511030201020000"), 0, FrameState::Corrupt, 13, ""}, // protocol id 1
        {Framing::Rtu, hex("01830231"), 4, FrameState::Incomplete, 0, ""},                // exception: 5 bytes
        {Framing::Rtu, hex("01830201") + hex("00"), 4, FrameState::Corrupt, 5, ""},
        {Framing::Rtu, hex("01030000000AC5CD") + hex("FF"), 5, FrameState::Complete, 8, "030000000A"},
        {Framing::Ascii, QByteArray("xx:0103"), 0, FrameState::Incomplete, 2, ""},         // noise dropped
        {Framing::Ascii, QByteArray(":010300000001FB\r\n:"), 0, FrameState::Complete, 17, "0300000001"},
        {Framing::Ascii, QByteArray(":010300000001FC\r\n"), 0, FrameState::Corrupt, 17, ""},
        {Framing::Ascii, QByteArray(":01030000G001FB\r\n"), 0, FrameState::Corrupt, 17, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buffer.toHex().toStdString());
        const ExtractedFrame frame = extractFrame(c.framing, c.buffer, c.expectedPduLength);
        EXPECT_EQ(frame.state, c.state);
        EXPECT_EQ(frame.consumed, c.consumed);
        if (c.state == FrameState::Complete) {
            EXPECT_EQ(frame.adu.pdu, hex(c.pdu));
        }
    }
    // RTU exception reply with a right CRC.
    const QByteArray exception = encodeAdu(Framing::Rtu, Adu{0, 7, hex("8302")});
    // The expected length of 9 is ignored because 0x83 marks an exception: unit, two PDU bytes and
    // the CRC make 5 bytes.
    const ExtractedFrame frame = extractFrame(Framing::Rtu, exception, 9);
    EXPECT_EQ(frame.state, FrameState::Complete);
    EXPECT_EQ(frame.adu.unit, 7);
    EXPECT_EQ(frame.consumed, 5);
}

} // namespace
