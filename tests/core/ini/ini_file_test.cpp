/*
 * Tests the INI reader and writer against files in a fresh temporary directory, writing and
 * reading raw bytes through the fixture helpers so each expectation is exact. Table-driven cases
 * cover the line forms the reader accepts, the bytes each write leaves on disk, and the writes
 * refused as unstorable. Further tests check that cached content follows outside changes by size
 * and time stamp, that Batch saves once at its outermost end, that ReadSession trusts the cache
 * across nested sessions, and that a failed save leaves both file and cache as they were. Most
 * cases build a new IniFile so no cached state carries over.
 */
#include "core/ini/ini_file.h"
#include "support/file_size_limit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/resource.h>

using rigwell::testing::FileSizeLimit;

using rigwell::ini::IniFile;

namespace {

// Each test gets its own QTemporaryDir, which by default is removed with its contents when the
// fixture is destroyed, so no test sees another's files.
class IniFileTest : public ::testing::Test
{
protected:
    // Most tests use the default name, so path(), writeBytes() and readBytes() all refer to the
    // same file unless a name is given.
    QString path(const QString &name = QStringLiteral("test.ini")) const
    {
        return m_dir.filePath(name);
    }
    // Truncate lets shorter content fully replace longer content; a failing ASSERT here returns
    // only from this helper, not from the calling test.
    void writeBytes(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini"))
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The "<missing>" sentinel keeps an absent file distinguishable from an existing empty one.
    QByteArray readBytes(const QString &name = QStringLiteral("test.ini")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

// One file content and one lookup; an empty expected string means the reader found no value.
struct ReadCase
{
    const char *name;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

TEST_F(IniFileTest, ReadsTheFormsFoundInFiles)
{
    // Section and key names match without regard to case, the first matching key wins, a section
    // that appears again is searched as a continuation, and bytes that are not valid UTF-8 are
    // read as Latin-1; for example, the Latin-1 key is found under "GRÖßE".
    const ReadCase cases[] = {
        {"crlf", "[Main]\r\nIP=1.2.3.4\r\n", "Main", "IP", "1.2.3.4"},
        {"lf", "[Main]\nIP=1.2.3.4\n", "Main", "IP", "1.2.3.4"},
        {"no final line end", "[Main]\nIP=1.2.3.4", "Main", "IP", "1.2.3.4"},
        {"case of names", "[Settings]\r\nDO_PowerONValue_=5\r\n", "settings", "DO_PowerOnValue_", "5"},
        {"blanks around =", "[Wdt]\r\nWDTDuration_Sec = Watchdog Timer Duration(sec)\r\n", "Wdt",
         "WDTDuration_Sec", "Watchdog Timer Duration(sec)"},
        {"blanks and tabs", "  [ Main ]  \n\tIP\t=\t 10.0.0.1 \t\n", "Main", "IP", "10.0.0.1"},
        {"= in value", "[A]\nK=a=b = c\n", "A", "K", "a=b = c"},
        {"first duplicate key", "[A]\nK=first\nk=second\n", "A", "K", "first"},
        {"section repeated", "[A]\nX=1\n[B]\nK=b\n[a]\nK=later\n", "A", "K", "later"},
        {"first across repeats", "[A]\nK=1\n[a]\nK=2\n", "A", "K", "1"},
        {"key of another section", "[A]\nK=1\n[B]\nL=2\n", "B", "K", ""},
        {"missing key", "[A]\nK=1\n", "A", "L", ""},
        {"missing section", "[A]\nK=1\n", "B", "K", ""},
        {"comment is no key", "[A]\n;K=1\n", "A", ";K", ""},
        {"empty value", "[A]\nK=\nL=2\n", "A", "K", ""},
        {"line without =", "[A]\nK\nK=2\n", "A", "K", "2"},
        {"key before any section", "K=1\n[A]\n", "A", "K", ""},
        {"utf8 BOM", "\xEF\xBB\xBF[Main]\r\nIP=x\r\n", "Main", "IP", "x"},
        {"utf8 text", "[L]\nT=Gr\xC3\xB6\xC3\x9F" "e\n", "L", "T", QStringLiteral("Gr\u00F6\u00DFe")},
        {"latin-1 text", "[L]\nT=Gr\xF6\xDF" "e\n", "L", "T", QStringLiteral("Gr\u00F6\u00DFe")},
        {"latin-1 key", "[L]\nGr\xF6\xDF" "e=1\n", "l", QStringLiteral("GR\u00D6\u00DFE"), "1"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file);
        IniFile ini(path());   // a fresh instance: no cache from the previous case
        EXPECT_EQ(ini.GetKey(c.section, c.key), c.expected);
    }
}

// A default-constructed IniFile and one bound to a missing file both read empty values rather than
// failing.
TEST_F(IniFileTest, MissingOrUnsetFileReadsEmpty)
{
    IniFile unset;
    EXPECT_EQ(unset.GetKey("Main", "IP"), "");
    IniFile missing(path("nothing.ini"));
    EXPECT_EQ(missing.GetKey("Main", "IP"), "");
    EXPECT_EQ(readBytes("nothing.ini"), "<missing>");   // reading creates nothing
}

// The arguments of one WriteKey call.
struct Write
{
    QString section;
    QString key;
    QString value;
};

// A starting file, the writes applied in order, and the exact bytes the file must then hold.
struct WriteCase
{
    const char *name;
    std::optional<QByteArray> before;   // nothing: no file
    std::vector<Write> writes;
    QByteArray after;
};

TEST_F(IniFileTest, WritesKeepEverythingElse)
{
    // Every write saves the whole file with CRLF line ends and without a BOM, re-encodes Latin-1
    // text as UTF-8, and keeps unrelated lines such as comments and odd lines. A new key goes
    // after the last non-blank line of its section, so "; note" stays above COM=0, and a new
    // section is appended at the end. Blanks around names are dropped while the blanks of a value
    // are written as given.
    const WriteCase cases[] = {
        {"creates the file", std::nullopt, {{"Main", "IP", "1.2.3.4"}},
         "[Main]\r\nIP=1.2.3.4\r\n"},
        {"appends a section", "[Main]\r\nIP=1\r\n", {{"language", "language", "Deutsch"}},
         "[Main]\r\nIP=1\r\n[language]\r\nlanguage=Deutsch\r\n"},
        {"updates in place", "; top\n[Main]\nIP = 1\nodd line\nScale=Val\n\n[Other]\nX=1\n",
         {{"main", "ip", "2"}},
         "; top\r\n[Main]\r\nIP=2\r\nodd line\r\nScale=Val\r\n\r\n[Other]\r\nX=1\r\n"},
        {"new key ends its section", "[Main]\nIP=1\n; note\n\n[Other]\nX=1\n",
         {{"MAIN", "COM", "0"}},
         "[Main]\r\nIP=1\r\n; note\r\nCOM=0\r\n\r\n[Other]\r\nX=1\r\n"},
        {"new key in a section seen before", "[A]\nK=1\n[B]\n",
         {{"A", "L", "2"}, {"b", "M", "3"}, {"A", "N", "4"}},
         "[A]\r\nK=1\r\nL=2\r\nN=4\r\n[B]\r\nM=3\r\n"},
        {"first duplicate updated", "[A]\nK=1\nK=2\n", {{"A", "k", "3"}}, "[A]\r\nK=3\r\nK=2\r\n"},
        {"BOM and LF rewritten", "\xEF\xBB\xBF[A]\nK=1\n", {{"A", "K", "2"}}, "[A]\r\nK=2\r\n"},
        {"latin-1 becomes utf-8", "[A]\nT=Gr\xF6\xDF" "e\nK=1\n", {{"A", "K", "2"}},
         "[A]\r\nT=Gr\xC3\xB6\xC3\x9F" "e\r\nK=2\r\n"},
        {"blanks of names dropped", "", {{" A ", " K ", " v "}}, "[A]\r\nK= v \r\n"},
        {"last write wins", "", {{"A", "K", "1"}, {"A", "K", "2"}}, "[A]\r\nK=2\r\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves every case, so the old file is removed first to let the nullopt
        // cases start without a file.
        QFile::remove(path());
        if (c.before)
            writeBytes(*c.before);
        IniFile ini(path());
        for (const Write &w : c.writes)
            EXPECT_TRUE(ini.WriteKey(w.section, w.key, w.value)) << qPrintable(ini.lastError());
        EXPECT_EQ(readBytes(), c.after);
    }
}

// Values are written as given but read back trimmed, so "  outer blanks lost  " returns without
// its outer blanks; the writer is scoped so that a separate instance reads the saved file, and
// keys are looked up in lower case to exercise case folding.
TEST_F(IniFileTest, WrittenValuesReadBackUnchanged)
{
    const QString values[] = {
        "plain", "", "a=b=c", "  outer blanks lost  ", QStringLiteral("\u4E2D\u6587 \u00E9"),
        "semi;colon", "[brackets]", "quote\"d", "tab\tinside",
    };
    {
        IniFile writer(path());
        int i = 0;
        for (const QString &value : values)
            ASSERT_TRUE(writer.WriteKey("Values", QStringLiteral("Key%1").arg(i++), value));
    }
    IniFile reader(path());
    int i = 0;
    for (const QString &value : values)
        EXPECT_EQ(reader.GetKey("values", QStringLiteral("key%1").arg(i++)), value.trimmed());
}

// Each refused write has an empty or malformed section, an empty key, a key containing '=' or
// starting with '[' or ';', or a value with a line break; every refusal must set an error, and
// after all eight the file must still hold its original bytes.
TEST_F(IniFileTest, RefusesWhatCannotBeStoredAndChangesNothing)
{
    writeBytes("[A]\r\nK=1\r\n");
    IniFile ini(path());
    const Write bad[] = {
        {"", "K", "1"},    {"A]B", "K", "1"},   {"A\nB", "K", "1"}, {"A", "", "1"},
        {"A", "K=L", "1"}, {"A", "[K", "1"},    {"A", ";K", "1"},   {"A", "K", "1\r\nL=2"},
    };
    for (const Write &w : bad) {
        SCOPED_TRACE(qPrintable(w.section + "/" + w.key + "/" + w.value));
        EXPECT_FALSE(ini.WriteKey(w.section, w.key, w.value));
        EXPECT_FALSE(ini.lastError().isEmpty());
    }
    EXPECT_EQ(readBytes(), "[A]\r\nK=1\r\n");
    EXPECT_FALSE(IniFile().WriteKey("A", "K", "1"));   // no file chosen
}

// NUL characters survive a save and a fresh read; getKeyNoNul and withoutNul both strip them,
// turning "ab\0c\0" into "abc".
TEST_F(IniFileTest, NulHelperServesTheReadersThatDropNul)
{
    IniFile ini(path());
    const QString withNul = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("c") + QChar(u'\0');
    ASSERT_TRUE(ini.WriteKey("A", "K", withNul));
    EXPECT_EQ(IniFile(path()).GetKey("A", "K"), withNul);
    EXPECT_EQ(ini.getKeyNoNul("A", "K"), "abc");
    EXPECT_EQ(IniFile::withoutNul(withNul), "abc");
}

// The cache is checked against the file on each read: a change of size is enough, and for an equal
// size the modification time must differ, which is why it is pushed five seconds ahead.
TEST_F(IniFileTest, SeesChangesMadeByOthers)
{
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteKey("A", "K", "1"));
    EXPECT_EQ(ini.GetKey("A", "K"), "1");

    writeBytes("[A]\r\nK=22\r\n");   // another size
    EXPECT_EQ(ini.GetKey("A", "K"), "22");

    writeBytes("[A]\r\nK=33\r\n");   // same size: only the time stamp tells
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(ini.GetKey("A", "K"), "33");

    IniFile other(path());   // a second instance writes; the first sees it
    ASSERT_TRUE(other.WriteKey("A", "L", "4"));
    EXPECT_EQ(ini.GetKey("A", "L"), "4");

    // Once the file is gone the cached values are no longer returned.
    QFile::remove(path());
    EXPECT_EQ(ini.GetKey("A", "K"), "");
}

// Only the end of the outermost Batch saves; inside it, reads return the pending changes while the
// disk still holds the old content.
TEST_F(IniFileTest, BatchWritesTheFileOnceAtItsEnd)
{
    writeBytes("; settings\r\n");
    IniFile ini(path());
    {
        IniFile::Batch batch(ini);
        {
            IniFile::Batch inner(ini);
            for (int slot = 0; slot < 8; ++slot) {
                EXPECT_TRUE(ini.WriteKey(QStringLiteral("Slot%1").arg(slot), "Name", "M"));
                EXPECT_TRUE(ini.WriteKey(QStringLiteral("Slot%1").arg(slot), "Range", "3"));
            }
        }
        EXPECT_EQ(readBytes(), "; settings\r\n");    // the inner end writes nothing
        EXPECT_EQ(ini.GetKey("slot7", "range"), "3");  // the batch reads its own changes
        EXPECT_EQ(readBytes(), "; settings\r\n");
        EXPECT_TRUE(batch.finish());
    }
    EXPECT_EQ(IniFile(path()).GetKey("Slot7", "Range"), "3");
    // The new sections follow the existing comment line in the order they were first written.
    EXPECT_TRUE(readBytes().startsWith("; settings\r\n[Slot0]\r\nName=M\r\nRange=3\r\n"));
}

// Inside the FileSizeLimit scope a 4096-byte value cannot be saved, both for a single write and
// for a batch. Afterwards the file, the cached values and the directory listing must all show no
// trace of the failed saves.
TEST_F(IniFileTest, FailedSaveKeepsTheOldFile)
{
    writeBytes("[A]\r\nK=old\r\n");
    IniFile ini(path());
    ASSERT_EQ(ini.GetKey("A", "K"), "old");
    const QString big(4096, u'x');
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(ini.WriteKey("A", "K", big));
        EXPECT_FALSE(ini.lastError().isEmpty());

        IniFile::Batch batch(ini);
        EXPECT_TRUE(ini.WriteKey("A", "K", "new"));
        EXPECT_TRUE(ini.WriteKey("B", "L", big));
        EXPECT_FALSE(batch.finish());
        EXPECT_FALSE(ini.lastError().isEmpty());
    }
    EXPECT_EQ(readBytes(), "[A]\r\nK=old\r\n");
    EXPECT_EQ(ini.GetKey("A", "K"), "old");   // the lost changes are not pretended
    EXPECT_EQ(ini.GetKey("B", "L"), "");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"test.ini"});   // no leftovers
}

// startEmpty inside a batch hides the old content from reads and makes the save at the batch's end
// replace the whole file; ending the scope without finish() still saves.
TEST_F(IniFileTest, BatchStartedEmptyReplacesTheWholeFileOnlyWhenItWrites)
{
    writeBytes("; old\r\n[A]\r\nK=old\r\n[B]\r\nL=1\r\n");
    IniFile ini(path());
    {
        IniFile::Batch batch(ini);
        ini.startEmpty();
        EXPECT_EQ(ini.GetKey("B", "L"), "");   // the old content is gone for the batch
        EXPECT_TRUE(ini.WriteKey("A", "K", "new"));
        EXPECT_EQ(readBytes(), "; old\r\n[A]\r\nK=old\r\n[B]\r\nL=1\r\n");
    }
    EXPECT_EQ(readBytes(), "[A]\r\nK=new\r\n");

    // A failing writer keeps the old file, and the cache forgets the lost changes.
    ini.setFileWriter([](const QString &, const QByteArray &, QString *error) {
        *error = QStringLiteral("disk full");
        return false;
    });
    {
        IniFile::Batch batch(ini);
        ini.startEmpty();
        EXPECT_TRUE(ini.WriteKey("C", "M", "2"));
        EXPECT_FALSE(batch.finish());
    }
    EXPECT_TRUE(ini.lastError().contains(QStringLiteral("disk full"))) << qPrintable(ini.lastError());
    EXPECT_EQ(readBytes(), "[A]\r\nK=new\r\n");
    EXPECT_EQ(ini.GetKey("A", "K"), "new");
    EXPECT_EQ(ini.GetKey("C", "M"), "");
}

// cancel() drops the pending changes, including startEmpty, so finish() has nothing to save and
// reports success.
TEST_F(IniFileTest, CancelledBatchWritesNothingAndForgetsItsChanges)
{
    writeBytes("[A]\r\nK=old\r\n");
    IniFile ini(path());
    {
        IniFile::Batch batch(ini);
        ini.startEmpty();
        EXPECT_TRUE(ini.WriteKey("A", "K", "new"));
        batch.cancel();
        EXPECT_TRUE(batch.finish());   // nothing left to write
    }
    EXPECT_EQ(readBytes(), "[A]\r\nK=old\r\n");
    EXPECT_EQ(ini.GetKey("A", "K"), "old");
}

// After setFileName, reads come from the new file rather than from content cached for the old one.
TEST_F(IniFileTest, SwitchingFilesReadsTheNewOne)
{
    writeBytes("[A]\nK=1\n", "one.ini");
    writeBytes("[A]\nK=2\n", "two.ini");
    IniFile ini(path("one.ini"));
    EXPECT_EQ(ini.GetKey("A", "K"), "1");
    ini.setFileName(path("two.ini"));
    EXPECT_EQ(ini.FileName(), path("two.ini"));
    EXPECT_EQ(ini.GetKey("A", "K"), "2");
}

// Within a ReadSession, the file is examined only on the first read and the cache is trusted
// afterwards, even across the end of a nested session. Once the outer session ends, every read
// checks the file again, and a new session checks it on its own first read.
TEST_F(IniFileTest, ReadSessionLooksAtTheFileOnce)
{
    writeBytes("[A]\r\nK=1\r\n");
    IniFile ini(path());
    {
        IniFile::ReadSession session(ini);
        EXPECT_EQ(ini.GetKey("A", "K"), "1");
        writeBytes("[A]\r\nK=22\r\n");   // changed by others within the session
        {
            IniFile::ReadSession inner(ini);
            EXPECT_EQ(ini.GetKey("A", "K"), "1");   // the cache is trusted
        }
        QString value;
        ini.ForEachKey("A", [&value](const QString &, QStringView v) { value = v.toString(); });
        EXPECT_EQ(value, "1");   // still, after the inner end
    }
    EXPECT_EQ(ini.GetKey("A", "K"), "22");   // outside: every read looks again

    {
        IniFile::ReadSession session(ini);
        writeBytes("[A]\r\nK=333\r\n");   // changed between two sessions
        EXPECT_EQ(ini.GetKey("A", "K"), "333");
    }
}

// A write examines the file first even inside a ReadSession, so the outside change K=22 survives
// alongside the new key. A write that fails under the 16-byte limit leaves the cached value
// unchanged.
TEST_F(IniFileTest, WritesInsideAReadSessionAreSeenAndKeepOthersChanges)
{
    writeBytes("[A]\r\nK=1\r\n");
    IniFile ini(path());
    IniFile::ReadSession session(ini);
    EXPECT_EQ(ini.GetKey("A", "K"), "1");
    writeBytes("[A]\r\nK=22\r\n");
    ASSERT_TRUE(ini.WriteKey("A", "L", "5"));   // a write looks at the file first
    EXPECT_EQ(ini.GetKey("A", "L"), "5");
    EXPECT_EQ(ini.GetKey("A", "K"), "22");
    EXPECT_EQ(readBytes(), "[A]\r\nK=22\r\nL=5\r\n");
    {
        IniFile::Batch batch(ini);
        ASSERT_TRUE(ini.WriteKey("B", "M", "6"));
        EXPECT_EQ(ini.GetKey("B", "M"), "6");
    }
    EXPECT_EQ(ini.GetKey("b", "m"), "6");
    EXPECT_EQ(IniFile(path()).GetKey("B", "M"), "6");
    {
        FileSizeLimit limit(16);
        EXPECT_FALSE(ini.WriteKey("A", "K", "lost"));
    }
    EXPECT_EQ(ini.GetKey("A", "K"), "22");   // a failed write is not pretended
}

// Keys are expected folded to lower case and sorted, since the order of ForEachKey is not part of
// the check.
struct SectionCase
{
    const char *name;
    QByteArray file;
    QString section;
    QList<std::pair<QString, QString>> expected;   // folded key, value; sorted
};

// Every key and value that ForEachKey reports is cross-checked against GetKey on a fresh instance,
// so both reads must agree on duplicates, repeated sections, comments and encoding.
TEST_F(IniFileTest, SectionReadGivesWhatKeyReadsGive)
{
    using E = QList<std::pair<QString, QString>>;
    const SectionCase cases[] = {
        {"several keys", "[T]\nROW2_COL7=b\nROW1_COL7=a\n", "T", E{{"row1_col7", "a"}, {"row2_col7", "b"}}},
        {"blanks and case", "[ t ]\n  Tag = x y \nDesc=\n", "T", E{{"desc", ""}, {"tag", "x y"}}},
        {"first duplicate", "[T]\nK=1\nk=2\n", "T", E{{"k", "1"}}},
        {"repeated section", "[T]\nK=1\n[U]\nX=0\n[t]\nK=2\nL=3\n", "T", E{{"k", "1"}, {"l", "3"}}},
        {"comments and odd lines", "[T]\n;K=1\nodd\nK=a=b\n", "T", E{{"k", "a=b"}}},
        {"other section only", "[U]\nK=1\n", "T", E{}},
        {"keys before any section", "K=1\n[T]\n", "T", E{}},
        {"latin-1 key", "[T]\nGr\xF6\xDF" "e=1\n", "T", E{{QStringLiteral("gr\u00F6\u00DFe"), "1"}}},
    };
    for (const SectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file);
        IniFile ini(path());
        E got;
        ini.ForEachKey(c.section, [&](const QString &key, QStringView value) {
            got.append({key, value.toString()});
            EXPECT_EQ(IniFile(path()).GetKey(c.section, key), value.toString()) << qPrintable(key);
        });
        // Sorting makes the comparison independent of the order in which keys are visited.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
    }
}

} // namespace
