/*
 * Tests the language texts. They check the fixed English file's lines and bytes, and writing it
 * into the language folder. They check lookups by section and key regardless of case, and the
 * fallback to English for keys a chosen language lacks or leaves empty. They also check that names
 * which are not plain file names are refused, and that an English file of another version is
 * caught. Each fixture test works in its own temporary directory holding config.ini, where the
 * chosen language is remembered under [language] language.
 */
#include "core/language/english_file.h"
#include "core/language/language_texts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rigwell;
using language::LanguageTexts;

namespace {

// Makes the parent folders first. A failed open returns from this helper only, not from the
// calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array for a missing file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// dir is built first, and paths, config and texts follow in that order from its path.
struct LanguageFixture : ::testing::Test
{
    QTemporaryDir dir;
    platform::AppPaths paths{dir.path()};
    ini::IniFile config{dir.path() + QStringLiteral("/config.ini")};
    LanguageTexts texts{paths, config};
};

} // namespace

TEST(EnglishFile, HasItsFixedShape)
{
    // The version argument ends up in the second line as Version=200.
    const QStringList lines = language::englishFileLines(QStringLiteral("200"));
    ASSERT_EQ(lines.size(), 144);
    EXPECT_EQ(lines[0], QStringLiteral("[Version]"));
    EXPECT_EQ(lines[1], QStringLiteral("Version=200"));
    EXPECT_TRUE(lines[2].isEmpty());
    // Eleven lines open a section header.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\["))).size(), 11);
    // A count of 2 means the same line stands in two places in the file.
    EXPECT_EQ(lines.count(QStringLiteral("ClientTools=Client Tools")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("Help=Help")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("WDTDuration_Sec = Watchdog Timer Duration(sec)")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Module_InConfig_InController=           Module")));
    const QByteArray bytes = language::englishFileBytes(QStringLiteral("200"));
    // Every line, the last included, ends in CRLF, so 144 lines give 144 CRLF pairs.
    EXPECT_EQ(bytes.count("\r\n"), 144);
    EXPECT_TRUE(bytes.endsWith("Module in Controller\r\n"));
    // Every byte is below 128.
    for (char c : bytes)
        EXPECT_TRUE(static_cast<unsigned char>(c) < 128);
}

TEST_F(LanguageFixture, WritesEnglishFileAndLooksTextsUp)
{
    EXPECT_FALSE(texts.englishFileExists());
    ASSERT_TRUE(texts.ReCoverEnglishINI());
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Language/English.ini")).isFile());
    EXPECT_FALSE(texts.englishVersionDiffers());
    // With nothing remembered in config, binding gives the English file.
    texts.bindRememberedLanguage();
    EXPECT_EQ(texts.currentLanguageFile(), texts.englishFilePath());

    const struct {
        const char *section, *key, *text;
    } cases[] = {
        {"WDT", "WDTDuration_Sec", "Watchdog Timer Duration(sec)"},
        {"wdt", "wdtduration_sec", "Watchdog Timer Duration(sec)"},
        {"Main", "ClientTools", "Client Tools"},
        {"IPFilter", "WhileList", "While List\r\n(Only specific IP addresses are allowed to access this PAC.)"},
        {"Message", "Module_InConfig_InController", "Module in Config File     Module in Controller"},
        {"Message", "No_Answer_From_Station", "No answer from station %1 on %2. The link is closed."},
        {"Message", "Controller_Answers_Differ",
         "Controller(10000) answered %1 with \"%2\", asked again with \"%3\": nothing of it is kept."},
        {"Main", "NoSuchKey", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts.Lng_Getkey(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.text))
            << c.key;
    // The Description text carries two line breaks.
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("IPFilter"), QStringLiteral("Description")).count(QStringLiteral("\r\n")), 2);
}

TEST_F(LanguageFixture, ChosenLanguageFallsBackToEnglish)
{
    texts.ReCoverEnglishINI();
    // The embedded NUL needs an explicit length: the literal without its terminator.
    static const char deutsch[] = "[Main]\r\nFile=Datei\r\nExit=\r\nOpenFile=a[cr]b\r\nLog=Log\0buch\r\nSave=x[CR]y\r\n";
    writeFile(dir.path() + QStringLiteral("/Language/Deutsch.ini"), QByteArray(deutsch, sizeof deutsch - 1));
    // Choosing a language stores its name in config.
    ASSERT_TRUE(texts.LngFile_Click(QStringLiteral("Deutsch")));
    EXPECT_EQ(config.GetKey(QStringLiteral("language"), QStringLiteral("language")), QStringLiteral("Deutsch"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("File")), QStringLiteral("Datei"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("Exit")), QStringLiteral("Exit"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("OpenFile")), QStringLiteral("a[cr]b"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("Log")), QStringLiteral("Logbuch"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("Save")), QStringLiteral("x\r\ny"));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("Trend")), QStringLiteral("Trend"));
}

TEST_F(LanguageFixture, RememberedLanguageWhoseFileIsGoneGivesEnglishTexts)
{
    texts.ReCoverEnglishINI();
    config.WriteKey(QStringLiteral("language"), QStringLiteral("language"), QStringLiteral("Klingon"));
    texts.bindRememberedLanguage();
    // The remembered name stays bound to its path though the file is gone, and lookups then give
    // the English texts.
    EXPECT_TRUE(texts.currentLanguageFile().endsWith(QStringLiteral("/Klingon.ini")));
    EXPECT_EQ(texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("File")), QStringLiteral("File"));
}

TEST_F(LanguageFixture, LanguageNameThatIsNotAPlainNameBindsEnglish)
{
    texts.ReCoverEnglishINI();
    // Names with a slash, or made of .., are refused and English is bound.
    for (const char *bad : {"../config", "a/b", ".."}) {
        config.WriteKey(QStringLiteral("language"), QStringLiteral("language"), QString::fromLatin1(bad));
        texts.bindRememberedLanguage();
        EXPECT_EQ(texts.currentLanguageFile(), texts.englishFilePath()) << bad;
    }
    // The refused choice leaves the remembered name unchanged, still ".." from the loop.
    EXPECT_FALSE(texts.LngFile_Click(QStringLiteral("../x")));
    EXPECT_EQ(config.GetKey(QStringLiteral("language"), QStringLiteral("language")), QStringLiteral(".."));
}

TEST_F(LanguageFixture, LowerCaseFolderIsTheSameFolder)
{
    // Only a lowercase language folder exists, so the English file is written there and no second
    // Language folder is made.
    writeFile(dir.path() + QStringLiteral("/language/Francais.ini"), "[Main]\r\nFile=Fichier\r\n");
    ASSERT_TRUE(texts.ReCoverEnglishINI());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/Language")));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/language/English.ini")).isFile());
    // Language files are listed by base name without .ini.
    EXPECT_EQ(texts.List_Language_File(), (QStringList{QStringLiteral("English"), QStringLiteral("Francais")}));
}

TEST_F(LanguageFixture, OtherVersionIsDetectedAndRewrittenAlone)
{
    texts.ReCoverEnglishINI();
    const QString english = texts.englishFilePath();
    const QString other = dir.path() + QStringLiteral("/Language/Mine.ini");
    writeFile(other, "[Main]\r\nFile=Mine\r\n");
    // Any version text other than exactly 200 counts as different, whether lower, shorter or
    // dotted.
    for (const char *version : {"199", "20", "2.0.0"}) {
        writeFile(english, QByteArray("[Version]\r\nVersion=") + version + "\r\n");
        EXPECT_TRUE(texts.englishVersionDiffers()) << version;
    }
    // Rewriting restores the fixed bytes for version 200 and leaves other language files alone.
    texts.ReCoverEnglishINI();
    EXPECT_FALSE(texts.englishVersionDiffers());
    EXPECT_EQ(readFile(english), language::englishFileBytes(QStringLiteral("200")));
    EXPECT_EQ(readFile(other), QByteArray("[Main]\r\nFile=Mine\r\n"));
}
