// Settings files as sites have them: saved by earlier versions of the program (blocks it did not
// write yet) and edited by hand in a text editor. Each loads without a word and saves what the
// program's own file of the same configuration saves, with the absent keys at the values the
// Parts give them; and what it saves loads and saves back as itself.
#include "support/file_bytes.h"
#include "support/golden_settings.h"
#include "core/files/settings_file.h"

#include "core/catalogue/range_texts.h"
#include "core/files/mapping_export.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"
#include "core/watchdog/watchdog_results.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <functional>

using namespace rigwell;

namespace {

using rigwell::testing::readFile;
using rigwell::testing::writeFile;

struct Rig
{
    Rig()
    {
        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = state::kTypeSlotController;
        ctx.session.CommunicationMode = state::kModeOffline;
        ctx.operations.cmdDisconnect_Click.set(this, [] {});
        ctx.operations.RebuildAddressMapping.set(this, [this] { mapping.RebuildAddressMapping(); });
    }
    ~Rig()
    {
        ctx.operations.cmdDisconnect_Click.clear(this);
        ctx.operations.RebuildAddressMapping.clear(this);
    }

    // File > Load Settings of `bytes`, then what a save writes; "<...>" with the messages when
    // the load said anything.
    QByteArray loadAndSave(const QByteArray &bytes)
    {
        const QString in = fixture.dir.filePath(QStringLiteral("MyProject/in.ini"));
        const QString out = fixture.dir.filePath(QStringLiteral("MyProject/out.ini"));
        writeFile(in, bytes);
        fixture.prompter.queueFile(in);
        settings.mnuFileLoad_Click();
        if (!fixture.prompter.messageTexts().isEmpty())
            return "<" + fixture.prompter.messageTexts().join(u'|').toUtf8() + ">";
        files::SettingsFileWriter writer(ctx);
        return writer.saveSettings(out) ? readFile(out) : "<not saved: " + writer.lastError().toUtf8() + ">";
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    files::SettingsFile settings{ctx, link.watchdog(), exports};
};

QByteArray loadAndSave(const QByteArray &bytes)
{
    Rig rig;
    return rig.loadAndSave(bytes);
}

// The file as sections of lines, the lines before the first header as a section without one.
QList<QList<QByteArray>> sectionsOf(const QByteArray &file)
{
    QList<QList<QByteArray>> sections{{}};
    for (const QByteArray &line : file.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith('['))
            sections.append(QList<QByteArray>());
        sections.last().append(line.endsWith('\r') ? line.chopped(1) : line);
    }
    return sections;
}

QByteArray joined(const QList<QList<QByteArray>> &sections, const QByteArray &end = "\r\n")
{
    QByteArray out;
    for (const QList<QByteArray> &section : sections) {
        for (const QByteArray &line : section)
            out += line + end;
    }
    return out;
}

// Every "key=value" line through `edit` (section headers left alone).
QByteArray eachKeyLine(const QByteArray &file, const std::function<QByteArray(const QByteArray &)> &edit)
{
    QList<QList<QByteArray>> sections = sectionsOf(file);
    for (QList<QByteArray> &section : sections) {
        for (QByteArray &line : section) {
            if (line.contains('=') && !line.startsWith('['))
                line = edit(line);
        }
    }
    return joined(sections);
}

// `lines` put after the line that starts with `after`.
QByteArray inserted(QByteArray file, const QByteArray &after, const QByteArray &lines)
{
    const qsizetype at = file.indexOf(after);
    const qsizetype end = file.indexOf('\n', at) + 1;
    return file.insert(end, lines);
}

QByteArray withoutKeys(const QByteArray &file, const QList<QByteArray> &prefixes)
{
    QList<QList<QByteArray>> sections = sectionsOf(file);
    for (QList<QByteArray> &section : sections) {
        section.removeIf([&prefixes](const QByteArray &line) {
            return std::any_of(prefixes.begin(), prefixes.end(), [&line](const QByteArray &p) { return line.startsWith(p); });
        });
    }
    return joined(sections);
}

// `saved` with the value of every line starting with one of `lines`' keys set as given.
QByteArray withValues(const QByteArray &saved, const QList<QByteArray> &lines)
{
    return eachKeyLine(saved, [&lines](const QByteArray &line) {
        for (const QByteArray &wanted : lines) {
            if (line.left(line.indexOf('=') + 1) == wanted.left(wanted.indexOf('=') + 1))
                return wanted;
        }
        return line;
    });
}

const QList<QByteArray> kWhitelist = [] {
    QList<QByteArray> keys;
    for (int i = 0; i < 6; ++i)
        keys << "IPFilterStart" + QByteArray::number(i) + "=" << "IPFilterEnd" + QByteArray::number(i) + "="
             << "IPFilterEnable" + QByteArray::number(i) + "=";
    return keys;
}();

QByteArray golden(const QString &name)
{
    return rigwell::testing::goldenSettings(name);
}

} // namespace

// Hand edits change no value: every slot controller's file of the suite, edited as a text
// editor leaves it, saves what the file itself saves.
TEST(SettingsCorpus, HandEditedFilesSaveWhatTheFileSaves)
{
    const struct
    {
        const char *name;
        std::function<QByteArray(const QByteArray &)> edit;
    } edits[] = {
        {"LF line ends", [](const QByteArray &f) { return QByteArray(f).replace("\r\n", "\n"); }},
        {"a UTF-8 BOM (Notepad)", [](const QByteArray &f) { return "\xEF\xBB\xBF" + f; }},
        {"comments and notes",
         [](const QByteArray &f) {
             QByteArray out = inserted(f, "[Config]", "; saved for line 4\r\n# checked by J. Smith\r\n"
                                                      "Changed on site, see the log book\r\n");
             return inserted(out, "TotalSlot=", "# two modules were swapped in 2023\r\n");
         }},
        {"blank lines and blanks around every key",
         [](const QByteArray &f) {
             const QByteArray spaced = eachKeyLine(f, [](const QByteArray &line) {
                 const qsizetype equals = line.indexOf('=');
                 return "  " + line.left(equals) + " \t= " + line.mid(equals + 1) + " \t";
             });
             return QByteArray(spaced).replace("\r\n[", "\r\n\r\n   \r\n[") + "\r\n\r\n";
         }},
        {"keys and sections in reverse order",
         [](const QByteArray &f) {
             QList<QList<QByteArray>> sections = sectionsOf(f);
             for (QList<QByteArray> &section : sections) {
                 if (section.size() > 1)
                     std::reverse(section.begin() + 1, section.end());
             }
             std::reverse(sections.begin(), sections.end());
             return joined(sections);
         }},
        {"keys of no version", [](const QByteArray &f) {
             return inserted(inserted(f, "Alias=", "Operator=J. Smith\r\n"), "[Slot", "Colour=red\r\n");
         }},
        {"keys of a module no longer in the controller",
         [](const QByteArray &f) {
             // A slot past the slot count, left from a controller with more slots, and a key of a
             // channel the module in the slot has not.
             const qsizetype at = f.indexOf("TotalSlot=") + 10;
             const QByteArray past = f.mid(at, f.indexOf('\r', at) - at);
             return inserted(f + "[Slot" + past + "]\r\nModule=34017\r\nRangeCode_0=08\r\nOffset_0=3\r\n", "[Slot",
                             "Offset_20=40\r\n");
         }},
    };
    for (const QString &file : rigwell::testing::kGoldenSlotFiles) {
        const QByteArray original = golden(file);
        const QByteArray expected = loadAndSave(original);
        ASSERT_FALSE(expected.startsWith('<')) << file.toStdString() << expected.toStdString();
        for (const auto &e : edits) {
            SCOPED_TRACE(file.toStdString() + ": " + e.name);
            EXPECT_EQ(loadAndSave(e.edit(original)).toStdString(), expected.toStdString());
        }
    }
}

// Files of earlier versions, a block it did not write absent one at a time: each loads, the
// absent keys take the values the Parts give them (empty, 0, "0.0.0"), and the next save writes
// them whole and saves back as itself.
TEST(SettingsCorpus, EarlierVersionsLoadAndSaveWhole)
{
    const struct
    {
        const char *name;
        const char *golden;
        QList<QByteArray> absent;     // lines starting with these are left out
        QList<QByteArray> savedAs;    // what the save writes for them
        QList<QByteArray> stillAbsent = {}; // what the save leaves out as the file did
    } cases[] = {
        {"no I/O Scan Version", "gates_m149_io154.ini", {"I/O Scan Version="}, {"I/O Scan Version=0.0.0"}},
        {"no watchdog block", "digital_m176_io176.ini", {"WDT=", "WDTEventCount=", "CPUStatus=", "CPUResetEvents="},
         {"WDT=", "WDTEventCount=", "CPUStatus=", "CPUResetEvents="}},
        // A count the file does not hold is not known: saved as absent, never as 0.
        {"no AI filter count", "analog_input_m165_io176.ini", {"AIFilterFIFO="}, {}, {"AIFilterFIFO="}},
        {"no whitelist", "digital_m176_io176.ini", kWhitelist,
         [] {
             QList<QByteArray> empty = kWhitelist;
             for (QByteArray &line : empty)
                 line += line.startsWith("IPFilterEnable") ? "0" : "";
             return empty;
         }()},
        {"none of them", "gates_m149_io154.ini",
         QList<QByteArray>{"I/O Scan Version=", "WDT=", "WDTEventCount=", "CPUStatus=", "CPUResetEvents=", "AIFilterFIFO="}
             + kWhitelist,
         {"I/O Scan Version=0.0.0", "WDT="}, {"AIFilterFIFO="}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = golden(QLatin1String(c.golden));
        const QByteArray file = withoutKeys(original, c.absent);
        ASSERT_NE(file, original);
        const QByteArray saved = loadAndSave(file);
        EXPECT_EQ(saved.toStdString(),
                  withoutKeys(withValues(loadAndSave(original), c.savedAs), c.stillAbsent).toStdString());
        EXPECT_EQ(loadAndSave(saved).toStdString(), saved.toStdString());
    }
}

// Values a file does not hold (a count an earlier version did not save, power-on and safe values
// a module's values saved empty because they were never read) load unknown and save as the file
// held them: absent, or empty; never as a 0 nobody read.
TEST(SettingsCorpus, ValuesAFileDoesNotHoldStayUnknownThroughLoadAndSave)
{
    const QList<QByteArray> blanks{"PowerOnValue_6=", "SafeValue_6=", "DO_PowerONValue_0=", "DO_SafeValue_0="};
    const QByteArray original = golden(QLatin1String("mixed_m165_io155.ini"));
    const QByteArray file = withoutKeys(withValues(original, blanks), {"AIFilterFIFO="});
    ASSERT_TRUE(file.contains("\r\nPowerOnValue_6=\r\n")) << file.toStdString();
    Rig rig;
    const QByteArray saved = rig.loadAndSave(file);
    EXPECT_FALSE(rig.ctx.state.AOPowerOnValue[0][6].known());
    EXPECT_FALSE(rig.ctx.state.DOSafeValue[0][0].known());
    EXPECT_FALSE(rig.ctx.state.AIFilterFIFO.known());
    EXPECT_TRUE(rig.ctx.state.AOPowerOnValue[0][7].known());
    EXPECT_EQ(saved.toStdString(),
              withoutKeys(withValues(loadAndSave(original), blanks), {"AIFilterFIFO="}).toStdString());
    EXPECT_EQ(loadAndSave(saved).toStdString(), saved.toStdString());
}

// Files as they came from sites (tests/core/files/data/corpus): one edited by hand in every way
// at once, one saved by an earlier version. Each loads without a word, keeps its values, and what
// it saves loads and saves back as itself.
TEST(SettingsCorpus, SitesFilesLoadAndSaveBackStably)
{
    const struct
    {
        const char *file;
        const char *sameAs;              // a file of the suite with the same values, or nothing
        QList<QByteArray> savedLines;    // lines its save holds
    } cases[] = {
        {"hand_edited_site.ini", "digital_m176_io176.ini", {}},
        {"earlier_version.ini", nullptr,
         {"Alias=Boiler room", "I/O Scan Version=0.0.0", "WDT=", "IPFilterEnable5=0", "Offset_1=3",
          "[Slot3]\r\nModule=3552\r\nRangeCode_0=40"}},
        // A 34040 with the 16 counter enables the design's writer gives every "34" module: 16 to
        // 31 read as absent.
        {"counters_0_to_15.ini", nullptr,
         {"Module=34040\r\nRangeCode_0=40\r\n34K_DI_Counter_Enable_0=0", "34K_DI_Counter_Enable_5=1",
          "34K_DI_Counter_Enable_15=0\r\n34K_DI_Counter_Enable_16=", "34K_DI_Counter_Enable_31="}},
        // Saved under a Modbus library below 1.6.6: no COM part.
        {"no_com_part.ini", nullptr, {"Modbus Version=v1.6.5 [Nov 12 2021]", "34K_DI_Counter_Enable_31=1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = readFile(QStringLiteral(RIGWELL_TESTS_DIR "/core/files/data/corpus/") + QLatin1String(c.file));
        const QByteArray saved = loadAndSave(bytes);
        ASSERT_FALSE(saved.startsWith('<')) << saved.toStdString();
        if (c.sameAs)
            EXPECT_EQ(saved.toStdString(), loadAndSave(golden(QLatin1String(c.sameAs))).toStdString());
        for (const QByteArray &line : c.savedLines)
            EXPECT_TRUE(saved.contains("\r\n" + line + "\r\n")) << line.toStdString();
        EXPECT_EQ(loadAndSave(saved).toStdString(), saved.toStdString());
    }
}

// A 34040 holds 16 counter enables or 32: a section that ends inside the second 16 is cut.
TEST(SettingsCorpus, A34040CutInsideItsSecondCounterBlockIsRefused)
{
    const QByteArray sixteen =
        readFile(QStringLiteral(RIGWELL_TESTS_DIR "/core/files/data/corpus/counters_0_to_15.ini"));
    // Two of the second 16 in the 34040's section.
    QByteArray part = sixteen;
    const qsizetype last = part.indexOf("34K_DI_Counter_Enable_15=", part.indexOf("Module=34040"));
    ASSERT_GT(last, 0);
    part.insert(part.indexOf('\n', last) + 1, "34K_DI_Counter_Enable_16=1\r\n34K_DI_Counter_Enable_17=0\r\n");
    const QByteArray outcome = loadAndSave(part);
    EXPECT_TRUE(outcome.startsWith('<') && outcome.contains("has no 34K_DI_Counter_Enable_18")) << outcome.toStdString();
}
