// An edited Tag or Description cell goes into the table and into the bound tag file.
#include "core/io_tables/io_table_model.h"
#include "core/io_tables/tag_file.h"
#include "core/platform/text_files.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::MappingColumns;

namespace {

constexpr auto kAddress = "10.0.0.7";

class TagEditTest : public ::testing::Test
{
protected:
    TagEditTest()
    {
        // 70 rows in every table: more than the template's 64.
        for (IoTable t : io_tables::kIoTables)
            for (int i = 0; i < 70; ++i) {
                io_tables::IoTableRow row;
                row.offset = i;
                tables.addRow(t, row);
            }
    }

    CoreContext &ctx() { return *f.core; }
    // The path is written out from the same address as kAddress, so changing one without the other
    // makes fileBytes read a different file.
    QString path() const { return f.programFolder() + QStringLiteral("/tag_setting/10.0.0.7.ini"); }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty file
    // compare the same.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads through ctx().iniTemp rather than the disk, so it checks what the tag file holds in
    // memory under the table's section.
    QString key(IoTable t, const char *name) { return ctx().iniTemp.GetKey(io_tables::tagSection(t), name); }

    rigwell::testing::CoreFixture f;
    io_tables::IoTables tables;
    // Declared after f because members are built in declaration order and tagFile takes *f.core;
    // moving it above f would hand it a core that is not yet made.
    io_tables::TagFile tagFile{*f.core};
};

} // namespace

// Keys are ROW<n>_COL<m>, with n the zero-based row plus one; the Tag column gives COL7 and
// Description COL8. For example, DI row 2 gives ROW3_COL7.
TEST_F(TagEditTest, CommitWritesTheCellAndTheKeyOfItsRowCountedFromOne)
{
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress(kAddress)));
    // The cases cover the first row, a middle row, the last template row (63) and a row past the
    // template (69), one in each table.
    const struct
    {
        IoTable table;
        int row;
        int column;
        const char *key;
    } cases[] = {
        {IoTable::DI, 2, MappingColumns::Tag, "ROW3_COL7"},
        {IoTable::DO, 0, MappingColumns::Description, "ROW1_COL8"},
        {IoTable::AI, 63, MappingColumns::Tag, "ROW64_COL7"},
        {IoTable::AO, 69, MappingColumns::Description, "ROW70_COL8"}, // not in the template
    };
    for (const auto &c : cases) {
        // Each value holds its own key, so a write that lands under the wrong key shows up as a
        // mismatched text.
        const QString text = QStringLiteral("text %1").arg(c.key);
        EXPECT_TRUE(tagFile.commitTableEdit(tables, c.table, c.row, c.column, text)) << c.key;
        const io_tables::IoTableRow &row = tables.rows(c.table)[std::size_t(c.row)];
        EXPECT_EQ(c.column == MappingColumns::Tag ? row.Tag : row.Description, text) << c.key;
        EXPECT_EQ(key(c.table, c.key), text) << c.key;
    }
    // Only the written keys changed; the new one was added to its own section.
    QString expected = io_tables::TagFile::templateText();
    for (const auto &c : cases) {
        const QString line = QLatin1String(c.key) + u'=';
        const QString section = u'[' + io_tables::tagSection(c.table) + u']';
        // The search starts at the table's section header, so the same key name in an earlier
        // section is skipped.
        const qsizetype at = expected.indexOf(line, expected.indexOf(section));
        const QString value = QStringLiteral("text %1").arg(c.key);
        // The appended line lands at the end of the whole text, so the row-69 case matches only if
        // its section is the last one in the file.
        if (c.row < io_tables::TagFile::kTemplateRows)
            expected.insert(at + line.size(), value);
        else
            expected += line + value + QStringLiteral("\r\n");
    }
    // The whole file is compared, so line endings and the order of keys must match exactly.
    EXPECT_EQ(QString::fromUtf8(fileBytes()), expected);
    EXPECT_TRUE(ctx().status.text().isEmpty()) << ctx().status.text().toStdString();
}

TEST_F(TagEditTest, ExistingFileKeepsItsOtherContent)
{
    // The file already holds a comment line, a Main section and a key the edit does not touch; the
    // commit must change only ROW1_COL7 and keep every other byte.
    const QByteArray before = "[Main]\r\nIP=10.0.0.7\r\n; kept\r\n[DITable]\r\nROW1_COL7=Pump\r\nROW2_COL8=Fan\r\n";
    ASSERT_TRUE(QDir().mkpath(f.programFolder() + QStringLiteral("/tag_setting")));
    // Written before OpenTagFile, so binding finds an existing file and loads it instead of making
    // the template.
    ASSERT_TRUE(platform::writeFileAtomically(path(), before));
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress(kAddress)));

    EXPECT_TRUE(tagFile.commitTableEdit(tables, IoTable::DI, 0, MappingColumns::Tag, QStringLiteral("Valve")));
    EXPECT_EQ(fileBytes(), "[Main]\r\nIP=10.0.0.7\r\n; kept\r\n[DITable]\r\nROW1_COL7=Valve\r\nROW2_COL8=Fan\r\n");
}

// With no OpenTagFile call, no file is bound: the cell still takes the text, the commit returns
// false, and the status names the table and key.
TEST_F(TagEditTest, NoFileBoundKeepsTheCellAndReports)
{
    EXPECT_FALSE(tagFile.commitTableEdit(tables, IoTable::DO, 4, MappingColumns::Description, QStringLiteral("Horn")));
    EXPECT_EQ(tables.rows(IoTable::DO)[4].Description, QStringLiteral("Horn"));
    EXPECT_EQ(ctx().status.text(), QStringLiteral("03:04:05 Tag of DOTable ROW5_COL8 not saved: no tag file is open "
                                                  "(connect to a controller or load a settings file first)."));
    // Nothing is created in the program folder, not even the tag_setting directory.
    EXPECT_TRUE(QDir(f.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TagEditTest, FailedWriteIsReportedAndLeavesTheFile)
{
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress(kAddress)));
    const QByteArray before = fileBytes();

    // A line break cannot be stored in an INI value.
    EXPECT_FALSE(tagFile.commitTableEdit(tables, IoTable::AI, 1, MappingColumns::Tag, QStringLiteral("a\nb")));
    EXPECT_EQ(ctx().status.text(),
              QStringLiteral("03:04:05 Tag of AITable ROW2_COL7 not saved: The value of ROW2_COL7 cannot hold a line break."));
    // The refused value leaves the file's bytes as they were.
    EXPECT_EQ(fileBytes(), before);

    // The folder went away after the file was bound.
    ctx().status.clear();
    ASSERT_TRUE(QDir(f.programFolder() + QStringLiteral("/tag_setting")).removeRecursively());
    EXPECT_FALSE(tagFile.commitTableEdit(tables, IoTable::AI, 1, MappingColumns::Tag, QStringLiteral("x")));
    EXPECT_TRUE(ctx().status.text().startsWith(QStringLiteral("03:04:05 Tag of AITable ROW2_COL7 not saved: Cannot write ")))
        << ctx().status.text().toStdString();
    // The cell keeps the new text even though writing the file failed.
    EXPECT_EQ(tables.rows(IoTable::AI)[1].Tag, QStringLiteral("x"));
}

TEST_F(TagEditTest, RowOutsideTheTableIsIgnoredAndReported)
{
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress(kAddress)));
    const QByteArray before = fileBytes();
    // Both ends are checked: -1 below the first row and 70 one past the last. The report counts
    // rows from one, so -1 shows as row 0 and 70 as row 71.
    for (int row : {-1, 70}) {
        EXPECT_FALSE(tagFile.commitTableEdit(tables, IoTable::DI, row, MappingColumns::Tag, QStringLiteral("t")));
        EXPECT_EQ(ctx().status.text(),
                  QStringLiteral("03:04:05 Tag of DITable row %1 ignored: the table has 70 rows.").arg(row + 1));
    }
    // Neither ignored edit touches the file.
    EXPECT_EQ(fileBytes(), before);
}

// Two instances bind a new tag file at once. The template is made in the file's write turn, as
// every tag write, and only where no file is there: what the other instance made and wrote in
// its turn meanwhile stays.
TEST_F(TagEditTest, NewFileIsMadeInTheWriteTurnAndKeepsOneMadeMeanwhile)
{
    // The folder must exist before the other thread opens its lock file in it.
    ASSERT_TRUE(QDir().mkpath(f.programFolder() + QStringLiteral("/tag_setting")));
    // The lock file takes the tag file's name with a leading dot and a .lock suffix; holding it
    // stands for the other instance's write turn.
    const QByteArray lockPath = QFile::encodeName(f.programFolder() + QStringLiteral("/tag_setting/.10.0.0.7.ini.lock"));
    const QByteArray other = QByteArrayLiteral("[DITable]\r\nROW1_COL7=Pump\r\n");
    std::promise<void> locked;
    bool sawAnother = false;
    // The other instance: takes the turn, makes the file with its tag, gives the turn back. In
    // its turn nobody else makes the file.
    std::thread instance([&] {
        // O_CREAT makes the lock file if it is missing, and flock with LOCK_EX blocks until no one
        // else holds it.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::flock(fd, LOCK_EX);
        // The main thread is released only once the lock is held, so OpenTagFile starts while the
        // turn is taken.
        locked.set_value();
        // The lock is held long enough for OpenTagFile to be waiting; sawAnother then shows
        // whether it made the file in the meantime.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sawAnother = QFileInfo::exists(path());
        // The file is written while the lock is still held; the lock file is then removed and the
        // lock released by closing the descriptor.
        platform::writeFileAtomically(path(), other);
        ::unlink(lockPath.constData());
        ::close(fd);
    });
    locked.get_future().wait();
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress(kAddress)));
    // Joined before sawAnother is read, since the thread writes it.
    instance.join();
    EXPECT_FALSE(sawAnother);
    // The bytes are the other instance's and not the template's, so binding did not write over a
    // file made while it waited.
    EXPECT_EQ(fileBytes(), other);
    // The other instance's key is loaded, so the file was read after the turn came back.
    EXPECT_EQ(key(IoTable::DI, "ROW1_COL7"), QStringLiteral("Pump"));
    EXPECT_TRUE(ctx().status.text().isEmpty()) << ctx().status.text().toStdString();
}

// Where a file appears between the check and the rename, the new file is not put over it.
TEST(CreateFileAtomically, KeepsAFileMadeRightBeforeTheRename)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("10.0.0.8.ini"));
    // The rename hook captures nothing and reaches the path through this static.
    static QString target;
    target = file;
    // Starts from the real system calls and replaces only rename.
    platform::AtomicWriteCalls calls = platform::AtomicWriteCalls::system();
    // The hook makes the target just before the real rename, so a file appears between the
    // existence check and the rename; noReplace is passed on unchanged.
    calls.rename = [](const char *from, const char *to, bool noReplace) {
        platform::writeFileAtomically(target, "made meanwhile");
        return platform::AtomicWriteCalls::system().rename(from, to, noReplace);
    };
    bool existed = false;
    // The call succeeds and reports existed even though its own content was not put in place.
    EXPECT_TRUE(platform::createFileAtomically(file, "template", &existed, nullptr, calls));
    EXPECT_TRUE(existed);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("made meanwhile"));
    // Only the target is left, hidden files included, so no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("10.0.0.8.ini")});

    // No file: it is made.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    EXPECT_TRUE(platform::createFileAtomically(fresh, "template", &existed));
    EXPECT_FALSE(existed);
}
