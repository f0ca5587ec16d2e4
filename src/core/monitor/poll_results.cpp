/*
 * Turns the results of the cyclic DI, DO, AI and AO reads into table values and data-log lines.
 * Each result writes its table's shown values through a ValueBatch and fills that table's slots in
 * the shared LogCellBuffer, starting at LogCellOffset. When logging runs, LogLineComplete builds a
 * line from the buffer's first cells and passes it to the writer. A failed read on either link
 * blanks its table's values and cells through pollFailed. Problems come back as Failure text that
 * reportFailure turns into a status line.
 */
#include "core/monitor/poll_results.h"

#include "core/app/core_context.h"
#include "core/modbus/modbus_master.h"

#include <algorithm>

namespace rigwell::monitor {

using io_tables::IoTable;
using io_tables::IoTableRow;
using io_tables::ValueBatch;

namespace {

const QString kZero = QStringLiteral("0");
const QString kOne = QStringLiteral("1");
// The Module text of a DI slot row with no module in the slot. Such rows get a value but no slot
// picture or offline message.
const QString kEmptySlot = QStringLiteral("-");
// A DI or DO log cell of a point the last poll did not read: as wide as "    0,".
const QString kNotReadDigitalCell = QStringLiteral("     ,");

// The empty string covers a value outside the four enumerators.
const char *tableName(IoTable table)
{
    switch (table) {
    case IoTable::DI: return "DI";
    case IoTable::DO: return "DO";
    case IoTable::AI: return "AI";
    case IoTable::AO: return "AO";
    }
    return "";
}

QString cellBeyondBuffer(int cell)
{
    return QStringLiteral("log cell %1 is beyond the %2 cells of the line buffer").arg(cell).arg(state::kLogCellCount);
}

QString unusableOffset(IoTable table, int row, int offset)
{
    return QStringLiteral("row %1 of the %2 table has no usable offset (%3)")
        .arg(row + 1)
        .arg(QLatin1String(tableName(table)))
        .arg(offset);
}

// The bare register in the decimal and hexadecimal scales.
const RowRule kRawRule{ValueForm::Signed, ValueForm::Signed, ValueForm::Hex, QString()};

// A valid index into LogCellBuffer, from 0 up to kLogCellCount - 1.
bool isCell(int cell)
{
    return cell >= 0 && cell < state::kLogCellCount;
}

} // namespace

PollResults::PollResults(CoreContext &ctx, io_tables::IoTables &tables, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_tables(tables)
{
    // rowRules rebuilds its cache only when the row count changes, so a rebuilt table with the
    // same count would otherwise keep rules for the old rows.
    connect(&m_tables, &io_tables::IoTables::rebuilt, this, [this] {
        m_aiRules.clear();
        m_aoRules.clear();
    });
    // A cyclic read that failed leaves its table without values, on either link.
    connect(&m_ctx.Modbus, &modbus::ModbusMaster::ResultError, this, [this](int handle, int) {
        namespace tcp = modbus::tcp_handle;
        // The table comes from the handle's distance to kPollDI, which assumes the poll handles
        // are numbered in IoTable order: DI, DO, AI, AO.
        if (handle >= tcp::kPollDI && handle <= tcp::kPollAO)
            pollFailed(IoTable(handle - tcp::kPollDI));
    });
    connect(&m_ctx.mbRTU, &modbus::ModbusMaster::ResultError, this, [this](int handle, int) {
        namespace serial = modbus::serial_handle;
        if (handle >= serial::kPollDI && handle <= serial::kPollAO)
            pollFailed(IoTable(handle - serial::kPollDI));
    });
}

// Marks every addressed row of the table as not read, with no number. Rows without an address keep
// their text.
void PollResults::pollFailed(IoTable table)
{
    const bool digital = table == IoTable::DI || table == IoTable::DO;
    const bool ai = table == IoTable::AI;
    // The DI table's slot on-line rows follow its channels; only the channels have log cells.
    const int cells = table == IoTable::DI ? m_ctx.state.DITotal : m_tables.rowCount(table);
    // The cell offset depends on the totals of every table, so the blanks land in this table's
    // slots only.
    const int firstCell = LogCellOffset(table, cellTotals());
    {
        ValueBatch batch(m_tables, table);
        for (int i = 0; i < batch.rowCount(); ++i)
            if (batch.row(i).hasAddress())
                batch.set(i, QString(), std::nullopt, io_tables::ValueMark::NotRead);
    }
    // A line written meanwhile by another table's result must not carry the old numbers.
    const QString blank = digital ? kNotReadDigitalCell : ai ? aiLogCell(QString()) : aoLogCell(QString());
    for (int i = 0; i < cells; ++i) {
        const int cell = firstCell + i;
        // Cells past the end of the buffer are skipped without a message.
        if (!isCell(cell))
            break;
        m_ctx.session.LogCellBuffer[std::size_t(cell)] = blank;
    }
}

// Wraps the sink so it never reports a failure. An empty sink clears the writer, after which lines
// are counted but not written.
void PollResults::setDataLogSink(DataLogSink sink)
{
    if (!sink) {
        m_writer = nullptr;
        return;
    }
    m_writer = [sink = std::move(sink)](const QString &line) -> Failure {
        sink(line);
        return std::nullopt;
    };
}

// Dispatches only the TCP poll handles, and reads their values from the TCP master. Any other
// handle is ignored.
void PollResults::pollResult(int handle)
{
    namespace tcp = modbus::tcp_handle;
    const QTime time; // read when a line is written
    const modbus::ModbusMaster &master = m_ctx.Modbus;
    switch (handle) {
    case tcp::kPollDI: reportFailure(diResult(master, handle, time)); break;
    case tcp::kPollDO: reportFailure(doResult(master, handle, time)); break;
    case tcp::kPollAI: reportFailure(aiResult(master, handle, time)); break;
    case tcp::kPollAO: reportFailure(aoResult(master, handle, time)); break;
    default: break;
    }
}

// The empty text that LogLineComplete returns after reporting a write failure is skipped here, so
// that failure is reported only once.
void PollResults::reportFailure(const Failure &failure)
{
    if (failure && !failure->isEmpty())
        m_ctx.reportStatus(QStringLiteral(" Modbus ResultOK Function: ") + *failure);
}

// The DI poll holds DITotal channel bits followed by TotalSlot on-line bits. Each row's offset
// selects its bit, and any offset outside that total stops the result with a Failure.
PollResults::Failure PollResults::diResult(const modbus::ModbusMaster &master, int handle, const QTime &time)
{
    const state::ControllerState &s = m_ctx.state;
    // The DI channels, then one on-line bit per slot.
    const int bits = s.DITotal + s.TotalSlot;
    const std::vector<IoTableRow> &diRows = m_tables.rows(IoTable::DI);
    // With any row lacking an address, the table can hold fewer rows than bits, so running out of
    // rows is not reported then.
    const bool diGap = std::any_of(diRows.begin(), diRows.end(), [](const IoTableRow &r) { return !r.hasAddress(); });
    {
        ValueBatch batch(m_tables, IoTable::DI);
        for (int i = 0; i < bits; ++i) {
            if (i >= batch.rowCount()) {
                // Before library 131 the on-line bits have no rows to show them; past a point
                // the map does not know, a slot's points are one row.
                if (s.ModbusLibVersionNum < state::version::kModbusCounter3580AndOnlineRows
                    || diGap)
                    break;
                return QStringLiteral("the DI table has no row %1").arg(i + 1);
            }
            const IoTableRow &row = batch.row(i);
            if (!row.hasAddress()) {
                // Not read: its log cell is blank.
                if (i < s.DITotal && isCell(i))
                    m_ctx.session.LogCellBuffer[std::size_t(i)] = kNotReadDigitalCell;
                continue;
            }
            if (row.offset < 0 || row.offset >= bits)
                return unusableOffset(IoTable::DI, i, row.offset);
            const bool on = master.CoilValue(handle, row.offset);
            batch.set(i, on ? kOne : kZero, on ? 1.0 : 0.0);

            // Channel rows use their row index as the log cell. The slot on-line rows that follow
            // have no cell.
            if (i < s.DITotal) {
                if (!isCell(i))
                    return cellBeyondBuffer(i);
                m_ctx.session.LogCellBuffer[std::size_t(i)] = digitalLogCell(on);
                continue;
            }
            const int slot = i - s.DITotal;
            if (row.Module == kEmptySlot)
                continue;
            if (!state::ControllerState::isSlotIndex(slot))
                return QStringLiteral("slot %1 is out of range").arg(slot);
            const QString &model = s.ModuleName[std::size_t(slot)];
            // An online slot shows its front picture. An offline slot shows the alarm picture and
            // gets a status line on every poll that reads it off.
            if (on) {
                emit m_ctx.events.slotButtonChanged(slot, app::SlotPicture::Front, model);
            } else {
                emit m_ctx.events.slotButtonChanged(slot, app::SlotPicture::Alarm, model);
                m_ctx.reportStatus(QStringLiteral(" Module in slot %1 offline!!").arg(slot));
            }
        }
    }
    return LogLineComplete(IoTable::DI, time);
}

// Each DO row reads its coil at its offset, which must lie below DOTotal, and writes the value and
// its log cell.
PollResults::Failure PollResults::doResult(const modbus::ModbusMaster &master, int handle, const QTime &time)
{
    const state::ControllerState &s = m_ctx.state;
    const int firstCell = LogCellOffset(IoTable::DO, cellTotals());
    {
        ValueBatch batch(m_tables, IoTable::DO);
        for (int i = 0; i < batch.rowCount(); ++i) {
            const int cell = firstCell + i;
            if (!batch.row(i).hasAddress()) {
                if (isCell(cell))
                    m_ctx.session.LogCellBuffer[std::size_t(cell)] = kNotReadDigitalCell;
                continue;
            }
            const int offset = batch.row(i).offset;
            if (offset < 0 || offset >= s.DOTotal)
                return unusableOffset(IoTable::DO, i, offset);
            const bool on = master.CoilValue(handle, offset);
            batch.set(i, on ? kOne : kZero, on ? 1.0 : 0.0);
            if (!isCell(cell))
                return cellBeyondBuffer(cell);
            m_ctx.session.LogCellBuffer[std::size_t(cell)] = digitalLogCell(on);
        }
    }
    return LogLineComplete(IoTable::DO, time);
}

PollResults::Failure PollResults::aiResult(const modbus::ModbusMaster &master, int handle, const QTime &time)
{
    return analogResult(IoTable::AI, master, handle, time);
}

PollResults::Failure PollResults::aoResult(const modbus::ModbusMaster &master, int handle, const QTime &time)
{
    return analogResult(IoTable::AO, master, handle, time);
}

// Shared by AI and AO. Each addressed row's offset must lie below that table's register total, and
// its shown text and number come from the cached rule for the current scale.
PollResults::Failure PollResults::analogResult(IoTable table, const modbus::ModbusMaster &master, int handle,
                                               const QTime &time)
{
    const state::ControllerState &s = m_ctx.state;
    const bool ai = table == IoTable::AI;
    const int registers = ai ? s.AITotal : s.AOTotal;
    const int firstCell = LogCellOffset(table, cellTotals());
    const int scale = m_ctx.session.ScaleMode;
    const std::vector<RowRule> &rules = rowRules(table);
    {
        ValueBatch batch(m_tables, table);
        for (int i = 0; i < batch.rowCount(); ++i) {
            const IoTableRow &row = batch.row(i);
            if (!row.hasAddress()) {
                const int cell = firstCell + i;
                if (isCell(cell))
                    m_ctx.session.LogCellBuffer[std::size_t(cell)] = ai ? aiLogCell(QString()) : aoLogCell(QString());
                continue;
            }
            if (row.offset < 0 || row.offset >= registers)
                return unusableOffset(table, i, row.offset);
            // The register after the row's offset is read too, and passed to showValue as the high
            // word.
            const qint16 raw = master.RegisterValue(handle, row.offset);
            const qint16 high = master.RegisterValue(handle, row.offset + 1);
            if (row.RangeChannel >= 0 && !s.rangeCode(row.RangeSlot, row.RangeChannel).known()) {
                // No conversion without the code the controller uses now: the engineering scale
                // shows nothing, the others the bare register; no number for trend or exports.
                std::optional<ShownValue> shown = showValue(kRawRule, scale, raw, high);
                batch.set(i, shown && scale != 0 ? std::move(shown->text) : QString(), std::nullopt,
                          io_tables::ValueMark::RangeUnknown);
            } else if (std::optional<ShownValue> shown = showValue(rules[std::size_t(i)], scale, raw, high)) {
                batch.set(i, std::move(shown->text), shown->number);
            }
            // The cell takes the text as it now stands, also when the scale left it alone.
            const int cell = firstCell + i;
            if (!isCell(cell))
                return cellBeyondBuffer(cell);
            m_ctx.session.LogCellBuffer[std::size_t(cell)] = ai ? aiLogCell(row.Value) : aoLogCell(row.Value);
        }
    }
    return LogLineComplete(table, time);
}

// Writes one log line only while logging runs and logLineCellCount gives a count for this table's
// result. The sample counter advances only after the line was handed to the writer, or when there
// is no writer.
PollResults::Failure PollResults::LogLineComplete(IoTable table, const QTime &time)
{
    if (!m_loggingRunning)
        return std::nullopt;
    const std::optional<int> cells = logLineCellCount(table, cellTotals());
    if (!cells)
        return std::nullopt;
    // A count larger than the buffer is refused instead of reading past its end.
    if (*cells > state::kLogCellCount)
        return cellBeyondBuffer(state::kLogCellCount);
    // An invalid time, such as the default one pollResult passes, is replaced by the clock's
    // current time.
    QString line = LogLinePrefix(time.isValid() ? time : m_ctx.platform.clock.now().time(), m_ctx.session.LogSampleCount);
    // Reserves about 17 characters per cell, so the line grows without repeated reallocation.
    line.reserve(line.size() + *cells * 17);
    for (int cell = 0; cell < *cells; ++cell)
        line += m_ctx.session.LogCellBuffer[std::size_t(cell)];
    if (m_writer) {
        // Said here for both links (the serial link reports no failed step): a full disk is not
        // a value the user may miss.
        if (Failure failed = m_writer(line)) {
            reportFailure(failed);
            // The failure was reported just above, so an empty text is returned; the caller's
            // reportFailure skips it and the counter does not advance.
            return QString();
        }
    }
    ++m_ctx.session.LogSampleCount;
    return std::nullopt;
}

// One rule per row, built from its Module and Comment (and Slot for AI), kept until the row count
// changes or the tables are rebuilt.
const std::vector<RowRule> &PollResults::rowRules(IoTable table)
{
    const bool ai = table == IoTable::AI;
    std::vector<RowRule> &rules = ai ? m_aiRules : m_aoRules;
    const std::vector<IoTableRow> &rows = m_tables.rows(table);
    if (rules.size() != rows.size()) {
        rules.clear();
        rules.reserve(rows.size());
        for (const IoTableRow &row : rows)
            rules.push_back(ai ? aiRowRule(row.Module, row.Slot, row.Comment) : aoRowRule(row.Module, row.Comment));
    }
    return rules;
}

LogCellTotals PollResults::cellTotals() const
{
    const state::ControllerState &s = m_ctx.state;
    // Besides the four point totals, the AI row count goes in, because LogCellOffset and
    // logLineCellCount take it as part of the totals.
    return {s.DITotal, s.DOTotal, s.AITotal, s.AOTotal, m_tables.rowCount(IoTable::AI)};
}

} // namespace rigwell::monitor
