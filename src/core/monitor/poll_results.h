#pragma once

#include "core/io_tables/io_tables.h"
#include "core/monitor/poll_values.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

namespace rigwell {
class CoreContext;
namespace modbus {
class ModbusMaster;
}
} // namespace rigwell

namespace rigwell::monitor {

// The results of the cyclic reads: each writes the Value cells of its table (one valuesChanged
// per result), its cells of the data-log line in `LogCellBuffer`, and, when its table is the
// last of DI, DO, AI, AO with points, the data-log line while logging runs. The DI result also
// shows each slot's on-line state (slot picture, "<time> Module in slot s offline!!").
//
// The value steps take the master whose buffers hold the result and the read's handle, so both
// links use them; pollResult is the Modbus TCP link's frame (handles 1 to 4 on `Modbus`). A step
// that fails stops at the failing row: rows written so far keep their values and no line is
// written. The frame reports the failure as "<time> Modbus ResultOK Function: <why>".
class PollResults : public QObject
{
    Q_OBJECT
public:
    // Why a step stopped; none when every row was written.
    using Failure = std::optional<QString>;
    // Where a completed data-log line goes (the open data-log file, one line each).
    using DataLogSink = std::function<void(const QString &line)>;
    // The same for a writer that can fail: its failure ends the result like a failed step (the
    // line is not counted) and is reported at once, as a step's failure is, whichever link read
    // the values; an empty text is a failure the writer has reported already.
    using DataLogWriter = std::function<Failure(const QString &line)>;

    PollResults(CoreContext &ctx, io_tables::IoTables &tables, QObject *parent = nullptr);

    // Log > Enable: while logging runs, each completed line goes to the sink and
    // `LogSampleCount` grows by one. Set by whoever owns the data log.
    void setLoggingRunning(bool running) { m_loggingRunning = running; }
    bool isLoggingRunning() const { return m_loggingRunning; }
    void setDataLogSink(DataLogSink sink);
    void setDataLogWriter(DataLogWriter writer) { m_writer = std::move(writer); }

    // `Modbus_ResultOk` of a cyclic read of `Modbus` (1 DI, 2 DO, 3 AI, 4 AO); others are ignored.
    void pollResult(int handle);

    // Value steps. `time` is the time of the result event, used by the line it completes; an
    // invalid time reads the clock when a line is written (the time zone is looked up on every
    // reading, and most results write no line).
    Failure diResult(const modbus::ModbusMaster &master, int handle, const QTime &time);
    Failure doResult(const modbus::ModbusMaster &master, int handle, const QTime &time);
    Failure aiResult(const modbus::ModbusMaster &master, int handle, const QTime &time);
    Failure aoResult(const modbus::ModbusMaster &master, int handle, const QTime &time);

    // A cyclic read of `table` failed (on either link): its Value cells show nothing and are
    // marked not read, and its cells of the data-log line are blank, until a read succeeds.
    void pollFailed(io_tables::IoTable table);

private:
    Failure analogResult(io_tables::IoTable table, const modbus::ModbusMaster &master, int handle,
                         const QTime &time);
    Failure LogLineComplete(io_tables::IoTable table, const QTime &time);
    const std::vector<RowRule> &rowRules(io_tables::IoTable table);
    LogCellTotals cellTotals() const;
    void reportFailure(const Failure &failure);

    CoreContext &m_ctx;
    io_tables::IoTables &m_tables;
    bool m_loggingRunning = false;
    DataLogWriter m_writer;
    // Display rules of the AI and AO rows, found once per rebuild of the tables.
    std::vector<RowRule> m_aiRules;
    std::vector<RowRule> m_aoRules;
};

} // namespace rigwell::monitor
