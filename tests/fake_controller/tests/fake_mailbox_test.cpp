// The command mailbox of the fake serial controller, driven over a pty pair by a small frame
// writer of this test: the guard check, answers at 1100, what set commands change, refused
// blocks, several unit ids and the faults the link tests inject, in RTU and ASCII.

#include "fake_test_support.h"

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_mailbox.h"
#include "fake_controller/fake_modbus_frames.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "support/pty_pair.h"

#include <QSerialPort>

#include <gtest/gtest.h>

#include <optional>

using namespace rigwell::fake;
using namespace rigwell::fake::testing;

namespace {

using Words = QList<quint16>;
using Framing = FakeModbusSerialServer::Framing;

// The two guard words that must open a block written at 1000 for the mailbox to run it.
constexpr quint16 kG0 = 0x5257;
constexpr quint16 kG1 = 0x4D42;

// Builds a function 16 PDU: the start address, the word count, a byte count of twice the words,
// and then each word with its high byte first.
QByteArray writeRegistersPdu(quint16 address, const Words &words)
{
    QByteArray pdu;
    pdu.append(char(16));
    pdu.append(char(address >> 8)).append(char(address & 0xFF));
    pdu.append(char(words.size() >> 8)).append(char(words.size() & 0xFF));
    pdu.append(char(2 * words.size()));
    for (quint16 w : words)
        pdu.append(char(w >> 8)).append(char(w & 0xFF));
    return pdu;
}

QByteArray readPdu(quint8 function, quint16 address, quint16 count)
{
    QByteArray pdu;
    pdu.append(char(function));
    pdu.append(char(address >> 8)).append(char(address & 0xFF));
    pdu.append(char(count >> 8)).append(char(count & 0xFF));
    return pdu;
}

// The words of a read reply; empty for anything else.
Words replyWords(const QByteArray &pdu)
{
    Words words;
    // Takes only a function 3 or 4 reply whose byte count matches the rest of the PDU, so
    // exception replies and write acks give an empty list.
    if (pdu.size() < 2 || (pdu[0] != 3 && pdu[0] != 4) || pdu.size() != 2 + quint8(pdu[1]))
        return words;
    for (int i = 2; i + 1 < pdu.size(); i += 2)
        words.append(quint16((quint8(pdu[i]) << 8) | quint8(pdu[i + 1])));
    return words;
}

// The master's end of the line: writes request frames and takes whole reply frames apart.
class FrameWriter
{
public:
    bool open(const QString &path, Framing framing)
    {
        m_framing = framing;
        m_port.setPortName(path);
        // Connected before the port is opened, so every byte that arrives goes into m_buffer,
        // where take() parses it.
        QObject::connect(&m_port, &QSerialPort::readyRead, [this] { m_buffer += m_port.readAll(); });
        return m_port.open(QIODevice::ReadWrite);
    }

    void send(quint8 unit, const QByteArray &pdu)
    {
        m_port.write(m_framing == Framing::Rtu ? encodeRtu(unit, pdu) : encodeAscii(unit, pdu));
    }

    // The next whole reply, or nothing when none came in time.
    std::optional<SerialFrame> next(int timeoutMs = 3000)
    {
        std::optional<SerialFrame> frame;
        // Polls take() until it yields a frame or the time runs out; a frame is removed from the
        // buffer as it is taken.
        waitFor([&] { return bool(frame = take()); }, timeoutMs);
        return frame;
    }

    // One request and its reply PDU ("" when no reply came).
    QByteArray request(quint8 unit, const QByteArray &pdu)
    {
        send(unit, pdu);
        const auto frame = next();
        return frame ? frame->pdu : QByteArray();
    }

    QByteArray writeBlock(quint8 unit, const Words &block)
    {
        return request(unit, writeRegistersPdu(1000, block));
    }
    QByteArray command(quint8 unit, const Words &codeAndData)
    {
        // Prefixes the guard words, so the ack's quantity is always two more than the command and
        // its data.
        return writeBlock(unit, Words{kG0, kG1} + codeAndData);
    }
    Words readAnswer(quint8 unit, quint16 count)
    {
        return replyWords(request(unit, readPdu(3, 1100, count)));
    }

private:
    std::optional<SerialFrame> take()
    {
        if (m_framing == Framing::Ascii) {
            // An ASCII frame lies between ':' and CRLF. Any bytes before the ':' are dropped
            // together with the frame.
            const qsizetype start = m_buffer.indexOf(':');
            const qsizetype end = m_buffer.indexOf("\r\n", start);
            if (start < 0 || end < 0)
                return std::nullopt;
            const QByteArray body = m_buffer.mid(start + 1, end - start - 1);
            m_buffer.remove(0, end + 2);
            return decodeAsciiBody(body);
        }
        if (m_buffer.size() < 3)
            return std::nullopt;
        const quint8 fn = quint8(m_buffer[1]);
        // The RTU length follows from the function code. An exception is unit, function, code and
        // CRC, which makes 5 bytes. A read of functions 1 to 4 is 5 bytes plus its byte count.
        // Anything else is taken as a write echo of 8 bytes. The byte count sits at index 2, which
        // is why 3 bytes are needed first.
        const int length = (fn & 0x80) ? 5 : (fn >= 1 && fn <= 4) ? 5 + quint8(m_buffer[2]) : 8;
        if (m_buffer.size() < length)
            return std::nullopt;
        const QByteArray frame = m_buffer.left(length);
        m_buffer.remove(0, length);
        // The CRC covers everything except its own two bytes, which come low byte first. A
        // mismatch returns the PDU "bad crc", so a comparison fails on a visible value rather than
        // timing out.
        const quint16 crc = crc16Modbus(QByteArrayView(frame).first(length - 2));
        if (quint8(frame[length - 2]) != (crc & 0xFF) || quint8(frame[length - 1]) != (crc >> 8))
            return SerialFrame{quint8(frame[0]), QByteArray("bad crc")};
        return SerialFrame{quint8(frame[0]), frame.mid(1, length - 3)};
    }

    Framing m_framing = Framing::Rtu;
    QSerialPort m_port;
    QByteArray m_buffer;
};

const QByteArray kAck = writeRegistersPdu(1000, {}).left(3); // 10 03 E8, then the quantity

QByteArray ackOf(int quantity)
{
    QByteArray ack = kAck;
    ack.append(char(quantity >> 8)).append(char(quantity & 0xFF));
    return ack;
}

// An exception reply to function 16, which is 0x10 with the 0x80 bit set, carrying exception code
// 3.
const QByteArray kRefusedReply = QByteArray::fromHex("9003");

// Slots: 34017, empty, 3580, 3550, 3593, 34040, 34026P (seven slots: the controller reports 8).
class FakeMailboxTest : public ::testing::TestWithParam<Framing>
{
protected:
    // The fake answers units 3 and 5. The versions set here answer commands 12 and 14, and the
    // console settings feed the other reads. The pty pair runs through socat, and both ends use
    // the framing of the test's parameter.
    void SetUp() override
    {
        ASSERT_TRUE(controller.setUnitIds({3, 5}));
        std::vector<FakeSlot> slotList(7);
        const char *models[] = {"34017", "", "3580", "3550", "3593", "34040", "34026P"};
        for (size_t s = 0; s < slotList.size(); ++s)
            slotList[s].model = QString::fromLatin1(models[s]);
        slotList[2].channelMode[1] = 3;
        slotList[3].dioMask = 0x003F;
        slotList[4].axisEnable = {true, false, true};
        slotList[5].diCounterEnable[0] = true;
        slotList[5].diCounterEnable[31] = true;
        ASSERT_TRUE(controller.setSlots(slotList));
        controller.setVersions({176, 168});

        FakeConsoleSlot &ai = console.consoleSlots[0];
        ai.rangeCodes[3] = 0x08;
        ai.rangeCodes[4] = 0x00;
        // A range code of -1 is answered as 0xFFFF, which is the "no range code" case.
        ai.rangeCodes[5] = -1;
        ai.aiOffsets[2] = -5;
        ai.aiOffsets[19] = 7;
        FakeConsoleSlot &counter = console.consoleSlots[2];
        counter.counterXor[1] = 1;
        counter.lpfStatus[1] = 1;
        counter.lpfUs[1] = 300;
        counter.freqMode[1] = 2;
        console.consoleSlots[4].axisMode = {1, 3, 2};
        console.consoleSlots[6].realModel = QStringLiteral("34026");
        console.modbusLibDate = QStringLiteral("aug 28 2024");
        console.ioLibDate = QStringLiteral("Feb 1 2024");
        console.freezeIoConfig = true;
        // 115200 is 0x1C200, so command 35 answers it as a low word of 0xC200 followed by a high
        // word of 1.
        console.comPorts[2] = FakeComPort{115200, 8, 1, 1, 3, 250};

        ASSERT_TRUE(pty.start()) << "socat is needed";
        ASSERT_TRUE(server.open(pty.endA(), GetParam())) << server.errorString().toStdString();
        ASSERT_TRUE(line.open(pty.endB(), GetParam()));
    }

    FakeControllerState controller;
    FakeConsoleState console{controller};
    FakeMailbox mailbox{console};
    rigwell::testing::PtyPair pty;
    FakeModbusSerialServer server{controller};
    FrameWriter line;
};

// One character per word, padded with zeros to count. "Feb 1 2024" has 10 characters, so its
// eleventh word is 0.
Words chars(const char *text, int count)
{
    Words words(count, 0);
    for (int i = 0; text[i] && i < count; ++i)
        words[i] = quint8(text[i]);
    return words;
}

} // namespace

TEST_P(FakeMailboxTest, ReadCommandsLeaveTheirAnswerAt1100)
{
    struct Case
    {
        const char *what;
        Words command;
        Words answer;
    };
    // Only channels 0 and 31 of slot 5 were enabled in SetUp.
    Words counters(32, 0);
    counters[0] = counters[31] = 1;
    Words offsets(20, 0);
    offsets[2] = quint16(-5);
    offsets[19] = 7;
    // Command 2 answers an id and then a series for the slot. Slot 7 lies past the seven slots yet
    // is answered as empty, while slot 8 is refused. Command 3 answers from the detected model,
    // realModel 34026, and falls back to the named model when none is set.
    const Case cases[] = {
        {"slot count", {1}, {8}},
        {"34-series module", {2, 0}, {17, 34}},
        {"empty slot", {2, 1}, {FakeMailbox::kEmptySlot, 0}},
        {"named 34-series module", {2, 6}, {206, 34}},
        {"35-series module", {2, 2}, {80, 35}},
        {"slot beyond the list", {2, 7}, {FakeMailbox::kEmptySlot, 0}},
        {"detected module", {3, 6}, {26, 34}},
        {"detected module where none differs", {3, 0}, {17, 34}},
        {"range code", {6, 0, 3}, {8}},
        {"range code 00", {6, 0, 4}, {0}},
        {"no range code", {6, 0, 5}, {0xFFFF}},
        {"Modbus library version", {12}, {176}},
        {"Modbus library date", {13}, chars("aug 28 2024", 11)},
        {"I/O library version", {14}, {168}},
        {"short I/O library date ends in 0", {15}, chars("Feb 1 2024", 11)},
        {"DI counter enables", {17, 5}, counters},
        {"freeze flag in word 1", {18}, {0, 1}},
        {"AI offsets", {21, 0}, offsets},
        {"3580 channel", {22, 2, 1}, {3, 1, 1, 300, 2}},
        {"3584 channel", {25, 2, 1}, {3, 1, 1, 300, 2}},
        {"34084 channel", {36, 2, 0}, {0, 0, 0, 0, 0}},
        {"3550 split", {28, 3}, {0x3F}},
        {"axis modes", {30, 4}, {1, 3, 2}},
        {"axis enables", {32, 4}, {1, 0, 1}},
        {"COM port, baud rate low word first, mode before time-out", {35, 2},
         {0xC200, 1, 8, 1, 1, 3, 250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(line.command(5, c.command).toHex(' '), ackOf(int(c.command.size()) + 2).toHex(' '));
        // One word more than the answer: the rest of the answer area is cleared.
        EXPECT_EQ(line.readAnswer(5, quint16(c.answer.size() + 1)), c.answer + Words{0});
    }
    // There is one log entry per case. The entry's data holds only the words after the command
    // word, so for command 35 it is {2}.
    ASSERT_EQ(mailbox.log().size(), qsizetype(std::size(cases)));
    const MailboxLogEntry &last = mailbox.log().constLast();
    EXPECT_TRUE(last.guarded);
    EXPECT_TRUE(last.executed);
    EXPECT_EQ(last.unit, 5);
    EXPECT_EQ(last.command, 35);
    EXPECT_EQ(last.data, Words{2});
}

TEST_P(FakeMailboxTest, SetCommandsChangeWhatTheNextReadAnswers)
{
    struct Case
    {
        const char *what;
        Words set;
        Words read;
        Words answer;
    };
    Words counters(32, 0);
    counters[1] = counters[17] = 1;
    // Command 16 takes the slot and then all 32 flags, here channels 1 and 17.
    Words setCounters = {16, 5};
    setCounters += counters;
    Words offsets(20, 0);
    offsets[2] = quint16(-5);
    offsets[7] = quint16(-10);
    offsets[19] = 7;
    // Each case sets, then issues a read command, then reads the answer at 1100. In the COM port
    // rows the set gives the time-out before the mode, while the read answers the mode before the
    // time-out, as 200 and 3 show. 40000 fits in one unsigned word.
    const Case cases[] = {
        {"range code", {7, 0, 6, 0x0A}, {6, 0, 6}, {0x0A}},
        {"DI counter enables", setCounters, {17, 5}, counters},
        {"freeze flag off", {19, 0}, {18}, {0, 0}},
        {"AI offset", {20, 0, 7, quint16(-10)}, {21, 0}, offsets},
        {"3580 channel", {23, 2, 4, 1, 1, 0, 150, 1}, {22, 2, 4}, {1, 1, 0, 150, 1}},
        {"3584 channel", {26, 2, 5, 2, 0, 1, 40000, 2}, {25, 2, 5}, {2, 0, 1, 40000, 2}},
        {"34084 channel", {37, 2, 6, 4, 1, 1, 10, 0}, {36, 2, 6}, {4, 1, 1, 10, 0}},
        {"3580 factory settings", {24, 2}, {22, 2, 1}, {0, 0, 0, 0, 0}},
        {"3584 factory settings", {27, 2}, {25, 2, 5}, {0, 0, 0, 0, 0}},
        {"34084 factory settings", {38, 2}, {36, 2, 6}, {0, 0, 0, 0, 0}},
        {"3550 split", {29, 3, 0x00FF}, {28, 3}, {0xFF}},
        {"axis modes", {31, 4, 2, 2, 1}, {30, 4}, {2, 2, 1}},
        {"axis enables", {33, 4, 0, 1, 1}, {32, 4}, {0, 1, 1}},
        {"COM port at 115200", {34, 1, 0xC200, 1, 8, 0, 1, 200, 3}, {35, 1}, {0xC200, 1, 8, 0, 1, 3, 200}},
        {"COM port at 9600, time-out before mode", {34, 3, 9600, 0, 7, 2, 2, 500, 6}, {35, 3},
         {9600, 0, 7, 2, 2, 6, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(line.command(3, c.set).toHex(' '), ackOf(int(c.set.size()) + 2).toHex(' '));
        ASSERT_EQ(line.command(3, c.read).toHex(' '), ackOf(int(c.read.size()) + 2).toHex(' '));
        EXPECT_EQ(line.readAnswer(3, quint16(c.answer.size())), c.answer);
    }
    // Both links of one fake agree: the console's settings hold what the mailbox set.
    EXPECT_EQ(console.consoleSlots[0].rangeCodes[6], 0x0A);
    EXPECT_FALSE(console.freezeIoConfig);
    EXPECT_EQ(console.comPorts[1].baudRate, 115200u);
    EXPECT_EQ(console.comPorts[3].timeout, 500);
    EXPECT_EQ(console.comPorts[3].mode, 6);
    // Settings that change a module's points lay the areas out again.
    EXPECT_EQ(controller.layout().points[3].di, 8);
    EXPECT_EQ(controller.layout().points[3].doBits, 8);
    EXPECT_EQ(controller.layout().points[4].di, 2);
    EXPECT_EQ(controller.layout().diCounterCount, 2);
}

TEST_P(FakeMailboxTest, BlockWithoutTheGuardWordsIsStoredButNotRun)
{
    controller.setHoldingRegister(1100, 0xBEEF);
    // These blocks have a wrong second word, the guard words swapped, or no guard at all.
    const Words blocks[] = {{kG0, 0x4D43, 1}, {kG1, kG0, 1}, {1}};
    for (const Words &block : blocks) {
        ASSERT_EQ(line.writeBlock(5, block).toHex(' '), ackOf(int(block.size())).toHex(' '));
        for (int i = 0; i < block.size(); ++i)
            EXPECT_EQ(controller.holdingRegister(1000 + i), block[i]);
        EXPECT_EQ(controller.holdingRegister(1100), 0xBEEF);
    }
    // The guard words must open the block at 1000 itself.
    ASSERT_EQ(line.request(5, writeRegistersPdu(1001, {kG0, kG1, 1})).toHex(' '),
              QByteArray::fromHex("100" "3E90003").toHex(' '));
    EXPECT_EQ(controller.holdingRegister(1100), 0xBEEF);

    // The write at 1001 was acked and stored but adds no mailbox entry, so only the three blocks
    // at 1000 are logged.
    ASSERT_EQ(mailbox.log().size(), 3);
    EXPECT_FALSE(mailbox.log().at(0).guarded);
    EXPECT_FALSE(mailbox.log().at(0).executed);
    EXPECT_EQ(mailbox.log().at(0).command, 1);
    EXPECT_EQ(mailbox.log().at(2).command, 0) << "a block of one word has no command word";
    EXPECT_TRUE(mailbox.executedCommands().isEmpty());

    // The same command word runs once the guard words are in place, and it leaves the slot count
    // of 8 at 1100.
    ASSERT_EQ(line.command(5, {1}).toHex(' '), ackOf(3).toHex(' '));
    EXPECT_EQ(controller.holdingRegister(1100), 8);
    EXPECT_EQ(mailbox.executedCommands(), Words{1});
}

TEST_P(FakeMailboxTest, MalformedCommandsAreRefusedAndChangeNothing)
{
    controller.setHoldingRegister(1100, 0xBEEF);
    // Every one of these commands is guarded, so each refusal comes from its own content. Com
    // ports run from 1 to 4.
    const Words commands[] = {
        {},                        // no command word
        {4},                       // not a command
        {1, 0},                    // a word too many
        {2},                       // slot missing
        {2, 8},                    // slot out of range
        {6, 0, 20},                // channel out of range
        {22, 2, 8},                // counter channel out of range
        {19, 2},                   // flag other than 0 or 1
        {35, 0},                   // no port 0
        {35, 5},                   // four ports
        {34, 1, 9600, 0, 256, 0, 1, 200, 3}, // data bits do not fit a byte
        {16, 5, 1},                // 32 enables expected
    };
    for (const Words &command : commands) {
        SCOPED_TRACE(::testing::PrintToString(command));
        EXPECT_EQ(line.command(5, command).toHex(' '), kRefusedReply.toHex(' '));
    }
    EXPECT_EQ(controller.holdingRegister(1100), 0xBEEF);
    EXPECT_EQ(console.comPorts[1].dataBits, 8);
    EXPECT_TRUE(console.freezeIoConfig);
    ASSERT_EQ(mailbox.log().size(), qsizetype(std::size(commands)));
    // Each refused command is logged as guarded and not run, with exception 3.
    for (const MailboxLogEntry &entry : mailbox.log()) {
        EXPECT_TRUE(entry.guarded);
        EXPECT_FALSE(entry.executed);
        EXPECT_EQ(entry.exception, 3);
    }
}

TEST_P(FakeMailboxTest, EveryListedUnitIdAnswersFromOneState)
{
    // Both requests are sent before any reply is read, so the first frame to come back shows that
    // unit 9 got none.
    line.send(9, readPdu(4, 1000, 1));
    line.send(3, readPdu(4, 1000, 1));
    auto frame = line.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->unit, 3) << "unit 9 is not answered";
    EXPECT_EQ(replyWords(frame->pdu), Words{3500});

    // A command through one id, its answer through the other.
    ASSERT_EQ(line.command(5, {2, 2}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(3, 2), (Words{80, 35}));
    ASSERT_EQ(mailbox.log().size(), 1);
    EXPECT_EQ(mailbox.log().at(0).unit, 5);
    EXPECT_EQ(mailbox.log().at(0).link, GetParam() == Framing::Rtu ? LinkKind::SerialRtu : LinkKind::SerialAscii);
    // The four requests are the unit 9 read, the unit 3 read, the command write, and the answer
    // read.
    ASSERT_EQ(controller.requestLog().size(), 4);
    EXPECT_FALSE(controller.requestLog().at(0).answered);
    EXPECT_EQ(controller.requestLog().at(0).unit, 9);
}

TEST_P(FakeMailboxTest, InjectedFaultsHitTheMailboxRequests)
{
    // A silenced or refused write does not reach the mailbox.
    controller.addSilence(16, 1000, 1);
    controller.addException(16, 1000, 6, 1);
    line.send(5, writeRegistersPdu(1000, {kG0, kG1, 19, 0}));
    EXPECT_EQ(line.command(5, {19, 0}).toHex(' '), QByteArray::fromHex("9006").toHex(' '))
        << "the silenced write has no reply; the next one gets the exception";
    EXPECT_TRUE(console.freezeIoConfig);
    EXPECT_TRUE(mailbox.log().isEmpty());
    ASSERT_EQ(line.command(5, {19, 0}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_FALSE(console.freezeIoConfig);

    // A late answer: the read sent after it is answered first.
    ASSERT_EQ(line.command(5, {1}).toHex(' '), ackOf(3).toHex(' '));
    // Only the first read, of one word, is delayed by 500 ms, so the two-word read sent after it
    // is answered first.
    controller.addDelay(3, 1100, 500, 1);
    line.send(5, readPdu(3, 1100, 1));
    line.send(5, readPdu(3, 1100, 2));
    const auto first = line.next();
    const auto second = line.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(replyWords(first->pdu), (Words{8, 0}));
    EXPECT_EQ(replyWords(second->pdu), Words{8});

    // Three silent reads, then the answer.
    controller.addSilence(3, 1100, 3);
    for (int i = 0; i < 3; ++i)
        line.send(5, readPdu(3, 1100, 1));
    EXPECT_EQ(line.readAnswer(5, 1), Words{8});
    // Six reads of 1100: two in the delay part, three silenced, and the one readAnswer that was
    // answered.
    int reads = 0;
    int unanswered = 0;
    for (const RequestLogEntry &e : controller.requestLog()) {
        if (e.function == 3 && e.address == 1100) {
            ++reads;
            unanswered += e.answered ? 0 : 1;
        }
    }
    EXPECT_EQ(reads, 6);
    EXPECT_EQ(unanswered, 3);
}

TEST_P(FakeMailboxTest, AnswerOverrideReplacesTheComputedWords)
{
    // The third argument limits this override to slot 0, while the override of command 19 applies
    // whatever its data.
    mailbox.setAnswer(2, {171, 34}, 0);
    mailbox.setAnswer(19, {0xAAAA});
    ASSERT_EQ(line.command(5, {2, 0}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(5, 2), (Words{171, 34}));
    ASSERT_EQ(line.command(5, {2, 2}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(5, 2), (Words{80, 35})) << "only slot 0 is overridden";
    ASSERT_EQ(line.command(5, {19, 0}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(5, 1), Words{0xAAAA});
    EXPECT_FALSE(console.freezeIoConfig) << "an overridden set command still sets";
    mailbox.clearAnswers();
    ASSERT_EQ(line.command(5, {2, 0}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(5, 2), (Words{17, 34}));
}

// Runs every TEST_P once with RTU framing and once with ASCII, naming the instances Rtu and Ascii.
INSTANTIATE_TEST_SUITE_P(Framings, FakeMailboxTest, ::testing::Values(Framing::Rtu, Framing::Ascii),
                         [](const auto &info) {
                             return info.param == Framing::Rtu ? std::string("Rtu") : std::string("Ascii");
                         });

TEST(FakeModuleIdCode, NamesTheModelsThePairCanGive)
{
    struct Case
    {
        const char *model;
        std::optional<std::pair<int, int>> code;
    };
    // These cases pin down the mapping, including the suffixed models; a model it cannot code, the
    // empty name among them, gives no value.
    const Case cases[] = {
        {"34017", {{17, 34}}},   {"34005", {{5, 34}}},     {"34040", {{40, 34}}},
        {"34H17", {{207, 34}}},  {"34017Z", {{171, 34}}},  {"34026P", {{206, 34}}},
        {"3517", {{17, 35}}},    {"3580", {{80, 35}}},     {"3514-SE", {{141, 35}}},
        {"3517-SE", {{177, 35}}}, {"3515-12", std::nullopt}, {"34017R", std::nullopt},
        {"3524U", std::nullopt}, {"3500", std::nullopt},   {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        const auto code = fakeModuleIdCode(QString::fromLatin1(c.model));
        ASSERT_EQ(code.has_value(), c.code.has_value());
        if (code) {
            EXPECT_EQ(code->id, c.code->first);
            EXPECT_EQ(code->series, c.code->second);
        }
    }
}

TEST(FakeMailboxProgram, ServesTheListedUnitsOnASerialDevice)
{
    rigwell::testing::PtyPair pty;
    ASSERT_TRUE(pty.start()) << "socat is needed";
    QProcess fake;
    // The empty entry in --slots leaves slot 1 empty.
    fake.start(QStringLiteral(FAKE_CONTROLLER_PROGRAM),
               {"--serial", pty.endA(), "--ascii", "--unit", "3,5", "--slots", "34017,,3580"});
    ASSERT_TRUE(rigwell::testing::waitForReadyLine(fake, QStringLiteral("ready")))
        << fake.readAllStandardError().toStdString();

    FrameWriter line;
    ASSERT_TRUE(line.open(pty.endB(), Framing::Ascii));
    // A request to unit 4, which is not listed, gets no reply, so the next frame read is the ack
    // for unit 3.
    line.send(4, readPdu(4, 1000, 1));
    ASSERT_EQ(line.command(3, {2, 2}).toHex(' '), ackOf(4).toHex(' '));
    EXPECT_EQ(line.readAnswer(5, 3), (Words{80, 35, 0}));
    EXPECT_EQ(line.command(5, {1}).toHex(' '), ackOf(3).toHex(' '));
    EXPECT_EQ(line.readAnswer(3, 1), Words{4});
    fake.kill();
    fake.waitForFinished(3000);

    // A --unit list that contains 0 is refused with exit code 2 and a message naming the option.
    const ProcessResult bad = runProcess(QStringLiteral(FAKE_CONTROLLER_PROGRAM),
                                         {"--serial", pty.endA(), "--unit", "3,0"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.output.contains(QStringLiteral("bad --unit"))) << bad.output.toStdString();
}
