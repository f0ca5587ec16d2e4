// Frames written byte by byte against the fake controller's servers, run in this process:
// exception codes, the unit id, and the injected faults.

#include "fake_test_support.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

using namespace rigwell::fake;
using namespace rigwell::fake::testing;

namespace {

// Slots 3552 (DI 0-7), empty, 34017 (AI 0-7), 3588 (DO 0-7, AO 0-23): DI area 0-7 with on-line
// bits 8-11, coils 0-8, input registers 0-10, holding registers 0-23.
class FakeModbusRaw : public ::testing::Test
{
protected:
    // Holding registers 316-319 are set to 2, 7, 30, 4, which the watchdog-block reply below
    // encodes as 00 02 00 07 00 1E 00 04.
    void SetUp() override
    {
        state.setUnitId(7);
        ASSERT_TRUE(state.setSlotModels({"3552", "", "34017", "3588"}));
        state.setHoldingRegister(316, 2);
        state.setHoldingRegister(317, 7);
        state.setHoldingRegister(318, 30);
        state.setHoldingRegister(319, 4);
    }

    // MBAP with transaction 0x0102 around a PDU for unit 7.
    static QByteArray mbap(const QByteArray &pdu, quint8 unit = 7)
    {
        // The MBAP header is the transaction 01 02, protocol 00 00, then the length high byte 0
        // and low byte PDU size + 1 for the unit byte. For example, a 5-byte read PDU gives length
        // 6 and a 12-byte frame. Only PDUs up to 254 bytes fit this single length byte.
        QByteArray frame = hex("01 02 00 00");
        frame.append(char(0));
        frame.append(char(pdu.size() + 1));
        frame.append(char(unit));
        return frame + pdu;
    }

    FakeControllerState state;
};

class FakeModbusRawTcp : public FakeModbusRaw
{
protected:
    void SetUp() override
    {
        FakeModbusRaw::SetUp();
        ASSERT_TRUE(server.listen());
        // Each TCP test starts with one client connected to a server listening on its own port.
        ASSERT_TRUE(client.connectTo(server.port()));
    }

    FakeModbusTcpServer server{state};
    RawTcpClient client;
};

class FakeModbusRawSerial : public FakeModbusRaw
{
protected:
    void SetUp() override
    {
        FakeModbusRaw::SetUp();
        ASSERT_TRUE(pty.start()) << "socat is needed";
    }

    void open(FakeModbusSerialServer::Framing framing)
    {
        // The server and client open only when a test calls open(), after choosing RTU or ASCII
        // framing.
        ASSERT_TRUE(server.open(pty.endA(), framing)) << server.errorString().toStdString();
        ASSERT_TRUE(client.open(pty.endB()));
    }

    rigwell::testing::PtyPair pty;
    FakeModbusSerialServer server{state};
    RawSerialClient client;
};

} // namespace

TEST_F(FakeModbusRawTcp, RepliesAndExceptionsFollowTheMap)
{
    struct Case
    {
        const char *what;
        const char *request;
        const char *reply;
    };
    // Exception replies carry the function with 0x80 set, for example 03 to 83. Code 01 means an
    // unserved function, 02 a bad address and 03 a bad quantity or value. "126 registers" fails
    // because 0x7E exceeds the 125-register read limit. With FF FF as the address, the quantity is
    // still checked first.
    const Case cases[] = {
        {"watchdog block", "03 01 3C 00 04", "03 08 00 02 00 07 00 1E 00 04"},
        {"probe register", "04 03 E8 00 01", "04 02 0D AC"},
        {"register after the probe", "04 03 E9 00 01", "84 02"},
        {"last on-line bit", "02 00 0B 00 01", "02 01 01"},
        {"all DI with on-line bits 1 0 1 1", "02 00 00 00 0C", "02 02 00 0D"},
        {"one past the on-line bits", "02 00 0C 00 01", "82 02"},
        {"holding register past AO area", "03 00 18 00 01", "83 02"},
        {"read across the end of the AO area", "03 00 14 00 05", "83 02"},
        {"read across the end of the AO safe block", "03 01 BF 00 02", "83 02"},
        {"last AO safe register", "03 01 BF 00 01", "03 02 00 00"},
        {"126 registers", "03 01 3C 00 7E", "83 03"},
        {"bad quantity before bad address", "03 FF FF 00 7E", "83 03"},
        {"zero coils", "01 00 00 00 00", "81 03"},
        {"2001 discrete inputs", "02 00 00 07 D1", "82 03"},
        {"single coil value not ON or OFF", "05 01 40 12 34", "85 03"},
        {"last DO safe coil", "05 03 3F FF 00", "05 03 3F FF 00"},
        {"coil after the DO safe block", "05 03 40 FF 00", "85 02"},
        {"coil between the DO area and the store coils", "05 00 09 FF 00", "85 02"},
        {"write coils with a short byte count", "0F 01 40 00 09 01 FF", "8F 03"},
        {"write zero registers", "10 01 40 00 00 00", "90 03"},
        {"last mailbox register", "06 04 AF 00 2A", "06 04 AF 00 2A"},
        {"register after the mailbox", "06 04 B0 00 2A", "86 02"},
        {"report server id is not served", "11", "91 01"},
        {"diagnostics are not served", "08 00 00 12 34", "88 01"},
        {"read with a short PDU", "03 01 3C 00", "83 03"},
    };
    // All cases share one connection and run in order, so a missing or extra reply would shift
    // every later comparison.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        client.send(mbap(hex(c.request)));
        const QByteArray expected = mbap(hex(c.reply));
        // Comparing hex text shows readable bytes when a case fails.
        EXPECT_EQ(client.receive(int(expected.size())).toHex(' '), expected.toHex(' '));
    }
}

TEST_F(FakeModbusRawTcp, WritesLandInTheStateAndTheLog)
{
    // Coils 320-329 = 1,0,1,1,0,0,0,0,1,1; holding 384-385 = 0x1234, 0xFFFF; mailbox 1000 = 19.
    client.send(mbap(hex("0F 01 40 00 0A 02 0D 03")));
    // The three requests are sent before any reply is read, so the server must answer pipelined
    // requests in order.
    client.send(mbap(hex("10 01 80 00 02 04 12 34 FF FF")));
    client.send(mbap(hex("06 03 E8 00 13")));
    // Each reply echoes a 5-byte PDU, so it is 7 + 5 = 12 bytes.
    const QByteArray replies = client.receive(3 * 12);
    EXPECT_EQ(replies.toHex(' '), (mbap(hex("0F 01 40 00 0A")) + mbap(hex("10 01 80 00 02"))
                                   + mbap(hex("06 03 E8 00 13"))).toHex(' '));
    // The coil bytes 0D 03 are read low bit first. 0x0D gives coils 320-327 as 1,0,1,1,0,0,0,0,
    // and 0x03 gives 328-329 as 1,1.
    const bool expectedCoils[] = {true, false, true, true, false, false, false, false, true, true};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(state.coil(320 + i), expectedCoils[i]) << "coil " << 320 + i;
    // Coil 330 lies past the written quantity of 10 and must stay unset.
    EXPECT_FALSE(state.coil(330));
    EXPECT_EQ(state.holdingRegister(384), 0x1234);
    EXPECT_EQ(state.holdingRegister(385), 0xFFFF);
    EXPECT_EQ(state.holdingRegister(1000), 19);

    ASSERT_EQ(state.requestLog().size(), 3);
    const RequestLogEntry &first = state.requestLog().at(0);
    EXPECT_EQ(first.link, LinkKind::Tcp);
    EXPECT_EQ(first.unit, 7);
    EXPECT_EQ(first.function, 15);
    EXPECT_EQ(first.address, 320);
    EXPECT_EQ(first.quantity, 10);
    // A coil write is logged with one 0 or 1 value per coil.
    EXPECT_EQ(first.values, (QList<quint16>{1, 0, 1, 1, 0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(state.requestLog().at(1).values, (QList<quint16>{0x1234, 0xFFFF}));
}

TEST_F(FakeModbusRawTcp, FramesSplitOrJoinedInTheStreamAreAllAnswered)
{
    const QByteArray first = mbap(hex("04 03 E8 00 01"));
    const QByteArray second = mbap(hex("03 01 3D 00 01"));
    // The first split falls inside the MBAP header, and the second joins the tail of one frame to
    // the first 9 bytes of the next. The server must buffer across reads to answer both.
    client.send(first.left(3));
    spin(50);
    client.send(first.mid(3) + second.left(9));
    spin(50);
    client.send(second.mid(9));
    // The second read is holding register 317, which was set to 7 in SetUp.
    const QByteArray expected = mbap(hex("04 02 0D AC")) + mbap(hex("03 02 00 07"));
    EXPECT_EQ(client.receive(int(expected.size())).toHex(' '), expected.toHex(' '));
}

TEST_F(FakeModbusRawTcp, OtherUnitsGetNoReply)
{
    client.send(mbap(hex("04 03 E8 00 01"), 8));
    client.send(mbap(hex("04 03 E8 00 01"), 7));
    // Only the second request is answered; the first reply to arrive is the one for unit 7.
    const QByteArray expected = mbap(hex("04 02 0D AC"), 7);
    // If unit 8 had been answered, that reply would arrive first and the comparison would fail.
    EXPECT_EQ(client.receive(int(expected.size())).toHex(' '), expected.toHex(' '));
    ASSERT_EQ(state.requestLog().size(), 2);
    EXPECT_EQ(state.requestLog().at(0).unit, 8);
    EXPECT_FALSE(state.requestLog().at(0).answered);
}

TEST_F(FakeModbusRawTcp, SilenceCoversOnlyRequestsThatTouchTheAddress)
{
    // Silence is set for function 3 at address 318. Only a request of that function whose range
    // includes 318 goes unanswered.
    state.addSilence(3, 318);
    client.send(mbap(hex("03 01 3C 00 04"))); // 316-319: covers 318
    client.send(mbap(hex("03 01 3C 00 02"))); // 316-317: answered
    const QByteArray expected = mbap(hex("03 04 00 02 00 07"));
    EXPECT_EQ(client.receive(int(expected.size())).toHex(' '), expected.toHex(' '));
    // The function-4 request at 318 gets an exception rather than silence, which shows the rule is
    // tied to its function.
    client.send(mbap(hex("04 01 3E 00 01"))); // another function at 318: not silenced (exception)
    EXPECT_EQ(client.receive(9).toHex(' '), mbap(hex("84 02")).toHex(' '));
    ASSERT_EQ(state.requestLog().size(), 3);
    EXPECT_FALSE(state.requestLog().at(0).answered);
}

TEST_F(FakeModbusRawTcp, InjectedExceptionIsUsedUpAfterItsCount)
{
    // With these arguments, one function-4 request gets exception 6 and the next one is served
    // normally.
    state.addException(4, -1, 6, 1);
    client.send(mbap(hex("04 03 E8 00 01")));
    EXPECT_EQ(client.receive(9).toHex(' '), mbap(hex("84 06")).toHex(' '));
    client.send(mbap(hex("04 03 E8 00 01")));
    EXPECT_EQ(client.receive(11).toHex(' '), mbap(hex("04 02 0D AC")).toHex(' '));
    EXPECT_EQ(state.requestLog().at(0).exception, 6);
}

TEST_F(FakeModbusRawTcp, DelayedReplyComesLateButComes)
{
    state.setReplyDelayMs(400);
    client.send(mbap(hex("04 03 E8 00 01")));
    // At 150 ms into the 400 ms delay, nothing may have arrived yet. The later receive allows up
    // to 5 s.
    spin(150);
    EXPECT_EQ(client.socket().bytesAvailable(), 0); // it cannot come earlier than the delay
    EXPECT_EQ(client.receive(11, 5000).toHex(' '), mbap(hex("04 02 0D AC")).toHex(' '));
}

TEST_F(FakeModbusRawTcp, DroppedConnectionLeavesTheServerListening)
{
    state.dropConnectionOnNextRequest();
    client.send(mbap(hex("06 01 3E 00 05")));
    EXPECT_TRUE(waitFor([&] { return !client.isConnected(); }, 3000));
    // The write of 5 to register 318 must not be applied, so SetUp's 30 remains.
    EXPECT_EQ(state.holdingRegister(318), 30) << "a dropped request is not served";

    // A fresh client must still be able to connect and be served after the drop.
    RawTcpClient again;
    ASSERT_TRUE(again.connectTo(server.port()));
    again.send(mbap(hex("04 03 E8 00 01")));
    EXPECT_EQ(again.receive(11).toHex(' '), mbap(hex("04 02 0D AC")).toHex(' '));
}

// Close serves the request and closes the connection in place of its reply; the rule says
// whom it met.
TEST_F(FakeModbusRawTcp, CloseServesTheRequestAndDropsTheConnection)
{
    QList<int> met;
    QObject::connect(&state, &FakeControllerState::faultTaken,
                     [&](const FaultRule &, int function, int address) { met << function << address; });
    FaultRule close;
    close.action = FaultRule::Action::Close;
    // With skip 1, the first request (the probe read) passes normally. The write is the one the
    // rule meets: it is applied, so 318 becomes 5, and then the connection closes.
    close.remaining = 1;
    close.skip = 1;
    state.addFault(close);
    client.send(mbap(hex("04 03 E8 00 01")));
    EXPECT_EQ(client.receive(11).toHex(' '), mbap(hex("04 02 0D AC")).toHex(' '));
    client.send(mbap(hex("06 01 3E 00 05")));
    EXPECT_TRUE(waitFor([&] { return !client.isConnected(); }, 3000));
    EXPECT_EQ(state.holdingRegister(318), 5);
    EXPECT_EQ(met, (QList<int>{6, 318}));
}

TEST_F(FakeModbusRawTcp, BadLengthFieldClosesTheConnection)
{
    // The length field of 1 covers only the unit byte and leaves no function code, which makes the
    // server close the connection.
    client.send(hex("01 02 00 00 00 01 07"));
    EXPECT_TRUE(waitFor([&] { return !client.isConnected(); }, 3000));
}

TEST_F(FakeModbusRawSerial, RtuRepliesCarryTheCrcAndOtherUnitsAreIgnored)
{
    open(FakeModbusSerialServer::Framing::Rtu);
    client.send(hex("08 03 01 3C 00 04 85 60")); // unit 8
    client.send(hex("07 03 01 3C 00 04 85 9F"));
    // The RTU reply is 13 bytes: unit, function, byte count, 8 data bytes and a 2-byte CRC.
    EXPECT_EQ(client.receive(13).toHex(' '), hex("07 03 08 00 02 00 07 00 1E 00 04 7C 9A").toHex(' '));
    ASSERT_EQ(state.requestLog().size(), 2);
    EXPECT_EQ(state.requestLog().at(0).link, LinkKind::SerialRtu);
    EXPECT_FALSE(state.requestLog().at(0).answered);
    EXPECT_TRUE(state.requestLog().at(1).answered);
}

TEST_F(FakeModbusRawSerial, RtuFrameWithBadCrcIsIgnored)
{
    open(FakeModbusSerialServer::Framing::Rtu);
    client.send(hex("07 03 01 3C 00 04 85 9E"));
    // The wait goes past the server's stale-input time, so the rejected bytes cannot join the next
    // frame.
    spin(FakeModbusSerialServer::kStaleInputMs + 100);
    client.send(hex("07 04 03 E8 00 01 B1 DC"));
    EXPECT_EQ(client.receive(7).toHex(' '), hex("07 04 02 0D AC 35 DD").toHex(' '));
    // Only the good frame is logged, so a frame with a bad CRC never reaches the log.
    EXPECT_EQ(state.requestLog().size(), 1);
}

TEST_F(FakeModbusRawSerial, RtuUnknownFunctionGetsExceptionOne)
{
    open(FakeModbusSerialServer::Framing::Rtu);
    client.send(hex("07 11 C3 8C"));
    EXPECT_EQ(client.receive(5).toHex(' '), hex("07 91 01 6C 51").toHex(' '));
    // Function 0x2B is refused the same way, with exception 1 and function 0xAB.
    client.send(hex("07 2B 0E 01 00 F8 77"));
    EXPECT_EQ(client.receive(5).toHex(' '), hex("07 AB 01 7E F1").toHex(' '));
}

TEST_F(FakeModbusRawSerial, RtuCrcCorruptionHitsOnlyTheNextReply)
{
    open(FakeModbusSerialServer::Framing::Rtu);
    state.corruptNextSerialChecksum();
    client.send(hex("07 04 03 E8 00 01 B1 DC"));
    // Only the checksum may differ. The unit, function and data bytes must stay intact.
    const QByteArray bad = client.receive(7);
    ASSERT_EQ(bad.size(), 7);
    EXPECT_EQ(bad.left(5).toHex(' '), hex("07 04 02 0D AC").toHex(' '));
    EXPECT_NE(bad.mid(5).toHex(' '), hex("35 DD").toHex(' '));
    // The corruption covers a single reply, so the same request now gets the correct CRC.
    client.send(hex("07 04 03 E8 00 01 B1 DC"));
    EXPECT_EQ(client.receive(7).toHex(' '), hex("07 04 02 0D AC 35 DD").toHex(' '));
}

TEST_F(FakeModbusRawSerial, AsciiFramesCarryTheLrc)
{
    open(FakeModbusSerialServer::Framing::Ascii);
    client.send(":0803013C0004B4\r\n"); // unit 8
    // Bytes before the colon are skipped, and the frame starts at ':'.
    client.send("noise:0703013C0004B5\r\n");
    // An ASCII reply is ':' + 2 hex characters per byte + 2 LRC characters + CRLF. For 11 bytes
    // that is 1 + 22 + 2 + 2 = 27.
    EXPECT_EQ(client.receive(27), QByteArray(":07030800020007001E0004C3\r\n"));
    state.corruptNextSerialChecksum();
    client.send(":070403E8000109\r\n");
    const QByteArray bad = client.receive(15);
    EXPECT_TRUE(bad.startsWith(":0704020DAC")) << bad.toStdString();
    EXPECT_NE(bad, QByteArray(":0704020DAC3A\r\n"));
    client.send(":070403E8000109\r\n");
    EXPECT_EQ(client.receive(15), QByteArray(":0704020DAC3A\r\n"));
    client.send(":070403E8000108\r\n"); // wrong LRC: no reply, and the link goes on
    client.send(":070403E8000109\r\n");
    EXPECT_EQ(client.receive(15), QByteArray(":0704020DAC3A\r\n"));
    // There are five entries: unit 8, unit 7, the corrupted-reply request and two served reads.
    // The wrong-LRC frame adds none.
    EXPECT_EQ(state.requestLog().size(), 5);
    EXPECT_EQ(state.requestLog().at(1).link, LinkKind::SerialAscii);
}

// A reply paused before its last byte comes in two parts; a reply sent twice comes again later.
TEST_F(FakeModbusRawTcp, PausedAndDoubledRepliesKeepTheirFrame)
{
    const QByteArray reply = mbap(hex("04 02 0D AC"));
    state.addFault(FaultRule{FaultRule::Action::Pause, 4, -1, 0, 1, 300, -1});
    client.send(mbap(hex("04 03 E8 00 01")));
    // The reply minus its last byte arrives first.
    EXPECT_EQ(client.receive(int(reply.size()) - 1, 2000).toHex(' '), reply.chopped(1).toHex(' '));
    EXPECT_TRUE(client.receive(1, 100).isEmpty());   // the last byte is held back
    EXPECT_EQ(client.receive(1, 2000).toHex(' '), reply.last(1).toHex(' '));

    // The Twice rule sends the same reply a second time after a pause.
    state.addFault(FaultRule{FaultRule::Action::Twice, 4, -1, 0, 1, 300});
    client.send(mbap(hex("04 03 E8 00 01")));
    EXPECT_EQ(client.receive(int(reply.size()), 2000).toHex(' '), reply.toHex(' '));
    EXPECT_TRUE(client.receive(1, 100).isEmpty());
    EXPECT_EQ(client.receive(int(reply.size()), 2000).toHex(' '), reply.toHex(' '));
    // The doubled reply comes from one serving, so the log holds two entries, one per request
    // sent.
    EXPECT_EQ(state.requestLog().size(), 2);   // each request served once
}
