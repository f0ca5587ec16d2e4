/*
 * Tests the creation and reading of the config file, the display-scale table and the trace file.
 * Each config test gets a fresh temporary folder that is given to AppPaths. Members initialise in
 * declaration order, so the fixture builds dir before paths, which takes dir's path. readAll gives
 * empty bytes for a file it cannot open, so a missing file and an empty one compare alike.
 */
#include "core/app/app_settings.h"
#include "core/app/display_scale.h"
#include "core/app/trace_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rigwell;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An ASSERT inside a void helper returns only from the helper; the test itself goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct ConfigFolder : ::testing::Test
{
    QTemporaryDir dir;
    platform::AppPaths paths{dir.path()};
    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }
};

} // namespace

TEST_F(ConfigFolder, MissingConfigIsCreatedWithItsThreeLines)
{
    const QString path = app::ensureConfigFile(paths);
    EXPECT_EQ(path, file(QStringLiteral("config.ini")));
    // The created file is compared byte for byte, CRLF line ends included.
    EXPECT_EQ(readAll(path), QByteArray("[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n"));
}

TEST_F(ConfigFolder, ExistingConfigInAnyCaseIsKept)
{
    // ensureConfigFile must find and return the upper-case name, creating no config.ini beside it.
    writeAll(file(QStringLiteral("CONFIG.INI")), "[Main]\r\nIP=10.0.0.7\r\n");
    const QString path = app::ensureConfigFile(paths);
    EXPECT_EQ(path, file(QStringLiteral("CONFIG.INI")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("config.ini"))));
    EXPECT_EQ(readAll(path), QByteArray("[Main]\r\nIP=10.0.0.7\r\n"));
}

TEST_F(ConfigFolder, OnlyMainSectionGainsScaleButNoIp)
{
    writeAll(file(QStringLiteral("config.ini")), "[Main]\r\n");
    ini::IniFile config(app::ensureConfigFile(paths));
    // Missing keys read as their defaults; only Scale is written back to the file, and IP stays
    // absent.
    EXPECT_EQ(app::configuredIp(config), QStringLiteral("192.168.255.1"));
    EXPECT_EQ(app::configuredScale(config), QStringLiteral("Val"));
    const QByteArray bytes = readAll(config.FileName());
    EXPECT_TRUE(bytes.contains("Scale=Val"));
    EXPECT_FALSE(bytes.contains("IP"));
}

TEST_F(ConfigFolder, StoredValuesAreReadAsTheyAre)
{
    writeAll(file(QStringLiteral("config.ini")), "[Main]\r\nIP=10.1.2.3\r\nScale=Hex\r\nCOM=2\r\n");
    ini::IniFile config(file(QStringLiteral("config.ini")));
    EXPECT_EQ(app::configuredIp(config), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(app::configuredScale(config), QStringLiteral("Hex"));
    EXPECT_EQ(app::configuredComIndex(config), 2);
}

TEST_F(ConfigFolder, ComIndexIsZeroWhenEmptyAndNothingWhenNotANumber)
{
    writeAll(file(QStringLiteral("config.ini")), "[Main]\r\n");
    ini::IniFile config(file(QStringLiteral("config.ini")));
    // An absent COM key gives 0, while a non-numeric one gives nullopt rather than a port number.
    EXPECT_EQ(app::configuredComIndex(config), 0);
    config.WriteKey(QStringLiteral("Main"), QStringLiteral("COM"), QStringLiteral("x1"));
    EXPECT_EQ(app::configuredComIndex(config), std::nullopt);
}

TEST(DisplayScaleTable, ConfigTextsAreMatchedExactly)
{
    const struct
    {
        const char *text;
        std::optional<app::DisplayScale> scale;
    } cases[] = {{"Val", app::DisplayScale::Value},
                 {"Dec", app::DisplayScale::Decimal},
                 {"Hex", app::DisplayScale::Hexadecimal},
                 {"hex", std::nullopt},
                 {"Value", std::nullopt},
                 {"", std::nullopt}};
    // Matching is exact: "hex" differs in case, "Value" is the enum's name rather than its config
    // text, and the empty text matches nothing.
    for (const auto &c : cases)
        EXPECT_EQ(app::scaleFromConfigText(QLatin1String(c.text)), c.scale) << c.text;
}

TEST(DisplayScaleTable, RowsCarryModePictureHeaderKeysAndText)
{
    const app::ScaleRow &hex = app::scaleRow(app::DisplayScale::Hexadecimal);
    // One whole row is checked here, then one field from each of the other two rows.
    EXPECT_EQ(hex.scaleMode, 16);
    EXPECT_EQ(hex.picture, 8);
    EXPECT_STREQ(hex.header, "Hex");
    EXPECT_STREQ(hex.powerOnKey, "PowerOnHex");
    EXPECT_STREQ(hex.safeKey, "SafeHex");
    EXPECT_STREQ(hex.configText, "Hex");
    EXPECT_EQ(app::scaleRow(app::DisplayScale::Value).scaleMode, 0);
    EXPECT_EQ(app::scaleRow(app::DisplayScale::Decimal).picture, 7);
}

TEST(DisplayScaleTable, ScaleButtonStepsByItsPicture)
{
    // From the value display: decimal, hexadecimal, value, decimal.
    int picture = app::scaleRow(app::DisplayScale::Value).picture;
    const app::DisplayScale expected[] = {app::DisplayScale::Decimal, app::DisplayScale::Hexadecimal,
                                          app::DisplayScale::Value, app::DisplayScale::Decimal};
    for (app::DisplayScale want : expected) {
        // Each step feeds the chosen row's picture back in: Value's picture gives Decimal,
        // Decimal's 7 gives Hexadecimal, and Hexadecimal's 8 gives Value.
        const app::DisplayScale next = app::nextScaleForPicture(picture);
        EXPECT_EQ(next, want);
        picture = app::scaleRow(next).picture;
    }
    // A picture of 3 also steps to Value.
    EXPECT_EQ(app::nextScaleForPicture(3), app::DisplayScale::Value);
}

TEST(TraceFileTest, OpenedOnceEmptiedAtFirstOpenAndKeptOpen)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("debug.txt"));
    writeAll(path, "old content\r\n");
    app::TraceFile trace;
    ASSERT_TRUE(trace.openOnce(path));
    // The first openOnce empties the file that was already there.
    EXPECT_EQ(readAll(path), QByteArray());
    trace.writeLine(QStringLiteral("19!first"));
    ASSERT_TRUE(trace.openOnce(path)); // a second load leaves it open and unchanged
    trace.writeLine(QStringLiteral("19!second"));
    // Both lines are present, so the second openOnce neither reopened nor emptied the file.
    EXPECT_EQ(readAll(path), QByteArray("19!first\r\n19!second\r\n"));
}

// A second instance (a second open file: the lock belongs to it, not to the process) neither
// empties nor writes into the first's trace: it traces into the next free name.
TEST(TraceFileTest, ASecondInstanceTracesBesideTheFirst)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("debug.txt"));
    app::TraceFile first;
    ASSERT_TRUE(first.openOnce(path));
    first.writeLine(QStringLiteral("19!first"));
    app::TraceFile second;
    // The second instance still opens, because it moves to debug-2.txt instead of failing on the
    // held file.
    ASSERT_TRUE(second.openOnce(path));
    second.writeLine(QStringLiteral("19!other"));
    first.writeLine(QStringLiteral("19!second"));
    // The first file holds only the first instance's lines, in their order.
    EXPECT_EQ(readAll(path), QByteArray("19!first\r\n19!second\r\n"));
    EXPECT_EQ(second.fileName(), QDir(dir.path()).filePath(QStringLiteral("debug-2.txt")));
    EXPECT_EQ(readAll(second.fileName()), QByteArray("19!other\r\n"));
}
