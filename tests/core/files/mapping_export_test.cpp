// The address-mapping text report and JSON export of a four-slot controller with an empty slot,
// compared whole with the files under data/, and the rules behind them: the caption line with and
// without an alias, headings in the current language, the safe and power-on cells by the row's
// slot and channel, and failed writes.
#include "support/writable_state.h"
#include "core/files/mapping_export.h"
#include "core/io_tables/io_table_model.h"
#include "core/catalogue/range_texts.h"
#include "core/files/report_blocks.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/io_tables/tag_file.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <nlohmann/json.hpp>

// Readable failures for texts.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace rigwell;
using io_tables::IoTable;
using io_tables::IoTableRow;
using io_tables::MappingColumns;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString golden(const char *name)
{
    return QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/data/") + QLatin1String(name);
}

// On a mismatch, the file as written lands beside the build for a look (and, reviewed, as the
// new golden file).
void expectGolden(const QByteArray &actual, const char *name)
{
    const QByteArray expected = readFile(golden(name));
    if (actual != expected) {
        QFile out(QStringLiteral(RIGWELL_BINARY_DIR "/") + QLatin1String(name) + QStringLiteral(".actual"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    EXPECT_EQ(actual.toStdString(), expected.toStdString()) << name;
}

class MappingExportTest : public ::testing::Test
{
protected:
    MappingExportTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fixture.clock.setNow(QDateTime(QDate(2026, 8, 28), QTime(15, 4, 5)));
        ctx.language.ReCoverEnglishINI();
        ctx.language.bindRememberedLanguage();

        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = state::kTypeSlotController;
        ctx.session.CommunicationMode = state::kModeOffline; // the rebuild reads nothing back
        rigwell::testing::readAsZero(s);
        s.ControllerName = QStringLiteral("Q-3431");
        s.NetID = 3;
        s.ModbusLibVersionNum = 176;
        s.IOLibVersionNum = 176;
        s.IOLibVersion = QStringLiteral("v1.7.6 [Jul 01 2024]");
        ctx.session.ModbusLibVersionText = QStringLiteral("v1.7.6 [Aug 28 2024]");
        // The exports name the controller by the address it was connected with, never by what the
        // box holds now.
        s.ConnectedAddress = rigwell::testing::ipAddress("192.168.0.5");
        ctx.session.IPText = QStringLiteral("10.9.9.9");
        emit ctx.events.controllerCaptionShown(QStringLiteral("Q-3431  NetID=3"));

        // Slot 0 digital, slot 1 empty, slot 2 mixed AI/AO, slot 3 counters with long comments.
        s.TotalSlot = 4;
        const char *models[] = {"3563", "", "3526", "3580"};
        for (std::size_t i = 0; i < 4; ++i) {
            s.ModuleName[i] = QLatin1String(models[i]);
            s.SlotPresent[i] = *models[i] != '\0';
        }
        for (std::size_t ch = 0; ch < 6; ++ch)
            s.SlotRec[2].RangeCode[ch] = 0x08;
        s.SlotRec[2].RangeCode[6] = 0x30;
        s.SlotRec[2].RangeCode[7] = 0x32;

        s.DOSafeValue[0][0] = 1; // also the reset row's, which reads slot 0 channel 0
        s.DOPowerOnValue[0][1] = 1;
        s.DOSafeValue[2][1] = 1;
        // The mixed module keeps its AO values at channels 6 and 7; raw values above 32767 are
        // stored signed.
        s.AOSafeValue[2][6] = state::Integer(-1);
        s.AOPowerOnValue[2][6] = 16384;
        s.AOSafeValue[2][7] = state::Integer(-25536); // raw 40000
        s.AOPowerOnValue[2][7] = 32767;

        io_tables::TagFile tags(ctx);
        EXPECT_TRUE(tags.OpenTagFile(s.ConnectedAddress));
        mapping.RebuildAddressMapping();
        EXPECT_TRUE(tags.commitTableEdit(tables, IoTable::DI, 0, MappingColumns::Tag,
                                         QStringLiteral("A tag far longer than its field")));
        EXPECT_TRUE(tags.commitTableEdit(tables, IoTable::DO, 0, MappingColumns::Tag, QStringLiteral("Pump")));
        EXPECT_TRUE(tags.commitTableEdit(tables, IoTable::DO, 0, MappingColumns::Description,
                                         QStringLiteral("Starts the main pump, never cut however long it is")));
        EXPECT_TRUE(tags.commitTableEdit(tables, IoTable::AO, 1, MappingColumns::Tag, QStringLiteral("Valve \u00b0C")));
    }
    ~MappingExportTest() override { QLocale::setDefault(QLocale::c()); }

    QString path(const char *name) const { return fixture.dir.filePath(QLatin1String(name)); }

    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(ctx);
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
};

} // namespace

TEST_F(MappingExportTest, TextReportOfFourSlotsMatchesGolden)
{
    const QString report = path("ModBus_3E.txt");
    ASSERT_TRUE(exports.ExportMappingText(report));
    expectGolden(readFile(report), "mapping_report.txt");
    EXPECT_TRUE(ctx.status.text().isEmpty());
}

TEST_F(MappingExportTest, JsonExportOfFourSlotsMatchesGolden)
{
    const QString json = path("ModBus_3E.json");
    ASSERT_TRUE(exports.ExportMappingJson(json));
    const QByteArray written = readFile(json);
    expectGolden(written, "mapping_export.json");

    // The parts a reader relies on, read back through a parser.
    const auto doc = nlohmann::ordered_json::parse(written.toStdString());
    std::vector<std::string> keys;
    for (const auto &item : doc.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"device_info", "modules", "mapping_di", "mapping_do", "mapping_ai",
                                               "mapping_ao"}));
    EXPECT_TRUE(doc["device_info"]["net_id"].is_string());
    ASSERT_EQ(doc["modules"].size(), 4u);
    EXPECT_TRUE(doc["modules"][1]["slot"].is_number());
    EXPECT_EQ(doc["modules"][1]["name"], "");
    EXPECT_EQ(doc["mapping_do"][9]["address"], "00010");
}

// A settings file without COM part names no model and no NetID: the export leaves both empty,
// never "0".
TEST_F(MappingExportTest, JsonExportOfAFileWithoutComPartLeavesModelAndNetIdEmpty)
{
    s.ControllerName.clear();
    s.NetID = 0;
    const QString json = path("NoComPart.json");
    ASSERT_TRUE(exports.ExportMappingJson(json));
    const auto doc = nlohmann::ordered_json::parse(readFile(json).toStdString());
    EXPECT_EQ(doc["device_info"]["model"], "");
    EXPECT_EQ(doc["device_info"]["net_id"], "") << doc["device_info"].dump();
}

TEST_F(MappingExportTest, TextReportRebuildsFirst)
{
    // A module put into the empty slot after the last rebuild shows in the report.
    s.ModuleName[1] = QStringLiteral("3552");
    s.SlotPresent[1] = true;
    ASSERT_TRUE(exports.ExportMappingText(path("r.txt")));
    const QString text = QString::fromUtf8(readFile(path("r.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("Q-3563(Slot0) + Q-3552(Slot1) + Q-3526(Slot2) + Q-3580(Slot3) + \r\n")));
    EXPECT_EQ(tables.rows(IoTable::DI).front().Module, QStringLiteral("Q-3563"));
    EXPECT_TRUE(text.contains(QStringLiteral("Q-3552         ,1              ,0")));
}

TEST_F(MappingExportTest, CaptionLineWithAndWithoutAlias)
{
    EXPECT_EQ(exports.reportLines().at(1), QStringLiteral("Q-3431  NetID=3"));

    // Appended even when the caption already names the alias, as the link shows it.
    s.ControllerAlias = QStringLiteral("press-7");
    emit ctx.events.controllerCaptionShown(QStringLiteral("Q-3431  NetID=3  Alias=press-7"));
    EXPECT_EQ(exports.reportLines().at(1), QStringLiteral("Q-3431  NetID=3  Alias=press-7  Alias=press-7"));
    const auto doc = nlohmann::ordered_json::parse(exports.jsonText());
    EXPECT_EQ(doc["device_info"]["alias"], "press-7");
}

TEST_F(MappingExportTest, HeadingsFollowTheCurrentLanguageOrTheGivenSource)
{
    QDir(fixture.programFolder()).mkpath(QStringLiteral("Language"));
    QFile german(QDir(fixture.programFolder()).filePath(QStringLiteral("Language/Deutsch.ini")));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write("[SystemSettings]\r\nAddress=Adresse\r\nChannel=Kanal\r\nComment=Kommentar\r\n");
    german.close();
    ctx.language.LngFile_Click(QStringLiteral("Deutsch"));

    auto headingLine = [this](IoTable table) {
        const QStringList lines = exports.reportLines();
        return lines.at(lines.indexOf(files::tableTitle(table)) + 1);
    };
    EXPECT_EQ(headingLine(IoTable::DI),
              QStringLiteral("Adresse         Module          Slot            Kanal           Value           "
                             "Kommentar                                     Tag                    Description"));

    exports.setHeadingSource([](IoTable table) {
        return QStringList{QStringLiteral("Address"), QStringLiteral("Module"), QStringLiteral("Slot"),
                           QStringLiteral("Channel"), table == IoTable::AO ? QStringLiteral("Hex") : QStringLiteral("Value"),
                           QStringLiteral("A comment heading longer than sixteen"), QStringLiteral("Tag"),
                           QStringLiteral("Description")};
    });
    EXPECT_EQ(headingLine(IoTable::AO),
              QStringLiteral("Address         Module          Slot            Channel         Hex             "
                             "A comment headin                              Safe Value(Decimal) PowerOn "
                             "Value(Decimal)   Tag                    Description"));
}

TEST(ValueCell, SlotAndChannelFromTheCellsWithinTheValueTables)
{
    state::ControllerState s;
    s.ModuleName[2] = QStringLiteral("3526");
    s.ModuleName[3] = QStringLiteral("34026P");
    struct Case
    {
        IoTable table;
        const char *slot;
        const char *channel;
        int wantSlot; // -1: written without values
        int wantChannel;
    } cases[] = {
        {IoTable::DO, "ALL", "-", 0, 0},   // the reset row reads slot 0, channel 0
        {IoTable::DO, "7", "31", 7, 31},
        {IoTable::DO, "8", "0", -1, 0},    // the report's range: slot below 8
        {IoTable::DO, "0", "32", -1, 0},
        {IoTable::DO, "12x", "3", -1, 0},  // a number at the start counts
        {IoTable::DO, "99999999999", "0", -1, 0},
        {IoTable::AO, "0", "7", 0, 7},
        {IoTable::AO, "0", "8", -1, 0},
        {IoTable::AO, "2", "0", 2, 6},     // mixed modules keep AO values at 6 and 7
        {IoTable::AO, "3", "1", 3, 7},
        {IoTable::AO, "2", "2", -1, 0},
        {IoTable::DI, "0", "0", -1, 0},    // DI and AI rows have none
        {IoTable::AI, "0", "0", -1, 0},
    };
    for (const Case &c : cases) {
        IoTableRow row;
        row.Slot = QLatin1String(c.slot);
        row.Channel = QLatin1String(c.channel);
        const auto cell = files::valueCell(s, c.table, row);
        const std::string what = std::string(c.slot) + "/" + c.channel;
        if (c.wantSlot < 0) {
            EXPECT_FALSE(cell.has_value()) << what;
            continue;
        }
        ASSERT_TRUE(cell.has_value()) << what;
        EXPECT_EQ(cell->slot, c.wantSlot) << what;
        EXPECT_EQ(cell->channel, c.wantChannel) << what;
    }
}

TEST_F(MappingExportTest, RowsOutOfTheValueRangeAreWrittenWithoutValues)
{
    IoTableRow far;
    far.AddressLabel = QStringLiteral("99 [63]");
    far.Module = QStringLiteral("Q-3541");
    far.Slot = QStringLiteral("8");
    far.Channel = QStringLiteral("3");
    tables.addRow(IoTable::DO, far);

    const auto doc = nlohmann::ordered_json::parse(exports.jsonText());
    const auto &last = doc["mapping_do"].back();
    EXPECT_EQ(last["slot"], "8");
    EXPECT_FALSE(last.contains("safe_value"));
    EXPECT_FALSE(last.contains("poweron_value"));
    EXPECT_TRUE(last.contains("tag"));
    EXPECT_TRUE(doc["mapping_do"].front().contains("safe_value"));

    const QStringList lines = exports.reportLines();
    const QString line = lines.at(lines.indexOf(files::tableTitle(IoTable::AI)) - 2);
    EXPECT_EQ(line, QStringLiteral("99 [63]        ,Q-3541         ,8              ,3              ,               ,"
                                   "                                             ,"
                                   "                       ,"));
}

// A block a failed read-back left unknown (slot 2's DO safe and AO power-on values): both exports
// keep its fields, empty, and write every known value as before.
TEST_F(MappingExportTest, UnknownValuesAreWrittenEmptyAndKnownOnesAsBefore)
{
    const auto docBefore = nlohmann::ordered_json::parse(exports.jsonText());
    const QStringList linesBefore = exports.reportLines();
    s.lose({state::ValueKind::DOSafe, 2});
    s.lose({state::ValueKind::AOPowerOn, 2});
    const auto doc = nlohmann::ordered_json::parse(exports.jsonText());
    const QStringList lines = exports.reportLines();

    // JSON: the marked fields of slot 2 are "", everything else as before.
    int emptied = 0;
    for (const char *key : {"mapping_do", "mapping_ao"}) {
        const bool ao = std::string(key) == "mapping_ao";
        ASSERT_EQ(doc[key].size(), docBefore[key].size()) << key;
        for (std::size_t i = 0; i < doc[key].size(); ++i) {
            auto expected = docBefore[key][i];
            if (expected["slot"] == "2") {
                ASSERT_TRUE(expected.contains("safe_value"));
                expected[ao ? "poweron_value" : "safe_value"] = "";
                ++emptied;
            }
            EXPECT_EQ(doc[key][i], expected) << key << " row " << i;
        }
    }
    EXPECT_EQ(emptied, 4); // two DO rows, two AO rows
    EXPECT_EQ(doc["device_info"], docBefore["device_info"]);

    // Text report: the same rows with those fields blank at the same width.
    ASSERT_EQ(lines.size(), linesBefore.size());
    const int doSafe = lines.indexOf(QStringLiteral("02 [02]        ,Q-3563         ,0              ,2              ,"
                                                    "               ,[40]Digital module                           ,"
                                                    "0               ,0               ,                       ,"));
    ASSERT_GE(doSafe, 0);
    EXPECT_EQ(lines.at(doSafe + 3), QStringLiteral("05 [05]        ,Q-3526         ,2              ,1              ,"
                                                   "               ,[40]Digital module                           ,"
                                                   "                ,0               ,                       ,"));
    EXPECT_EQ(lines.at(lines.indexOf(files::tableTitle(IoTable::AO)) + 3),
              QStringLiteral("00 [00]        ,Q-3526         ,2              ,0              ,               ,"
                             "[30] +0.0 To +20.0 mA                        ,-1                  ,"
                             "                        ,                       ,"));
    int changed = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == linesBefore.at(i))
            continue;
        ++changed;
        EXPECT_EQ(lines.at(i).size(), linesBefore.at(i).size()) << lines.at(i).toStdString();
    }
    EXPECT_EQ(changed, 4);
}

// Slot 3's counter modes were lost: its DO and AI points are one row saying why, and they and
// every row after them have no address in either export; the rows before keep theirs, and the
// tables the modes do not place are as before.
TEST_F(MappingExportTest, RowsTheMapDoesNotKnowAreExportedWithoutAddress)
{
    const auto before = nlohmann::ordered_json::parse(exports.jsonText());
    s.lose({state::ValueKind::CounterChannel, 3, 0});
    mapping.RebuildAddressMapping();
    const auto doc = nlohmann::ordered_json::parse(exports.jsonText());
    const QStringList lines = exports.reportLines();

    EXPECT_EQ(doc["mapping_di"], before["mapping_di"]);
    EXPECT_EQ(doc["mapping_ao"], before["mapping_ao"]);
    for (const char *key : {"mapping_do", "mapping_ai"}) {
        int withAddress = 0;
        for (std::size_t i = 0; i < doc[key].size(); ++i) {
            const auto &row = doc[key][i];
            if (row["slot"] == "0" || row["slot"] == "2") {
                EXPECT_EQ(row, before[key][i]) << key << " row " << i;
                ++withAddress;
                continue;
            }
            EXPECT_EQ(row["address"], "") << key << " row " << i;
            if (row["slot"] == "3") {
                EXPECT_EQ(row["comment"], "Counter modes of slot 3 not read back");
                EXPECT_FALSE(row.contains("safe_value")) << "a row of no channel has no values";
            }
        }
        EXPECT_EQ(withAddress, std::string(key) == "mapping_do" ? 4 + 2 : 6) << key;
        EXPECT_EQ(doc[key].size(), std::size_t(withAddress + 1 + (std::string(key) == "mapping_do" ? 1 : 3))) << key;
    }
    const int placeholder =
        lines.indexOf(QStringLiteral("               ,Q-3580         ,3              ,-              ,               ,"
                                     "Counter modes of slot 3 not read back        ,                       ,"));
    ASSERT_GE(placeholder, 0);
    EXPECT_TRUE(lines.at(placeholder + 1).startsWith(QStringLiteral("               ,Reset I/O updat,")));
    const int aiPlaceholder = lines.lastIndexOf(lines.at(placeholder));
    ASSERT_GT(aiPlaceholder, placeholder);
    EXPECT_TRUE(lines.at(aiPlaceholder + 1).startsWith(QStringLiteral("               ,I/O Update Time,")));
    // The summary: slot 3's DO and AI cells blank at their widths.
    EXPECT_TRUE(lines.contains(QStringLiteral("3     Q-3580          -           -      ") + QString(12 + 7 + 12 + 7, u' ')
                               + QStringLiteral("-           -      ")));
}

TEST_F(MappingExportTest, EmptyTablesKeepTheirJsonListsAndLeaveTheReportBlocksOut)
{
    tables.clear();
    s.TotalSlot = 0;
    const auto doc = nlohmann::ordered_json::parse(exports.jsonText());
    for (const char *key : {"modules", "mapping_di", "mapping_do", "mapping_ai", "mapping_ao"}) {
        ASSERT_TRUE(doc.contains(key)) << key;
        EXPECT_TRUE(doc[key].is_array() && doc[key].empty()) << key;
    }
    const QStringList lines = exports.reportLines();
    EXPECT_EQ(lines.size(), 12); // the head alone
    EXPECT_EQ(lines.at(2), QString());
    EXPECT_EQ(lines.at(3), QString());
}

// Each export onto a full disk: reported with the file's name, the earlier export of that name
// whole, no part of a new one beside it.
TEST_F(MappingExportTest, AFullDiskKeepsTheEarlierExport)
{
    const struct
    {
        const char *name;
        const char *file;
        bool (files::MappingExport::*exportTo)(const QString &);
    } cases[] = {{"text report", "ModBus_3E.txt", &files::MappingExport::ExportMappingText},
                 {"JSON export", "ModBus_3E.json", &files::MappingExport::ExportMappingJson}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(c.file);
        {
            QFile earlier(target);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier\r\n");
        }
        ctx.status.clear();
        bool written = true;
        {
            const rigwell::testing::FileSizeLimit full(16);
            written = (exports.*c.exportTo)(target);
        }
        EXPECT_FALSE(written);
        const QString said = QLatin1String(c.name) + u' ' + target + QStringLiteral(" not written: ");
        EXPECT_TRUE(ctx.status.text().contains(said)) << ctx.status.text().toStdString();
        EXPECT_EQ(readFile(target), QByteArray("earlier\r\n"));
        EXPECT_EQ(QFileInfo(target).dir().entryList({QStringLiteral("*ModBus_3E*")}, QDir::Files | QDir::Hidden),
                  QStringList{QLatin1String(c.file)});
        QFile::remove(target);
    }
}

TEST_F(MappingExportTest, FailedWriteReportsAndLeavesNothingBehind)
{
    // The folder is missing: nothing is created, the status box says why.
    const QString missing = path("no_such_folder/ModBus_3E.txt");
    EXPECT_FALSE(exports.ExportMappingText(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(ctx.status.text().startsWith(QStringLiteral("15:04:05 Address mapping text report ")))
        << ctx.status.text().toStdString();
    EXPECT_TRUE(ctx.status.text().contains(missing));

    // The name is taken by a folder: the export fails, the folder and what it holds stay, and no
    // partial or temporary file is left beside it.
    const QString taken = path("out/ModBus_3E.json");
    ASSERT_TRUE(QDir(fixture.programFolder()).mkpath(QStringLiteral("out/ModBus_3E.json")));
    {
        QFile inside(taken + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept\r\n");
    }
    ctx.status.clear();
    EXPECT_FALSE(exports.ExportMappingJson(taken));
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("JSON export"))) << ctx.status.text().toStdString();
    EXPECT_TRUE(QFileInfo(taken).isDir());
    EXPECT_EQ(readFile(taken + QStringLiteral("/keep.txt")), QByteArray("kept\r\n"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ModBus_3E.json")});

    // A later export to a good name succeeds and replaces an earlier file whole.
    const QString good = path("out/second.json");
    ASSERT_TRUE(exports.ExportMappingJson(good));
    tables.clear();
    s.TotalSlot = 0;
    ASSERT_TRUE(exports.ExportMappingJson(good));
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(good).toStdString())["mapping_di"].size(), 0u);
}
