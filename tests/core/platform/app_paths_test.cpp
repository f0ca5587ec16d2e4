/*
 * Checks that AppPaths resolves a relative path below a program folder one component at a time,
 * ignoring case. Where nothing matches on disk, a component keeps the spelling it was given.
 * Separators, repeated slashes and "." are cleaned first. isPlainName is checked to accept only
 * single names. Before each test the fixture builds a temporary tree with mixed-case names,
 * including both LOG and log.
 */
#include "core/platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rigwell::platform::AppPaths;

namespace {

class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // LOG and log both exist, so a log path has two case-insensitive candidates and the first
        // in sorted order must win.
        for (const char *folder : {"Language", "LOG", "log", "MyProject/Sub"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(folder));
        // Opening for write creates each file empty; it closes when the QFile leaves scope.
        for (const char *file : {"Language/English.ini", "Config.INI", "MyProject/Sub/a.TXT"}) {
            QFile f(m_dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(AppPathsTest, ResolvesEachComponentWithoutRegardToCase)
{
    const AppPaths paths(m_dir.path());
    const struct
    {
        const char *relative;
        const char *expected;   // below the program folder
    } cases[] = {
        {"language/english.ini", "Language/English.ini"},
        {"config.ini", "Config.INI"},
        {"LANGUAGE/Deutsch.ini", "Language/Deutsch.ini"},   // missing file keeps its spelling
        {"Backup_Setting/x.eep", "Backup_Setting/x.eep"},   // missing folder too
        {"log/today.txt", "LOG/today.txt"},                  // two spellings: first in sorted order
        {"\\Language\\English.ini", "Language/English.ini"}, // Windows separators
        {"myproject//sub/./A.txt", "MyProject/Sub/a.TXT"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        // An empty relative path resolves to the cleaned program folder itself, with no trailing
        // slash.
        const QString expected = QString(c.expected).isEmpty()
            ? QDir::cleanPath(m_dir.path())
            : QDir::cleanPath(m_dir.path()) + u'/' + c.expected;
        // resolve and path must agree on every row.
        EXPECT_EQ(paths.resolve(c.relative), expected);
        EXPECT_EQ(paths.path(c.relative), expected);
    }
}

TEST_F(AppPathsTest, ResolvesInsideOtherFolders)
{
    // resolveIn applies the same per-component lookup below any other base folder.
    EXPECT_EQ(AppPaths::resolveIn(m_dir.filePath("MyProject"), "SUB/A.txt"),
              m_dir.filePath("MyProject/Sub/a.TXT"));
}

TEST_F(AppPathsTest, ProgramFolderDefaultsToTheExecutablesFolderAndCanBeSet)
{
    AppPaths paths;
    EXPECT_EQ(paths.programFolder(), QCoreApplication::applicationDirPath());
    // The trailing slash is cleaned off, and later resolve calls use the new folder.
    paths.setProgramFolder(m_dir.path() + "/");
    EXPECT_EQ(paths.programFolder(), QDir::cleanPath(m_dir.path()));
    EXPECT_EQ(paths.resolve("CONFIG.ini"), m_dir.filePath("Config.INI"));
}

TEST(PlainName, AcceptsOnlySingleNames)
{
    const struct
    {
        QString text;
        bool plain;
    } cases[] = {
        {"192.168.1.10", true}, {"English", true},  {"my file.txt", true}, {"..x", true},
        {"", false},            {".", false},       {"..", false},         {"a/b", false},
        {"a\\b", false},        {"/etc", false},    {"../up", false},
        {QStringLiteral("a") + QChar(u'\0'), false},
    };
    // Names with spaces or a leading ".." pass. Empty text, "." and "..", either separator and an
    // embedded NUL are refused.
    for (const auto &c : cases)
        EXPECT_EQ(AppPaths::isPlainName(c.text), c.plain) << qPrintable(c.text);
}

} // namespace
