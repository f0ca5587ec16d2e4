// The data log driven by poll results: Start, Stop, Log File and Open; the file's header, its
// column lines and data lines, the copy of an earlier log and the failures.
#include "core/files/data_log.h"
#include "core/files/report_blocks.h"
#include "core/link_serial/serial_poll_results.h"
#include "core/modbus/request_handles.h"
#include "core/monitor/poll_results.h"
#include "read_back_rig.h"
#include "support/file_size_limit.h"
#include "support/test_address.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <functional>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;
using files::DataLog;

namespace {

namespace tcp = modbus::tcp_handle;

constexpr int kPrefixWidth = 20;

struct Totals
{
    int di = 0, dout = 0, ai = 0, ao = 0;
};

class DataLogTest : public ::testing::Test
{
protected:
    DataLogTest()
    {
        rig.session.ScaleMode = state::kScaleDecimal;
        QObject::connect(&log, &DataLog::logChecked, [this](bool on) { announced << QStringLiteral("check %1").arg(on ? "true" : "false"); });
        QObject::connect(&log, &DataLog::logPictureShown, [this](int p) { announced << QStringLiteral("picture %1").arg(p); });
        QObject::connect(&log, &DataLog::openLogEntryEnabled,
                         [this](bool on) { announced << QStringLiteral("open log %1").arg(on ? "true" : "false"); });
    }

    // `Modbus` open on a listening port of ours (connecting in the background is enough).
    void openLink()
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        modbus::ModbusMaster &m = rig.ctx.Modbus;
        m.IPOctet1 = 127;
        m.IPOctet2 = 0;
        m.IPOctet3 = 0;
        m.IPOctet4 = 1;
        m.TcpPort = server.serverPort();
        ASSERT_TRUE(m.OpenLink());
    }
    void makeLogFolder() { ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("log"))); }
    QString folder() const { return rig.fixture.programFolder(); }
    QString todaysLog() const { return folder() + QStringLiteral("/log/20260102.txt"); }

    // A real address map of these slots.
    void build(const QStringList &models)
    {
        rig.setSlots(models);
        rig.mapping.RebuildAddressMapping();
    }
    // Tables built by hand on the given totals, one row per point (no on-line rows, no update
    // times), as a rebuild announces them.
    void script(Totals t)
    {
        state::ControllerState &s = rig.s;
        s.ModbusLibVersionNum = 130;
        s.TotalSlot = 0;
        s.DITotal = state::Integer(t.di);
        s.DOTotal = state::Integer(t.dout);
        s.AITotal = state::Integer(t.ai);
        s.AOTotal = state::Integer(t.ao);
        rig.tables.clear();
        const std::pair<IoTable, int> counts[] = {
            {IoTable::DI, t.di}, {IoTable::DO, t.dout}, {IoTable::AI, t.ai}, {IoTable::AO, t.ao}};
        for (const auto &[table, count] : counts) {
            for (int i = 0; i < count; ++i) {
                IoTableRow row;
                row.offset = i;
                row.AddressLabel = io_tables::AddressLabel(i);
                row.Module = QStringLiteral("Q-test");
                row.Slot = QStringLiteral("0");
                row.Channel = QString::number(i);
                rig.tables.addRow(table, row);
            }
        }
        rig.tables.announceRebuilt();
    }

    void start()
    {
        log.mnuDatalogStart_Click();
        ASSERT_TRUE(log.isLogging()) << rig.ctx.status.text().toStdString();
    }

    static QStringList linesOf(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            return {};
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast();
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
        return lines;
    }
    QStringList logLines() const { return linesOf(todaysLog()); }
    // The data lines: those after the last column line.
    QStringList dataLines() const
    {
        const QStringList lines = logLines();
        QStringList data;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("     Time, sampling,")))
                data.clear();
            else if (line.startsWith(u' ') && line.size() > kPrefixWidth && line[3] == u':')
                data << line;
        }
        return data;
    }

    MappingRig rig;
    monitor::PollResults poll{rig.ctx, rig.tables};
    DataLog log{rig.ctx, rig.tables, poll};
    QTcpServer server;
    QStringList announced;
};

// Positions of the commas of a line: the ends of its prefix and cells.
QList<int> commas(const QString &line)
{
    QList<int> at;
    for (int i = 0; i < line.size(); ++i)
        if (line[i] == u',')
            at << i;
    return at;
}

QString blanks(int width) { return QString(width, u' ') + u','; }

} // namespace

TEST_F(DataLogTest, TheLastTableWithPointsWritesTheLine)
{
    openLink();
    makeLogFolder();
    const struct {
        Totals totals;
        IoTable writer;
    } cases[] = {
        {{4, 0, 0, 0}, IoTable::DI},
        {{4, 3, 0, 0}, IoTable::DO},
        {{0, 3, 0, 0}, IoTable::DO},
        {{4, 3, 2, 0}, IoTable::AI},
        {{0, 0, 2, 0}, IoTable::AI},
        {{4, 3, 2, 1}, IoTable::AO},
        {{4, 0, 0, 1}, IoTable::AO},
    };
    for (const auto &c : cases) {
        script(c.totals);
        start();
        // As the links do, only tables with points are read.
        const int points[] = {c.totals.di, c.totals.dout, c.totals.ai, c.totals.ao};
        const int writer = int(c.writer);
        for (int i = 0; i < 4; ++i) {
            if (points[i] == 0)
                continue;
            poll.pollResult(tcp::kPollDI + i);
            EXPECT_EQ(dataLines().size(), i < writer ? 0 : 1) << "writer " << writer << " after result " << i;
        }
        EXPECT_EQ(rig.session.LogSampleCount, 1);
        EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
        log.mnuDatalogStart_Click();
        ASSERT_FALSE(log.isLogging());
    }
}

TEST_F(DataLogTest, ARealMapWritesOnTheAiResultWithBlankCellsAndTheSampleCount)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554"), QStringLiteral("34017")}); // 8 DI, 8 DO + reset coil, 8 AI + 3 times
    ASSERT_EQ(rig.s.AOTotal, 0);
    ASSERT_EQ(rig.s.DOTotal, 9);
    ASSERT_EQ(rig.tables.rowCount(IoTable::AI), 11);
    rig.session.LogCellBuffer.fill(QStringLiteral("stale,")); // what an earlier run left
    for (int i = 0; i < 11; ++i)
        rig.ctx.Modbus.setRegisterValue(tcp::kPollAI, i, 100 + i);
    start();

    // The first line: only the AI result has arrived, so DI and DO show their blank cells.
    poll.pollResult(tcp::kPollAI);
    QString expected = QStringLiteral(" 03:04:05,        0,") + blanks(5).repeated(8 + 9);
    for (int i = 0; i < 11; ++i)
        expected += QString::number(100 + i).rightJustified(16) + u',';
    EXPECT_EQ(dataLines(), QStringList{expected});

    rig.fixture.clock.advanceMs(1000);
    rig.ctx.Modbus.setCoilValue(tcp::kPollDI, 0, true);
    poll.pollResult(tcp::kPollDI);
    poll.pollResult(tcp::kPollDO);
    EXPECT_EQ(dataLines().size(), 1);
    poll.pollResult(tcp::kPollAI);
    ASSERT_EQ(dataLines().size(), 2);
    const QString second = dataLines()[1];
    EXPECT_TRUE(second.startsWith(QStringLiteral(" 03:04:06,        1,    1,    0,"))) << second.toStdString();
    EXPECT_EQ(second.size(), expected.size());
    EXPECT_EQ(rig.session.LogSampleCount, 2);
}

TEST_F(DataLogTest, HeaderRepeatsTheHeadAndListsTheTables)
{
    openLink();
    makeLogFolder();
    rig.s.ModbusLibVersion = QStringLiteral("v1.6.6 [2025/03/01]");
    rig.s.IOLibVersion = QStringLiteral("v1.6.2 [2025/02/11]");
    // The controller is named by the address it was connected with, not by the box.
    rig.s.ConnectedAddress = rigwell::testing::ipAddress("192.168.0.7");
    rig.session.IPText = QStringLiteral("10.9.9.9");
    emit rig.ctx.events.controllerCaptionShown(QStringLiteral("Q-3831  NetID=3  Alias=press-7"));
    build({QStringLiteral("3554"), QString(), QStringLiteral("34022")});
    rig.tables.setTag(IoTable::DO, 0, QStringLiteral("a tag longer than sixteen"));
    rig.tables.setDescription(IoTable::DO, 0, QStringLiteral("a description that is never cut at all"));
    log.setColumnHeaders(IoTable::DO, {"Adresse", "Modul", "Steckplatz", "Kanal", "Wert", "Kommentar",
                                       "Kennung", "Beschreibung_lang"});
    start();

    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 8), (QStringList{"Address reference mapping of Modbus TCP",
                                            "Q-3831  NetID=3  Alias=press-7",
                                            "Q-3554(Slot0) + Q-34022(Slot2) + ",
                                            "IP address: 192.168.0.7",
                                            "Modbus firmware version: v1.6.6 [2025/03/01]",
                                            "I/O scan lib version: v1.6.2 [2025/02/11]",
                                            "Date: " + files::shortDateText(QDate(2026, 1, 2)),
                                            "Time: " + files::longTimeText(QTime(3, 4, 5))}));
    // The summary block of the report follows the head directly; the tables follow it.
    const QStringList summary = files::summaryBlock(rig.tables.summary());
    ASSERT_FALSE(summary.isEmpty());
    EXPECT_EQ(lines.mid(8, summary.size()), summary);
    const qsizetype doTitle = lines.indexOf(QStringLiteral("[DO mapping]  (0xxxx)"));
    ASSERT_GT(doTitle, 8 + summary.size());
    EXPECT_EQ(lines[doTitle - 1], QString());
    EXPECT_EQ(lines[doTitle + 1], QStringLiteral("Adresse         Modul           Steckplatz      Kanal           "
                                                 "Wert            Kommentar       Kennung         Beschreibung_lan"));
    EXPECT_EQ(lines[doTitle + 2], QString(78, u'-'));
    const IoTableRow &first = rig.tables.rows(IoTable::DO)[0];
    EXPECT_EQ(lines[doTitle + 3], first.AddressLabel.leftJustified(16) + first.Module.leftJustified(16)
                                      + first.Slot.leftJustified(16) + first.Channel.leftJustified(16)
                                      + QString(16, u' ') + first.Comment.left(16).leftJustified(16)
                                      + QStringLiteral("a tag longer tha")
                                      + QStringLiteral("a description that is never cut at all"));
    for (const char *title : {"[DI mapping]  (1xxxx)", "[AI mapping]  (3xxxx)", "[AO mapping]  (4xxxx)"})
        EXPECT_TRUE(lines.contains(QLatin1String(title))) << title;
    // Every table row is listed once, in table order.
    EXPECT_EQ(lines[doTitle + 3 + rig.tables.rowCount(IoTable::DO)], QString());

    // The header ends with the separator and the column line.
    EXPECT_EQ(lines[lines.size() - 2], files::logSeparatorLine(files::logColumns(rig.s, rig.tables)));
    EXPECT_EQ(lines.last(), files::logColumnLine(files::logColumns(rig.s, rig.tables)));
}

TEST_F(DataLogTest, ColumnLineMatchesTheLines)
{
    // 34016: 2 DI, 2 DO, 2 AI, 1 AO; the 3580 in pair mode gives 4 counter rows on 8 registers:
    // 9 AI rows (columns) for 13 registers.
    openLink();
    makeLogFolder();
    build({QStringLiteral("34016"), QStringLiteral("3580")});
    ASSERT_EQ(rig.s.AITotal, 13);
    const files::LogColumns columns = files::logColumns(rig.s, rig.tables);
    ASSERT_EQ(columns.aiRows(), 9);
    QStringList aiLabels;
    for (const IoTableRow &row : rig.tables.rows(IoTable::AI))
        aiLabels << row.AddressLabel.left(2);
    EXPECT_EQ(columns.aiNumbers, aiLabels);
    start();
    for (int handle : {tcp::kPollDI, tcp::kPollDO, tcp::kPollAI, tcp::kPollAO})
        poll.pollResult(handle);

    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 3);
    const QString &separator = lines[lines.size() - 3];
    const QString &heading = lines[lines.size() - 2];
    const QString &line = lines.last();
    EXPECT_EQ(separator.size(), line.size());
    EXPECT_EQ(heading.size(), line.size());
    EXPECT_EQ(commas(heading), commas(line));
    EXPECT_TRUE(heading.startsWith(QStringLiteral("     Time, sampling, [00], [01], [00], [01],"))) << heading.toStdString();
    EXPECT_TRUE(separator.startsWith(QStringLiteral("======================DI====DI====DO====DO==")))
        << separator.toStdString();
    EXPECT_TRUE(heading.endsWith(QStringLiteral("            [") + aiLabels.last() + QStringLiteral("],        [00],")))
        << heading.toStdString();
    EXPECT_TRUE(separator.endsWith(QStringLiteral("=============AI===========AO=="))) << separator.toStdString();
}

TEST_F(DataLogTest, WithoutAoTheAiResultEndsTheLineAfterTheLastAiRow)
{
    // Counter rows on two registers: 4 + 3 AI rows for 11 registers.
    openLink();
    makeLogFolder();
    build({QStringLiteral("3580")});
    ASSERT_EQ(rig.s.AOTotal, 0);
    ASSERT_LT(rig.tables.rowCount(IoTable::AI), rig.s.AITotal);
    start();
    for (int handle : {tcp::kPollDI, tcp::kPollDO, tcp::kPollAI})
        poll.pollResult(handle);
    const QStringList lines = logLines();
    ASSERT_EQ(dataLines().size(), 1);
    EXPECT_EQ(commas(lines[lines.size() - 2]), commas(lines.last()));
    EXPECT_EQ(lines.last().size(),
              kPrefixWidth + (rig.s.DITotal + rig.s.DOTotal) * 6 + rig.tables.rowCount(IoTable::AI) * 17);
}

TEST_F(DataLogTest, LayoutChangeWritesANewColumnLineAndLoggingGoesOn)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554"), QStringLiteral("34017")});
    start();
    for (int handle : {tcp::kPollDI, tcp::kPollDO, tcp::kPollAI})
        poll.pollResult(handle);
    const qsizetype before = logLines().size();

    // A setting rebuilds the map with an AO module added: the AO result now ends the line.
    build({QStringLiteral("3554"), QStringLiteral("34017"), QStringLiteral("34022")});
    ASSERT_TRUE(log.isLogging());
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(logLines().size(), before);
    rig.ctx.Modbus.setRegisterValue(tcp::kPollAO, 1, -6);
    poll.pollResult(tcp::kPollAO);

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), before + 3);
    const files::LogColumns columns = files::logColumns(rig.s, rig.tables);
    EXPECT_EQ(lines[before], files::logSeparatorLine(columns));
    EXPECT_EQ(lines[before + 1], files::logColumnLine(columns));
    const QString &line = lines[before + 2];
    EXPECT_EQ(commas(lines[before + 1]), commas(line));
    EXPECT_TRUE(line.startsWith(QStringLiteral(" 03:04:05,        1,") + blanks(5).repeated(8 + 9))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(blanks(11).replace(11, 1, QStringLiteral("0,")) + QStringLiteral("          -6,")))
        << line.toStdString();

    // Same columns again: no further column line.
    poll.pollResult(tcp::kPollAO);
    EXPECT_EQ(logLines().size(), before + 4);
}

TEST_F(DataLogTest, MoreThan256ChannelsAreLogged)
{
    openLink();
    makeLogFolder();
    QStringList models(8, QStringLiteral("34040"));
    for (int slot = 0; slot < 8; ++slot)
        rig.s.ChannelEnable[std::size_t(slot)].fill(1);
    build(models);
    ASSERT_GT(rig.s.DITotal + rig.s.DOTotal + rig.s.AITotal + rig.s.AOTotal, 256);
    for (int i = 0; i < rig.s.DITotal + rig.s.TotalSlot; ++i)
        rig.ctx.Modbus.setCoilValue(tcp::kPollDI, i, true);
    start();
    for (int handle : {tcp::kPollDI, tcp::kPollDO, tcp::kPollAI})
        poll.pollResult(handle);
    const QStringList lines = logLines();
    ASSERT_EQ(dataLines().size(), 1);
    // One heading per cell (numbers from 100 on take three digits, so only the count is kept).
    EXPECT_EQ(commas(lines[lines.size() - 2]).size(), commas(lines.last()).size());
    EXPECT_EQ(lines.last().size(), kPrefixWidth + (256 + 257) * 6 + 259 * 17);
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
}

TEST_F(DataLogTest, AClosedLinkDoesNothing)
{
    makeLogFolder();
    build({QStringLiteral("3554")});
    const auto expectNothing = [&](const char *what) {
        log.mnuDatalogStart_Click();
        EXPECT_FALSE(log.isLogging()) << what;
        EXPECT_TRUE(announced.isEmpty()) << what;
        EXPECT_TRUE(log.LogFileName().isEmpty()) << what;
        EXPECT_FALSE(QFile::exists(todaysLog())) << what;
        EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << what;
    };
    expectNothing("Ethernet, Modbus closed");
    // The serial controller's link is mbRTU, whatever Modbus does.
    openLink();
    rig.session.MBRTUMode = true;
    expectNothing("serial, mbRTU closed");
}

TEST_F(DataLogTest, StartAndStopAnnounceTheControlsAndStopResetsTheCount)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    start();
    EXPECT_EQ(announced, (QStringList{"check true", "open log false", "picture 6"}));
    EXPECT_EQ(log.LogFileName(), todaysLog());
    poll.pollResult(tcp::kPollAI);
    ASSERT_EQ(rig.session.LogSampleCount, 1);

    announced.clear();
    log.mnuDatalogStart_Click();
    EXPECT_FALSE(log.isLogging());
    EXPECT_EQ(announced, (QStringList{"check false", "open log true", "picture 5"}));
    EXPECT_EQ(rig.session.LogSampleCount, 0);
    const QStringList written = logLines();

    // Stopped: the results keep storing their cells but write nothing.
    rig.ctx.Modbus.setCoilValue(tcp::kPollDI, 3, true);
    poll.pollResult(tcp::kPollDI);
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rig.session.LogCellBuffer[3], QStringLiteral("    1,"));
    EXPECT_EQ(logLines(), written);
    EXPECT_EQ(rig.session.LogSampleCount, 0);

    // Stop when nothing logs changes nothing.
    announced.clear();
    log.stopLogging();
    EXPECT_TRUE(announced.isEmpty());
}

// A fresh install has no log folder: the start makes it and logs. Where it cannot be made (a
// file holds its name) the start fails with a line and logs nothing.
TEST_F(DataLogTest, AMissingLogFolderIsMadeByTheStart)
{
    openLink();
    build({QStringLiteral("3554")});
    log.mnuDatalogStart_Click();
    EXPECT_TRUE(log.isLogging()) << rig.ctx.status.text().toStdString();
    EXPECT_TRUE(QFile::exists(todaysLog()));
    log.mnuDatalogStart_Click();
    ASSERT_TRUE(QDir(folder() + QStringLiteral("/log")).removeRecursively());

    QFile blocker(folder() + QStringLiteral("/log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    announced.clear();
    log.mnuDatalogStart_Click();
    EXPECT_FALSE(log.isLogging());
    EXPECT_TRUE(rig.ctx.status.text().startsWith(QStringLiteral("03:04:05Start data log "))) << rig.ctx.status.text().toStdString();
    EXPECT_EQ(announced, (QStringList{"check true", "open log false", "picture 6", "check false", "open log true",
                                      "picture 5"}));
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(rig.session.LogSampleCount, 0);
}

TEST_F(DataLogTest, TheFolderIsFoundInAnyCase)
{
    openLink();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("LOG")));
    build({QStringLiteral("3554")});
    start();
    EXPECT_EQ(log.LogFileName(), folder() + QStringLiteral("/LOG/20260102.txt"));
    EXPECT_TRUE(QFile::exists(log.LogFileName()));
}

TEST_F(DataLogTest, BackupNames)
{
    QDir dir(folder());
    const auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("a.txt"));
    touch(QStringLiteral("b.txt"));
    touch(QStringLiteral("b.bak"));
    touch(QStringLiteral("c.txt"));
    touch(QStringLiteral("C.BAK"));
    touch(QStringLiteral("c.1.bak"));
    touch(QStringLiteral("d.bak"));
    const struct {
        const char *log;
        const char *backup;
    } cases[] = {
        {"a.txt", "a.bak"},     // the designed name
        {"e.csv", "e.bak"},     // any three last characters
        {"b.txt", "b.1.bak"},   // an earlier start's copy stays
        {"c.txt", "c.2.bak"},   // in any case, and the numbers go on
        {"d.bak", "d.1.bak"},   // the designed name is the log itself
        {"nodot", "nobak.1.bak"}, // "nodot" gives "nobak", which is free...
    };
    for (const auto &c : cases) {
        if (QLatin1String(c.log) == QLatin1String("nodot"))
            touch(QStringLiteral("nobak")); // ...unless taken
        EXPECT_EQ(files::logBackupPath(dir.filePath(QLatin1String(c.log))), dir.filePath(QLatin1String(c.backup)))
            << c.log;
    }
}

TEST_F(DataLogTest, EachStartKeepsTheEarlierLogInACopy)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    QStringList runs;
    for (int run = 0; run < 3; ++run) {
        start();
        rig.fixture.clock.advanceMs(1000);
        poll.pollResult(tcp::kPollAI);
        log.mnuDatalogStart_Click();
        runs << QString::fromUtf8([&] {
            QFile f(todaysLog());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
    }
    const auto content = [&](const char *name) {
        QFile f(folder() + QStringLiteral("/log/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    };
    EXPECT_EQ(content("20260102.bak"), runs[0]);
    EXPECT_EQ(content("20260102.1.bak"), runs[1]);
    EXPECT_EQ(content("20260102.txt"), runs[2]);
    EXPECT_NE(runs[0], runs[1]); // each run has its own time
}

TEST_F(DataLogTest, LogFileCommandStopsLoggingAndKeepsTheChoice)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    start();
    platform::ScriptedPrompter &prompter = rig.fixture.prompter;
    const QString chosen = folder() + QStringLiteral("/mine.txt");
    prompter.queueFile(chosen);
    log.mnuDatalogFile_Click();
    EXPECT_FALSE(log.isLogging());
    EXPECT_EQ(log.LogFileName(), chosen);
    ASSERT_EQ(prompter.prompts().size(), 1);
    const platform::FileDialogRequest &dialog = prompter.prompts()[0].file;
    EXPECT_EQ(prompter.prompts()[0].kind, platform::ScriptedPrompter::Kind::OpenFile);
    EXPECT_TRUE(dialog.folder.isEmpty());
    EXPECT_TRUE(dialog.proposedName.isEmpty());
    EXPECT_TRUE(dialog.filter.contains(QStringLiteral("*.txt")));

    start();
    EXPECT_TRUE(QFile::exists(chosen));
    log.mnuDatalogStart_Click();

    prompter.queueFile(std::nullopt);
    log.mnuDatalogFile_Click();
    EXPECT_TRUE(log.LogFileName().isEmpty());
    start(); // the default file again
    EXPECT_EQ(log.LogFileName(), todaysLog());
}

// A log file the user names that is there is started anew only after a question naming it.
TEST_F(DataLogTest, AnExistingLogFileIsChosenOnlyAfterAQuestion)
{
    platform::ScriptedPrompter &prompter = rig.fixture.prompter;
    const QString chosen = folder() + QStringLiteral("/kept.txt");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old log");
    file.close();
    for (const auto answer : {platform::MessageAnswer::No, platform::MessageAnswer::Yes}) {
        prompter.queueFile(chosen);
        prompter.queueAnswer(answer);
        log.mnuDatalogFile_Click();
        const platform::ScriptedPrompter::Prompt &question = prompter.prompts().last();
        EXPECT_EQ(question.buttons, platform::MessageButtons::YesNoDefaultNo);
        EXPECT_TRUE(question.text.contains(QStringLiteral("kept.txt"))) << question.text.toStdString();
        EXPECT_EQ(log.LogFileName(), answer == platform::MessageAnswer::Yes ? chosen : QString());
    }
}

TEST_F(DataLogTest, OpenCommandSetsTodaysFileAndOpensThePickedOne)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    platform::ScriptedPrompter &prompter = rig.fixture.prompter;
    prompter.queueFile(std::nullopt);
    log.mnuDatalogFile_Click();
    prompter.queueFile(folder() + QStringLiteral("/other.txt"));
    log.mnuDatalogFile_Click();
    start(); // logs into other.txt

    // Cancelled: today's file becomes the next Start's file; the running log is not touched.
    prompter.queueFile(std::nullopt);
    log.mnuDatalogOpen_Click();
    EXPECT_EQ(log.LogFileName(), todaysLog());
    EXPECT_TRUE(log.isLogging());
    poll.pollResult(tcp::kPollAI);
    EXPECT_EQ(linesOf(folder() + QStringLiteral("/other.txt")).last().left(10), QStringLiteral(" 03:04:05,"));
    EXPECT_FALSE(QFile::exists(todaysLog()));
    const platform::FileDialogRequest &first = prompter.prompts().last().file;
    EXPECT_EQ(first.folder, folder() + QStringLiteral("/log"));
    EXPECT_TRUE(first.proposedName.isEmpty()); // today's file does not exist yet
    EXPECT_TRUE(rig.fixture.documents.opened().isEmpty());

    // Picked: the desktop's viewer opens it; today's existing file is proposed.
    log.mnuDatalogStart_Click();
    start();
    prompter.queueFile(todaysLog());
    log.mnuDatalogOpen_Click();
    EXPECT_EQ(prompter.prompts().last().file.proposedName, todaysLog());
    EXPECT_EQ(rig.fixture.documents.opened(), QStringList{todaysLog()});
}

TEST_F(DataLogTest, AFailedLineWriteIsReportedAndLoggingGoesOn)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    start();
    poll.pollResult(tcp::kPollAI);
    ASSERT_EQ(rig.session.LogSampleCount, 1);

    // The file may grow no further: the next line cannot be written.
    const qint64 size = QFileInfo(todaysLog()).size();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(size);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    poll.pollResult(tcp::kPollAI);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    const QString status = rig.ctx.status.text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("03:04:05 Modbus ResultOK Function: data log ") + todaysLog()))
        << status.toStdString();
    EXPECT_EQ(rig.session.LogSampleCount, 1); // the line was not written
    EXPECT_TRUE(log.isLogging());
    EXPECT_TRUE(QFile::exists(todaysLog()));
}

// While the disk is full every line fails and is reported; none of them, nor any part of one,
// reaches the file later, and the lines written after the disk has room again count on from the
// last line written.
TEST_F(DataLogTest, ALineThatFailedIsNeverWrittenLater)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    start();
    poll.pollResult(tcp::kPollAI);
    ASSERT_EQ(rig.session.LogSampleCount, 1);

    // Room for part of a line only.
    const qint64 size = QFileInfo(todaysLog()).size();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(size + 7);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (int cycle = 0; cycle < 19; ++cycle)
        poll.pollResult(tcp::kPollAI);
    const qint64 sizeWhileFull = QFileInfo(todaysLog()).size();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(sizeWhileFull, size);
    EXPECT_EQ(rig.session.LogSampleCount, 1);

    poll.pollResult(tcp::kPollAI);
    poll.pollResult(tcp::kPollAI);
    const QStringList lines = logLines();
    qsizetype columnLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("     Time, sampling,")))
            columnLine = i;
    }
    ASSERT_GE(columnLine, 0);
    const QStringList data = lines.mid(columnLine + 1);
    ASSERT_EQ(data.size(), 3) << data.join(u'\n').toStdString();
    for (int i = 0; i < data.size(); ++i) {
        EXPECT_EQ(data[i].size(), data[0].size()) << data[i].toStdString();
        EXPECT_EQ(data[i].mid(10, 9).trimmed(), QString::number(i)) << data[i].toStdString();
    }
    EXPECT_EQ(rig.session.LogSampleCount, 3);
}

// A full disk at the first writes of a log: the copy of the earlier log, the header. The failure
// names the file with the system's reason and an earlier log stays whole.
TEST_F(DataLogTest, AFullDiskIsSaidOnceNamingTheFileAndKeepsTheEarlierLog)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    const QString backup = folder() + QStringLiteral("/log/20260102.bak");
    const QByteArray earlier(4000, 'e');
    const auto writeEarlier = [&] {
        QFile f(todaysLog());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
    };

    // The copy of the earlier log: the log is not emptied, no part of a copy stays.
    writeEarlier();
    {
        const FileSizeLimit full(100);
        log.mnuDatalogStart_Click();
    }
    EXPECT_FALSE(log.isLogging());
    EXPECT_TRUE(rig.ctx.status.text().contains(backup + QStringLiteral(": "))) << rig.ctx.status.text().toStdString();
    EXPECT_EQ(QFile(todaysLog()).size(), earlier.size());
    EXPECT_FALSE(QFile::exists(backup));

    // The header: named with the system's reason.
    QFile::remove(todaysLog());
    {
        const FileSizeLimit full(10);
        log.mnuDatalogStart_Click();
    }
    EXPECT_FALSE(log.isLogging());
    const QString headerFailure = rig.ctx.status.text();
    EXPECT_TRUE(headerFailure.contains(QStringLiteral("Start data log ") + todaysLog() + QStringLiteral(": ")))
        << headerFailure.toStdString();
    EXPECT_FALSE(headerFailure.contains(QStringLiteral("Unknown error"))) << headerFailure.toStdString();

}

// The lines on a full disk, whichever link's poll completes them: five polls say it once, naming
// the file with the system's reason; a line written again ends it, so the next full disk is said
// again.
TEST_F(DataLogTest, AFullDiskUnderTheLinesIsSaidOnceOnEitherLink)
{
    link_serial::SerialPollResults serial{rig.ctx, poll};
    const struct {
        const char *link;
        std::function<void()> poll;
    } links[] = {
        {"Ethernet", [&] { poll.pollResult(tcp::kPollAI); }},
        {"serial", [&] { serial.pollResult(modbus::serial_handle::kPollAI); }},
    };
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    QStringList said;
    QObject::connect(&rig.ctx.status, &state::StatusBox::textChanged, [&](const QString &text) { said << text; });
    for (const auto &link : links) {
        SCOPED_TRACE(link.link);
        QFile::remove(todaysLog());
        start();
        said.clear();
        {
            const FileSizeLimit full(QFileInfo(todaysLog()).size());
            for (int poll = 0; poll < 5; ++poll)
                link.poll();
        }
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("data log ") + todaysLog() + QStringLiteral(": ")))
            << said[0].toStdString();
        EXPECT_FALSE(said[0].contains(QStringLiteral("Unknown error"))) << said[0].toStdString();
        link.poll();
        EXPECT_EQ(rig.session.LogSampleCount, 1);
        {
            const FileSizeLimit full(QFileInfo(todaysLog()).size());
            link.poll();
        }
        EXPECT_EQ(said.size(), 2);
        log.mnuDatalogStart_Click();
        ASSERT_FALSE(log.isLogging());
    }
}

// Another instance of the program logging today's file (a second process, the log's own code):
// Start leaves that file alone (no copy, nothing cut, the other instance's lines whole), says
// where this log goes and writes there; a second Start keeps its own earlier run as usual.
TEST_F(DataLogTest, AFileAnotherInstanceWritesIsLeftAloneAndTheNextNameIsTaken)
{
    openLink();
    makeLogFolder();
    build({QStringLiteral("3554")});
    QProcess other;
    other.start(QStringLiteral(RIGWELL_FILES_PEER), {QStringLiteral("log"), todaysLog()});
    ASSERT_TRUE(other.waitForStarted(30000));
    while (!other.canReadLine() && other.waitForReadyRead(30000)) {
    }
    ASSERT_EQ(QString::fromUtf8(other.readLine()).trimmed(), QStringLiteral("taken ") + todaysLog());

    const QString ours = folder() + QStringLiteral("/log/20260102.1.txt");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        start();
        EXPECT_TRUE(rig.ctx.status.text().endsWith(QStringLiteral("Data log 20260102.txt is being written by another "
                                                                  "instance of the program; this log goes to "
                                                                  "20260102.1.txt.")))
            << rig.ctx.status.text().toStdString();
        rig.fixture.clock.advanceMs(1000);
        poll.pollResult(tcp::kPollAI);
        log.mnuDatalogStart_Click();
        const QStringList lines = linesOf(ours);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("Address reference mapping of Modbus TCP"));
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral(" 03:04:0"))) << lines.last().toStdString();
    }
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/log/20260102.1.bak")));

    other.write("go\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(linesOf(todaysLog()),
              (QStringList{"first line of the other instance", "second line of the other instance"}));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/log/20260102.bak")));
}
