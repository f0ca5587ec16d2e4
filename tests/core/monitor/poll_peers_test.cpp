// The four cyclic reads of the Modbus TCP link against Modbus servers we did not write, each
// holding the fake controller's map of the same layout: pymodbus, and a libmodbus server that
// refuses every read of more than 125 registers. What the link reads from them must be what it
// reads from the fake, which is what the fake holds.
#include "support/writable_state.h"
#include "read_back_rig.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

#include "core/catalogue/address_layout.h"
#include "core/monitor/poll_results.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;
using rigwell::fake::FakeControllerState;
namespace handle = rigwell::modbus::tcp_handle;

namespace {

constexpr int kNetId = 3;

struct Layout
{
    const char *name;
    QStringList models;
    bool diCounters = false; // every DI counter of the slots enabled
};

const Layout kLayouts[] = {
    // An empty slot, the update-time reset coil, AI and AO.
    {"four slots", {"3542", "34017", "34028U", ""}},
    {"counters and encoders", {"3580", "3593", "3590", "3588", "3550", "34026P", "3524", "34082"}},
    // AITotal 131: one read of more than 125 registers.
    {"ai 131", {"34017Z-SE", "34017Z-SE", "34017Z-SE", "34017Z-SE", "34017Z-SE", "34017Z-SE", "34017", "34028U"}},
    // The most rows: 32 DI, 32 clear coils and 32 count registers per slot.
    {"largest", {"34040", "34040", "34040", "34040", "34040", "34040", "34040", "3588"}, true},
};

void PrintTo(const Layout &layout, std::ostream *os) { *os << layout.name; }

std::string layoutName(const ::testing::TestParamInfo<Layout> &info)
{
    std::string name = info.param.name;
    for (char &c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// The four areas the cyclic reads cover, as read or as held.
struct PollAreas
{
    std::vector<bool> di, co;
    std::vector<quint16> ir, hr;
};

// The Value cells of the four tables as the poll results wrote them: text and number.
using ValueCells = std::array<std::vector<QString>, io_tables::kIoTableCount>;

ValueCells valueCells(const io_tables::IoTables &tables)
{
    ValueCells cells;
    for (io_tables::IoTable table : io_tables::kIoTables) {
        for (const io_tables::IoTableRow &row : tables.rows(table)) {
            const QString number = row.ValueNumber ? QString::number(*row.ValueNumber) : QStringLiteral("-");
            cells[std::size_t(table)].push_back(row.Value + QStringLiteral(" | ") + number);
        }
    }
    return cells;
}

// The fake controller with the layout and distinct values in every polled address: an irregular
// bit pattern, full-range registers that differ between the two register areas, and slot 1 off
// line.
void setUp(FakeControllerState &controller, const Layout &layout)
{
    controller.setUnitId(kNetId);
    controller.setVersions({166, 162}); // as the rig's state
    std::vector<fake::FakeSlot> slotList;
    for (const QString &model : layout.models) {
        fake::FakeSlot slot;
        slot.model = model;
        slot.diCounterEnable.fill(layout.diCounters);
        slotList.push_back(slot);
    }
    controller.setSlots(slotList);
    const fake::FakeLayout &l = controller.layout();
    for (int i = 0; i < l.diTotal; ++i)
        controller.setDiscreteInput(i, (i * 7) % 5 < 2);
    for (int i = 0; i < l.doTotal; ++i)
        controller.setCoil(i, (i * 3) % 4 == 1);
    for (int i = 0; i < l.aiTotal; ++i)
        controller.setInputRegister(i, quint16((i + 1) * 40503u));
    for (int i = 0; i < l.aoTotal; ++i)
        controller.setHoldingRegister(i, quint16((i + 1) * 40503u + 12345u));
    controller.setOnline(1, false);
}

PollAreas heldBy(const FakeControllerState &controller)
{
    const fake::FakeLayout &l = controller.layout();
    PollAreas held;
    for (int i = 0; i < l.diTotal + l.slotCount(); ++i)
        held.di.push_back(controller.discreteInput(i));
    for (int i = 0; i < l.doTotal; ++i)
        held.co.push_back(controller.coil(i));
    for (int i = 0; i < l.aiTotal; ++i)
        held.ir.push_back(controller.inputRegister(i));
    for (int i = 0; i < l.aoTotal; ++i)
        held.hr.push_back(controller.holdingRegister(i));
    return held;
}

// The map file both independent servers read: "unit <id>", then "<area> <values...>".
bool writeMapFile(const QString &path, const PollAreas &held)
{
    QByteArray text = "unit " + QByteArray::number(kNetId) + '\n';
    auto line = [&](const char *area, const auto &values) {
        text += area;
        for (auto v : values)
            text += ' ' + QByteArray::number(int(v));
        text += '\n';
    };
    line("di", held.di);
    line("co", held.co);
    line("ir", held.ir);
    line("hr", held.hr);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

class PollPeersTest : public ::testing::TestWithParam<Layout>
{
protected:
    void SetUp() override
    {
        setUp(controller, GetParam());
        held = heldBy(controller);
        ASSERT_TRUE(mapDir.isValid());
        ASSERT_TRUE(writeMapFile(mapPath(), held));
    }

    QString mapPath() const { return mapDir.filePath(QStringLiteral("map.txt")); }

    // The link's own open with monitoring on, on the state the address map computes for the
    // layout, with the poll results writing the tables; the buffers and the Value cells once each
    // defined read has succeeded once. A failed read fails the test.
    PollAreas pollOnce(quint16 port, ValueCells *cells = nullptr,
                       const std::function<void(const io_tables::IoTables &)> &inspect = {})
    {
        MappingRig rig;
        rig.setSlots(GetParam().models);
        // The module settings the fake starts with: encoder axes on, the 34082 counting; and a
        // 34026P range that shows its values (its code 00 shows none).
        for (int slot = 0; slot < GetParam().models.size(); ++slot) {
            const QString &model = GetParam().models[slot];
            auto &enable = rig.s.ChannelEnable[std::size_t(slot)];
            enable.fill(GetParam().diCounters ? 1 : 0);
            if (model == QLatin1String("3590") || model == QLatin1String("3593"))
                std::fill_n(enable.begin(), 3, 1);
            if (model == QLatin1String("34082"))
                rig.s.SlotRec[std::size_t(slot)].RangeCode[0] = catalogue::kCounterModeCode;
            if (model == QLatin1String("34026P"))
                rig.s.SlotRec[std::size_t(slot)].RangeCode.fill(0x08);
        }
        rig.mapping.RebuildAddressMapping(); // not connected: totals and tables only
        const fake::FakeLayout &l = controller.layout();
        EXPECT_EQ(rig.s.DITotal, l.diTotal);
        EXPECT_EQ(rig.s.DOTotal, l.doTotal);
        EXPECT_EQ(rig.s.AITotal, l.aiTotal);
        EXPECT_EQ(rig.s.AOTotal, l.aoTotal);

        std::array<bool, handle::kPollAO + 1> seen{};
        QList<int> errors;
        monitor::PollResults results(rig.ctx, rig.tables); // first, so a result is in the tables when seen
        QObject::connect(&rig.tcp, &link_ethernet::ModbusTcpLink::pollResult, &results, &monitor::PollResults::pollResult);
        QObject::connect(&rig.tcp, &link_ethernet::ModbusTcpLink::pollResult, [&](int h) { seen[std::size_t(h)] = true; });
        QObject::connect(&rig.ctx.Modbus, &modbus::ModbusMaster::ResultError,
                         [&](int h, int code) { errors << h << code; });
        rig.tcp.setModbusPort(port);
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rig.tcp.setMonitoringEnabled(true);
        EXPECT_TRUE(rig.tcp.OpenMBTCPConnection());
        const auto allSeen = [&] {
            for (int h = handle::kPollDI; h <= handle::kPollAO; ++h)
                if (rig.tcp.isPollRequestDefined(h) && !seen[std::size_t(h)])
                    return false;
            return true;
        };
        EXPECT_TRUE(spinUntil([&] { return allSeen() || !errors.isEmpty(); }, 20000));
        EXPECT_EQ(errors, QList<int>{}) << "handle, code";
        rig.tcp.stopPollRequests();

        PollAreas read;
        const modbus::ModbusMaster &m = rig.ctx.Modbus;
        for (int i = 0; i < rig.s.DITotal + rig.s.TotalSlot; ++i)
            read.di.push_back(m.CoilValue(handle::kPollDI, i));
        for (int i = 0; i < rig.s.DOTotal; ++i)
            read.co.push_back(m.CoilValue(handle::kPollDO, i));
        for (int i = 0; i < rig.s.AITotal; ++i)
            read.ir.push_back(quint16(m.RegisterValue(handle::kPollAI, i)));
        for (int i = 0; i < rig.s.AOTotal; ++i)
            read.hr.push_back(quint16(m.RegisterValue(handle::kPollAO, i)));
        rig.tcp.CloseMBTCPConnection();
        if (cells)
            *cells = valueCells(rig.tables);
        if (inspect)
            inspect(rig.tables);

        return read;
    }

    PollAreas pollFake(ValueCells *cells = nullptr)
    {
        fake::FakeModbusTcpServer server(controller);
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        return pollOnce(server.port(), cells);
    }

    FakeControllerState controller;
    PollAreas held;
    QTemporaryDir mapDir;
};

void expectAreas(const PollAreas &read, const PollAreas &held, const char *peer)
{
    EXPECT_EQ(read.di, held.di) << peer << ": discrete inputs";
    EXPECT_EQ(read.co, held.co) << peer << ": coils";
    EXPECT_EQ(read.ir, held.ir) << peer << ": input registers";
    EXPECT_EQ(read.hr, held.hr) << peer << ": holding registers";
}

// Every row shows a value, and a peer's cells are the fake's.
void expectCells(const ValueCells &cells, const ValueCells &fromFake, const char *peer)
{
    for (std::size_t table = 0; table < fromFake.size(); ++table)
        for (std::size_t row = 0; row < fromFake[table].size(); ++row)
            EXPECT_FALSE(fromFake[table][row].startsWith(QLatin1String(" |")))
                << "empty Value cell from the fake: table " << table << " row " << row;
    EXPECT_EQ(cells, fromFake) << peer;
}

TEST_P(PollPeersTest, PymodbusServerGivesWhatTheFakeGives)
{
    ValueCells fakeCells, pymodbusCells;
    const PollAreas fromFake = pollFake(&fakeCells);
    expectAreas(fromFake, held, "fake");

    const quint16 port = freeTcpPort();
    PeerProcess pymodbus;
    ASSERT_TRUE(pymodbus.startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/map_modbus_server.py"),
                                       {QStringLiteral("--map"), mapPath(), QStringLiteral("--port"),
                                        QString::number(port)}));
    const PollAreas fromPymodbus = pollOnce(port, &pymodbusCells);
    expectAreas(fromPymodbus, held, "pymodbus");
    expectCells(pymodbusCells, fakeCells, "pymodbus");
}

#ifdef RIGWELL_CHUNK_LIMIT_SERVER
TEST_P(PollPeersTest, LibmodbusServerThatRefusesLongReadsGivesWhatTheFakeGives)
{
    PeerProcess libmodbus;
    ASSERT_TRUE(libmodbus.start(QStringLiteral(RIGWELL_CHUNK_LIMIT_SERVER), {mapPath()}, QStringLiteral("ready")));
    const quint16 port = quint16(libmodbus.readyLine().section(u'=', 1).toUInt());
    ASSERT_NE(port, 0);
    ValueCells fakeCells, libmodbusCells;
    pollFake(&fakeCells);
    // AI rows past the first request show their own registers: the +/- 15 mV rows (code 00) and
    // the update-time rows, whose numbers follow from the raw value alone.
    int checkedPast100 = 0;
    const auto ownRegisters = [&](const io_tables::IoTables &tables) {
        for (const io_tables::IoTableRow &row : tables.rows(io_tables::IoTable::AI)) {
            if (row.offset < 100)
                continue;
            const double raw = qint16(held.ir[std::size_t(row.offset)]);
            std::optional<double> expected;
            if (row.Comment.startsWith(QLatin1String("[00]")))
                expected = raw / 32768 * 15;
            else if (row.Module.startsWith(QLatin1String("I/O Update Time")))
                expected = raw;
            if (!expected)
                continue;
            ++checkedPast100;
            ASSERT_TRUE(row.ValueNumber.has_value()) << "AI offset " << row.offset;
            EXPECT_NEAR(*row.ValueNumber, *expected, 0.0006) << "AI offset " << row.offset;
        }
    };
    const PollAreas fromLibmodbus = pollOnce(port, &libmodbusCells, ownRegisters);
    expectAreas(fromLibmodbus, held, "libmodbus");
    expectCells(libmodbusCells, fakeCells, "libmodbus");
    if (held.ir.size() > 125) {
        EXPECT_GT(checkedPast100, 2);
    }

    // Every request stayed within the server's limits, and each read (from address 0 on) went
    // on where its previous request ended until it covered its area.
    std::map<int, int> nextAddress; // per function
    for (const QString &line : libmodbus.outputLines()) {
        const QStringList words = line.split(u' ');
        if (words.size() != 4 || words[0] != QLatin1String("request"))
            continue;
        const int function = words[1].toInt(), first = words[2].toInt(), quantity = words[3].toInt();
        EXPECT_LE(quantity, function <= 2 ? 2000 : 125) << qPrintable(line);
        if (first != 0) {
            EXPECT_EQ(first, nextAddress[function]) << qPrintable(line);
        }
        nextAddress[function] = first + quantity;
    }
    EXPECT_EQ(nextAddress[2], int(held.di.size()));
    EXPECT_EQ(nextAddress[1], int(held.co.size()));
    EXPECT_EQ(nextAddress[4], int(held.ir.size()));
    EXPECT_EQ(nextAddress[3], int(held.hr.size()));
}
#endif

INSTANTIATE_TEST_SUITE_P(Layouts, PollPeersTest, ::testing::ValuesIn(kLayouts), layoutName);

} // namespace
