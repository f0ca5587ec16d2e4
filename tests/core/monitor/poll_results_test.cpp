// The results of the cyclic reads over tables built by the real address map, with the master's
// buffers set directly: Value cells, on-line states, log cells, the data-log line and the error
// step.
#include "core/monitor/poll_results.h"
#include "core/monitor/trend_sampling.h"
#include "read_back_rig.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

namespace tcp = modbus::tcp_handle;

// One valuesChanged: table, first and last row.
struct Changed
{
    IoTable table;
    int first, last;
    bool operator==(const Changed &) const = default;
};

QString cell(int width, const QString &text)
{
    return QString(width - text.size(), u' ') + text + u',';
}

class PollResultsTest : public ::testing::Test
{
protected:
    PollResultsTest()
    {
        poll.setDataLogSink([this](const QString &line) { lines << line; });
        QObject::connect(&rig.ctx.events, &app::ControllerEvents::slotButtonChanged,
                         [this](int slot, app::SlotPicture picture, const QString &tag) {
                             pictures << QStringLiteral("%1 %2 %3").arg(slot).arg(app::slotPictureFile(picture), tag);
                         });
        QObject::connect(&rig.tables, &io_tables::IoTables::valuesChanged,
                         [this](IoTable table, int first, int last) { changed.push_back({table, first, last}); });
    }

    void build(const QStringList &models)
    {
        rig.setSlots(models);
        rig.mapping.RebuildAddressMapping();
    }

    const std::vector<IoTableRow> &rows(IoTable t) const { return rig.tables.rows(t); }
    QStringList values(IoTable t) const
    {
        QStringList out;
        for (const IoTableRow &r : rows(t))
            out << r.Value;
        return out;
    }
    QString logCell(int i) const { return rig.session.LogCellBuffer[std::size_t(i)]; }

    modbus::ModbusMaster &master() { return rig.ctx.Modbus; }
    void setBits(int handle, const std::vector<int> &bits)
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            master().setCoilValue(handle, int(i), bits[i] != 0);
    }

    MappingRig rig;
    monitor::PollResults poll{rig.ctx, rig.tables};
    QStringList lines;
    QStringList pictures;
    std::vector<Changed> changed;
};

} // namespace

TEST_F(PollResultsTest, DigitalValuesAndTheirLogCells)
{
    build({QStringLiteral("3554"), QStringLiteral("3552")}); // DI 8 + 8, DO 8 + reset coil
    ASSERT_EQ(rig.s.DITotal, 16);
    ASSERT_EQ(rig.s.DOTotal, 9);
    const std::vector<int> di{1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, /* on-line */ 1, 1};
    const std::vector<int> dout{0, 1, 1, 0, 0, 0, 1, 0, 1};
    setBits(tcp::kPollDI, di);
    setBits(tcp::kPollDO, dout);
    changed.clear();

    poll.pollResult(tcp::kPollDI);
    poll.pollResult(tcp::kPollDO);

    ASSERT_EQ(rows(IoTable::DI).size(), di.size());
    for (std::size_t i = 0; i < di.size(); ++i) {
        EXPECT_EQ(rows(IoTable::DI)[i].Value, QString::number(di[i])) << "DI " << i;
        EXPECT_EQ(rows(IoTable::DI)[i].ValueNumber, double(di[i])) << "DI " << i;
    }
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(logCell(int(i)), QStringLiteral("    %1,").arg(di[i])) << i;
    ASSERT_EQ(rows(IoTable::DO).size(), dout.size());
    for (std::size_t i = 0; i < dout.size(); ++i) {
        EXPECT_EQ(rows(IoTable::DO)[i].Value, QString::number(dout[i])) << "DO " << i;
        EXPECT_EQ(logCell(16 + int(i)), QStringLiteral("    %1,").arg(dout[i])) << i;
    }
    // One announcement per table and result, over all its rows.
    EXPECT_EQ(changed, (std::vector<Changed>{{IoTable::DI, 0, 17}, {IoTable::DO, 0, 8}}));
    EXPECT_TRUE(lines.isEmpty()); // logging is off
    EXPECT_TRUE(rig.ctx.status.text().isEmpty());
}

TEST_F(PollResultsTest, OnlineBitsSetTheSlotPictureAndReportOfflineModules)
{
    build({QStringLiteral("3552"), QString(), QStringLiteral("34017"), QStringLiteral("3526")});
    ASSERT_EQ(rig.s.DITotal, 10);
    std::vector<int> bits(10, 0);
    bits.insert(bits.end(), {0, 0, 1, 0}); // slot 1 is empty
    setBits(tcp::kPollDI, bits);

    poll.pollResult(tcp::kPollDI);
    EXPECT_EQ(pictures, (QStringList{"0 Module_Alerm.gif 3552", "2 Module_Front.gif 34017",
                                     "3 Module_Alerm.gif 3526"}));
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 Module in slot 3 offline!!"));
    EXPECT_EQ(values(IoTable::DI).mid(10), (QStringList{"0", "0", "1", "0"}));

    // Back on line: the normal picture, the status line stays; the empty slot stays alone.
    pictures.clear();
    rig.ctx.status.setText(QStringLiteral("kept"));
    master().setCoilValue(tcp::kPollDI, 10, true);
    master().setCoilValue(tcp::kPollDI, 11, true);
    master().setCoilValue(tcp::kPollDI, 13, true);
    poll.pollResult(tcp::kPollDI);
    EXPECT_EQ(pictures, (QStringList{"0 Module_Front.gif 3552", "2 Module_Front.gif 34017",
                                     "3 Module_Front.gif 3526"}));
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("kept"));
    EXPECT_EQ(values(IoTable::DI).mid(10), (QStringList{"1", "1", "1", "1"}));
}

TEST_F(PollResultsTest, BelowModbusLibrary131TheOnlineBitsHaveNoRows)
{
    rig.s.ModbusLibVersionNum = 130;
    build({QStringLiteral("3552"), QStringLiteral("3554")});
    ASSERT_EQ(rows(IoTable::DI).size(), 16u);
    std::vector<int> bits(16, 1);
    bits.insert(bits.end(), {0, 0}); // the read still brings the on-line bits
    setBits(tcp::kPollDI, bits);

    poll.pollResult(tcp::kPollDI);
    EXPECT_EQ(values(IoTable::DI), QStringList(16, QStringLiteral("1")));
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    EXPECT_TRUE(pictures.isEmpty());
}

TEST_F(PollResultsTest, LineIsWrittenByTheLastTableWithPoints)
{
    // 34016: 2 DI, 2 DO, 2 AI, 1 AO; 3580 in pair mode: 4 counter rows on 8 registers and 4
    // clear coils. The AI table has 9 rows for 13 registers.
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("34016"), QStringLiteral("3580")});
    ASSERT_EQ(rig.s.DOTotal, 7);
    ASSERT_EQ(rig.s.AITotal, 13);
    ASSERT_EQ(rows(IoTable::AI).size(), 9u);
    setBits(tcp::kPollDI, {1, 0, 1, 1});
    setBits(tcp::kPollDO, {0, 1, 0, 0, 1, 0, 1});
    const int ai[] = {11, 12, 21, 0, 22, 0, 23, 0, 24, 0, 5, 6, 7};
    for (int i = 0; i < 13; ++i)
        master().setRegisterValue(tcp::kPollAI, i, ai[i]);
    master().setRegisterValue(tcp::kPollAO, 0, 0x4000);
    rig.session.LogCellBuffer.fill(QStringLiteral("?,")); // cells no result writes stand out
    rig.session.LogSampleCount = 7;
    poll.setLoggingRunning(true);

    poll.pollResult(tcp::kPollDI);
    poll.pollResult(tcp::kPollDO);
    poll.pollResult(tcp::kPollAI);
    EXPECT_TRUE(lines.isEmpty());
    poll.pollResult(tcp::kPollAO);

    QString expected = QStringLiteral(" 03:04:05,        7,    1,    0,");
    expected += QStringLiteral("    0,    1,    0,    0,    1,    0,    1,");
    for (const char *v : {"11", "12", "21", "22", "23", "24", "5", "6", "7"})
        expected += cell(16, QLatin1String(v));
    expected += cell(12, QStringLiteral("16384")); // right after the AI rows, not after AITotal
    EXPECT_EQ(lines, QStringList{expected});
    EXPECT_EQ(rig.session.LogSampleCount, 8);

    // Without AO points the AI result completes the line, over the AI rows' cells.
    lines.clear();
    build({QStringLiteral("3554")});
    ASSERT_EQ(rig.s.AOTotal, 0);
    poll.pollResult(tcp::kPollDO);
    EXPECT_TRUE(lines.isEmpty());
    poll.pollResult(tcp::kPollAI);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" 03:04:05,        8,")));
    EXPECT_EQ(lines[0].size(), 20 + (8 + 9) * 6 + 3 * 17);
    EXPECT_EQ(rig.session.LogSampleCount, 9);
}

TEST_F(PollResultsTest, LargestLayoutKeepsEveryTableRefreshing)
{
    // Eight 34040 with all 32 DI counters: 256 DI, 256 clear coils and 256 counter registers.
    QStringList models(8, QStringLiteral("34040"));
    for (int slot = 0; slot < 8; ++slot)
        rig.s.ChannelEnable[std::size_t(slot)].fill(1);
    build(models);
    ASSERT_EQ(rig.s.DITotal + rig.s.DOTotal + rig.s.AITotal + rig.s.AOTotal, state::kLogCellCount);
    for (int i = 0; i < rig.s.DITotal + rig.s.TotalSlot; ++i)
        master().setCoilValue(tcp::kPollDI, i, true);
    for (int i = 0; i < rig.s.DOTotal; ++i)
        master().setCoilValue(tcp::kPollDO, i, true);
    for (int i = 0; i < rig.s.AITotal; ++i)
        master().setRegisterValue(tcp::kPollAI, i, i);
    poll.setLoggingRunning(true);

    poll.pollResult(tcp::kPollDI);
    poll.pollResult(tcp::kPollDO);
    poll.pollResult(tcp::kPollAI);

    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    for (IoTable t : {IoTable::DI, IoTable::DO, IoTable::AI})
        EXPECT_FALSE(values(t).contains(QString())) << int(t);
    EXPECT_EQ(rows(IoTable::AI).back().Value, QString::number(rig.s.AITotal - 1));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(cell(16, QString::number(rig.s.AITotal - 1))));
    EXPECT_EQ(lines[0].size(), 20 + (256 + 257) * 6 + 259 * 17);
}

TEST_F(PollResultsTest, FailureEndsTheResultAndKeepsTheRowsWritten)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("34017")});
    for (int i = 0; i < rig.s.AITotal; ++i)
        master().setRegisterValue(tcp::kPollAI, i, 100 + i);
    poll.setLoggingRunning(true);
    rig.s.AOTotal = 0;
    rig.s.AITotal = 5; // rows 6 on now point beyond the read
    changed.clear();

    poll.pollResult(tcp::kPollAI);

    EXPECT_EQ(rig.ctx.status.text(),
              QStringLiteral("03:04:05 Modbus ResultOK Function: row 6 of the AI table has no usable offset (5)"));
    EXPECT_EQ(values(IoTable::AI).mid(0, 6), (QStringList{"100", "101", "102", "103", "104", ""}));
    EXPECT_EQ(changed, (std::vector<Changed>{{IoTable::AI, 0, 4}}));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(PollResultsTest, OnlineBitWithoutItsRowFromLibrary131IsAFailure)
{
    build({QStringLiteral("3552"), QStringLiteral("3554")});
    rig.s.TotalSlot = 3; // a third on-line bit that no row shows
    poll.pollResult(tcp::kPollDI);
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05 Modbus ResultOK Function: the DI table has no row 19"));
}

TEST_F(PollResultsTest, OtherScaleLeavesTheValueAndLogsItAsItStands)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("3554"), QStringLiteral("34022")}); // AO 2 registers, codes 00
    master().setRegisterValue(tcp::kPollAO, 0, 5);
    master().setRegisterValue(tcp::kPollAO, 1, -6);
    poll.pollResult(tcp::kPollAO);
    rig.session.ScaleMode = 3;
    master().setRegisterValue(tcp::kPollAO, 0, 7);
    poll.pollResult(tcp::kPollAO);
    EXPECT_EQ(values(IoTable::AO), (QStringList{"5", "-6"}));
    const int first = rig.s.DITotal + rig.s.DOTotal + int(rows(IoTable::AI).size());
    EXPECT_EQ(logCell(first), cell(12, QStringLiteral("5")));
    EXPECT_EQ(logCell(first + 1), cell(12, QStringLiteral("-6")));
}

TEST_F(PollResultsTest, RowRulesFollowARebuildOfTheSameSize)
{
    rig.s.SlotRec[0].RangeCode.fill(0x0E);
    build({QStringLiteral("34017")});
    master().setRegisterValue(tcp::kPollAI, 0, 0x1234);
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rows(IoTable::AI)[0].Value, QStringLiteral("108.081"));

    build({QStringLiteral("3518")}); // as many rows, read in hundredths of a degree
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rows(IoTable::AI)[0].Value, QStringLiteral("46.60"));
}

TEST_F(PollResultsTest, OtherHandlesChangeNothing)
{
    build({QStringLiteral("3554")});
    poll.setLoggingRunning(true);
    rig.ctx.status.setText(QStringLiteral("kept"));
    changed.clear();
    for (int handle : {0, 5, 11, 15, 20})
        poll.pollResult(handle);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("kept"));
    EXPECT_TRUE(lines.isEmpty());
}

// A cyclic read that failed leaves nothing of the number before: the table shows its rows not
// read (no number, so the trend draws a gap), the line written meanwhile has blank cells for
// them, and the next read shows the values again. Either link.
TEST_F(PollResultsTest, AFailedReadShowsItsTableNotReadUntilTheNextRead)
{
    namespace serial = modbus::serial_handle;
    const struct {
        const char *name;
        modbus::ModbusMaster &master;
        int failedHandle;
    } cases[] = {{"TCP", rig.ctx.Modbus, tcp::kPollAI}, {"serial", rig.ctx.mbRTU, serial::kPollAI}};
    rig.session.ScaleMode = state::kScaleDecimal;
    build({QStringLiteral("34016")}); // 2 DI, 2 DO, 2 AI, 1 AO
    master().setRegisterValue(tcp::kPollAI, 0, 11);
    master().setRegisterValue(tcp::kPollAI, 1, 12);
    master().setRegisterValue(tcp::kPollAO, 0, 5);
    poll.setLoggingRunning(true);
    const std::vector<monitor::TrendChannel> trend{{IoTable::AI, rows(IoTable::AI)[1].offset},
                                                   {IoTable::AO, rows(IoTable::AO)[0].offset}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int handle = tcp::kPollDI; handle <= tcp::kPollAO; ++handle)
            poll.pollResult(handle);
        ASSERT_EQ(values(IoTable::AI).mid(0, 2), (QStringList{"11", "12"}));
        const qsizetype aiRows = rows(IoTable::AI).size(); // the channels and the update-time rows
        lines.clear();

        emit c.master.ResultError(c.failedHandle, modbus::TimeOutError);
        EXPECT_EQ(values(IoTable::AI), QStringList(aiRows, QString()));
        EXPECT_EQ(rows(IoTable::AI)[0].Mark, io_tables::ValueMark::NotRead);
        EXPECT_FALSE(rows(IoTable::AI)[1].ValueNumber.has_value());
        EXPECT_EQ(values(IoTable::AO), QStringList{"5"}); // read, kept
        EXPECT_EQ(monitor::trendSamples(rig.tables, trend), (std::vector<std::optional<double>>{std::nullopt, 5.0}));
        poll.pollResult(tcp::kPollAO);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(cell(16, QString()).repeated(aiRows) + cell(12, QStringLiteral("5"))))
            << lines[0].toStdString();

        poll.pollResult(tcp::kPollAI);
        EXPECT_EQ(values(IoTable::AI).mid(0, 2), (QStringList{"11", "12"}));
        EXPECT_EQ(rows(IoTable::AI)[0].Mark, io_tables::ValueMark::Read);
    }
    // A failed DI read blanks its channels' cells as wide as a read one.
    emit rig.ctx.Modbus.ResultError(tcp::kPollDI, modbus::TimeOutError);
    EXPECT_EQ(values(IoTable::DI), (QStringList{"", "", ""}));
    EXPECT_EQ(logCell(0), QStringLiteral("     ,"));
}

// A channel whose range code is unknown (a cut read-back) is never converted with the code the
// table was built with: the engineering scale shows nothing, the decimal scale the bare
// register; neither gives a number to the trend or the data log.
TEST_F(PollResultsTest, AChannelWithAnUnknownRangeCodeIsNotConverted)
{
    rig.s.SlotRec[0].RangeCode.fill(0x0E);
    build({QStringLiteral("34017")});
    rig.s.lose(state::ValueId{state::ValueKind::RangeCode, 0, 1});
    master().setRegisterValue(tcp::kPollAI, 0, 0x1234);
    master().setRegisterValue(tcp::kPollAI, 1, 0x1234);

    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rows(IoTable::AI)[0].Value, QStringLiteral("108.081"));
    EXPECT_EQ(rows(IoTable::AI)[1].Value, QString());
    EXPECT_FALSE(rows(IoTable::AI)[1].ValueNumber.has_value());
    EXPECT_EQ(rows(IoTable::AI)[1].Mark, io_tables::ValueMark::RangeUnknown);
    EXPECT_EQ(logCell(rig.s.DITotal + rig.s.DOTotal + 1), cell(16, QString()));

    rig.session.ScaleMode = state::kScaleDecimal;
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rows(IoTable::AI)[1].Value, QStringLiteral("4660"));
    EXPECT_FALSE(rows(IoTable::AI)[1].ValueNumber.has_value());

    // Known again: converted as before.
    rig.session.ScaleMode = state::kScaleValue;
    rig.s.SlotRec[0].RangeCode[1] = 0x0E;
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rows(IoTable::AI)[1].Value, QStringLiteral("108.081"));
    EXPECT_EQ(rows(IoTable::AI)[1].Mark, io_tables::ValueMark::Read);
}
