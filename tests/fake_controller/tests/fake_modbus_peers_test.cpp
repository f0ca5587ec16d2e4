// The fake controller against Modbus masters we did not write: mbpoll (TCP and RTU) and
// pymodbus (ASCII). Expected addresses and values are worked out by hand from the slot lists.

#include "fake_test_support.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace rigwell::fake;
using namespace rigwell::fake::testing;

namespace {

const QString kProgram = QStringLiteral(FAKE_CONTROLLER_PROGRAM);
const QString kMbpoll = QStringLiteral("/usr/bin/mbpoll");

// Starts the program and returns its ready line ("" when it does not get ready).
QString startProgram(QProcess &process, const QStringList &arguments)
{
    // Starts the program and reads stdout until a full first line beginning with "ready" has
    // arrived. It gives up when the process exits or 10 s pass. A first line that is not the ready
    // line keeps the loop waiting until the deadline.
    process.start(kProgram, arguments);
    QDeadlineTimer deadline(10000);
    QByteArray seen;
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        const qsizetype end = seen.indexOf('\n');
        // The check is on the start of everything seen, so later output can never turn into a
        // ready line once the first line was something else.
        if (end >= 0 && seen.startsWith("ready"))
            return QString::fromUtf8(seen.left(end));
    }
    return {};
}

void stopProgram(QProcess &process)
{
    // Asks the program to stop first, and kills it only if it has not finished within 3 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

quint16 portOf(const QString &readyLine)
{
    const auto match = QRegularExpression(QStringLiteral("modbus-port=(\\d+)")).match(readyLine);
    // Returns 0 when the ready line carries no port, which the tests reject with ASSERT_NE.
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

// Values mbpoll printed as "[ref]: value".
QList<int> mbpollValues(const QString &output)
{
    QList<int> values;
    // MultilineOption makes ^ match at every line start. Only "[ref]: value" lines count, so
    // headers and error text such as an illegal-address message give an empty list.
    static const QRegularExpression line(QStringLiteral("^\\[\\d+\\]:\\s+(-?\\d+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(output); it.hasNext();)
        values.append(it.next().captured(1).toInt());
    return values;
}

QStringList tcpLink(quint16 port)
{
    return {"-m", "tcp", "-p", QString::number(port), "127.0.0.1"};
}

QStringList rtuLink(const QString &device)
{
    return {"-m", "rtu", "-b", "9600", "-P", "none", device};
}

// mbpoll, once, 0-based references, unit 7, 1 s time-out; it writes when given values.
ProcessResult mbpoll(const QString &type, int reference, int count, const QStringList &link,
                     const QStringList &writeValues = {})
{
    // -a sets the unit, -0 makes references 0-based, -1 polls once, -o is the time-out in seconds,
    // -t is the data type and -r is the first reference.
    QStringList arguments = {"-a", "7", "-0", "-1", "-o", "1", "-t", type,
                             "-r", QString::number(reference)};
    if (writeValues.isEmpty()) // a write takes its count from the values
        arguments << "-c" << QString::number(count);
    // The write values go last, after the link arguments, as mbpoll's positional values.
    return runProcess(kMbpoll, arguments + link + writeValues);
}

} // namespace

// Slots 3552 (DI 0-7), empty, 34017, 3588: on-line bits at DI 8 (1), 9 (0), 10 (1), 11 (1).
TEST(FakeControllerProgram, MbpollReadsTheMapOverTcpAndRtu)
{
    rigwell::testing::PtyPair pty;
    ASSERT_TRUE(pty.start()) << "socat is needed";
    QProcess fake;
    // With port 0 the program picks the TCP port itself and reports it in the ready line, which
    // portOf reads back. The serial server listens on pty end A, and mbpoll talks to end B.
    const QString ready = startProgram(
        fake, {"--modbus-port", "0", "--serial", pty.endA(), "--unit", "7", "--slots",
               "3552,,34017,3588", "--set", "hr:316=2,hr:317=7,hr:318=30,hr:319=4",
               "--set", "di:3=1,co:2=1,ir:1=1234,hr:5=777"});
    ASSERT_FALSE(ready.isEmpty()) << fake.readAllStandardError().toStdString();
    EXPECT_TRUE(ready.contains(QStringLiteral("serial=") + pty.endA())) << ready.toStdString();
    const quint16 port = portOf(ready);
    ASSERT_NE(port, 0) << ready.toStdString();

    struct Read
    {
        const char *type;
        int reference;
        int count;
        QList<int> expected;
    };
    // The expected values come from the --set arguments and the header comment. DI 3 was set to 1,
    // and DI 8-11 are the on-line bits 1,0,1,1. Coil 2 is 1. Input register 1 is 1234. Holding
    // registers 316-319 and 5 hold the values that were set.
    const Read reads[] = {
        {"1", 0, 12, {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1}},
        {"0", 0, 9, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"3", 1000, 1, {3500}},
        {"3", 0, 2, {0, 1234}},
        {"4", 316, 4, {2, 7, 30, 4}},
        {"4", 5, 1, {777}},
    };
    // The same reads run over both links against one running process, so both servers answer from
    // the same state.
    const std::pair<const char *, QStringList> links[] = {{"tcp", tcpLink(port)},
                                                          {"rtu", rtuLink(pty.endB())}};
    for (const auto &[linkName, link] : links) {
        for (const Read &r : reads) {
            SCOPED_TRACE(std::string(linkName) + " -t " + r.type + " -r " + std::to_string(r.reference));
            const ProcessResult result = mbpoll(r.type, r.reference, r.count, link);
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(mbpollValues(result.output), r.expected) << result.output.toStdString();
        }
        // This trace labels only the out-of-range check below, since the per-read trace ended with
        // its loop body.
        SCOPED_TRACE(linkName);
        // Holding register 24 lies after the 24 registers of the 3588.
        const ProcessResult outside = mbpoll("4", 24, 1, link);
        // An exception reply gives no value lines, only mbpoll's error text.
        EXPECT_TRUE(mbpollValues(outside.output).isEmpty());
        EXPECT_TRUE(outside.output.contains(QStringLiteral("Illegal data address")))
            << outside.output.toStdString();
    }
    stopProgram(fake);
}

TEST(FakeControllerProgram, OnlineBitsFollowTheDiChannelsOfTheSlotList)
{
    struct Case
    {
        const char *slotList;
        // The first on-line bit equals the number of DI channels before it. For example,
        // "3554,34042,,3563" gives 8+16+4 = 28.
        int firstOnlineBit; // DITotal, worked out by hand
        // There is one on-line bit per slot, empty slots included. A slot is on-line (1) when it
        // names a model.
        QList<int> online;
    };
    const Case cases[] = {
        {",3540,,", 32, {0, 1, 0, 0}},
        {"34017", 0, {1}},
        {"3554,34042,,3563", 8 + 16 + 4, {1, 1, 0, 1}},
        {",,,,,,,3552", 8, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slotList);
        QProcess fake;
        const QString ready = startProgram(fake, {"--modbus-port", "0", "--unit", "7", "--slots", c.slotList});
        ASSERT_FALSE(ready.isEmpty()) << fake.readAllStandardError().toStdString();
        const QStringList link = tcpLink(portOf(ready));
        const ProcessResult bits = mbpoll("1", c.firstOnlineBit, int(c.online.size()), link);
        EXPECT_EQ(mbpollValues(bits.output), c.online) << bits.output.toStdString();
        // One bit past the last on-line bit must be refused. This shows the DI area ends exactly
        // at firstOnlineBit plus the slot count.
        const ProcessResult after = mbpoll("1", c.firstOnlineBit + int(c.online.size()), 1, link);
        EXPECT_TRUE(after.output.contains(QStringLiteral("Illegal data address")))
            << after.output.toStdString();
        stopProgram(fake);
    }
}

TEST(FakeControllerProgram, RefusesBadArguments)
{
    // Each argument list must make the program exit non-zero with a message prefixed
    // "fake-controller:". The last list fails because the serial device cannot be opened.
    const QStringList bad[] = {
        {"--unit", "7"},                                        // nothing to serve
        {"--modbus-port", "0", "--unit", "0"},                  // unit out of range
        {"--modbus-port", "0", "--slots", "1,2,3,4,5,6,7,8,9"}, // nine slots
        {"--modbus-port", "0", "--set", "xx:1=1"},              // unknown area
        {"--modbus-port", "0", "--set", "hr:1=70000"},          // value too big
        {"--serial", "/nonexistent/tty"},
    };
    for (const QStringList &arguments : bad) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProcessResult result = runProcess(kProgram, arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.contains(QStringLiteral("fake-controller:"))) << result.output.toStdString();
    }
}

namespace {

// The servers in this process; the masters run as processes while the event loop turns.
class FakeControllerWrites : public ::testing::Test
{
protected:
    // Unit 7 and the same slot list as the program test give the same map. TCP listens here, but
    // each test opens the serial server itself so it can choose the framing.
    void SetUp() override
    {
        state.setUnitId(7);
        ASSERT_TRUE(state.setSlotModels({"3552", "", "34017", "3588"}));
        ASSERT_TRUE(tcp.listen());
        ASSERT_TRUE(pty.start()) << "socat is needed";
    }

    // The state is declared before both servers because they take it by reference, and members are
    // built in declaration order.
    FakeControllerState state;
    FakeModbusTcpServer tcp{state};
    FakeModbusSerialServer serial{state};
    rigwell::testing::PtyPair pty;
};

} // namespace

TEST_F(FakeControllerWrites, MbpollWritesLandInTheState)
{
    ASSERT_TRUE(serial.open(pty.endA()));
    struct Write
    {
        const char *type;
        int reference;
        QStringList values;
        int function;
        ModbusArea area;
    };
    // mbpoll picks the single-item function codes (6, 5) for one value and the multiple ones (16,
    // 15) otherwise. The test checks which code reached the log.
    const Write writes[] = {
        {"4", 320, {"11", "22", "33"}, 16, ModbusArea::HoldingRegisters},
        {"4", 318, {"60"}, 6, ModbusArea::HoldingRegisters},
        {"0", 576, {"1", "0", "1"}, 15, ModbusArea::Coils},
        {"0", 2, {"1"}, 5, ModbusArea::Coils},
    };
    // The same writes run first over TCP, then over RTU on the same state.
    const std::pair<LinkKind, QStringList> links[] = {{LinkKind::Tcp, tcpLink(tcp.port())},
                                                      {LinkKind::SerialRtu, rtuLink(pty.endB())}};
    for (const auto &[linkKind, link] : links) {
        for (const Write &w : writes) {
            SCOPED_TRACE(std::string(linkKind == LinkKind::Tcp ? "tcp" : "rtu") + " -t " + w.type
                         + " -r " + std::to_string(w.reference));
            // The targets are zeroed before each write, so the RTU pass cannot pass on values left
            // by the TCP pass.
            for (int i = 0; i < w.values.size(); ++i)
                state.setReg(w.area, w.reference + i, 0);
            // The log is cleared so that exactly one entry is expected per mbpoll run.
            state.clearRequestLog();
            const ProcessResult result = mbpoll(w.type, w.reference, int(w.values.size()), link, w.values);
            ASSERT_TRUE(result.finished);
            EXPECT_TRUE(result.output.contains(QStringLiteral("Written"))) << result.output.toStdString();
            for (int i = 0; i < w.values.size(); ++i)
                EXPECT_EQ(state.reg(w.area, w.reference + i), w.values[i].toUInt()) << "offset " << i;
            ASSERT_EQ(state.requestLog().size(), 1);
            const RequestLogEntry &entry = state.requestLog().first();
            EXPECT_EQ(entry.link, linkKind);
            EXPECT_EQ(entry.function, w.function);
            EXPECT_EQ(entry.address, w.reference);
            EXPECT_EQ(entry.quantity, w.values.size());
        }
    }
}

TEST_F(FakeControllerWrites, PymodbusTalksAsciiToTheSerialServer)
{
    // ASCII framing is chosen here, so the log entries must show SerialAscii rather than
    // SerialRtu.
    ASSERT_TRUE(serial.open(pty.endA(), FakeModbusSerialServer::Framing::Ascii));
    // Only 316 and 319 are set in this fixture, so the expected watchdog read is [2, 0, 0, 4] with
    // 317-318 left at 0.
    state.setHoldingRegister(316, 2);
    state.setHoldingRegister(319, 4);
    const char *script = R"(
import sys
from pymodbus.client import ModbusSerialClient
from pymodbus.transaction import ModbusAsciiFramer
c = ModbusSerialClient(port=sys.argv[1], framer=ModbusAsciiFramer, baudrate=9600, timeout=2)
assert c.connect()
print('watchdog', c.read_holding_registers(316, 4, slave=7).registers)
print('probe', c.read_input_registers(1000, 1, slave=7).registers)
print('write', c.write_registers(1000, [0x5257, 0x4D42, 19, 1], slave=7).isError())
print('outside', c.read_holding_registers(448, 1, slave=7).exception_code)
c.close()
)";
    // The script runs through -c, and the pty end B path becomes sys.argv[1].
    const ProcessResult result = runProcess(QStringLiteral("/usr/bin/python3"),
                                            {"-c", script, pty.endB()});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("watchdog [2, 0, 0, 4]"))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("probe [3500]")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("write False")));
    // Holding register 448 is outside the map, so pymodbus reports exception code 2.
    EXPECT_TRUE(result.output.contains(QStringLiteral("outside 2")));
    EXPECT_EQ(state.holdingRegister(1000), 0x5257);
    // The first and last registers of the four-register write confirm that the whole block landed.
    EXPECT_EQ(state.holdingRegister(1003), 1);
    ASSERT_FALSE(state.requestLog().isEmpty());
    EXPECT_EQ(state.requestLog().first().link, LinkKind::SerialAscii);
}
