#pragma once

#include "core/io_tables/io_tables.h"

#include <QDate>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace rigwell {
class CoreContext;
namespace monitor {
class PollResults;
}
namespace platform {
class AppPaths;
}
} // namespace rigwell

namespace rigwell::files {

// The columns of a data log: one per DI channel, DO coil, AI table row and AO register. An AI
// column carries the number its row's address label starts with.
struct LogColumns
{
    int di = 0;
    int dout = 0;
    int ao = 0;
    QStringList aiNumbers;

    int aiRows() const { return int(aiNumbers.size()); }
    int cellCount() const { return di + dout + aiRows() + ao; }
    // The counts alone decide where every cell stands; the AI numbers only label them.
    bool sameCounts(const LogColumns &other) const
    {
        return di == other.di && dout == other.dout && aiRows() == other.aiRows() && ao == other.ao;
    }
};

// The columns of the address map as it stands: DITotal, DOTotal, the AI table's rows, AOTotal.
LogColumns logColumns(const state::ControllerState &s, const io_tables::IoTables &tables);
// "====================", then "==DI==", "==DO==", "=============AI==", "=========AO==" per column.
QString logSeparatorLine(const LogColumns &columns);
// "     Time, sampling," and the numbered heading cell of every column, as wide as its cells.
QString logColumnLine(const LogColumns &columns);
// The four table blocks of the header: for each table with rows an empty line, its title, the
// eight headings in 16 characters, 78 hyphens and its rows (seven cells of 16, the description).
QStringList logTableLines(const io_tables::IoTables &tables,
                          const std::array<QStringList, io_tables::kIoTableCount> &headers);
// The file the copy of an existing log goes to: the log's path with its last three characters
// replaced by "bak"; when that is the log itself or already exists (an earlier start kept its
// copy there), the first free "<name>.<n>.bak" from 1 on, so no earlier log is overwritten.
// Names are compared without regard to case.
QString logBackupPath(const QString &logFile);
// `log/yyyymmdd.txt` beside the program.
QString defaultLogFile(const platform::AppPaths &paths, const QDate &day);
// The n-th name a log takes when its file is being written by another instance: "<name>.<n>"
// before the extension ("20260828.txt" gives "20260828.1.txt").
QString numberedLogPath(const QString &logFile, int n);

// The file of one logging run, opened for writing under an exclusive advisory lock, so two
// instances never write one file: a file that another one is writing is never copied aside nor
// cut; the run takes the first of numberedLogPath(path, 1), (path, 2), ... that nobody writes.
// The file taken, when it was there, is copied to logBackupPath first, then emptied. `file` is
// opened unbuffered on it and holds the lock until it is closed; `taken` receives its path.
// The reason when no file could be taken.
std::optional<QString> openLogFile(const QString &path, QFile &file, QString &taken);

// The data log: the Log menu's three commands (also reached from the toolbar), the open log file
// and the lines the poll results complete. Core keeps the log; the window shows the check mark of
// `mnuDatalogStart`, the Log button's picture and the "Open Log" entry from the signals.
//
// Start (`mnuDatalogStart_Click` unchecked) needs the link of the controller kind open; it takes
// the file (openLogFile: another instance's running log is left alone and the next free name
// is taken, said in the status box), writes the header and the column line, blanks the cells and
// lets the poll results write. A failure is reported as "<time>Start data log <why>" and ends logging.
// While logging runs, a change of the column counts (a rebuild of the address map) blanks the
// cells and writes a new separator and column line before the next line.
class DataLog : public QObject
{
    Q_OBJECT
public:
    // Pictures of the toolbar's Log button.
    static constexpr int kPictureStopped = 5;
    static constexpr int kPictureRunning = 6;

    DataLog(CoreContext &ctx, io_tables::IoTables &tables, monitor::PollResults &pollResults,
            QObject *parent = nullptr);
    ~DataLog() override;

    // Log > Log File: stops logging, asks for a file; a cancelled dialog keeps "". A file that is
    // there is taken only after a question naming it (No as default): the next start empties it.
    void mnuDatalogFile_Click();
    // Log > Enable and the Log button: starts or stops logging.
    void mnuDatalogStart_Click();
    // Log > Open and the "Open Log" entry: makes today's default file the log file, asks for a
    // file in the log folder and opens the one picked in the desktop's viewer.
    void mnuDatalogOpen_Click();
    // Stop's steps; nothing when logging does not run. Also run when the window resets the
    // monitoring controls (EnableMonitorUI).
    void stopLogging();

    bool isLogging() const { return m_logging; }
    const QString &LogFileName() const { return m_logFileName; }
    // The headings of a table as the window shows them (language and display scale).
    void setColumnHeaders(io_tables::IoTable table, const QStringList &headers);

signals:
    // Check mark of `mnuDatalogStart`.
    void logChecked(bool checked);
    // Picture of the toolbar's Log button (kPictureStopped or kPictureRunning).
    void logPictureShown(int picture);
    // The toolbar's "Open Log" entry offered or not.
    void openLogEntryEnabled(bool enabled);

private:
    void startLogging();
    // The file steps of Start; the reason when one fails.
    std::optional<QString> openAndWriteHeader();
    QString headerText() const;
    void fillBlankCells(const LogColumns &columns);
    std::optional<QString> writeLine(const QString &line);
    std::optional<QString> writeText(const QString &text);
    void onTablesRebuilt();
    bool isLinkOpen() const;

    CoreContext &m_ctx;
    io_tables::IoTables &m_tables;
    monitor::PollResults &m_pollResults;
    QString m_logFileName;
    // The tables' headings as the window shows them; none yet: the language's.
    std::array<QStringList, io_tables::kIoTableCount> m_headers;
    bool m_logging = false;
    QFile m_file;
    QString m_filePath;       // the file of the running log (another name when the chosen one was taken)
    bool m_writeFailing = false;   // the last line failed and was reported: the next failure says nothing
    LogColumns m_lineColumns; // the columns of the last column line written
    LogColumns m_cellColumns; // the columns the cells were last blanked for
};

} // namespace rigwell::files
