// The DO values of a settings file shown off-line, and the tag file of a controller address.
#include "read_back_rig.h"

#include "core/io_tables/tag_file.h"
#include "core/platform/text_files.h"
#include "support/test_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

// Off line the rebuild reads nothing back and nothing from disk: the DO values stay as the load
// left them, whatever the file bound to iniFile holds now (another instance may have saved over
// it since).
TEST(OfflineReadBack, DoValuesStayAsTheLoadLeftThem)
{
    MappingRig rig;
    rig.setSlots(readBackModels());
    setSentinels(rig.s);
    const QString path = rig.fixture.programFolder() + QStringLiteral("/settings.ini");
    ASSERT_TRUE(platform::writeFileAtomically(path, QByteArrayLiteral("[Slot1]\r\n"
                                                                      "DO_PowerONValue_0=1\r\n"
                                                                      "DO_SafeValue_7=1\r\n"
                                                                      "[Slot3]\r\n"
                                                                      "DO_SafeValue_1=1\r\n")));
    rig.ctx.iniFile.setFileName(path);

    for (const QString &mode : {state::kModeOffline, state::kModeOfflineFile}) {
        rig.session.CommunicationMode = mode;
        rig.mapping.RebuildAddressMapping();
        for (std::size_t ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(rig.s.DOPowerOnValue[1][ch], 77) << ch;
            EXPECT_EQ(rig.s.DOSafeValue[1][ch], 77) << ch;
        }
        EXPECT_EQ(rig.s.DOSafeValue[3][1], 77);
        EXPECT_EQ(rig.s.AOPowerOnValue[3][0], 77);
    }
    EXPECT_TRUE(rig.ctx.status.text().isEmpty());
}

namespace {

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line end
    return lines;
}

} // namespace

TEST(TagFile, NewFileGetsTheTemplate)
{
    MappingRig rig;
    io_tables::TagFile tagFile(rig.ctx);
    ASSERT_FALSE(QDir(rig.fixture.programFolder() + QStringLiteral("/tag_setting")).exists());
    ASSERT_TRUE(tagFile.OpenTagFile(ipAddress("192.168.0.10")));

    const QString path = rig.fixture.programFolder() + QStringLiteral("/tag_setting/192.168.0.10.ini");
    EXPECT_EQ(rig.ctx.iniTemp.FileName(), path);
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 518);
    EXPECT_EQ(lines[0], QStringLiteral("[Main]"));
    EXPECT_EQ(lines[1], QStringLiteral("IP="));
    const char *sections[] = {"[DITable]", "[DOTable]", "[AITable]", "[AOTable]"};
    for (int t = 0; t < 4; ++t) {
        const int first = 2 + t * 129;
        EXPECT_EQ(lines[first], QLatin1String(sections[t]));
        EXPECT_EQ(lines[first + 1], QStringLiteral("ROW1_COL7="));
        EXPECT_EQ(lines[first + 2], QStringLiteral("ROW1_COL8="));
        EXPECT_EQ(lines[first + 19], QStringLiteral("ROW10_COL7="));
        EXPECT_EQ(lines[first + 128], QStringLiteral("ROW64_COL8="));
    }
    EXPECT_TRUE(rig.ctx.status.text().isEmpty());
}

TEST(TagFile, ExistingFileIsKeptAndFoundInAnyCase)
{
    MappingRig rig;
    const QString folder = rig.fixture.programFolder() + QStringLiteral("/Tag_Setting");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(platform::writeFileAtomically(folder + QStringLiteral("/10.1.2.3.ini"),
                                              QByteArrayLiteral("[ditable]\r\nrow2_col8=Kept\r\n")));
    io_tables::TagFile tagFile(rig.ctx);
    ASSERT_TRUE(tagFile.OpenTagFile(ipAddress("10.1.2.3")));
    EXPECT_EQ(rig.ctx.iniTemp.FileName(), folder + QStringLiteral("/10.1.2.3.ini"));
    EXPECT_EQ(rig.ctx.iniTemp.GetKey(QStringLiteral("DITable"), QStringLiteral("ROW2_COL8")), QStringLiteral("Kept"));

    // Clearing rewrites it with the template.
    ASSERT_TRUE(tagFile.ClearTagFile(ipAddress("10.1.2.3")));
    EXPECT_EQ(fileLines(folder + QStringLiteral("/10.1.2.3.ini")).size(), 518);
    EXPECT_TRUE(rig.ctx.iniTemp.GetKey(QStringLiteral("DITable"), QStringLiteral("ROW2_COL8")).isEmpty());
}

// A text reaches the tag file only as an address the one rule has read: a text the rule refuses
// (another spelling of an address, "010.000.000.001", included) names no file, and the file
// bound before is unbound, so no tag is shown from or saved to another controller's file.
TEST(TagFile, TextThatIsNoAddressUnbindsAndWritesNothing)
{
    for (const char *text : {"a/b", "../10.0.0.1", "10.0.0", "10.0.0.256", "1.2.3.4.5", "010.000.000.001",
                             "10.0.0.01", "1.2.3.4 5", ""}) {
        MappingRig rig;
        io_tables::TagFile tagFile(rig.ctx);
        ASSERT_TRUE(tagFile.OpenTagFile(ipAddress("10.0.0.1")));
        ASSERT_TRUE(rig.ctx.iniTemp.WriteKey(QStringLiteral("DITable"), QStringLiteral("ROW1_COL7"), QStringLiteral("old")));

        const std::optional<platform::IpAddress> address = platform::parseIpAddress(QString::fromLatin1(text));
        EXPECT_FALSE(address.has_value()) << text;
        EXPECT_FALSE(tagFile.OpenTagFile(address)) << text;
        EXPECT_TRUE(rig.ctx.iniTemp.FileName().isEmpty()) << text;
        // Nothing of the previous controller is shown, and a tag edit goes nowhere.
        rig.setSlots({QStringLiteral("3552")});
        rig.mapping.RebuildAddressMapping();
        EXPECT_TRUE(rig.tables.rows(io_tables::IoTable::DI)[0].Tag.isEmpty()) << text;
        EXPECT_FALSE(rig.ctx.iniTemp.WriteKey(QStringLiteral("DITable"), QStringLiteral("ROW1_COL7"), QStringLiteral("new")));
        // Clearing without an address clears nothing and says so.
        EXPECT_FALSE(tagFile.ClearTagFile(address)) << text;
        EXPECT_EQ(rig.ctx.status.text(),
                  QStringLiteral("03:04:05 Tag file not cleared: no controller is connected or loaded."));
        const QStringList files = QDir(rig.fixture.programFolder() + QStringLiteral("/tag_setting"))
                                      .entryList(QDir::Files | QDir::NoDotAndDotDot);
        EXPECT_EQ(files, QStringList{QStringLiteral("10.0.0.1.ini")}) << text;
        EXPECT_EQ(rig.ctx.iniTemp.FileName(), QString()) << text;
        EXPECT_EQ(QDir(rig.fixture.programFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{})
            << text;
    }
    // Blanks around an address are the rule's to drop: the file is named by the address.
    MappingRig rig;
    io_tables::TagFile tagFile(rig.ctx);
    ASSERT_TRUE(tagFile.OpenTagFile(platform::parseIpAddress(QStringLiteral(" 1.2.3.4 "))));
    EXPECT_EQ(QFileInfo(rig.ctx.iniTemp.FileName()).fileName(), QStringLiteral("1.2.3.4.ini"));
}

namespace {

struct TagReadCase
{
    const char *name;
    QByteArray file;
    int row;   // 1-based row of the DI table whose cells the case is about
    QString tag;
    QString description;
};

} // namespace

// A table's tags read in one pass of its section are the cells that a key read per row gives.
TEST(TagFile, TableReadGivesWhatKeyReadsGive)
{
    const TagReadCase cases[] = {
        {"as written by us", "[DITable]\r\nROW1_COL7=Pump\r\nROW1_COL8=Main pump\r\n", 1, "Pump", "Main pump"},
        {"any case, blanks", "[ditable]\r\n  row3_COL8 =  Valve  \r\nRow3_Col7=V1\r\n", 3, "V1", "Valve"},
        {"first duplicate", "[DITable]\r\nROW2_COL7=a\r\nrow2_col7=b\r\n", 2, "a", ""},
        {"repeated section", "[DITable]\r\nROW4_COL7=a\r\n[AITable]\r\nROW4_COL8=x\r\n[DITable]\r\nROW4_COL8=d\r\n",
         4, "a", "d"},
        {"leading zero is another key", "[DITable]\r\nROW05_COL7=z\r\nROW5_COL8=y\r\n", 5, "", "y"},
        {"sign, letters, other columns",
         "[DITable]\r\nROW+6_COL7=s\r\nROW6x_COL7=l\r\nROW6_COL9=c\r\nROW6_COL7x=t\r\nROW_COL7=e\r\n", 6, "", ""},
        {"row 0 and far rows", "[DITable]\r\nROW0_COL7=0\r\nROW13_COL7=13\r\nROW99999999999_COL7=big\r\n", 1, "", ""},
        {"last row of the table", "[DITable]\r\nROW12_COL7=last\r\n", 12, "last", ""},
        {"another table's section", "[DOTable]\r\nROW1_COL7=do\r\n", 1, "", ""},
        {"comment", "[DITable]\r\n;ROW1_COL7=c\r\n", 1, "", ""},
    };
    constexpr int kRows = 12;
    for (const TagReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        MappingRig rig;
        io_tables::TagFile tagFile(rig.ctx);
        ASSERT_TRUE(tagFile.OpenTagFile(ipAddress("10.0.0.9")));
        ASSERT_TRUE(platform::writeFileAtomically(rig.ctx.iniTemp.FileName(), c.file));

        const std::vector<io_tables::TagCells> cells = tagFile.ReadTableTags(io_tables::IoTable::DI, kRows);
        ASSERT_EQ(cells.size(), std::size_t(kRows));
        EXPECT_EQ(cells[std::size_t(c.row - 1)].Tag, c.tag);
        EXPECT_EQ(cells[std::size_t(c.row - 1)].Description, c.description);
        for (int n = 1; n <= kRows; ++n) {
            const QString row = QStringLiteral("ROW%1_COL").arg(n);
            EXPECT_EQ(cells[std::size_t(n - 1)].Tag, rig.ctx.iniTemp.GetKey("DITable", row + u'7')) << n;
            EXPECT_EQ(cells[std::size_t(n - 1)].Description, rig.ctx.iniTemp.GetKey("DITable", row + u'8')) << n;
        }
    }
}

TEST(TagFile, RebuildSeesTheFileAsItIsThenAndItsOwnWrites)
{
    MappingRig rig;
    io_tables::TagFile tagFile(rig.ctx);
    ASSERT_TRUE(tagFile.OpenTagFile(ipAddress("10.0.0.9")));
    ASSERT_TRUE(platform::writeFileAtomically(rig.ctx.iniTemp.FileName(),
                                              "[DITable]\r\nROW2_COL7=Pump\r\n[AOTable]\r\nROW1_COL8=Speed\r\n"));
    rig.setSlots({QStringLiteral("3552"), QStringLiteral("34028")});
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(rig.tables.rows(io_tables::IoTable::DI)[1].Tag, QStringLiteral("Pump"));
    EXPECT_EQ(rig.tables.rows(io_tables::IoTable::AO)[0].Description, QStringLiteral("Speed"));

    // Changed by another program between two rebuilds.
    ASSERT_TRUE(platform::writeFileAtomically(rig.ctx.iniTemp.FileName(), "[DITable]\r\nROW2_COL7=Fan\r\n"));
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(rig.tables.rows(io_tables::IoTable::DI)[1].Tag, QStringLiteral("Fan"));
    EXPECT_TRUE(rig.tables.rows(io_tables::IoTable::AO)[0].Description.isEmpty());

    ASSERT_TRUE(rig.ctx.iniTemp.WriteKey("AOTable", "ROW1_COL7", "Setpoint"));
    rig.mapping.RebuildAddressMapping();
    EXPECT_EQ(rig.tables.rows(io_tables::IoTable::AO)[0].Tag, QStringLiteral("Setpoint"));
    EXPECT_EQ(rig.tables.rows(io_tables::IoTable::DI)[1].Tag, QStringLiteral("Fan"));
}
