/*
 * Writes polled values as lines of a text log file, opened under a lock, with a .bak copy kept of
 * what the file held before. DataLog registers writeLine with PollResults as its line writer.
 * startLogging opens the file through openLogFile, writes the header through openAndWriteHeader
 * and only then turns logging on in PollResults; stopLogging undoes each step. Two layouts are
 * kept: m_lineColumns is what the file's last column line describes, and m_cellColumns is what the
 * shared cell buffer was blanked for. Each is renewed when the DI, DO, AI or AO counts change.
 */
#include "core/files/data_log.h"

#include "core/app/core_context.h"
#include "core/io_tables/io_table_model.h"
#include "core/files/mapping_export.h"
#include "core/files/report_blocks.h"
#include "core/files/save_target.h"
#include "core/monitor/poll_results.h"
#include "core/platform/file_lock.h"
#include "core/platform/text_files.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rigwell::files {

using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

// Lines end in CR LF whatever the platform.
const QString kLineEnd = QStringLiteral("\r\n");
const QString kFilter = QStringLiteral("*.txt (*.txt)");
constexpr int kHeadingWidth = 16;
constexpr int kRuleLength = 78;
// Column numbers are zero-padded to at least two digits: 5 gives "05", 123 stays "123".
constexpr int kMinNumberDigits = 2;
// Names a log tries after its own when other instances write them.
constexpr int kOtherLogNames = 99;

// Each blank is exactly as wide as its column in logColumnLine when numbers have two digits: 6
// characters for DI and DO (" [00],"), 17 for AI and 13 for AO.
const QString kDigitalBlank = QString(5, u' ') + u',';
const QString kAiBlank = QString(16, u' ') + u',';
const QString kAoBlank = QString(12, u' ') + u',';

QString columnNumber(int n)
{
    return QStringLiteral("%1").arg(n, kMinNumberDigits, 10, QLatin1Char('0'));
}

// The number an address label starts with ("05 [05]" gives 5); 0 when it starts with none.
int leadingNumber(const QString &text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    return digits > 0 ? text.left(digits).toInt() : 0;
}

// Existence is checked on the path that AppPaths::resolveIn gives for the name within its folder,
// so logBackupPath passes over a name already present there.
bool existsAnyCase(const QString &path)
{
    const QFileInfo info(path);
    return QFileInfo::exists(platform::AppPaths::resolveIn(info.absolutePath(), info.fileName()));
}

// Absolute paths compared without regard to case: "Run.TXT" and "run.txt" count as one file.
bool sameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Formats ----------------------------------------------------------------------------------

LogColumns logColumns(const state::ControllerState &s, const io_tables::IoTables &tables)
{
    // Only the AI count comes from the table: one column per AI row, numbered by the row's address
    // label rather than by its position.
    LogColumns c;
    c.di = s.DITotal;
    c.dout = s.DOTotal;
    c.ao = s.AOTotal;
    for (const IoTableRow &row : tables.rows(IoTable::AI))
        c.aiNumbers << columnNumber(leadingNumber(row.AddressLabel));
    return c;
}

QString logSeparatorLine(const LogColumns &c)
{
    // The 20 '=' stand over "     Time, sampling,", and each group matches its column's width in
    // logColumnLine: 6, 6, 17 and 13 characters.
    return QString(20, u'=') + QStringLiteral("==DI==").repeated(c.di) + QStringLiteral("==DO==").repeated(c.dout)
           + QStringLiteral("=============AI==").repeated(c.aiRows())
           + QStringLiteral("=========AO==").repeated(c.ao);
}

QString logColumnLine(const LogColumns &c)
{
    QString line = QStringLiteral("     Time, sampling,");
    // Reserves 17 characters per cell, the width of an AI column, the widest.
    line.reserve(line.size() + c.cellCount() * 17);
    for (int i = 0; i < c.di; ++i)
        line += QStringLiteral(" [") + columnNumber(i) + QStringLiteral("],");
    for (int i = 0; i < c.dout; ++i)
        line += QStringLiteral(" [") + columnNumber(i) + QStringLiteral("],");
    for (const QString &number : c.aiNumbers)
        line += QString(12, u' ') + u'[' + number + QStringLiteral("],");
    for (int i = 0; i < c.ao; ++i)
        line += QString(8, u' ') + u'[' + columnNumber(i) + QStringLiteral("],");
    return line;
}

QStringList logTableLines(const io_tables::IoTables &tables,
                          const std::array<QStringList, io_tables::kIoTableCount> &headers)
{
    QStringList lines;
    for (IoTable table : io_tables::kIoTables) {
        const std::vector<IoTableRow> &rows = tables.rows(table);
        // A table without rows is left out entirely, its title included.
        if (rows.empty())
            continue;
        lines << QString() << tableTitle(table);
        QString heading;
        const QStringList &texts = headers[std::size_t(table)];
        // The heading covers every mapping column; a column with no header text gets a blank field
        // of the same width.
        for (int column = 0; column < io_tables::MappingColumns::kCount; ++column)
            heading += field(column < texts.size() ? texts[column] : QString(), kHeadingWidth);
        lines << heading << QString(kRuleLength, u'-');
        for (const IoTableRow &row : rows) {
            QString line;
            // Seven padded cells, then the description unpadded at the end of the line.
            for (const QString *cell : {&row.AddressLabel, &row.Module, &row.Slot, &row.Channel, &row.Value,
                                        &row.Comment, &row.Tag})
                line += field(*cell, kHeadingWidth);
            lines << line + row.Description;
        }
    }
    return lines;
}

QString logBackupPath(const QString &logFile)
{
    // The last three characters become "bak": "run.txt" gives "run.bak". A name shorter than three
    // characters is replaced whole by "bak".
    const QString designed = logFile.chopped(std::min<qsizetype>(3, logFile.size())) + QStringLiteral("bak");
    // The designed name is refused when it is the log itself or when a file by that name already
    // exists.
    if (!sameFile(designed, logFile) && !existsAnyCase(designed))
        return designed;
    // "20260828.bak" numbers as "20260828.1.bak"; a name without ".bak" keeps it whole.
    const QString stem = designed.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive) ? designed.chopped(4) : designed;
    // There is no upper bound; the first free number wins. With "run.bak" and "run.1.bak" present,
    // the result is "run.2.bak".
    for (int n = 1;; ++n) {
        const QString numbered = stem + QStringLiteral(".%1.bak").arg(n);
        if (!sameFile(numbered, logFile) && !existsAnyCase(numbered))
            return numbered;
    }
}

QString defaultLogFile(const platform::AppPaths &paths, const QDate &day)
{
    return paths.resolve(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
}

QString numberedLogPath(const QString &logFile, int n)
{
    // The number goes before the last dot of the file name: "run.txt" with 2 gives "run.2.txt". A
    // name with no dot, or with its only dot first (".log"), gets ".2" appended. The folder part
    // is kept.
    const QFileInfo info(logFile);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString numbered = dot > 0 ? name.left(dot) + QStringLiteral(".%1").arg(n) + name.mid(dot)
                                     : name + QStringLiteral(".%1").arg(n);
    return logFile.left(logFile.size() - name.size()) + numbered;
}

std::optional<QString> openLogFile(const QString &path, QFile &file, QString &taken)
{
    // Tries the path itself and then up to 99 numbered names, 100 names in all.
    for (int n = 0; n <= kOtherLogNames; ++n) {
        const QString candidate = n == 0 ? path : numberedLogPath(path, n);
        // Read before the lock is taken; only a file that already existed gets a .bak copy.
        const bool existed = QFileInfo::exists(candidate);
        platform::LockedFile locked;
        // Taken moves on to the next name, Failed ends the search with the lock's error, and Held
        // makes this name the log.
        switch (locked.open(candidate)) {
        case platform::LockedFile::Result::Taken:
            continue;   // another instance's running log
        case platform::LockedFile::Result::Failed:
            return locked.errorString();
        case platform::LockedFile::Result::Held:
            break;
        }
        // Under the lock: nobody writes the file while it is copied and emptied. The copy is on
        // the disk whole before the log is emptied, or the log stays as it was.
        if (existed) {
            QFile original(candidate);
            if (!original.open(QIODevice::ReadOnly))
                return candidate + QStringLiteral(": ") + original.errorString();
            const QString backup = logBackupPath(candidate);
            QString error;
            if (!platform::writeFileAtomically(backup, original.readAll(), &error))
                return backup + QStringLiteral(": ") + error;
        }
        // Emptied through the locked descriptor itself, so the lock is never let go between the
        // copy and the truncation.
        if (::ftruncate(locked.fd(), 0) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        // Drops any file this QFile still had open before it takes the new descriptor.
        file.close();
        // Unbuffered: a line that failed must not be written later by a buffer that kept it.
        const int fd = locked.fd();
        // With AutoCloseHandle the QFile closes the descriptor when it closes; takeFd is called
        // only once this open has succeeded.
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return file.errorString();
        locked.takeFd();
        taken = candidate;
        return std::nullopt;
    }
    // Reached only when every one of the 100 names is held by another instance.
    return QStringLiteral("%1 and the next %2 names are being written by other instances of the program")
        .arg(QFileInfo(path).fileName())
        .arg(kOtherLogNames);
}

// --- Commands ---------------------------------------------------------------------------------

DataLog::DataLog(CoreContext &ctx, io_tables::IoTables &tables, monitor::PollResults &pollResults, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_tables(tables), m_pollResults(pollResults)
{
    // A rebuild of the tables during a run blanks the cell buffer anew.
    connect(&m_tables, &io_tables::IoTables::rebuilt, this, &DataLog::onTablesRebuilt);
    // PollResults passes each log line here; the return value is nullopt on success or else the
    // failure text.
    m_pollResults.setDataLogWriter([this](const QString &line) { return writeLine(line); });
}

DataLog::~DataLog()
{
    // Logging is switched off and the writer cleared, so PollResults never calls into a destroyed
    // DataLog.
    m_pollResults.setLoggingRunning(false);
    m_pollResults.setDataLogWriter(nullptr);
}

void DataLog::setColumnHeaders(IoTable table, const QStringList &headers)
{
    m_headers[std::size_t(table)] = headers;
}

void DataLog::mnuDatalogFile_Click()
{
    // Choosing a file stops any running log. A cancelled dialog leaves the name empty, so the next
    // Start takes today's file.
    stopLogging();
    platform::FileDialogRequest request;
    request.filter = kFilter;
    m_logFileName = m_ctx.platform.prompter.openFileName(request).value_or(QString());
    // The next start empties the file chosen: asked now, while the name is in the user's mind.
    if (!m_logFileName.isEmpty()
        && !mayReplace(m_ctx.platform.prompter, m_logFileName,
                       QStringLiteral("The log starts it anew; what it holds is kept in a .bak copy.")))
        m_logFileName.clear();
}

void DataLog::mnuDatalogStart_Click()
{
    if (m_logging)
        stopLogging();
    else
        startLogging();
}

void DataLog::mnuDatalogOpen_Click()
{
    // The running log stays open; the next Start takes today's file.
    m_logFileName = defaultLogFile(m_ctx.paths, m_ctx.platform.clock.now().date());
    platform::FileDialogRequest request;
    request.folder = m_ctx.paths.resolve(QStringLiteral("log"));
    request.filter = kFilter;
    // The dialog proposes today's file only when it already exists.
    if (QFileInfo::exists(m_logFileName))
        request.proposedName = m_logFileName;
    const std::optional<QString> picked = m_ctx.platform.prompter.openFileName(request);
    if (picked && !picked->isEmpty())
        m_ctx.platform.documents.openDocument(*picked); // a viewer that fails to start says nothing
}

void DataLog::startLogging()
{
    // Without an open link nothing happens: no flags are set and no signals are sent.
    if (!isLinkOpen())
        return;
    // Flags are set before the file is opened, so stopLogging, which returns at once while
    // m_logging is false, can undo them after a failure.
    m_logging = true;
    emit logChecked(true);
    emit openLogEntryEnabled(false);
    emit logPictureShown(kPictureRunning);

    const QString todays = defaultLogFile(m_ctx.paths, m_ctx.platform.clock.now().date());
    if (m_logFileName.isEmpty())
        m_logFileName = todays;
    // A fresh install has no log folder beside the program.
    if (m_logFileName == todays)
        QDir().mkpath(QFileInfo(todays).absolutePath());
    // Any failure is reported as a status line and stops the run. PollResults starts logging only
    // after the header is on disk.
    if (const std::optional<QString> failure = openAndWriteHeader()) {
        m_ctx.reportStatus(QStringLiteral("Start data log ") + *failure);
        stopLogging();
        return;
    }
    m_pollResults.setLoggingRunning(true);
}

std::optional<QString> DataLog::openAndWriteHeader()
{
    // m_filePath receives the name actually taken, which may be a numbered one.
    if (std::optional<QString> failure = openLogFile(m_logFileName, m_file, m_filePath))
        return failure;
    if (m_filePath != m_logFileName)
        m_ctx.reportStatus(QStringLiteral("Data log %1 is being written by another instance of the program; this "
                                          "log goes to %2.")
                               .arg(QFileInfo(m_logFileName).fileName(), QFileInfo(m_filePath).fileName()));

    const LogColumns columns = logColumns(m_ctx.state, m_tables);
    QString header = headerText();
    header += logSeparatorLine(columns) + kLineEnd + logColumnLine(columns) + kLineEnd;
    if (std::optional<QString> failure = writeText(header))
        return m_filePath + QStringLiteral(": ") + *failure;
    // A freshly opened file clears the failure flag, so its first failed write is reported.
    m_writeFailing = false;
    m_lineColumns = columns;

    // The header and m_lineColumns stay as written, but the failure returned here makes
    // startLogging stop the run before any line is logged.
    if (columns.cellCount() > state::kLogCellCount)
        return QStringLiteral("The log has %1 columns, more than the %2 cells of a line.")
            .arg(columns.cellCount())
            .arg(state::kLogCellCount);
    fillBlankCells(columns);
    return std::nullopt;
}

QString DataLog::headerText() const
{
    const state::ControllerState &s = m_ctx.state;
    const QDateTime now = m_ctx.platform.clock.now();
    QStringList lines{kReportTitle,
                      s.ControllerCaption,
                      moduleLine(s),
                      QStringLiteral("IP address: ") + platform::addressText(s.ConnectedAddress),
                      QStringLiteral("Modbus firmware version: ") + s.ModbusLibVersion,
                      QStringLiteral("I/O scan lib version: ") + s.IOLibVersion,
                      QStringLiteral("Date: ") + shortDateText(now.date()),
                      QStringLiteral("Time: ") + longTimeText(now.time())};
    lines << summaryBlock(m_tables.summary());
    // Works on a copy: headers given through setColumnHeaders win, and any table without them
    // takes the language headings.
    std::array<QStringList, io_tables::kIoTableCount> headers = m_headers;
    for (QStringList &h : headers) {
        if (h.isEmpty())
            h = languageHeadings(m_ctx);
    }
    lines << logTableLines(m_tables, headers);
    return lines.join(kLineEnd) + kLineEnd;
}

void DataLog::stopLogging()
{
    if (!m_logging)
        return;
    m_logging = false;
    m_pollResults.setLoggingRunning(false);
    emit logChecked(false);
    emit openLogEntryEnabled(true);
    emit logPictureShown(kPictureStopped);
    // The sample count starts again from zero at the next start.
    m_ctx.session.LogSampleCount = 0;
    // Once the file is closed, writeLine drops lines without reporting anything.
    m_file.close();
}

void DataLog::fillBlankCells(const LogColumns &columns)
{
    // Cells are blanked in DI, DO, AI, AO order; the index stops at the buffer's end, so any
    // columns beyond its cell count are left unfilled.
    std::array<QString, state::kLogCellCount> &cells = m_ctx.session.LogCellBuffer;
    std::size_t i = 0;
    const auto fill = [&](int count, const QString &blank) {
        for (int n = 0; n < count && i < cells.size(); ++n)
            cells[i++] = blank;
    };
    fill(columns.di, kDigitalBlank);
    fill(columns.dout, kDigitalBlank);
    fill(columns.aiRows(), kAiBlank);
    fill(columns.ao, kAoBlank);
    m_cellColumns = columns;
}

void DataLog::onTablesRebuilt()
{
    // Cells of the old layout would stand in the wrong columns of the new one.
    if (!m_logging)
        return;
    const LogColumns columns = logColumns(m_ctx.state, m_tables);
    // Only the counts are compared, so changed AI numbers alone leave the buffer as it is.
    if (!columns.sameCounts(m_cellColumns))
        fillBlankCells(columns);
}

std::optional<QString> DataLog::writeLine(const QString &line)
{
    if (!m_file.isOpen())
        return std::nullopt;
    const state::ControllerState &s = m_ctx.state;
    // Compared with the live counts. On a change, a new separator and column line go out in the
    // same write as the line, so the three succeed or fail together.
    const bool layoutChanged = s.DITotal != m_lineColumns.di || s.DOTotal != m_lineColumns.dout
                               || m_tables.rowCount(IoTable::AI) != m_lineColumns.aiRows()
                               || s.AOTotal != m_lineColumns.ao;
    QString text;
    LogColumns columns;
    if (layoutChanged) {
        columns = logColumns(s, m_tables);
        text = logSeparatorLine(columns) + kLineEnd + logColumnLine(columns) + kLineEnd;
    }
    text += line + kLineEnd;
    if (std::optional<QString> failure = writeText(text)) {
        // Said once while the disk stays full, not at every poll; the lines still count as lost.
        if (std::exchange(m_writeFailing, true))
            return QString();
        return QStringLiteral("data log ") + m_filePath + QStringLiteral(": ") + *failure;
    }
    m_writeFailing = false;
    // m_lineColumns moves only after a successful write, so the next line repeats the column lines
    // after a failure.
    if (layoutChanged)
        m_lineColumns = std::move(columns);
    return std::nullopt;
}

std::optional<QString> DataLog::writeText(const QString &text)
{
    // Written at once, so a viewer shows every line and a full disk is found at its line; what
    // the disk took of a line that failed is cut off again, so no part of it stays.
    // The system's own reason ("No space left on device"), which QFile's text does not keep.
    const QByteArray bytes = text.toUtf8();
    // The starting position is kept so a partly written text can be cut off again.
    const qint64 start = m_file.pos();
    const int fd = m_file.handle();
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        // Loops over partial writes and retries after EINTR; a write that takes no bytes is
        // treated as ENOSPC.
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (done == bytes.size()) {
        // Moves QFile's position past the bytes written to the descriptor directly.
        m_file.seek(start + done);
        return std::nullopt;
    }
    const QString failure = QString::fromLocal8Bit(std::strerror(error));
    // Cuts the file back to where this text began, and unsetError clears the QFile's error so the
    // next write can try again.
    m_file.resize(start);
    m_file.seek(start);
    m_file.unsetError();
    return failure;
}

bool DataLog::isLinkOpen() const
{
    // The same choice of link as the watchdog requests: mbRTU in serial mode, otherwise Modbus.
    return m_ctx.session.MBRTUMode ? m_ctx.mbRTU.IsLinkOpen() : m_ctx.Modbus.IsLinkOpen();
}

} // namespace rigwell::files
