// The fake controller's console, settings frames (beside Modbus TCP on one port) and alias
// service, driven with raw sockets.

#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_settings_server.h"
#include "fake_test_support.h"

#include "support/pty_pair.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace rigwell::fake;
using namespace rigwell::fake::testing;

namespace {

// Fixture with unit id 3 and three slot models, one of them empty, served by a console server with
// one raw client already connected. The members are built in declaration order, and each of
// console and server takes the member before it by reference, so that order must stay.
class FakeConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setUnitId(3);
        ASSERT_TRUE(controller.setSlotModels({QStringLiteral("3580"), QString(), QStringLiteral("3924")}));
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(client.connectTo(server.port()));
    }

    // Sends the command bytes as they are, with no terminator, and returns the first read that
    // holds at least one byte. A reply that arrives in pieces, as the Split faults below make it,
    // would come back cut short here.
    QString ask(const QString &command, int timeoutMs = 2000)
    {
        client.send(command.toLatin1());
        return QString::fromLatin1(client.receive(1, timeoutMs));
    }

    FakeControllerState controller;
    FakeConsoleState console{controller};
    FakeConsoleServer server{console};
    RawTcpClient client;
};

TEST_F(FakeConsoleTest, AnswersFromTheStateAndLogsInOrder)
{
    // Stored before any query, so the table rows below read these values back: range code 0D on
    // channel 1, and an XOR of 1 with an LPF of 250 on channel 2.
    console.consoleSlots[0].rangeCodes[1] = 0x0D;
    console.consoleSlots[0].aiOffsets[0] = -12;
    console.consoleSlots[0].lpfUs[2] = 250;
    console.consoleSlots[0].counterXor[2] = 1;
    const struct
    {
        const char *command;
        const char *reply;
    } table[] = {
        {"10", "10Q3KE8 4"},
        {"19!ModbusLibVersion", "1.7.6"},
        {"19!NetID", "3"},
        {"19!TotalSlot", "4"},
        {"19!IDName 0", "3580"},
        {"19!IDName 1", "-1"},
        {"19!IDName 7", "-1"},
        {"19!getrangecode 0 1", "0D"},
        {"19!get3580Config 0 2", "0 1 0 002500"},
        {"19!get_freeze_io_config", "0 1"},
        {"19!no_such_command", "-1"},
    };
    // The commands are collected in the order they are asked, so the final comparison checks both
    // the contents of the log and its order.
    QStringList sent;
    for (const auto &row : table) {
        EXPECT_EQ(ask(QLatin1String(row.command)), QLatin1String(row.reply)) << row.command;
        sent << QLatin1String(row.command);
    }
    // Only the first two fields are compared; each is right-aligned in six characters, so -12 on
    // channel 0 reads "   -12" and the zero on channel 1 reads "     0".
    EXPECT_EQ(ask(QStringLiteral("19!GetAIOffset 0")).left(12), QStringLiteral("   -12     0"));
    sent << QStringLiteral("19!GetAIOffset 0");
    EXPECT_EQ(console.commandLog, sent);
}

// Calls answerConsoleCommand directly, with no socket, and reads the stored values back from the
// controller's coils and holding registers.
TEST(FakeConsolePowerOnSafe, StoresIntoTheFixedBlocksAndAnswersWhatItStored)
{
    FakeControllerState controller;
    FakeConsoleState console{controller};
    ASSERT_TRUE(controller.setSlotModels({QStringLiteral("3563"), QString(), QStringLiteral("34028")}));
    const auto reply = [&](const QString &command) {
        return answerConsoleCommand(console, command).text;
    };
    // 13 is binary 1101, so slot 0's power-on block, which starts at coil 320, gets bits 0, 2 and
    // 3 set and bit 1 clear.
    EXPECT_EQ(reply(QStringLiteral("19!set_do_poweron 0 13")), QStringLiteral("13"));
    EXPECT_TRUE(controller.coil(320) && !controller.coil(321) && controller.coil(322) && controller.coil(323));
    // 4294967295 sets all 32 bits. Slot 2's safe bits start 64 coils past 576, which is 32 coils
    // per slot, so this test checks the first and the last of them.
    EXPECT_EQ(reply(QStringLiteral("19!set_do_safe 2 4294967295")), QStringLiteral("4294967295"));
    EXPECT_TRUE(controller.coil(576 + 64) && controller.coil(576 + 64 + 31));
    // -100 is stored as its 16-bit two's complement, 65436. Slot 2's analog block starts 16
    // registers past 320, which is 8 channels per slot, and channel 7 adds 7 more.
    EXPECT_EQ(reply(QStringLiteral("19!set_ao_poweron 2 7 -100")), QStringLiteral("-100"));
    EXPECT_EQ(controller.holdingRegister(320 + 16 + 7), quint16(65436));
    EXPECT_EQ(reply(QStringLiteral("19!set_ao_safe 2 0 4000")), QStringLiteral("4000"));
    EXPECT_EQ(controller.holdingRegister(384 + 16), 4000);
    // An empty slot, a channel outside 0 to 7 and a missing value are refused.
    for (const char *command : {"19!set_do_poweron 1 1", "19!set_ao_safe 2 8 1", "19!set_ao_poweron 2 1",
                                "19!set_do_safe 0 x"})
        EXPECT_EQ(reply(QLatin1String(command)), QStringLiteral("-1")) << command;
}

// Replaces the fixture's models with a counter, a 3590 and a 3593. The set rows take a slot, a
// channel and five fields; the get rows answer four fields. As a worked case, 250 followed by 2
// reads back as 002502, and the default reset brings it back to 000000.
TEST_F(FakeConsoleTest, CounterAndEncoderSetsChangeWhatTheReadsAnswer)
{
    ASSERT_TRUE(controller.setSlotModels({QStringLiteral("3580"), QStringLiteral("3590"), QStringLiteral("3593")}));
    const struct
    {
        const char *command;
        const char *reply;
    } table[] = {
        {"19!set3580config 0 3  4  1  1 250  2", "0"},
        {"19!get3580Config 0 3", "4 1 1 002502"},
        {"19!set3580config 0 3  1 -1  0 5  0", "-1"},     // no XOR chosen
        {"19!set3580config 0 8  1  0  0 5  0", "-1"},     // no channel 8
        {"19!set3580config 1 0  1  0  0 5  0", "-1"},     // an encoder slot
        {"19!set3580config 0 0  1  0  0  0", "-1"},       // a field short
        {"19!set3580config_default 0", "0"},
        {"19!get3580Config 0 3", "0 0 0 000000"},
        {"19!set3590AxisMode 1 16 0 32", "0"},
        {"19!Get3590AxisMode 1 2", "32"},
        {"19!set3590AxisMode 1 1 2 3", "-1"},             // the 3593's coding
        {"19!set3593AxisMode 2 1 3 2", "0"},
        {"19!Get3593AxisMode 2 1", "3"},
        {"19!set3590Axisenable 1 1 0 1", "0"},
        {"19!Get3590AxisEnable 1 1", "0"},
        {"19!set3590Axisenable 0 1 1 1", "-1"},           // a counter slot
    };
    for (const auto &row : table)
        EXPECT_EQ(ask(QLatin1String(row.command)), QLatin1String(row.reply)) << row.command;
    // The enables set over the console land in the controller's slot list, not in the console
    // state, so the Modbus side sees them too.
    EXPECT_EQ(controller.slotList()[1].axisEnable, (std::array<bool, 3>{true, false, true}));
}

// The positional fault fields are used here as action, a delay in ms, a byte position and a use
// count; each fault here is given a count of 1, so the same command answers normally afterwards.
TEST_F(FakeConsoleTest, FaultsSilenceDelayAnswerMinusOneOrClose)
{
    console.addConsoleFault(QStringLiteral("NetID"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    client.send("19!NetID");
    EXPECT_TRUE(client.receive(1, 300).isEmpty());
    EXPECT_EQ(ask(QStringLiteral("19!NetID")), QStringLiteral("3")); // the fault was used up

    // The fault is keyed by the command word without the "19!" prefix or its arguments, so it
    // still meets "19!IDName 0".
    console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    EXPECT_EQ(ask(QStringLiteral("19!IDName 0")), QStringLiteral("-1"));

    // With a 400 ms delay, nothing has arrived after 150 ms, and the whole reply comes later
    // within the 2000 ms wait.
    console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Delay, 400, 0, 1});
    client.send("22");
    EXPECT_TRUE(client.receive(1, 150).isEmpty());
    EXPECT_EQ(QString::fromLatin1(client.receive(1, 2000)), console.osVersion);

    // A fixed reply replaces the computed text for that exact command.
    console.setReply(QStringLiteral("19!TotalSlot"), QStringLiteral("x"));
    EXPECT_EQ(ask(QStringLiteral("19!TotalSlot")), QStringLiteral("x"));

    console.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Close, 0, 0, 1});
    client.send("01");
    // The Close fault drops the connection instead of answering, so the test polls until the
    // client sees the disconnect.
    EXPECT_TRUE(waitFor([&] { return !client.isConnected(); }, 2000));
}

// A fault on every command lets its `skip` commands pass, then meets the next whatever its
// word, and says which; a fault of the command's own word goes first.
TEST_F(FakeConsoleTest, AFaultOnAnyCommandMeetsTheRequestAfterItsSkip)
{
    // Records each fault taken, with " (any)" marking one met through kAnyCommand, so that the
    // order in which faults were met can be checked at the end.
    QStringList met;
    QObject::connect(&console, &FakeConsoleState::faultTaken,
                     [&](LinkFault::Action, const QString &request, bool onAny) {
                         met << request + (onAny ? QStringLiteral(" (any)") : QString());
                     });
    console.addConsoleFault(FakeConsoleState::kAnyCommand,
                            LinkFault{.action = LinkFault::Action::Silent, .remaining = 1, .skip = 2});
    console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    // The trace runs as follows. NetID uses skip 1. "22" is met by its own fault, which takes
    // priority and does not count toward the skip. TotalSlot uses skip 2, and so set_filter_n is
    // the command that meets the fault on any command.
    EXPECT_EQ(ask(QStringLiteral("19!NetID")), QStringLiteral("3"));
    EXPECT_EQ(ask(QStringLiteral("22")), QStringLiteral("-1"));
    EXPECT_EQ(ask(QStringLiteral("19!TotalSlot")), QStringLiteral("4"));
    // The silent set is carried out all the same: only its reply is lost.
    client.send("19!set_filter_n 9");
    EXPECT_TRUE(client.receive(1, 300).isEmpty());
    EXPECT_EQ(console.filterCount, 9);
    EXPECT_EQ(ask(QStringLiteral("19!NetID")), QStringLiteral("3")); // used up
    EXPECT_EQ(met, (QStringList{QStringLiteral("22"), QStringLiteral("19!set_filter_n 9 (any)")}));
}

// Range codes are parsed as hex and answered in two digits, so "8" reads back as "08". Offsets
// must be whole numbers; 40000 is refused in the table.
TEST_F(FakeConsoleTest, SetRangeCodeAndAiOffsetStoreWhatGetReads)
{
    const struct
    {
        const char *command;
        const char *reply;
    } table[] = {
        {"19!SetRangeCode 0 3 1A", "0"},
        {"19!getrangecode 0 3", "1A"},
        {"19!SetRangeCode 0 4 8", "0"},
        {"19!getrangecode 0 4", "08"},
        {"19!SetAIOffset 0 2 -17", "0"},
        {"19!SetRangeCode 0 5 FFFF", "-1"},   // no such code
        {"19!SetRangeCode 0 5 xy", "-1"},
        {"19!SetRangeCode 0 20 8", "-1"},     // no channel 20
        {"19!SetRangeCode 1 0 8", "-1"},      // empty slot
        {"19!SetRangeCode 0 5", "-1"},
        {"19!SetAIOffset 0 1 abc", "-1"},
        {"19!SetAIOffset 0 1 40000", "-1"},
        {"19!SetAIOffset 0 1 1.5", "-1"},
    };
    for (const auto &row : table)
        EXPECT_EQ(ask(QLatin1String(row.command)), QLatin1String(row.reply)) << row.command;
    // The refused rows stored nothing: channel 1 still has offset 0 and channel 5 still has range
    // code 0.
    EXPECT_EQ(console.consoleSlots[0].aiOffsets[2], -17);
    EXPECT_EQ(console.consoleSlots[0].aiOffsets[1], 0);
    EXPECT_EQ(console.consoleSlots[0].rangeCodes[5], 0);

    // A refusal forced by a fault stores nothing.
    console.addConsoleFault(QStringLiteral("SetAIOffset"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    EXPECT_EQ(ask(QStringLiteral("19!SetAIOffset 0 2 5")), QStringLiteral("-1"));
    EXPECT_EQ(console.consoleSlots[0].aiOffsets[2], -17);
    console.addConsoleFault(QStringLiteral("SetRangeCode"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    EXPECT_EQ(ask(QStringLiteral("19!SetRangeCode 0 3 9")), QStringLiteral("-1"));
    EXPECT_EQ(ask(QStringLiteral("19!getrangecode 0 3")), QStringLiteral("1A"));
}

TEST_F(FakeConsoleTest, SplitAndOversizeFaultsAndAReplyDelayForEveryCommand)
{
    // The Split fault sends the first 3 bytes, holds the rest back for 300 ms, and then sends it.
    console.addConsoleFault(QStringLiteral("10"), LinkFault{LinkFault::Action::Split, 300, 3, 1});
    client.send("10");
    EXPECT_EQ(client.receive(1, 2000), QByteArray("10Q"));
    EXPECT_TRUE(client.receive(1, 100).isEmpty());   // the rest is held back
    EXPECT_EQ(client.receive(1, 2000), QByteArray("3KE8 4"));

    // The Oversize fault sends the real reply, here "3580", padded with 'X' up to
    // kFakeOversizeBytes, which is why the X count is the total minus the four real bytes.
    console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Oversize, 0, 0, 1});
    client.send("19!IDName 0");
    const QByteArray big = client.receive(kFakeOversizeBytes, 5000);
    ASSERT_EQ(big.size(), kFakeOversizeBytes);
    EXPECT_TRUE(big.startsWith("3580XXXX"));
    EXPECT_EQ(big.count('X'), kFakeOversizeBytes - 4);
    EXPECT_EQ(ask(QStringLiteral("19!IDName 0")), QStringLiteral("3580"));   // both were used up
    EXPECT_EQ(ask(QStringLiteral("10")), console.nameReply);

    // A cut counted from the end: before the last byte.
    console.addConsoleFault(QStringLiteral("10"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{-1, 300}}});
    client.send("10");
    EXPECT_EQ(client.receive(int(console.nameReply.size()) - 1, 2000), console.nameReply.chopped(1).toLatin1());
    EXPECT_TRUE(client.receive(1, 100).isEmpty());
    EXPECT_EQ(client.receive(1, 2000), console.nameReply.right(1).toLatin1());

    // The delay applies to every reply with no fault set: nothing has arrived at 100 ms, and the
    // reply comes within the 2000 ms wait.
    console.replyDelayMs = 300;   // every reply, as a slow controller
    client.send("19!NetID");
    EXPECT_TRUE(client.receive(1, 100).isEmpty());
    EXPECT_EQ(client.receive(1, 2000), QByteArray("3"));
}

// The split and the DI-counter enables set over the console change the module's points, so a
// read-back on either link and the Modbus layout agree with what was set.
TEST_F(FakeConsoleTest, DioSplitAndDiCounterSetsChangeTheSlotAndItsPoints)
{
    // In the table, the masks 3F, FFFF and 0 are taken, while 5 and 1FFFF are refused. Each
    // counter-enable set takes a slot and then 16 flags: the first command covers channels 0 to
    // 15, and the "2" form covers channels 16 to 31. Each get answers 16 flags, each followed by a
    // space.
    ASSERT_TRUE(controller.setSlotModels({QStringLiteral("3550"), QStringLiteral("34040"),
                                          QStringLiteral("34051")}));
    const struct
    {
        const char *command;
        const char *reply;
    } table[] = {
        {"19!set3550config 0 3F", "0"},
        {"19!get3550config 0", "3F"},
        {"19!set3550config 0 FFFF", "0"},
        {"19!Get3550Config 0", "FFFF"},
        {"19!set3550config 0 0", "0"},
        {"19!get3550config 0", "0"},
        {"19!set3550config 0 5", "-1"},      // not a split mask
        {"19!set3550config 0 1FFFF", "-1"},  // more than 16 inputs
        {"19!set3550config 0", "-1"},
        {"19!set3550config 1 3F", "-1"},     // not a 3550
        {"19!set3550config 3 3F", "-1"},     // no such slot
        {"19!set_34kdi_counter_enable 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 1", "0"},
        {"19!set_34kdi_counter_enable2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1", "0"},
        {"19!get_34kdi_counter_enable 1", "1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 1 "},
        {"19!get_34kdi_counter_enable2 1", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 "},
        {"19!set_34kdi_counter_enable 2 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "0"},
        {"19!set_34kdi_counter_enable 2 1 1 0", "-1"},                          // too few
        {"19!set_34kdi_counter_enable 2 1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "-1"}, // not a flag
    };
    for (const auto &row : table)
        EXPECT_EQ(ask(QLatin1String(row.command)), QLatin1String(row.reply)) << row.command;

    const FakeLayout &layout = controller.layout();
    // The last mask accepted was 0, and in the layout it leaves the 3550 with no inputs and 16
    // outputs.
    EXPECT_EQ(controller.slotList()[0].dioMask, 0);
    EXPECT_EQ(layout.points[0].di, 0);
    EXPECT_EQ(layout.points[0].doBits, 16);
    EXPECT_EQ(layout.points[1].diCounters, 4);   // 34040: channels 0, 2, 15 and 31
    // Slot 2 enabled channels 0 and 1, and 4 plus 2 gives the total of 6.
    EXPECT_EQ(layout.points[2].diCounters, 2);
    EXPECT_EQ(layout.diCounterCount, 6);
}

// The 34082's mode is the range code of its channel 0: setting it changes the module's coils.
TEST_F(FakeConsoleTest, RangeCodeOfA34082SetsItsMode)
{
    ASSERT_TRUE(controller.setSlotModels({QStringLiteral("34082")}));
    ASSERT_EQ(controller.layout().points[0].doBits, 4);
    // Only channel 0's range code sets the mode. After 0x51 the module has 2 output bits instead
    // of 4, while a code on channel 2 leaves the mode as it was.
    EXPECT_EQ(ask(QStringLiteral("19!SetRangeCode 0 0 51")), QStringLiteral("0"));
    EXPECT_EQ(controller.slotList()[0].mode34082, 0x51);
    EXPECT_EQ(controller.layout().points[0].doBits, 2);
    EXPECT_EQ(ask(QStringLiteral("19!SetRangeCode 0 2 3")), QStringLiteral("0"));
    EXPECT_EQ(controller.slotList()[0].mode34082, 0x51);
    EXPECT_EQ(ask(QStringLiteral("19!getrangecode 0 0")), QStringLiteral("51"));
}

// Fixture with a single 3517 at unit 1, behind a server that takes settings frames and Modbus TCP
// on the same port.
class FakeSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setUnitId(1);
        ASSERT_TRUE(controller.setSlotModels({QStringLiteral("3517")}));
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(client.connectTo(server.port()));
    }

    FakeControllerState controller;
    FakeConsoleState console{controller};
    FakeSettingsServer server{console};
    RawTcpClient client;
};

TEST_F(FakeSettingsTest, TellsSettingsFramesFromModbusTcpOnOneConnection)
{
    controller.setInputRegister(0, 0x1234);
    // A settings frame in two pieces, then a Modbus read and a settings frame in one write.
    client.send(hex("00 00 00 00 00 00 00 6B"));
    // The gap of 50 ms lets the first piece arrive alone, so the server has to keep a partial
    // frame until the last byte comes.
    spin(50);
    client.send(hex("01"));
    EXPECT_EQ(client.receive(13), hex("00 00 00 00 00 07 00 6B 01 04 5A 01 0A"));
    // One write carries a Modbus TCP read of input register 0 followed by a settings frame, and
    // the replies come back in that order: 11 bytes holding 12 34, then 20 bytes.
    client.send(hex("00 07 00 00 00 06 01 04 00 00 00 01") + hex("00 00 00 00 00 00 00 6B 03 02"));
    const QByteArray both = client.receive(11 + 20);
    EXPECT_EQ(both.left(11), hex("00 07 00 00 00 05 01 04 02 12 34"));
    EXPECT_EQ(both.mid(11), hex("00 00 00 00 00 0E 00 6B 03 02 00 C2 01 00 08 00 01 01 C8 00"));
    // Only settings frames are logged, so the Modbus read in between adds no entry.
    ASSERT_EQ(console.frameLog.size(), 2);
    EXPECT_EQ(console.frameLog.at(1), hex("00 00 00 00 00 00 00 6B 03 02"));
}

TEST_F(FakeSettingsTest, WritesTakeEffectAndEchoTheFrame)
{
    // A write frame comes back as an echo of itself, and by the time the echo is read its values
    // are already in the controller and console state.
    const QByteArray system = hex("00 00 00 00 00 00 00 6B 02 5A 07 05 00");
    client.send(system);
    EXPECT_EQ(client.receive(13), system);
    EXPECT_EQ(controller.unitId(), 7);
    EXPECT_EQ(console.stationsPerPort, 5);

    const QByteArray port = hex("00 00 00 00 00 00 00 6B 04 03 80 25 00 00 07 02 02 03 E8 03");
    client.send(port);
    EXPECT_EQ(client.receive(20), port);
    EXPECT_EQ(console.comPorts[3].baudRate, 9600u);
    EXPECT_EQ(console.comPorts[3].timeout, 1000);
    EXPECT_EQ(console.comPorts[3].mode, 3);
}

TEST_F(FakeSettingsTest, FaultsShortenCorruptOrSilenceAReply)
{
    // Frame faults are keyed by a frame number. Short with 5 cuts the reply to 5 bytes, so a
    // 13-byte read times out holding only those 5.
    console.addFrameFault(1071, LinkFault{LinkFault::Action::Short, 0, 5, 1});
    client.send(hex("00 00 00 00 00 00 00 6B 01"));
    EXPECT_EQ(client.receive(13, 300).size(), 5);

    // The test expects the byte at index 10, the position given to the Corrupt fault, to read as
    // ~1.
    console.addFrameFault(10700, LinkFault{LinkFault::Action::Corrupt, 0, 10, 1});
    client.send(hex("00 00 00 00 00 00 00 6B 00 00"));
    EXPECT_EQ(quint8(client.receive(16).at(10)), quint8(~1));

    console.addFrameFault(10731, LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    client.send(hex("00 00 00 00 00 00 00 6B 03 01"));
    EXPECT_TRUE(client.receive(1, 300).isEmpty());

    // An override replaces the computed reply for that frame number; its byte 9 is C8, which the
    // test reads as 200.
    console.setFrameReply(1071, hex("00 00 00 00 00 07 00 6B 01 C8 00 01 0A"));
    client.send(hex("00 00 00 00 00 00 00 6B 01"));
    EXPECT_EQ(quint8(client.receive(13).at(9)), 200);
}

// The alias service is reached over UDP. The helper waits up to 500 ms and returns an empty array
// when no datagram came back.
TEST(FakeAlias, ReportsAndTakesAWriteAddressedToItsMac)
{
    FakeControllerState controller;
    FakeConsoleState console(controller);
    FakeAliasResponder responder(console);
    ASSERT_TRUE(responder.listen());
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    const auto ask = [&](const QByteArray &datagram) {
        client.writeDatagram(datagram, QHostAddress::LocalHost, responder.port());
        QByteArray answer;
        waitFor([&] { return client.hasPendingDatagrams(); }, 500);
        if (client.hasPendingDatagrams())
            answer = client.receiveDatagram().data();
        return answer;
    };
    EXPECT_EQ(ask("NORVEL4988E,00\r"), QByteArray("NORVEL4988E,80,NAME=10Q3KE8 4,ALIAS=line-1,MAC=00:0e:c6:12:34:56"));
    // The MAC in the request is in upper case while the reply gave it in lower case, and the write
    // is still taken and acknowledged.
    EXPECT_EQ(ask("NORVEL4988E,01,TO=00:0E:C6:12:34:56,ALIAS=Pump 2\r"), QByteArray("NORVEL4988E,81"));
    EXPECT_EQ(console.alias, QStringLiteral("Pump 2"));
    // A write with an empty TO gets no answer and changes nothing, yet it is logged, which makes
    // three log entries.
    EXPECT_TRUE(ask("NORVEL4988E,01,TO=,ALIAS=x\r").isEmpty());
    EXPECT_EQ(console.alias, QStringLiteral("Pump 2"));
    EXPECT_EQ(console.aliasLog.size(), 3);
}

// The program gets port 0 for each service and reports the ports it took as key=value pairs on its
// ready line.
TEST(FakeControllerProgram, ServesConsoleSettingsAndAliasOnRequest)
{
    QProcess program;
    program.start(QStringLiteral(FAKE_CONTROLLER_PROGRAM),
                  {QStringLiteral("--console-port"), QStringLiteral("0"), QStringLiteral("--settings-port"),
                   QStringLiteral("0"), QStringLiteral("--alias-port"), QStringLiteral("0"),
                   QStringLiteral("--name"), QStringLiteral("4986x"), QStringLiteral("--unit"),
                   QStringLiteral("9")});
    QString ready;
    ASSERT_TRUE(rigwell::testing::waitForReadyLine(program, QStringLiteral("ready"), 10000, &ready));
    const auto portOf = [&](const QString &key) {
        const qsizetype at = ready.indexOf(key + QLatin1Char('='));
        // Takes the text after "key=" up to the next space. A missing key gives 0, which makes the
        // connect below fail.
        return at < 0 ? 0 : ready.mid(at + key.size() + 1).section(QLatin1Char(' '), 0, 0).toUShort();
    };
    RawTcpClient console;
    ASSERT_TRUE(console.connectTo(portOf(QStringLiteral("console-port"))));
    console.send("10");
    EXPECT_EQ(console.receive(5), QByteArray("4986x"));
    RawTcpClient settings;
    ASSERT_TRUE(settings.connectTo(portOf(QStringLiteral("settings-port"))));
    settings.send(hex("00 00 00 00 00 00 00 6B 01"));
    // Byte 11 of the settings reply carries the unit given by --unit.
    EXPECT_EQ(quint8(settings.receive(13).at(11)), 9);
    EXPECT_NE(portOf(QStringLiteral("alias-port")), 0);
    program.kill();
    program.waitForFinished(3000);
}

} // namespace
