// The serial link's results of its cyclic reads and table writes, fed through the serial master's
// success event over tables built by the real address map, with the masters' buffers set
// directly. The analog cases run through both links' handlers: the serial link must show what
// the Ethernet link shows for the same registers.
#include "core/link_serial/serial_poll_results.h"
#include "core/monitor/poll_results.h"
#include "read_back_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

namespace tcp = modbus::tcp_handle;
namespace serial = modbus::serial_handle;

// Right-aligns text in a field of the given width and appends a comma, as the log cells are
// formatted. For example, cell(16, "12") is 14 spaces, "12" and ",".
QString cell(int width, const QString &text)
{
    return QString(width - text.size(), u' ') + text + u',';
}

class SerialPollResultsTest : public ::testing::Test
{
protected:
    // The constructor wires the link's pollResult to SerialPollResults and captures data-log
    // lines. It also records each slot picture change as "slot file" and each valuesChanged table
    // index, so tests can check what a result touched.
    SerialPollResultsTest()
    {
        QObject::connect(&rig.serial, &link_serial::SerialLinkResults::pollResult, &serialPoll,
                         &link_serial::SerialPollResults::pollResult);
        poll.setDataLogSink([this](const QString &line) { lines << line; });
        QObject::connect(&rig.ctx.events, &app::ControllerEvents::slotButtonChanged,
                         [this](int slot, app::SlotPicture picture, const QString &) {
                             pictures << QStringLiteral("%1 %2").arg(slot).arg(app::slotPictureFile(picture));
                         });
        QObject::connect(&rig.tables, &io_tables::IoTables::valuesChanged,
                         [this](IoTable table, int, int) { changed << int(table); });
    }

    // Sets the slot models and rebuilds the map, so the totals, rows and offsets follow the
    // models.
    void build(const QStringList &models)
    {
        rig.setSlots(models);
        rig.mapping.RebuildAddressMapping();
    }

    // The serial master's success event, as the link raises it.
    void serialResult(int handle) { emit rig.ctx.mbRTU.ResultOk(handle); }

    const std::vector<IoTableRow> &rows(IoTable t) const { return rig.tables.rows(t); }
    QStringList values(IoTable t) const
    {
        QStringList out;
        for (const IoTableRow &r : rows(t))
            out << r.Value;
        return out;
    }
    // Writes bit i into the serial master's coil buffer of the handle at index i, as a completed
    // read would leave it.
    void setBits(int handle, const std::vector<int> &bits)
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            rig.ctx.mbRTU.setCoilValue(handle, int(i), bits[i] != 0);
    }

    // poll and serialPoll are built from rig's context and tables, so rig must come first.
    MappingRig rig;
    monitor::PollResults poll{rig.ctx, rig.tables};
    link_serial::SerialPollResults serialPoll{rig.ctx, poll};
    QStringList lines;
    QStringList pictures;
    QList<int> changed;
};

// One register row shown in the three scales.
struct ValueCase
{
    const char *name;
    IoTable table;
    const char *model;
    int code = -1;     // range code of every channel; -1 leaves the codes alone
    int mode = -1;     // channel mode of every counter channel
    int axisMode = -1; // the three axes enabled in this mode
    const char *commentStart; // the row: the first whose Comment starts so
    // The two registers written at the row's offset and offset + 1. The cases read them either as
    // one 32-bit value (high word first in the shown hex) or as the low word alone.
    quint16 low = 0, high = 0;
    std::array<const char *, 3> shown; // engineering value, decimal, hexadecimal
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

// Traces: counter_34082 joins high 1 and low 5 into 0x10005 = 65541. counter_mode_4 reads
// 0xFFFF0005 as signed, giving -65531. axis_3590 with axis mode 0 shows only the low word 0xFFFE =
// 65534 and ignores the high 0x1111.
const ValueCase kValueCases[] = {
    // A/B phase belongs to the 3584 and 34084 of the counter family.
    {"counter_mode_4", IoTable::AI, "3584", -1, 4, -1, "[80]", 0x0005, 0xFFFF, {"-65531", "-65531", "FFFF0005"}},
    {"axis_3593", IoTable::AI, "3593", -1, -1, 1, "[93]", 0xFFFE, 0xFFFF, {"-2", "-2", "FFFFFFFE"}},
    {"axis_3590", IoTable::AI, "3590", -1, -1, 0, "[90]", 0xFFFE, 0x1111, {"65534", "65534", "FFFE"}},
    {"counter_34082", IoTable::AI, "34082", 0x50, -1, -1, "[50]", 5, 1, {"65541", "65541", "10005"}},
    {"rtd_3518", IoTable::AI, "3518", 0x0E, -1, -1, "[0E]", 0x1234, 0, {"46.60", "4660", "1234"}},
    {"current_34H17", IoTable::AI, "34H17", 0x07, -1, -1, "[07]", 0x7FFF, 0, {"20.000", "32767", "7FFF"}},
    {"current_34026P", IoTable::AI, "34026P", 0x07, -1, -1, "[07]", 0xFFFF, 0, {"20.000", "-1", "FFFF"}},
    {"bipolar_34024", IoTable::AO, "34024", 0x33, -1, -1, "[33]", 0xC000, 0, {"-5.000", "-16384", "C000"}},
    {"bipolar_34028U", IoTable::AO, "34028U", 0x35, -1, -1, "[35]", 0xC000, 0, {"-2.500", "-16384", "C000"}},
    {"duty_3588", IoTable::AO, "3588", 1, -1, -1, "[00] Duty", 50, 0, {"50", "50", "32"}},
    {"continuous_3588", IoTable::AO, "3588", 1, -1, -1, "[01]", 0xA120, 7, {"500000", "500000", "7A120"}},
    {"unsigned_34024U", IoTable::AO, "34024U", 0x30, -1, -1, "[30]", 0xFFFF, 0, {"20.000", "65535", "FFFF"}},
};

// Combines the fixture with a ValueCase parameter.
class SerialValues : public SerialPollResultsTest, public ::testing::WithParamInterface<ValueCase>
{
};

} // namespace

TEST_P(SerialValues, ShowTheEthernetLinksValues)
{
    const ValueCase &c = GetParam();
    state::ControllerState &s = rig.s;
    // When code or mode is -1, every range code or channel mode of slot 0 is set to 0; the fill
    // still happens.
    s.SlotRec[0].RangeCode.fill(state::Integer(c.code >= 0 ? c.code : 0));
    s.ChannelMode[0].fill(state::Integer(c.mode >= 0 ? c.mode : 0));
    // Channel enables and axis modes are changed only for the axis cases.
    if (c.axisMode >= 0) {
        s.ChannelEnable[0].fill(1);
        s.AxisMode[0].fill(state::Integer(c.axisMode));
    }
    const bool ai = c.table == IoTable::AI;
    const int scales[] = {state::kScaleValue, state::kScaleDecimal, state::kScaleHex};

    // Each link runs through the three scales. The map is rebuilt on every pass, so no pass sees a
    // value left by the one before.
    for (const bool overSerial : {false, true}) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(::testing::Message() << (overSerial ? "serial" : "tcp") << " scale " << scales[k]);
            rig.ctx.session.ScaleMode = scales[k];
            rig.setSlots({QLatin1String(c.model)});
            rig.mapping.RebuildAddressMapping(); // empties the Value cells
            // The log cells are emptied so the check at the end of the pass sees only the cell
            // this result wrote.
            rig.ctx.session.LogCellBuffer.fill(QString());
            // Finds the first row whose Comment starts with commentStart; if there is none, the
            // assertion stops the case.
            int i = 0;
            while (i < int(rows(c.table).size()) && !rows(c.table)[std::size_t(i)].Comment.startsWith(QLatin1String(c.commentStart)))
                ++i;
            ASSERT_LT(i, int(rows(c.table).size())) << "no row " << c.commentStart;
            const int offset = rows(c.table)[std::size_t(i)].offset;

            // The registers on the link under test, something else on the other one.
            const int tcpHandle = ai ? tcp::kPollAI : tcp::kPollAO;
            const int serialHandle = ai ? serial::kPollAI : serial::kPollAO;
            modbus::ModbusMaster &used = overSerial ? rig.ctx.mbRTU : rig.ctx.Modbus;
            modbus::ModbusMaster &other = overSerial ? rig.ctx.Modbus : rig.ctx.mbRTU;
            const int usedHandle = overSerial ? serialHandle : tcpHandle;
            const int otherHandle = overSerial ? tcpHandle : serialHandle;
            // Up to and including the total, the link under test is zeroed, while the other master
            // gets 0x5A5A at both handle numbers. A handler that reads the wrong master or handle
            // would then show values from 0x5A5A.
            for (int r = 0; r < (ai ? s.AITotal : s.AOTotal) + 1; ++r) {
                used.setRegisterValue(usedHandle, r, 0);
                other.setRegisterValue(otherHandle, r, 0x5A5A);
                other.setRegisterValue(usedHandle, r, 0x5A5A);
            }
            used.setRegisterValue(usedHandle, offset, c.low);
            used.setRegisterValue(usedHandle, offset + 1, c.high);

            // The serial path goes through the master's signal and SerialPollResults. The TCP path
            // calls PollResults directly.
            if (overSerial)
                serialResult(usedHandle);
            else
                poll.pollResult(usedHandle);

            const QString shown = QLatin1String(c.shown[std::size_t(k)]);
            EXPECT_EQ(rows(c.table)[std::size_t(i)].Value, shown);
            const int aiRows = int(rows(IoTable::AI).size());
            // The log cells hold the DI points, then the DO points, then the AI rows, then the AO
            // rows. An AO row's cell therefore skips all AI rows; AI cells are 16 wide and AO
            // cells 12 wide.
            const int logCell = s.DITotal + s.DOTotal + (ai ? 0 : aiRows) + i;
            EXPECT_EQ(rig.ctx.session.LogCellBuffer[std::size_t(logCell)], cell(ai ? 16 : 12, shown));
        }
    }
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    EXPECT_TRUE(lines.isEmpty()); // logging is off
}

INSTANTIATE_TEST_SUITE_P(Examples, SerialValues, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

TEST_F(SerialPollResultsTest, DigitalTablesAndOnlineStates)
{
    // Slot 1 has no model, so the DI run takes 8 + 8 points from slots 0 and 2.
    build({QStringLiteral("3554"), QString(), QStringLiteral("3552")}); // DI 8 + 8, DO 8 + reset coil
    ASSERT_EQ(rig.s.DITotal, 16);
    ASSERT_EQ(rig.s.DOTotal, 9);
    // After the 16 channel bits come three on-line bits, one per slot: slot 0 is on line, and
    // slots 1 and 2 are not.
    const std::vector<int> di{1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, /* on-line */ 1, 0, 0};
    const std::vector<int> dout{0, 1, 1, 0, 0, 0, 1, 0, 1};
    setBits(serial::kPollDI, di);
    setBits(serial::kPollDO, dout);
    rig.ctx.Modbus.setCoilValue(tcp::kPollDI, 0, false); // the Ethernet link's buffers stay out

    serialResult(serial::kPollDI);
    serialResult(serial::kPollDO);

    QStringList diShown, doShown;
    for (int v : di)
        diShown << QString::number(v);
    for (int v : dout)
        doShown << QString::number(v);
    EXPECT_EQ(values(IoTable::DI), diShown);
    EXPECT_EQ(values(IoTable::DO), doShown);
    // Each digital cell is four spaces, the bit and a comma. DO cells start at 16, after the 16 DI
    // cells.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rig.session.LogCellBuffer[std::size_t(i)], QStringLiteral("    %1,").arg(di[std::size_t(i)])) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rig.session.LogCellBuffer[std::size_t(16 + i)], QStringLiteral("    %1,").arg(dout[std::size_t(i)])) << i;
    // Slot 1 is empty: its bit is shown, its picture left alone.
    EXPECT_EQ(pictures, (QStringList{"0 Module_Front.gif", "2 Module_Alerm.gif"}));
    // Slot 2's on-line bit of 0 produces its alarm picture and this status line.
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 Module in slot 2 offline!!"));
}

TEST_F(SerialPollResultsTest, LineIsWrittenByTheLastTableWithPoints)
{
    poll.setLoggingRunning(true);

    // DI channels only (the update-time rows taken away): every DI result writes a line.
    build({QStringLiteral("3552")});
    // With the other totals zeroed, DI is the last table with points, so each DI result writes a
    // line and the sample count runs 0, 1, 2.
    rig.s.DOTotal = rig.s.AITotal = rig.s.AOTotal = 0;
    setBits(serial::kPollDI, {1, 0, 0, 0, 0, 0, 0, 1, 1});
    serialResult(serial::kPollDI);
    serialResult(serial::kPollDI);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral(" 03:04:05,        0,    1,    0,    0,    0,    0,    0,    0,    1,"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" 03:04:05,        1,    1,")));
    EXPECT_EQ(rig.session.LogSampleCount, 2);

    // AI but no AO: the AI result writes the line, over AITotal cells.
    lines.clear();
    // The decimal scale shows the AI registers as plain numbers, 100 + i.
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("3554"), QStringLiteral("34017")});
    ASSERT_EQ(rig.s.AOTotal, 0);
    for (int i = 0; i < rig.s.AITotal; ++i)
        rig.ctx.mbRTU.setRegisterValue(serial::kPollAI, i, 100 + i);
    // With AI points but no AO points, the DI and DO results write no line; only the AI result
    // writes one.
    serialResult(serial::kPollDI);
    serialResult(serial::kPollDO);
    EXPECT_TRUE(lines.isEmpty());
    serialResult(serial::kPollAI);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" 03:04:05,        2,")));
    EXPECT_TRUE(lines[0].endsWith(cell(16, QString::number(100 + rig.s.AITotal - 1))));
    // The 20 characters are the time and count fields, 10 each. They are followed by 8 DI and 9 DO
    // cells of 6 characters and AITotal AI cells of 17.
    EXPECT_EQ(lines[0].size(), 20 + (8 + 9) * 6 + rig.s.AITotal * 17);

    // With AO points only the AO result writes; its cells follow the AI rows, not AITotal.
    // 34016: 2 DI, 2 DO, 2 AI, 1 AO; 3580 in pair mode: 4 rows on 8 registers, 4 clear coils.
    lines.clear();
    rig.session.LogSampleCount = 7;
    build({QStringLiteral("34016"), QStringLiteral("3580")});
    // 13 registers fill 9 rows: 2 from the 34016, 4 pairs from the 3580, and 3 more.
    ASSERT_EQ(rig.s.AITotal, 13);
    ASSERT_EQ(rows(IoTable::AI).size(), 9u);
    setBits(serial::kPollDI, {1, 0, 1, 1});
    setBits(serial::kPollDO, {0, 1, 0, 0, 1, 0, 1});
    // The 3580 pairs carry high words of 0, so rows show 21, 22, 23 and 24.
    const int ai[] = {11, 12, 21, 0, 22, 0, 23, 0, 24, 0, 5, 6, 7};
    for (int i = 0; i < 13; ++i)
        rig.ctx.mbRTU.setRegisterValue(serial::kPollAI, i, ai[i]);
    rig.ctx.mbRTU.setRegisterValue(serial::kPollAO, 0, 0x4000);
    rig.session.LogCellBuffer.fill(QStringLiteral("?,")); // cells no result writes stand out
    for (int handle : {serial::kPollDI, serial::kPollDO, serial::kPollAI})
        serialResult(handle);
    EXPECT_TRUE(lines.isEmpty());
    serialResult(serial::kPollAO);

    // The count starts from the 7 preset above. Then come 2 DI bits and 7 DO bits: 2 from the
    // 34016, 4 clear coils and 1 more.
    QString expected = QStringLiteral(" 03:04:05,        7,    1,    0,");
    expected += QStringLiteral("    0,    1,    0,    0,    1,    0,    1,");
    for (const char *v : {"11", "12", "21", "22", "23", "24", "5", "6", "7"})
        expected += cell(16, QLatin1String(v));
    // The AO register 0x4000 appears in decimal as 16384.
    expected += cell(12, QStringLiteral("16384"));
    EXPECT_EQ(lines, QStringList{expected});
    EXPECT_EQ(rig.session.LogSampleCount, 8);

    // Logging off: the cells still follow the results, no line.
    poll.setLoggingRunning(false);
    rig.ctx.mbRTU.setRegisterValue(serial::kPollAO, 0, 0x2000);
    serialResult(serial::kPollAO);
    EXPECT_EQ(lines.size(), 1);
    // Cell 2 + 7 + 9 is the AO cell after the DI, DO and AI rows. It takes the new 0x2000 = 8192
    // while the line count stays 1.
    EXPECT_EQ(rig.session.LogCellBuffer[std::size_t(2 + 7 + 9)], cell(12, QStringLiteral("8192")));
}

TEST_F(SerialPollResultsTest, ResultsLeaveAWaitingTransactionsPendingCode)
{
    build({QStringLiteral("3554"), QStringLiteral("34016")});
    setBits(serial::kPollDI, std::vector<int>(12, 1));
    // A Tag other than "-1" marks a waiting transaction. Every handle's result must leave it
    // unchanged, while the DI table still fills.
    rig.ctx.mbRTU.Tag = QStringLiteral("7"); // a mailbox transaction waits for its answer
    for (int handle = serial::kPollDI; handle <= serial::kWriteAO; ++handle)
        serialResult(handle);
    EXPECT_EQ(values(IoTable::DI), QStringList(12, QStringLiteral("1")));
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("7"));
}

TEST_F(SerialPollResultsTest, TableWritesAreMarkedDone)
{
    build({QStringLiteral("3554"), QStringLiteral("34016")});
    rig.session.RequestDone.fill(false);
    changed.clear();

    // Each write result sets only its own done flag; kWriteAO stays false until its own result
    // comes.
    serialResult(serial::kWriteDO);
    EXPECT_TRUE(rig.session.RequestDone[std::size_t(serial::kWriteDO)]);
    EXPECT_FALSE(rig.session.RequestDone[std::size_t(serial::kWriteAO)]);
    serialResult(serial::kWriteAO);
    EXPECT_TRUE(rig.session.RequestDone[std::size_t(serial::kWriteAO)]);

    // Nothing else: the TCP link's flags, the tables and the pending code stay.
    for (int handle = 0; handle < modbus::kRequestDoneCount; ++handle) {
        if (handle != serial::kWriteDO && handle != serial::kWriteAO) {
            EXPECT_FALSE(rig.session.RequestDone[std::size_t(handle)]) << handle;
        }
    }
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_F(SerialPollResultsTest, UnusedHandlesChangeNothing)
{
    build({QStringLiteral("3552")});
    setBits(serial::kPollDI, std::vector<int>(9, 1));
    setBits(tcp::kPollDI, std::vector<int>(9, 1));
    poll.setLoggingRunning(true);
    rig.session.RequestDone.fill(false);
    rig.ctx.status.setText(QStringLiteral("kept"));
    rig.ctx.mbRTU.Tag = QStringLiteral("7");
    changed.clear();

    // Handles 3 and 20 go through both the signal and the direct call, and the others through the
    // direct call only. None of them may touch the tables, log, pictures, status, Tag or done
    // flags.
    for (int handle : {3, 20}) {
        serialResult(handle);
        serialPoll.pollResult(handle);
    }
    for (int handle : {0, 1, 2, 4, 10, 17})
        serialPoll.pollResult(handle);

    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(values(IoTable::DI), QStringList(9, QString()));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(pictures.isEmpty());
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("kept"));
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("7"));
    for (int handle = 0; handle < modbus::kRequestDoneCount; ++handle)
        EXPECT_FALSE(rig.session.RequestDone[std::size_t(handle)]) << handle;
}

TEST_F(SerialPollResultsTest, FailureEndsTheResultSilently)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("34017")});
    for (int i = 0; i < rig.s.AITotal; ++i)
        rig.ctx.mbRTU.setRegisterValue(serial::kPollAI, i, 100 + i);
    poll.setLoggingRunning(true);
    rig.s.AOTotal = 0;
    // The map still has the 34017's rows, but AITotal now says only 5 registers were read, so row
    // index 5 and later have no register.
    rig.s.AITotal = 5; // rows 6 on now point beyond the read
    rig.ctx.status.setText(QStringLiteral("kept"));
    rig.ctx.mbRTU.Tag = QStringLiteral("7");

    serialResult(serial::kPollAI);

    // The five rows within the total are filled, and the rest stay empty. The serial path writes
    // no line, leaves the status as it was and keeps the Tag.
    EXPECT_EQ(values(IoTable::AI).mid(0, 7), (QStringList{"100", "101", "102", "103", "104", "", ""}));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("kept"));
    EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("7"));

    // The Ethernet link reports the same failure.
    for (int i = 0; i < 11; ++i)
        rig.ctx.Modbus.setRegisterValue(tcp::kPollAI, i, 100 + i);
    // The same shortened total on the TCP path produces a status message that names the row and
    // the offset.
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rig.ctx.status.text(),
              QStringLiteral("03:04:05 Modbus ResultOK Function: row 6 of the AI table has no usable offset (5)"));
}
