// The master against a Modbus server we did not write (pymodbus), over TCP and over a pty pair
// with RTU and ASCII framing: what the server holds is what we read, what we write is what it holds.
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "core/modbus/modbus_master.h"
#include "master_test_support.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

using namespace rigwell::modbus;
using namespace rigwell::modbus::testing;

namespace {

// Drives the Python server through text command lines: "get table address count" answers with a
// leading word followed by the values, and "set table address values…" answers "ok" on success.
class PymodbusServer
{
public:
    bool start(Transport transport, quint16 port, const QString &device)
    {
        // Indexed by int(transport), so this order must match the Transport enumerator values.
        static const char *modes[] = {"tcp", "rtu", "ascii"};
        QStringList args{QStringLiteral("--mode"), QString::fromLatin1(modes[int(transport)])};
        if (transport == Transport::Tcp)
            args << QStringLiteral("--port") << QString::number(port);
        else
            args << QStringLiteral("--device") << device;
        return m_process.startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/modbus_server.py"), args);
    }

    QString command(const QString &line) { return m_process.command(line); }

    QList<int> get(const QString &table, int address, int count)
    {
        const QStringList words = command(QStringLiteral("get %1 %2 %3").arg(table).arg(address).arg(count))
                                      .split(' ', Qt::SkipEmptyParts);
        QList<int> values;
        // The first reply word is skipped. An unexpected reply yields a short or empty list, which
        // fails the caller's comparison rather than throwing.
        for (qsizetype i = 1; i < words.size(); ++i)
            values.append(words[i].toInt());
        return values;
    }

    bool set(const QString &table, int address, const QList<int> &values)
    {
        QString line = QStringLiteral("set %1 %2").arg(table).arg(address);
        for (int v : values)
            line += ' ' + QString::number(v);
        return command(line) == QStringLiteral("ok");
    }

private:
    rigwell::testing::PeerProcess m_process;
};

// Distinct, full-range register values and an irregular bit pattern.
int registerPattern(int i) { return int((quint32(i + 1) * 40503u) & 0xFFFF); }
// (i*7) % 5 repeats every five items, giving 1,0,0,1,0.
int bitPattern(int i) { return (i * 7) % 5 < 2 ? 1 : 0; }

// Runs every test once per transport. Serial runs give end B of a pty pair to the server and end A
// to the master.
class ModbusPymodbusTest : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Transport::Tcp) {
            const quint16 port = rigwell::testing::freeTcpPort();
            ASSERT_TRUE(m_server.start(Transport::Tcp, port, {}));
            configureTcp(m_master, port);
        } else {
            ASSERT_TRUE(m_pty.start());
            ASSERT_TRUE(m_server.start(GetParam(), 0, m_pty.endB()));
            configureSerial(m_master, m_pty.endA(), GetParam() == Transport::Ascii);
        }
        // Each request waits up to this long for its reply before timing out.
        m_master.TimeoutMs = 2000; // a Python server on a busy machine
        ASSERT_TRUE(m_master.OpenLink());
    }

    // Starts the request and blocks for up to 10 s until the recorder sees its result, then
    // returns that result code.
    int run(int handle) { m_master.RunRequest(handle); return m_recorder.waitForResult(handle, 10000); }

    rigwell::testing::PtyPair m_pty;
    PymodbusServer m_server;
    ModbusMaster m_master;
    // Declared after m_master so that the master already exists when the recorder is constructed
    // from it.
    ResultRecorder m_recorder{m_master};
};

TEST_P(ModbusPymodbusTest, ReadsWhatTheServerHolds)
{
    struct Case { quint8 function; const char *table; int address; int quantity; };
    // The standard caps a read at 125 registers or 2000 bits. So 300 registers split into
    // 125+125+50, and 2100 inputs split into 2000+100.
    const Case cases[] = {
        {ReadHoldingRegisters, "hr", 100, 10},
        {ReadInputRegisters, "ir", 200, 7},
        {ReadCoils, "co", 300, 19},
        {ReadDiscreteInputs, "di", 400, 13},
        {ReadHoldingRegisters, "hr", 1000, 300}, // three requests
        {ReadDiscreteInputs, "di", 500, 2100},   // two requests
    };
    // Each case gets a fresh handle, so no definition is reused.
    int handle = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " quantity " + std::to_string(c.quantity));
        const bool bits = isBitFunction(c.function);
        QList<int> values;
        for (int i = 0; i < c.quantity; ++i)
            values.append(bits ? bitPattern(i) : registerPattern(i));
        // The server is loaded before the read, so the values read can only have come from it.
        ASSERT_TRUE(m_server.set(QString::fromLatin1(c.table), c.address, values));

        switch (c.function) {
        case ReadCoils: m_master.DefineReadCoils(handle, 1, c.address, c.quantity, 1000); break;
        case ReadDiscreteInputs: m_master.DefineReadDiscreteInputs(handle, 1, c.address, c.quantity, 1000); break;
        case ReadHoldingRegisters: m_master.DefineReadHoldingRegisters(handle, 1, c.address, c.quantity, 1000); break;
        default: m_master.DefineReadInputRegisters(handle, 1, c.address, c.quantity, 1000); break;
        }
        ASSERT_EQ(run(handle), NoError);
        for (int i = 0; i < c.quantity; ++i) {
            if (bits)
                ASSERT_EQ(m_master.CoilValue(handle, i), values[i] == 1) << "item " << i;
            else
                ASSERT_EQ(m_master.RegisterValue(handle, i), qint16(values[i])) << "item " << i;
        }
        ++handle;
    }
}

TEST_P(ModbusPymodbusTest, WritesReachTheServer)
{
    // Single coil and register.
    m_master.DefineWriteCoil(1, 1, 510, 1000);
    m_master.setCoilValue(1, 0, true);
    ASSERT_EQ(run(1), NoError);
    // Reading 509 to 511 also checks that the neighbouring coils stay clear.
    EXPECT_EQ(m_server.get("co", 509, 3), QList<int>({0, 1, 0}));

    m_master.DefineWriteRegister(2, 1, 610, 1000);
    // -2 is stored as its 16-bit two's complement, 0xFFFE.
    m_master.setRegisterValue(2, 0, -2);
    ASSERT_EQ(run(2), NoError);
    EXPECT_EQ(m_server.get("hr", 610, 1), QList<int>({0xFFFE}));

    // Multiple coils and registers; 130 registers need two requests.
    struct Case { bool bits; int address; int quantity; };
    // A write-multiple-registers request carries at most 123 registers, so 130 needs two requests.
    // Handle 3 is reused and redefined for each case.
    for (const Case &c : {Case{true, 700, 21}, Case{false, 800, 10}, Case{false, 1200, 130}}) {
        SCOPED_TRACE("write of " + std::to_string(c.quantity) + " at " + std::to_string(c.address));
        QList<int> expected;
        for (int i = 0; i < c.quantity; ++i) {
            // The patterns are shifted by 1 and 3 so the written data differs from the data in the
            // read test.
            expected.append(c.bits ? bitPattern(i + 1) : registerPattern(i + 3));
            if (c.bits)
                m_master.setCoilValue(3, i, expected[i] == 1);
            else
                m_master.setRegisterValue(3, i, expected[i]);
        }
        if (c.bits)
            m_master.DefineWriteCoils(3, 1, c.address, c.quantity, 1000);
        else
            m_master.DefineWriteRegisters(3, 1, c.address, c.quantity, 1000);
        ASSERT_EQ(run(3), NoError);
        EXPECT_EQ(m_server.get(c.bits ? "co" : "hr", c.address, c.quantity), expected);
    }
}

TEST_P(ModbusPymodbusTest, LongValueHasTheLowWordAtTheLowerAddress)
{
    m_master.DefineWriteRegisters(1, 1, 900, 4, 1000);
    m_master.setLongValue(1, 0, 0x12345678);
    // Index 1 counts 32-bit values, so -2 lands in registers 902 and 903 as FFFE, FFFF.
    m_master.setLongValue(1, 1, -2);
    ASSERT_EQ(run(1), NoError);
    EXPECT_EQ(m_server.get("hr", 900, 4), QList<int>({0x5678, 0x1234, 0xFFFE, 0xFFFF}));

    ASSERT_TRUE(m_server.set("hr", 910, {0x0001, 0x8000}));
    m_master.DefineReadHoldingRegisters(2, 1, 910, 2, 1000);
    ASSERT_EQ(run(2), NoError);
    // 0x0001 at 910 is the low word and 0x8000 at 911 the high word. Together they make
    // 0x80000001, which is negative as a qint32.
    EXPECT_EQ(m_master.LongValue(2, 0), qint32(0x80000001u));
}

TEST_P(ModbusPymodbusTest, ExceptionReplyOfTheServerGivesCode15)
{
    // The server's tables end at 3000: an illegal data address.
    m_master.DefineReadHoldingRegisters(1, 1, 2990, 20, 1000);
    // Reading 20 registers from 2990 reaches 3009, past the server's end at 3000.
    EXPECT_EQ(run(1), ReplyError);
    // The link goes on working after it.
    m_master.DefineReadHoldingRegisters(1, 1, 0, 2, 1000);
    EXPECT_EQ(run(1), NoError);
}

INSTANTIATE_TEST_SUITE_P(Transports, ModbusPymodbusTest,
                         ::testing::Values(Transport::Tcp, Transport::Rtu, Transport::Ascii),
                         [](const auto &info) { return transportName(info.param).toStdString(); });

} // namespace
