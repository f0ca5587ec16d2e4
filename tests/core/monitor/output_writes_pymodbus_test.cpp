// Output writes on the serial link against a Modbus server we did not write (pymodbus over a
// pty pair): what the tables write must land in its data blocks.
#include "read_back_rig.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

#include "core/monitor/output_writes.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

IoTableRow row(const QString &module, const QString &comment, int offset)
{
    IoTableRow r;
    r.offset = offset;
    r.AddressLabel = io_tables::AddressLabel(offset);
    r.Module = module;
    r.Channel = QStringLiteral("0");
    r.Comment = comment;
    return r;
}

} // namespace

TEST(PymodbusOutputWrites, SerialWritesLandInTheServersBlocks)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    // The Modbus tests' pymodbus server in RTU mode: "get"/"set" lines on stdin.
    PeerProcess server;
    // The server opens the pty's B end and the master below opens the A end, so every RTU frame
    // crosses the pair into a server this code did not write.
    ASSERT_TRUE(server.startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/../modbus/modbus_server.py"),
                                     {QStringLiteral("--mode"), QStringLiteral("rtu"), QStringLiteral("--device"),
                                      pty.endB()}));
    // Coil 3 starts on, so the DO double click, which writes the inverse of the state it last
    // read, has to write 0.
    ASSERT_EQ(server.command("set co 3 1"), "ok");

    MappingRig rig;
    rig.session.MBRTUMode = true;
    // Unit 3 is the address the writes go out with and the unit the coil read below names.
    rig.s.NetID = 3;
    rig.session.ScaleMode = state::kScaleValue;
    modbus::ModbusMaster &master = rig.ctx.mbRTU;
    master.ComPort = 1;
    master.SerialDevice = pty.endA();
    master.BaudIndex = 5;
    master.TimeoutMs = 1000;
    ASSERT_TRUE(master.OpenLink());

    io_tables::IoTables tables;
    // On the Value scale 20 is the top of 4~20mA, so register 5 must end up at full scale, 65535.
    tables.addRow(IoTable::AO, row(QStringLiteral("Q-34028U"), QStringLiteral("[31] 4~20mA"), 5));
    // 500000 needs 32 bits: 7 × 65536 + 41248, so register 110 gets the low word 41248 and
    // register 111 the high word 7.
    tables.addRow(IoTable::AO, row(QStringLiteral("Q-3588"), QStringLiteral("[01] Continous (32 Bits: 0 ~ 500000)"), 110));
    tables.addRow(IoTable::DO, row(QStringLiteral("Q-3550"), QString(), 3));
    monitor::OutputWrites writer(rig.ctx, tables);

    rig.fixture.prompter.queueInput(QStringLiteral("20"));
    writer.lvwAOMapping_DblClick(0);
    // Handle 16 carries the serial link's AO writes, as the other test's fixture picks it, so each
    // write is awaited before the next click.
    ASSERT_TRUE(spinUntil([&] { return !master.IsRequestPending(16); }, 10000));
    rig.fixture.prompter.queueInput(QStringLiteral("500000"));
    writer.lvwAOMapping_DblClick(1);
    ASSERT_TRUE(spinUntil([&] { return !master.IsRequestPending(16); }, 10000));

    // Reads 8 coils from 0 on unit 3 on the serial cyclic handle 12, which gives the writer a coil
    // state to invert; without a read the DO click writes nothing.
    master.DefineReadCoils(12, 3, 0, 8, 700);
    master.RunRequest(12);
    ASSERT_TRUE(spinUntil([&] { return !master.IsRequestPending(12); }, 10000));
    writer.lvwDOMapping_DblClick(0);
    ASSERT_TRUE(spinUntil([&] { return !master.IsRequestPending(15); }, 10000));

    // An empty status line means no write was refused or failed.
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    EXPECT_EQ(server.command("get hr 5 1"), "values 65535");
    EXPECT_EQ(server.command("get hr 110 2"), "values 41248 7");
    EXPECT_EQ(server.command("get co 3 1"), "values 0");
    master.CloseLink();
}
