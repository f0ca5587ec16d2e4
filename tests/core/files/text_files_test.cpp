// The layer every file of the program is read and written through: text decoded line by line,
// and the atomic write whose every step is checked.
#include "core/platform/file_lock.h"
#include "core/platform/text_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rigwell;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A stray byte of a code page on one line leaves the UTF-8 texts of the others as they are.
TEST(TextFiles, EachLineIsReadAsUtf8WhereItIsValid)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
        std::optional<int> notUtf8;
    } cases[] = {
        {"UTF-8", "Alias=Zone \xC3\xA4\r\n", QStringLiteral("Alias=Zone \u00E4\r\n"), std::nullopt},
        {"UTF-8 with BOM", "\xEF\xBB\xBFK=\xC3\xA4\n", QStringLiteral("K=\u00E4\n"), std::nullopt},
        {"a Latin-1 comment line", "Alias=Zone \xC3\xA4\r\n; 20 \xB0" "C\r\nModule=1\r\n",
         QStringLiteral("Alias=Zone \u00E4\r\n; 20 \u00B0C\r\nModule=1\r\n"), 2},
        {"a last line without its end", "A=\xC3\xA4\nB=\xE4", QStringLiteral("A=\u00E4\nB=\u00E4"), 2},
        {"a UTF-8 sequence cut at the end of a line", "A=\xC3\n\xA4\n", QStringLiteral("A=\u00C3\n\u00A4\n"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::decodeText(c.bytes), c.text);
        EXPECT_EQ(platform::firstLineNotUtf8(c.bytes), c.notUtf8);
    }
}

TEST(TextFiles, ControlCharactersAreC0DelAndC1)
{
    for (char16_t c : {u'\0', u'\t', u'\x1F', u'\x7F', u'\x80', u'\x85', u'\x9F'})
        EXPECT_TRUE(platform::isControlCharacter(c)) << int(c);
    for (char16_t c : {u' ', u'~', u'\xA0', u'\xE4', u'\x20AC'})
        EXPECT_FALSE(platform::isControlCharacter(c)) << int(c);
}

// The calls of an atomic write with one of them failing, as a full disk or a failing device
// makes them fail, the flush and the close included.
struct FailingStep
{
    const char *name;
    platform::AtomicWriteCalls calls;
    const char *says;
};

long writeHalf(int fd, const void *data, unsigned long size)
{
    return long(::write(fd, data, size / 2 > 0 ? size / 2 : size));
}

TEST(AtomicWrite, EveryFailingStepLeavesTheOldFile)
{
    const platform::AtomicWriteCalls &real = platform::AtomicWriteCalls::system();
    // A disk that takes half of every write and then is full.
    static int writes = 0;
    const FailingStep steps[] = {
        {"write fails", {[](int, const void *, unsigned long) -> long { errno = ENOSPC; return -1; }, real.fdatasync,
                         real.close, real.rename},
         "No space left on device"},
        {"the disk takes part, then nothing",
         {[](int fd, const void *data, unsigned long size) -> long {
              if (++writes > 1) {
                  errno = ENOSPC;
                  return -1;
              }
              return writeHalf(fd, data, size);
          },
          real.fdatasync, real.close, real.rename},
         "took only part of the data"},
        {"fdatasync fails", {real.write, [](int) { errno = EIO; return -1; }, real.close, real.rename},
         "did not reach the disk: Input/output error"},
        {"close fails",
         {real.write, real.fdatasync, [](int fd) { ::close(fd); errno = EIO; return -1; }, real.rename},
         "could not be closed: Input/output error"},
        {"rename fails", {real.write, real.fdatasync, real.close, [](const char *, const char *, bool) {
                              errno = EXDEV;
                              return -1;
                          }},
         "Invalid cross-device link"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.ini"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[Config]\r\nAlias=old\r\n");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QByteArray content = QByteArray("[Config]\r\nAlias=new\r\n").repeated(100);
    for (const FailingStep &step : steps) {
        SCOPED_TRACE(step.name);
        writes = 0;
        QString error;
        EXPECT_FALSE(platform::writeFileAtomically(path, content, &error, step.calls));
        EXPECT_TRUE(error.contains(QLatin1String(step.says))) << error.toStdString();
        EXPECT_EQ(readFile(path), "[Config]\r\nAlias=old\r\n");
        // Nothing of the new file stays beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plant.ini")});
    }
    // With every step passing, the file is replaced and keeps its permissions.
    QString error;
    ASSERT_TRUE(platform::writeFileAtomically(path, content, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteGroup | QFile::ReadGroup),
              QFile::ReadGroup);
}

// A file a writer holds under its lock (a running data log of this instance or another) is never
// replaced; once the lock ends, it is.
TEST(AtomicWrite, AFileHeldByAWriterIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.txt"));
    platform::LockedFile log;
    ASSERT_EQ(log.open(path), platform::LockedFile::Result::Held);
    ASSERT_EQ(::write(log.fd(), "a log line\r\n", 12), 12);
    EXPECT_TRUE(platform::isLockedByAWriter(path));
    QString error;
    EXPECT_FALSE(platform::writeFileAtomically(path, "a report\r\n", &error));
    EXPECT_TRUE(error.contains(QLatin1String("plant.txt is open for writing"))) << error.toStdString();
    EXPECT_EQ(readFile(path), "a log line\r\n");
    platform::LockedFile second;
    EXPECT_EQ(second.open(path), platform::LockedFile::Result::Taken);

    log.release();
    EXPECT_FALSE(platform::isLockedByAWriter(path));
    EXPECT_TRUE(platform::writeFileAtomically(path, "a report\r\n", &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "a report\r\n");
}

// A lock file ends with its lock and leaves nothing behind.
TEST(AtomicWrite, ALockFileIsRemovedWithItsLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".plant.lock"));
    {
        platform::LockedFile lock;
        ASSERT_EQ(lock.openLockFile(path), platform::LockedFile::Result::Held);
        platform::LockedFile other;
        EXPECT_EQ(other.openLockFile(path), platform::LockedFile::Result::Taken);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace

// A save killed between its write and its rename leaves its hidden temporary file: the next save
// in that folder removes it. A temporary file a running save is writing (it holds its lock) and
// files that only look alike are left.
TEST(AtomicWrite, LeftoverTemporaryFilesAreRemovedByTheNextSave)
{
    QTemporaryDir dir;
    const auto make = [&dir](const char *name) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Config]\r\nAlias=half a");
        return path;
    };
    const QString killed = make(".plant.ini.0a1b2c3d.tmp");
    const QString otherName = make(".Other File.ini.ffffffff.tmp");
    const QString running = make(".report.txt.12345678.tmp");
    const QString notOurs = make(".plant.ini.notours.tmp");
    const QString visible = make("notes.0a1b2c3d.tmp");
    const int held = ::open(QFile::encodeName(running).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(platform::writeFileAtomically(dir.filePath(QStringLiteral("plant.ini")), "[Config]\r\n"));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(otherName));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    EXPECT_TRUE(QFileInfo::exists(visible));
    ::close(held);
    // Nothing else of the save stays behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{".plant.ini.notours.tmp", ".report.txt.12345678.tmp", "notes.0a1b2c3d.tmp", "plant.ini"}));
}

// Whether a file may be replaced is its own bits and owner, for root as for anyone.
TEST(AtomicWrite, AReadOnlyFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.ini"));
    ASSERT_TRUE(platform::writeFileAtomically(path, "old\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QString error;
    EXPECT_FALSE(platform::writeFileAtomically(path, "new\r\n", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("plant.ini is read-only"))) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plant.ini")});
}
