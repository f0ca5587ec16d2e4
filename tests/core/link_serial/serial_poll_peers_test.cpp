// The serial link's cyclic reads and table writes over a socat pty pair, against the fake
// controller (RTU and ASCII) and against a Modbus RTU server we did not write (pymodbus): the
// Monitor command defines the reads on `mbRTU`, their results fill the four tables, and the
// writes from the tables land in the peer and come back through the next reads.
#include "core/link_serial/serial_poll_results.h"
#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"
#include "core/monitor/poll_results.h"
#include "read_back_rig.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_serial_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

namespace serial = modbus::serial_handle;

enum class Peer { FakeRtu, FakeAscii, PymodbusRtu };

// Returns the suffix that the instantiation at the end adds to each test name and that PrintTo
// prints. The final empty return is reached only for a value outside the three enumerators.
std::string peerName(Peer peer)
{
    switch (peer) {
    case Peer::FakeRtu: return "FakeRtu";
    case Peer::FakeAscii: return "FakeAscii";
    case Peer::PymodbusRtu: return "PymodbusRtu";
    }
    return "";
}
// Lets gtest print a Peer parameter by its name in failure messages instead of as raw bytes.
void PrintTo(Peer peer, std::ostream *os) { *os << peerName(peer); }

// The four slot models go both to the fake controller and to the rig's slots. That keeps the
// peer's address space and the address map in step; the first test asserts 17 DO points for them.
const QStringList kModels{QStringLiteral("3546"), QStringLiteral("3556"), QStringLiteral("34017"),
                          QStringLiteral("34028U")};

class SerialPollPeers : public ::testing::TestWithParam<Peer>
{
protected:
    // The pty pair starts first because both ends are needed. The peer, whether pymodbus or the
    // fake server, opens end B, and the serial master opens end A.
    void SetUp() override
    {
        ASSERT_TRUE(pty.start());
        const Peer peer = GetParam();
        if (peer == Peer::PymodbusRtu) {
            // The Modbus tests' pymodbus server in RTU mode: "get"/"set" lines on stdin.
            pymodbus = std::make_unique<rigwell::testing::PeerProcess>();
            ASSERT_TRUE(pymodbus->startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/../modbus/modbus_server.py"),
                                                {QStringLiteral("--mode"), QStringLiteral("rtu"),
                                                 QStringLiteral("--device"), pty.endB()}));
        } else {
            // The fake controller's unit id, versions and slot models are set before the server
            // opens its end, so the first request already meets the configured controller.
            controller.setUnitId(3);
            controller.setVersions({166, 162});
            ASSERT_TRUE(controller.setSlotModels(kModels)); // every slot on line
            ASSERT_TRUE(server.open(pty.endB(), peer == Peer::FakeAscii ? fake::FakeModbusSerialServer::Framing::Ascii
                                                                        : fake::FakeModbusSerialServer::Framing::Rtu));
        }

        // Every setting of mbRTU is made before OpenLink. AsciiMode is chosen from the same Peer
        // value as the server's framing above, so master and server frame alike.
        modbus::ModbusMaster &master = rig.ctx.mbRTU;
        master.ComPort = 1;
        master.SerialDevice = pty.endA();
        master.BaudIndex = 5; // 9600
        master.AsciiMode = peer == Peer::FakeAscii ? 1 : 0;
        master.TimeoutMs = 1000;
        ASSERT_TRUE(master.OpenLink());

        // Serial Modbus mode, online communication and a 100 ms poll interval are the session
        // state that the Monitor command reads when it starts the cyclic reads.
        rig.session.MBRTUMode = true;
        rig.session.CommunicationMode = state::kModeOnlineCom;
        rig.session.PollInterval = 100;
        // Without this connection the link's reads would complete, but SerialPollResults would
        // never hand them to PollResults, and the tables would stay empty.
        QObject::connect(&rig.serial, &link_serial::SerialLinkResults::pollResult, &serialPoll,
                         &link_serial::SerialPollResults::pollResult);
    }

    // Monitoring stops first. Then the link closes only once no handle from kPollDI through
    // kWriteAO has a request pending. The wait's result is ignored, so after 5 s the link closes
    // regardless.
    void TearDown() override
    {
        commands.stopMonitoring();
        modbus::ModbusMaster &master = rig.ctx.mbRTU;
        spinUntil([&] {
            for (int handle = serial::kPollDI; handle <= serial::kWriteAO; ++handle)
                if (master.IsRequestPending(handle))
                    return false;
            return true;
        }, 5000);
        master.CloseLink();
    }

    // For pymodbus, one "set" line starting at address 0 carries all bits; for example, area "di"
    // with bits {1,0} sends "set di 0 1 0", and the server must answer "ok". On the fake
    // controller, "di" means discrete inputs and any other area means coils, with bit i at address
    // i.
    void setBits(const char *area, const std::vector<int> &bits)
    {
        if (pymodbus) {
            QByteArray line = QByteArray("set ") + area + " 0";
            for (int b : bits)
                line += ' ' + QByteArray::number(b);
            ASSERT_EQ(pymodbus->command(QString::fromLatin1(line)), QStringLiteral("ok"));
            return;
        }
        const bool inputs = qstrcmp(area, "di") == 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
            controller.setBit(inputs ? fake::ModbusArea::DiscreteInputs : fake::ModbusArea::Coils, int(i), bits[i] != 0);
    }
    // Works like setBits. On the fake, "ir" selects input registers and any other area selects
    // holding registers, with value i at address i.
    void setRegisters(const char *area, const std::vector<quint16> &values)
    {
        if (pymodbus) {
            QByteArray line = QByteArray("set ") + area + " 0";
            for (quint16 v : values)
                line += ' ' + QByteArray::number(v);
            ASSERT_EQ(pymodbus->command(QString::fromLatin1(line)), QStringLiteral("ok"));
            return;
        }
        const bool inputs = qstrcmp(area, "ir") == 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            controller.setReg(inputs ? fake::ModbusArea::InputRegisters : fake::ModbusArea::HoldingRegisters, int(i),
                              values[i]);
    }
    // The peer's value at one address, as text.
    QByteArray peerValue(const char *area, int address)
    {
        // Asks for one value at the address. An answer such as "values 1" becomes "1"; any other
        // answer comes back whole, so it shows up in the failed expectation.
        if (pymodbus) {
            const QByteArray answer =
                pymodbus->command(QStringLiteral("get %1 %2 1").arg(QLatin1String(area)).arg(address)).toLatin1();
            return answer.startsWith("values ") ? answer.mid(7) : answer;
        }
        // On the fake controller, "co" reads a coil and every other area reads a holding register.
        if (qstrcmp(area, "co") == 0)
            return QByteArray::number(controller.coil(address) ? 1 : 0);
        return QByteArray::number(controller.holdingRegister(address));
    }

    // Collects the Value column of one table in row order.
    QStringList values(IoTable t) const
    {
        QStringList out;
        for (const IoTableRow &r : rig.tables.rows(t))
            out << r.Value;
        return out;
    }
    // True once no row of any table has an empty Value, which means each cyclic read has delivered
    // at least once since the map was rebuilt.
    bool allValuesFilled() const
    {
        for (IoTable t : io_tables::kIoTables)
            if (values(t).contains(QString()))
                return false;
        return true;
    }

    // Members are built in declaration order. The server takes the controller, poll and writer
    // take the rig's context and tables, and serialPoll takes poll, so each must follow what it
    // uses.
    PtyPair pty;
    fake::FakeControllerState controller;
    fake::FakeModbusSerialServer server{controller};
    std::unique_ptr<rigwell::testing::PeerProcess> pymodbus;
    MappingRig rig;
    monitor::PollResults poll{rig.ctx, rig.tables};
    link_serial::SerialPollResults serialPoll{rig.ctx, poll};
    monitor::MonitorCommands commands{rig.ctx, rig.tcp};
    monitor::OutputWrites writer{rig.ctx, rig.tables};
};

} // namespace

TEST_P(SerialPollPeers, CyclicReadsFillTheTablesAndTableWritesLand)
{
    // The rig gets the same models as the peer, so the rebuilt map asks for exactly the points the
    // peer holds.
    rig.setSlots(kModels);
    // Slot 2's channel range codes come from this array, and slot 3's channels cycle through 0x30
    // to 0x33. The AI and AO values expected below depend on these codes.
    const state::Integer aiCodes[8] = {0x08, 0x07, 0x0D, 0x08, 0x08, 0x08, 0x08, 0x08};
    for (int ch = 0; ch < 8; ++ch) {
        rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = aiCodes[ch];
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = state::Integer(0x30 + ch % 4);
    }
    // Of the 16 channel bits, every third is set (0, 3, 6, 9, 12, 15).
    std::vector<int> di;
    for (int i = 0; i < 16; ++i)
        di.push_back(i % 3 == 0 ? 1 : 0);
    di.insert(di.end(), {1, 1, 1, 1}); // every module on line
    setBits("di", di);
    // 17 coils alternate 0,1, one for each of the 17 DO points asserted below.
    std::vector<int> coils;
    for (int i = 0; i < 17; ++i)
        coils.push_back(i % 2);
    setBits("co", coils);
    // 11 input registers and 8 holding registers, one per AI row and AO row. The last three AI
    // registers are shown unscaled as 12, 30 and 2.
    setRegisters("ir", {0x4000, 0xFFFF, 0xFFFF, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 12, 30, 2});
    setRegisters("hr", {0xFFFF, 0, 0xC000, 0xC000, 0x8000, 0xFFFF, 0, 0x4000});

    rig.mapping.RebuildAddressMapping();
    ASSERT_EQ(rig.s.DOTotal, 17);
    ASSERT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1")); // the read-backs are through
    // The status is cleared so the empty-status checks below see only what monitoring produced.
    rig.ctx.status.clear();
    commands.startMonitoring();
    ASSERT_TRUE(commands.isMonitoring());
    // Waits up to 15 s for every table to be filled by the cyclic reads.
    ASSERT_TRUE(spinUntil([&] { return allValuesFilled(); }, 15000));

    QStringList diShown;
    for (int v : di)
        diShown << QString::number(v);
    EXPECT_EQ(values(IoTable::DI), diShown);
    QStringList doShown;
    for (int v : coils)
        doShown << QString::number(v);
    EXPECT_EQ(values(IoTable::DO), doShown);
    EXPECT_EQ(values(IoTable::AI), (QStringList{"5.000", "20.000", "-0.001", "2.500", "2.500", "2.500",
                                                "2.500", "2.500", "12", "30", "2"}));
    EXPECT_EQ(values(IoTable::AO),
              (QStringList{"20.000", "4.000", "7.500", "-5.000", "10.000", "20.000", "0.000", "5.000"}));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();

    // The table writes: the first DO inverts the state last read, the fourth AO (code 33, +-10 V)
    // takes 10 V. Both come back through the cyclic reads.
    rig.session.RequestDone[std::size_t(serial::kWriteDO)] = false;
    // Both done flags are cleared so the wait below sees only the writes made here.
    rig.session.RequestDone[std::size_t(serial::kWriteAO)] = false;
    // DO row 0 was read as 0 (coils[0]), so toggling it writes 1.
    writer.lvwDOMapping_DblClick(0);
    // The AO write asks for a value through the prompter, so "10" must be queued before the double
    // click.
    rig.fixture.prompter.queueInput(QStringLiteral("10"));
    writer.lvwAOMapping_DblClick(3);
    // First the writes must be marked done. Then the next cyclic reads must bring the new DO and
    // AO values back into the tables.
    ASSERT_TRUE(spinUntil([&] {
        return rig.session.RequestDone[std::size_t(serial::kWriteDO)] && rig.session.RequestDone[std::size_t(serial::kWriteAO)];
    }, 10000));
    EXPECT_TRUE(spinUntil([&] {
        return values(IoTable::DO)[0] == QLatin1String("1") && values(IoTable::AO)[3] == QLatin1String("10.000");
    }, 10000)) << values(IoTable::DO)[0].toStdString() << " " << values(IoTable::AO)[3].toStdString();
    // The peer holds the written values: coil 0 is 1, and holding register 3 holds 32767 for the
    // 10 V entered under that channel's code.
    EXPECT_EQ(peerValue("co", 0), "1");
    EXPECT_EQ(peerValue("hr", 3), "32767");
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

TEST_P(SerialPollPeers, NoiseAndASilenceBeforeEveryAIAnswerAreDropped)
{
    // Only the fake controller can inject faults, so the pymodbus peer skips this test.
    if (GetParam() == Peer::PymodbusRtu)
        GTEST_SKIP() << "the fault is the fake's";
    rig.setSlots(kModels);
    // Every channel of slot 2 gets code 0x08, unlike the first test, so the expected AI values
    // differ from it.
    for (int ch = 0; ch < 8; ++ch)
        rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = 0x08;
    setRegisters("ir", {0x4000, 0xFFFF, 0xFFFF, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 12, 30, 2});
    // Every AI answer comes after a byte that looks like a frame's start (RTU: the unit id; ASCII:
    // ':') and a silence of many character times (a pty keeps no baud rate: the silence is long).
    controller.addFault({.action = fake::FaultRule::Action::Noise, .function = 4, .delayMs = 30, .cutBytes = 1});
    // The fault is added before the map is rebuilt and monitoring starts, so every function-4
    // answer is affected from the first read.
    rig.mapping.RebuildAddressMapping();
    ASSERT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
    rig.ctx.status.clear();
    commands.startMonitoring();
    ASSERT_TRUE(commands.isMonitoring());
    // Waits only for the AI table, which is the table the fault targets.
    ASSERT_TRUE(spinUntil([&] { return !values(IoTable::AI).contains(QString()); }, 15000))
        << values(IoTable::AI).join(QLatin1Char(' ')).toStdString();
    // Rows 0 to 3 and the three unscaled rows from 8 on are checked. The expected values show that
    // the noise byte and the pause did not corrupt the answers.
    EXPECT_EQ(values(IoTable::AI).mid(0, 4), (QStringList{"5.000", "-0.000", "-0.000", "2.500"}));
    EXPECT_EQ(values(IoTable::AI).mid(8), (QStringList{"12", "30", "2"}));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

// Each test runs against all three peers, named by peerName.
INSTANTIATE_TEST_SUITE_P(Peers, SerialPollPeers,
                         ::testing::Values(Peer::FakeRtu, Peer::FakeAscii, Peer::PymodbusRtu),
                         [](const ::testing::TestParamInfo<Peer> &info) { return peerName(info.param); });
