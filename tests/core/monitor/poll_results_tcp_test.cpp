// The cyclic reads against the fake controller over loopback: every Value cell fills from the
// controller's registers, in the table's own rules.
#include "support/writable_state.h"
#include "core/monitor/poll_results.h"
#include "read_back_rig.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

// Serves a fake controller over loopback to the rig's Modbus TCP link, and writes each finished
// cyclic read into the rig's tables through PollResults. The members are declared in dependency
// order, because C++ builds them in that order: poll takes rig's context and tables, and server
// takes controller.
class PollOverTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's port is known only after listen succeeds, so the link is pointed at it
        // afterwards.
        ASSERT_TRUE(server.listen());
        controller.setUnitId(3);
        controller.setVersions({166, 162});
        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rig.tcp.setConsoleConnected(true);
        rig.tcp.setMonitoringEnabled(true);
        rig.session.CommunicationMode = state::kModeOffline; // no read-backs: only the cyclic reads
        // Without this connection the reads would still fill the master's buffers, but no Value
        // cell would change.
        QObject::connect(&rig.tcp, &link_ethernet::ModbusTcpLink::pollResult, &poll,
                         &monitor::PollResults::pollResult);
    }

    // The fake and the rig must get the same models, or the rig's address map would not match what
    // the fake serves.
    void useSlots(const QStringList &models)
    {
        ASSERT_TRUE(controller.setSlotModels(models));
        rig.setSlots(models);
    }

    QStringList values(IoTable t) const
    {
        QStringList out;
        for (const IoTableRow &r : rig.tables.rows(t))
            out << r.Value;
        return out;
    }

    // An empty Value string marks a row that no read has written yet, so the spins below wait for
    // this to become true.
    bool allValuesFilled() const
    {
        for (IoTable t : io_tables::kIoTables)
            if (values(t).contains(QString()))
                return false;
        return true;
    }

    MappingRig rig;
    monitor::PollResults poll{rig.ctx, rig.tables};
    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
};

} // namespace

TEST_F(PollOverTcp, EveryValueCellFillsFromTheController)
{
    useSlots({QStringLiteral("3546"), QStringLiteral("3556"), QStringLiteral("34017"), QStringLiteral("34028U")});
    // Slot 2's AI channels take these codes one by one, and slot 3's AO channels cycle through
    // 0x30 to 0x33 (channel 5 gets 0x31).
    const state::Integer aiCodes[8] = {0x08, 0x07, 0x0D, 0x08, 0x08, 0x08, 0x08, 0x08};
    for (int ch = 0; ch < 8; ++ch) {
        rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = aiCodes[ch];
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = state::Integer(0x30 + ch % 4);
    }
    // The set inputs are 0, 3, 6, 9, 12 and 15, matching the i % 3 rule in the expected list
    // below.
    for (int i = 0; i < 16; ++i)
        controller.setDiscreteInput(i, i % 3 == 0);
    for (int i = 0; i < 17; ++i)
        controller.setCoil(i, i % 2 == 1);
    // The first eight values are slot 2's channels, and the last three are the update-time
    // registers, which show unconverted.
    const quint16 ai[11] = {0x4000, 0xFFFF, 0xFFFF, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 12, 30, 2};
    for (int i = 0; i < 11; ++i)
        controller.setInputRegister(i, ai[i]);
    const quint16 ao[8] = {0xFFFF, 0, 0xC000, 0xC000, 0x8000, 0xFFFF, 0, 0x4000};
    for (int i = 0; i < 8; ++i)
        controller.setHoldingRegister(i, ao[i]);

    rig.mapping.RebuildAddressMapping();
    ASSERT_EQ(rig.s.DOTotal, 17); // with the update-time reset coil
    ASSERT_TRUE(spinUntil([&] { return allValuesFilled(); }, 10000));

    QStringList di;
    for (int i = 0; i < 16; ++i)
        di << QString::number(i % 3 == 0 ? 1 : 0);
    di << QStringList(4, QStringLiteral("1")); // all four modules on line
    EXPECT_EQ(values(IoTable::DI), di);
    QStringList dout;
    for (int i = 0; i < 17; ++i)
        dout << QString::number(i % 2);
    EXPECT_EQ(values(IoTable::DO), dout);
    EXPECT_EQ(values(IoTable::AI), (QStringList{"5.000", "20.000", "-0.001", "2.500", "2.500", "2.500",
                                                "2.500", "2.500", "12", "30", "2"}));
    EXPECT_EQ(values(IoTable::AO),
              (QStringList{"20.000", "4.000", "7.500", "-5.000", "10.000", "20.000", "0.000", "5.000"}));
    // Checks that the number kept for the trend and log has its sign, not only the text.
    EXPECT_EQ(rig.tables.rows(IoTable::AO)[3].ValueNumber, -5.0);
    // An empty status line means that no read reported an error.
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

TEST_F(PollOverTcp, CounterEncoderAndPwmRowsReadTheirOwnRegisters)
{
    const QStringList models{QStringLiteral("3580"), QStringLiteral("3593"), QStringLiteral("3590"),
                             QStringLiteral("3588")};
    const std::array<int, 8> modes{0, 0, 2, 3, 2, 2, 3, 3}; // a pair, then single channels
    std::vector<fake::FakeSlot> fakeSlots(4);
    for (int slot = 0; slot < 4; ++slot)
        fakeSlots[std::size_t(slot)].model = models[slot];
    // Only slot 0, the 3580, gets channel modes, and the rig mirrors them below.
    fakeSlots[0].channelMode = modes;
    ASSERT_TRUE(controller.setSlots(fakeSlots));
    rig.setSlots(models);
    for (int ch = 0; ch < 8; ++ch) {
        rig.s.ChannelMode[0][std::size_t(ch)] = state::Integer(modes[std::size_t(ch)]);
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = ch < 4 ? 1 : 0; // continuous, then burst count
    }
    for (int slot : {1, 2})
        for (int axis = 0; axis < 3; ++axis)
            rig.s.ChannelEnable[std::size_t(slot)][std::size_t(axis)] = 1;
    rig.s.AxisMode[1].fill(1); // 3593 CW-CCW
    rig.s.AxisMode[2].fill(0); // 3590 quadrant

    // 3580 counters at 0..13, 3593 axes at 14..19, 3590 axes at 20..22, update times at 23..25.
    const std::vector<std::pair<int, quint16>> ai{{0, 5},      {1, 0xFFFF}, {2, 5},  {3, 1},  {4, 5},
                                                  {5, 0xFFFF}, {14, 0xFFFE}, {15, 0xFFFF}, {20, 0xFFFE},
                                                  {23, 12},    {24, 30},    {25, 2}};
    for (const auto &[address, value] : ai)
        controller.setInputRegister(address, value);
    // 3588: 32-bit rows at 0, 2 ... 14, duty cycles at 16..23.
    const std::vector<std::pair<int, quint16>> ao{{0, 0xA120}, {1, 7}, {2, 5}, {3, 1}, {8, 0x9C40}, {9, 1}, {16, 50}};
    for (const auto &[address, value] : ao)
        controller.setHoldingRegister(address, value);

    rig.mapping.RebuildAddressMapping();
    ASSERT_EQ(rig.s.AITotal, 26);
    ASSERT_EQ(rig.s.AOTotal, 24);
    ASSERT_TRUE(spinUntil([&] { return allValuesFilled(); }, 10000));

    // Two-register rows put the low word first, e.g. registers 0 and 1 (5, 0xFFFF) make
    // 0xFFFF0005, shown signed as -65531. The row at 4 and 5 holds the same pattern and shows it
    // unsigned as 4294901765. 3593 axis 0 (0xFFFE, 0xFFFF) gives -2, while the one-register 3590
    // axis shows 0xFFFE as 65534.
    EXPECT_EQ(values(IoTable::AI),
              (QStringList{"-65531", "65541", "4294901765", "0", "0", "0", "0", // 3580
                           "-2", "0", "0",                                      // 3593
                           "65534", "0", "0",                                   // 3590
                           "12", "30", "2"}));
    // 0xA120 with 7 above it gives 0x7A120 = 500000. The row at 8 (range code 0) shows only 0x9C40
    // as signed 16-bit, -25536.
    EXPECT_EQ(values(IoTable::AO), (QStringList{"500000", "65541", "0", "0", "-25536", "0", "0", "0", // two registers
                                                "50", "0", "0", "0", "0", "0", "0", "0"}));        // duty
    // The last four DI rows are the slots' on-line bits, all set.
    EXPECT_EQ(values(IoTable::DI).mid(6), QStringList(4, QStringLiteral("1")));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

TEST_F(PollOverTcp, RowsFromOffset100ShowTheirOwnRegisters)
{
    // 8 x 16 AI and the three update-time registers: 131, read in two requests.
    useSlots(QStringList(8, QStringLiteral("3517-SE")));
    // With the decimal scale the cell is the bare register, so offset n must show 1000 + n.
    rig.session.ScaleMode = state::kScaleDecimal;
    for (int i = 0; i < 131; ++i)
        controller.setInputRegister(i, quint16(1000 + i));

    rig.mapping.RebuildAddressMapping();
    ASSERT_EQ(rig.s.AITotal, 131);
    ASSERT_TRUE(spinUntil([&] { return allValuesFilled(); }, 10000));

    QStringList shown, own;
    for (const IoTableRow &row : rig.tables.rows(IoTable::AI)) {
        if (row.offset >= 100)
            shown << QStringLiteral("%1: %2").arg(row.offset).arg(row.Value);
    }
    for (int offset = 100; offset < 131; ++offset)
        own << QStringLiteral("%1: %2").arg(offset).arg(1000 + offset);
    // Rows at offsets 100 to 130 come from the second request; an offset error there would show a
    // neighbour's value.
    EXPECT_EQ(shown, own);
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

// Slot 1's DI/DO split was lost (the controller holds 8 DI, 8 DO): the reads take only the points
// laid out before it, so the module before still shows its values and no read asks for points a
// guessed split would place (past the controller's coils, refused whole).
TEST_F(PollOverTcp, ReadsStopBeforeTheFirstPointTheMapDoesNotKnow)
{
    useSlots({QStringLiteral("3554"), QStringLiteral("3550"), QStringLiteral("3556"), QString()});
    // Losing the split leaves the map unable to place slot 1's points or anything after them.
    rig.s.DIOConfig[1].lose();
    for (int i = 0; i < 8; ++i) {
        controller.setDiscreteInput(i, i % 2 == 0);
        controller.setCoil(i, i % 2 == 1);
    }
    // A 12 in the first AI cell below shows that the AI read completed as well.
    controller.setInputRegister(controller.layout().updateTimeRegister(), 12);

    rig.mapping.RebuildAddressMapping();
    QStringList inputs, coils;
    for (int i = 0; i < 8; ++i) {
        // The even inputs are set and the odd coils are set, so each list is the other's
        // complement.
        inputs << QString::number(1 - i % 2);
        coils << QString::number(i % 2);
    }
    ASSERT_TRUE(spinUntil([&] {
        return values(IoTable::DI).mid(0, 8) == inputs && values(IoTable::DO).mid(0, 8) == coils
               && values(IoTable::AI)[0] == "12";
    }, 10000)) << values(IoTable::DI).join(',').toStdString() << " / " << values(IoTable::DO).join(',').toStdString();

    // Rows the map cannot place have no address label, and no read may write a value into them.
    for (IoTable t : {IoTable::DI, IoTable::DO})
        for (const IoTableRow &row : rig.tables.rows(t))
            if (row.AddressLabel.isEmpty())
                EXPECT_TRUE(row.Value.isEmpty()) << row.Comment.toStdString();
    // The request log must show no exception. Both bit reads must ask for exactly 8 points, slot
    // 0's, and nothing past them.
    for (const fake::RequestLogEntry &e : controller.requestLog()) {
        EXPECT_EQ(e.exception, 0) << "FC" << int(e.function) << " @" << e.address << " x" << e.quantity;
        if (e.function == 1 || e.function == 2)
            EXPECT_EQ(e.quantity, 8) << "FC" << int(e.function);
    }
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}
