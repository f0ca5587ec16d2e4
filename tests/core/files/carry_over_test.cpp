// What one controller or file leaves must never reach the next: a load replaces the state whole
// (or changes nothing) and a save writes only what the shown file or controller holds.
#include "core/files/settings_file.h"

#include "core/catalogue/range_texts.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file_writer.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"
#include "core/watchdog/watchdog_results.h"
#include "support/file_bytes.h"
#include "support/golden_settings.h"
#include "support/core_fixture.h"
#include "support/writable_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace rigwell;

namespace {

using rigwell::testing::readFile;
using rigwell::testing::writeFile;

QByteArray golden(const QString &name)
{
    return rigwell::testing::goldenSettings(name);
}

// A context with the settings-file subsystem, as the window has it.
struct Rig
{
    explicit Rig(const QString &type)
    {
        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = type;
        ctx.session.CommunicationMode = state::kModeOffline;
        ctx.operations.cmdDisconnect_Click.set(this, [] {});
        ctx.operations.RebuildAddressMapping.set(this, [this] { mapping.RebuildAddressMapping(); });
    }
    ~Rig()
    {
        ctx.operations.cmdDisconnect_Click.clear(this);
        ctx.operations.RebuildAddressMapping.clear(this);
    }

    QString path(const QString &name) const { return fixture.dir.filePath(name); }

    // File > Load Settings of `bytes`; the messages it showed.
    QStringList load(const QByteArray &bytes, const QString &name = QStringLiteral("MyProject/shown.ini"))
    {
        writeFile(path(name), bytes);
        const qsizetype shown = fixture.prompter.messageTexts().size();
        fixture.prompter.queueFile(path(name));
        settings.mnuFileLoad_Click();
        return fixture.prompter.messageTexts().mid(shown);
    }

    // What a save writes now.
    QByteArray save()
    {
        const QString out = path(QStringLiteral("saved/next.ini"));
        QDir().mkpath(QFileInfo(out).absolutePath());
        QFile::remove(out);
        files::SettingsFileWriter writer(ctx);
        return writer.saveSettings(out) ? readFile(out) : "<not saved: " + writer.lastError().toUtf8() + '>';
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    files::SettingsFile settings{ctx, link.watchdog(), exports};
};

const QStringList &kSlotFiles = rigwell::testing::kGoldenSlotFiles;

QByteArray otherGateway()
{
    return golden(QStringLiteral("gateway.ini"))
        .replace("NetID=3", "NetID=9")
        .replace("Baudrate=9600", "Baudrate=4800");
}

} // namespace

// File A then file B saves what file B alone saves, for every pair of the suite's files.
TEST(CarryOver, FileThenFileSavesWhatTheSecondAloneSaves)
{
    for (const QString &second : kSlotFiles) {
        Rig alone(state::kTypeSlotController);
        ASSERT_TRUE(alone.load(golden(second)).isEmpty()) << second.toStdString();
        const QByteArray expected = rigwell::testing::withoutVersionLine(alone.save());
        for (const QString &first : kSlotFiles) {
            Rig rig(state::kTypeSlotController);
            rig.load(golden(first));
            rig.load(golden(second));
            EXPECT_EQ(rigwell::testing::withoutVersionLine(rig.save()), expected)
                << first.toStdString() << " then " << second.toStdString();
        }
    }
    const QList<QByteArray> gateways{golden(QStringLiteral("gateway.ini")), otherGateway()};
    for (const QByteArray &second : gateways) {
        Rig alone(state::kTypeGateway);
        alone.load(second);
        const QByteArray expected = rigwell::testing::withoutVersionLine(alone.save());
        for (const QByteArray &first : gateways) {
            Rig rig(state::kTypeGateway);
            rig.load(first);
            rig.load(second);
            EXPECT_EQ(rigwell::testing::withoutVersionLine(rig.save()), expected);
        }
    }
}

// Every file the program writes loads back as itself, a blank state's included.
TEST(CarryOver, LoadThenSaveGivesTheFileBack)
{
    for (const QString &name : kSlotFiles) {
        Rig rig(state::kTypeSlotController);
        ASSERT_TRUE(rig.load(golden(name)).isEmpty()) << name.toStdString();
        const QByteArray saved = rig.save();
        Rig again(state::kTypeSlotController);
        ASSERT_TRUE(again.load(saved).isEmpty()) << name.toStdString();
        EXPECT_EQ(rigwell::testing::withoutVersionLine(again.save()), rigwell::testing::withoutVersionLine(saved)) << name.toStdString();
    }
    Rig blank(state::kTypeSlotController);
    const QByteArray saved = blank.save();
    Rig again(state::kTypeSlotController);
    EXPECT_EQ(again.load(saved).join(u'\n').toStdString(), std::string());
    EXPECT_EQ(rigwell::testing::withoutVersionLine(again.save()).toStdString(), rigwell::testing::withoutVersionLine(saved).toStdString());
    // A gateway's file is its COM part, which names its controller: with none shown there is
    // nothing to save, and nothing is written.
    Rig blankGateway(state::kTypeGateway);
    EXPECT_TRUE(blankGateway.save().startsWith("<not saved: No controller is shown")) << blankGateway.save().toStdString();
}

// A key every save writes, present with an empty value, empties the field: nothing of the file
// shown before stays.
TEST(CarryOver, AnEmptyKeyEmptiesItsField)
{
    struct Case
    {
        const char *key;
        const char *line;     // the key as the first file has it
        const char *emptied;  // what the save writes for it then; nothing: no key (unknown)
    } cases[] = {
        {"IP Address", "IP Address=192.168.0.5", ""},
        {"Modbus Version", "Modbus Version=v1.7.6 [Aug 28 2024]", ""},
        {"Kelvix Version", "Kelvix Version=v2.1.0", ""},
        {"TCPIP Lib Version", "TCPIP Lib Version=v1.2.0 [Mar 03 2023]", ""},
        {"AIFilterFIFO", "AIFilterFIFO=4", nullptr},
        {"Controller", "Controller=Q-3431  NetID=1  Alias=Line 4", ""},
    };
    for (const Case &c : cases) {
        // A file of a library below 1.6.6 (no COM part), the key empty.
        QByteArray second = golden(QStringLiteral("analog_input_m165_io176.ini"));
        const QByteArray key = QByteArray(c.key) + '=';
        const qsizetype at = second.indexOf("\n" + key);
        ASSERT_GE(at, 0) << c.key;
        const qsizetype end = second.indexOf('\n', at + 1);
        if (QByteArray(c.key) == "Modbus Version")
            continue; // the version gates the COM part: covered by the pair sweep
        second = second.left(at + 1) + key + second.mid(end);
        Rig rig(state::kTypeSlotController);
        rig.load(golden(QStringLiteral("digital_m176_io176.ini")));
        ASSERT_TRUE(rig.load(second).isEmpty()) << c.key;
        const QByteArray saved = rig.save();
        if (c.emptied)
            EXPECT_TRUE(saved.contains("\r\n" + key + c.emptied + "\r\n")) << c.key << "\n" << saved.toStdString();
        else
            EXPECT_FALSE(saved.contains("\r\n" + key)) << c.key << "\n" << saved.toStdString();
        EXPECT_FALSE(saved.contains(QByteArray(c.line) + "\r\n")) << c.key;
    }
}

// A file with a bad key anywhere (the COM part too) is refused whole, every bad key named, and
// the state and the next save stay as the file shown before left them.
TEST(CarryOver, AFileWithABadKeyIsRefusedWhole)
{
    const QByteArray shown = golden(QStringLiteral("digital_m176_io176.ini"));
    struct Case
    {
        const char *from, *to;
        QStringList named;
    } cases[] = {
        {"NetID=1", "NetID=+3", {QStringLiteral("NetID")}},
        {"TotalSlot=4", "TotalSlot=", {QStringLiteral("TotalSlot")}},
        {"StationPerCOMPort=10", "StationPerCOMPort=x", {QStringLiteral("StationPerCOMPort")}},
    };
    for (const Case &c : cases) {
        Rig rig(state::kTypeSlotController);
        rig.load(golden(QStringLiteral("counter_m165_io176.ini")));
        const QByteArray before = rig.save();
        const state::ControllerState held = rig.ctx.state;
        QByteArray bad = shown;
        bad.replace(c.from, c.to);
        ASSERT_NE(bad, shown) << c.from;
        const QStringList messages = rig.load(bad);
        ASSERT_EQ(messages.size(), 1) << c.to;
        for (const QString &key : c.named)
            EXPECT_TRUE(messages[0].contains(key)) << messages[0].toStdString();
        EXPECT_EQ(rig.save(), before) << c.to;
        EXPECT_EQ(rig.ctx.state.NetID, held.NetID) << c.to;
        EXPECT_EQ(rig.ctx.state.TotalSlot, held.TotalSlot) << c.to;
    }
}

// After its load nothing reads the file again: a file replaced on disk since (another
// instance's save) does not reach the dialogs, the rebuild or the next save.
TEST(CarryOver, NothingReadsTheFileAgainAfterItsLoad)
{
    Rig rig(state::kTypeSlotController);
    ASSERT_TRUE(rig.load(golden(QStringLiteral("digital_m176_io176.ini"))).isEmpty());
    const QByteArray before = rig.save();
    QByteArray other = golden(QStringLiteral("digital_m176_io176.ini"));
    other.replace("IPFilterStart0=192.168.0.1", "IPFilterStart0=172.16.0.1")
        .replace("DO_SafeValue_0=1", "DO_SafeValue_0=0")
        .replace("WDT=30", "WDT=99");
    writeFile(rig.path(QStringLiteral("MyProject/shown.ini")), other);
    rig.ctx.operations.RebuildAddressMapping();
    EXPECT_EQ(rig.save(), before);
    EXPECT_EQ(rig.ctx.state.IPFilterStart[0], QStringLiteral("192.168.0.1"));
    EXPECT_EQ(rig.link.watchdog().watchdogTime(), QStringLiteral("30"));
}
