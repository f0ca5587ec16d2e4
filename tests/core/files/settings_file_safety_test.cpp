// What a settings file may not do to the program: a save that fails changes nothing (not the file,
// not which file the off-line dialogs read, not the state), a file cut anywhere never half-loads,
// what the loader refuses is said where it stays readable, and a save whose exports are not
// written says so. The sweep cuts the program's own save of every controller kind and format at
// every line boundary.
#include "support/file_size_limit.h"
#include "support/file_bytes.h"
#include "support/golden_settings.h"
#include "support/writable_state.h"
#include "core/files/settings_file.h"

#include "core/catalogue/range_texts.h"
#include "core/files/data_log.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file_check.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"
#include "core/platform/text_files.h"
#include "core/watchdog/watchdog_results.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using rigwell::testing::FileSizeLimit;

using namespace rigwell;
using state::ControllerState;

namespace {

using rigwell::testing::readFile;
using rigwell::testing::writeFile;

QByteArray golden(const char *name)
{
    return rigwell::testing::goldenSettings(QLatin1String(name));
}

// What a load leaves behind that a user or the next save can see.
struct Outcome
{
    QByteArray nextSave;
    QStringList dialogs;   // the watchdog dialog's boxes, the whitelist keys the dialog reads
    QString mode;

    bool operator==(const Outcome &) const = default;
};

// A context with the settings-file subsystem, as the window has it.
struct Rig
{
    explicit Rig(const QString &type, bool serial = false)
    {
        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = type;
        ctx.session.MBRTUMode = serial;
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

    // File > Load Settings; the messages it showed.
    QStringList load(const QString &file)
    {
        const qsizetype shown = fixture.prompter.messageTexts().size();
        fixture.prompter.queueFile(file);
        settings.mnuFileLoad_Click();
        return fixture.prompter.messageTexts().mid(shown);
    }

    // What a save would write now, and what the off-line dialogs read; changes nothing.
    Outcome outcome()
    {
        Outcome o;
        const QString reading = ctx.iniFile.FileName();
        const QString out = path(QStringLiteral("probe/next.ini"));
        QDir().mkpath(path(QStringLiteral("probe")));
        QFile::remove(out);
        files::SettingsFileWriter writer(ctx);
        o.nextSave = writer.saveSettings(out) ? readFile(out) : "<not saved: " + writer.lastError().toUtf8() + '>';
        ctx.iniFile.setFileName(reading);
        watchdog::WatchdogResults &w = link.watchdog();
        o.dialogs << w.watchdogTime() << w.eventCount() << w.resetCause() << w.resetCount();
        for (int i = 0; i < state::kIpFilterRows; ++i) {
            for (const char *name : {"IPFilterStart", "IPFilterEnd", "IPFilterEnable"})
                o.dialogs << ctx.iniFile.GetKey(QStringLiteral("Config"), QLatin1String(name) + QString::number(i));
        }
        o.mode = ctx.session.CommunicationMode;
        return o;
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    ControllerState &s = rigwell::testing::writable(ctx);
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    files::SettingsFile settings{ctx, link.watchdog(), exports};
};

bool isRefusal(const QStringList &messages)
{
    return messages.size() == 1 && messages[0].contains(QStringLiteral(" is not used: "));
}

// --- The sweep --------------------------------------------------------------------------------

// The first line of a [Config] block that earlier versions did not write: a file may end right
// before it.
bool startsEarlierVersionsEnd(const QByteArray &line)
{
    return line.startsWith("WDT=") || line.startsWith("AIFilterFIFO=") || line.startsWith("IPFilterStart0=");
}

struct SweepCase
{
    const char *name;
    const char *file;         // a file of the format, loaded and saved again by the program
    QString type;
    bool serial;
    QByteArray previous;      // the file shown before each load
};

// For the program's own save of each controller kind and format, every cut at a line boundary
// either loads exactly as the whole file does, or is refused and leaves the state, the dialogs'
// values and the next save as the file loaded before left them. A cut exactly between two slot
// sections of a file without COM part is a whole file of fewer modules (nothing in the format
// marks its end): it must then load without a word, and loaded afresh save back as itself. So
// must a cut right before a [Config] block an earlier version did not write: an earlier version's
// file without modules, which saves back whole.
TEST(SettingsFileSweep, EveryCutLoadsWholeOrIsRefusedWithNothingChanged)
{
    const QByteArray otherGateway =
        golden("gateway.ini").replace("NetID=3", "NetID=9").replace("Baudrate=9600", "Baudrate=4800");
    const SweepCase cases[] = {
        {"Ethernet slot controller, Modbus 1.7.6 (COM part)", "digital_m176_io176.ini", state::kTypeSlotController,
         false, golden("mixed_m165_io155.ini")},
        {"serial controller, Modbus 1.7.6 (COM part)", "digital_m176_io176.ini", state::kTypeSlotController, true,
         golden("counter_m165_io176.ini")},
        {"Modbus 1.5.0, I/O 1.6.2", "digital_m150_io162.ini", state::kTypeSlotController, false,
         golden("digital_m176_io176.ini")},
        {"analog input, Modbus 1.6.5", "analog_input_m165_io176.ini", state::kTypeSlotController, false,
         golden("digital_m176_io176.ini")},
        {"analog output, I/O 1.5.5", "analog_output_m165_io155.ini", state::kTypeSlotController, false,
         golden("digital_m176_io176.ini")},
        {"counter", "counter_m165_io176.ini", state::kTypeSlotController, false, golden("mixed_m165_io155.ini")},
        {"encoder", "encoder_m165_io176.ini", state::kTypeSlotController, false, golden("digital_m176_io176.ini")},
        {"below every gate", "gates_m149_io154.ini", state::kTypeSlotController, false,
         golden("digital_m176_io176.ini")},
        {"mixed", "mixed_m165_io155.ini", state::kTypeSlotController, false, golden("digital_m176_io176.ini")},
        {"module without settings", "module_only_m165_io176.ini", state::kTypeSlotController, false,
         golden("digital_m176_io176.ini")},
        {"gateway", "gateway.ini", state::kTypeGateway, false, otherGateway},
    };
    QTemporaryDir files;
    int totalCuts = 0, totalSame = 0, totalRefused = 0, totalBoundaries = 0;
    for (const SweepCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString previous = files.filePath(QStringLiteral("previous.ini"));
        writeFile(previous, c.previous);

        // The program's own save of the file's configuration.
        QByteArray whole;
        {
            Rig rig(c.type, c.serial);
            const QString source = files.filePath(QStringLiteral("source.ini"));
            writeFile(source, golden(c.file));
            ASSERT_EQ(rig.load(source).join(u'|').toStdString(), "");
            whole = rig.outcome().nextSave;
            ASSERT_FALSE(whole.startsWith("<not saved")) << whole.toStdString();
        }
        const bool comPart = c.type == state::kTypeGateway || whole.contains("\r\nNetID=");
        // Loads `file` over the previous file (nothing more when `file` is empty).
        const auto outcomeOf = [&](const QString &file, QStringList *messages, QString *reading) {
            Rig rig(c.type, c.serial);
            EXPECT_EQ(rig.load(previous), QStringList());
            const QStringList shown = file.isEmpty() ? QStringList() : rig.load(file);
            if (messages)
                *messages = shown;
            if (reading)
                *reading = rig.ctx.iniFile.FileName();
            return rig.outcome();
        };
        const QString wholePath = files.filePath(QStringLiteral("whole.ini"));
        writeFile(wholePath, whole);
        QStringList messages;
        const Outcome loadedWhole = outcomeOf(wholePath, &messages, nullptr);
        ASSERT_EQ(messages, QStringList());
        const Outcome before = outcomeOf(QString(), nullptr, nullptr);

        QList<QByteArray> lines = whole.split('\n');
        lines.removeLast();   // after the last line end
        int same = 0, refused = 0, boundaries = 0;
        QByteArray cut;
        // `kept` lines stay; all of them is the whole file.
        for (int kept = 0; kept <= lines.size(); ++kept) {
            const QByteArray next = kept < lines.size() ? lines[kept].trimmed() : QByteArray("(end)");
            SCOPED_TRACE(QStringLiteral("cut before line %1 \"%2\"").arg(kept + 1).arg(QString::fromUtf8(next)).toStdString());
            const QString cutPath = files.filePath(QStringLiteral("cut.ini"));
            writeFile(cutPath, cut);
            QString reading;
            const Outcome o = outcomeOf(cutPath, &messages, &reading);
            if (messages.isEmpty() && o == loadedWhole) {
                ++same;
            } else if (isRefusal(messages)) {
                EXPECT_TRUE(o == before) << o.nextSave.toStdString();
                EXPECT_EQ(reading, previous);
                ++refused;
            } else if (!comPart && next.startsWith("[Slot")) {
                // A file the program could have saved: loaded afresh, it saves back as itself.
                EXPECT_EQ(messages, QStringList());
                Rig fresh(c.type, c.serial);
                EXPECT_EQ(fresh.load(cutPath), QStringList());
                EXPECT_EQ(fresh.outcome().nextSave.toStdString(), cut.toStdString());
                ++boundaries;
            } else if (!comPart && startsEarlierVersionsEnd(next)) {
                // A file of an earlier version without modules: it loads, and its save keeps
                // every line it has, adds the absent keys, and saves back as itself.
                EXPECT_EQ(messages, QStringList());
                Rig fresh(c.type, c.serial);
                EXPECT_EQ(fresh.load(cutPath), QStringList());
                const QByteArray saved = fresh.outcome().nextSave;
                for (const QByteArray &line : cut.split('\n')) {
                    if (!line.startsWith("Version="))
                        EXPECT_TRUE(saved.contains(line)) << line.toStdString();
                }
                const QString again = files.filePath(QStringLiteral("again.ini"));
                writeFile(again, saved);
                Rig twice(c.type, c.serial);
                EXPECT_EQ(twice.load(again), QStringList());
                EXPECT_EQ(twice.outcome().nextSave.toStdString(), saved.toStdString());
                ++boundaries;
            } else {
                ADD_FAILURE() << "half-loaded: " << messages.join(u'|').toStdString() << "\n" << o.nextSave.toStdString();
            }
            if (kept < lines.size())
                cut += lines[kept] + '\n';
        }
        EXPECT_EQ(cut, whole);
        EXPECT_GE(same, 1);   // the whole file itself
        const int cuts = int(lines.size()) + 1;
        EXPECT_EQ(same + refused + boundaries, cuts);
        std::cout << "[ sweep    ] " << c.name << ": " << cuts << " cuts, " << refused << " refused, " << boundaries
                  << " whole files of fewer modules, " << same << " as the whole file\n";
        totalCuts += cuts;
        totalSame += same;
        totalRefused += refused;
        totalBoundaries += boundaries;
    }
    std::cout << "[ sweep    ] all: " << totalCuts << " cuts, " << totalRefused << " refused, " << totalBoundaries
              << " whole files of fewer modules, " << totalSame << " as the whole file\n";
}

// --- Files the check refuses ------------------------------------------------------------------

// Cuts the issue met inside [Config], and a CR inside a value: refused before anything of the
// file is used, so what is shown can still be saved.
TEST(SettingsFileCheck, CutConfigAndLoneCarriageReturnsAreRefusedAndChangeNothing)
{
    const QByteArray current = golden("digital_m176_io176.ini");
    const QByteArray older = golden("digital_m150_io162.ini");
    const auto cutAfter = [](const QByteArray &file, const char *key) {
        const qsizetype at = file.indexOf(QByteArray("\r\n") + key);
        return file.left(file.indexOf("\r\n", at + 2) + 2);
    };
    const auto replaced = [&current](const char *from, const char *to) { return QByteArray(current).replace(from, to); };
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"cut after TotalSlot", cutAfter(current, "TotalSlot="), "no IP Address"},
        {"cut after IP Address", cutAfter(current, "IP Address="), "no Alias"},
        {"cut after Alias", cutAfter(current, "Alias="), "no Modbus Version"},
        {"older format cut after Alias", cutAfter(older, "Alias="), "no Modbus Version"},
        {"older format cut in the whitelist", cutAfter(older, "IPFilterEnd3="), "no IPFilterEnable3"},
        {"cut inside a slot section", cutAfter(current, "DO_SafeValue_3="), "[Slot0] (module 34054) has no DO_PowerONValue_4"},
        {"CR in Alias", replaced("Alias=Line 4", "Alias=Press\rLine-7"), "control characters"},
        {"CR in IP Address", replaced("IP Address=192.168.0.5", "IP Address=192.168.0.5\r9"), "control characters"},
        {"CR in Module", replaced("Module=34054", "Module=340\r54"), "control characters"},
        {"CR in IPFilterStart0", replaced("IPFilterStart0=192.168.0.1", "IPFilterStart0=192.\r168.0.1"),
         "control characters"},
        // One byte of a code page in a comment made the whole file Latin-1 and its UTF-8 alias
        // was saved back garbled: the line is named instead.
        {"a Latin-1 byte in a comment",
         replaced("Alias=Line 4", "Alias=Zone \xC3\xA4").replace("[Config]\r\n", "[Config]\r\n; 20 \xB0" "C\r\n"),
         "line 2 is not UTF-8 text"},
        {"a Latin-1 alias", replaced("Alias=Line 4", "Alias=Zone \xE4"), "is not UTF-8 text"},
        {"C1 control in Alias", replaced("Alias=Line 4", "Alias=Line\xC2\x85" "4"), "control characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(state::kTypeSlotController);
        const QString shown = rig.path(QStringLiteral("MyProject/shown.ini"));
        writeFile(shown, golden("mixed_m165_io155.ini"));
        ASSERT_EQ(rig.load(shown), QStringList());
        const Outcome before = rig.outcome();
        const QString broken = rig.path(QStringLiteral("MyProject/broken.ini"));
        writeFile(broken, c.bytes);
        const QStringList messages = rig.load(broken);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.says))) << messages[0].toStdString();
        EXPECT_TRUE(rig.outcome() == before);
        EXPECT_EQ(rig.ctx.iniFile.FileName(), shown);
    }
}

// --- Saves that fail --------------------------------------------------------------------------

// Off line with file A shown, a Save to B that fails leaves B, the file the dialogs and the
// rebuild read, the default file and the state as they were; the next good save writes A.
TEST(SettingsFileSave, FailedSaveChangesNothing)
{
    const bool root = ::geteuid() == 0;
    const auto refuseWrites = [](const char *why) {
        return [why](const QString &, const QByteArray &, QString *error) {
            *error = QLatin1String(why);
            return false;
        };
    };
    struct Mode
    {
        const char *name;
        // Prepares the failure for a save to `target`; the target's path may change.
        std::function<void(Rig &, QString &target)> prepare;
        const char *says;
    };
    std::unique_ptr<FileSizeLimit> limit;
    const Mode modes[] = {
        {"full disk", [&](Rig &, QString &) { limit = std::make_unique<FileSizeLimit>(256); }, "Save file error: "},
        {"full disk, as the writer reports it",
         [&](Rig &r, QString &) { r.ctx.iniFile.setFileWriter(refuseWrites("No space left on device")); },
         "No space left on device"},
        {"read-only file",
         [&](Rig &r, QString &target) {
             QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             if (root)   // root writes whatever the mode says
                 r.ctx.iniFile.setFileWriter(refuseWrites("Permission denied"));
         },
         "Save file error: "},
        {"read-only folder",
         [&](Rig &r, QString &target) {
             QFile::setPermissions(QFileInfo(target).absolutePath(),
                                   QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
             if (root)
                 r.ctx.iniFile.setFileWriter(refuseWrites("Permission denied"));
         },
         "Save file error: "},
        {"missing folder", [](Rig &r, QString &target) { target = r.path(QStringLiteral("gone/B.ini")); },
         "Save file error: "},
        {"target is a folder",
         [](Rig &r, QString &target) {
             target = r.path(QStringLiteral("MyProject/folder.ini"));
             QDir().mkpath(target);
         },
         "Save file error: "},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        Rig rig(state::kTypeSlotController);
        const QString a = rig.path(QStringLiteral("MyProject/A.ini"));
        writeFile(a, golden("digital_m176_io176.ini"));
        ASSERT_EQ(rig.load(a), QStringList());
        QString target = rig.path(QStringLiteral("B/B.ini"));
        writeFile(target, golden("mixed_m165_io155.ini"));
        const Outcome before = rig.outcome();
        const ControllerState stateBefore = rig.s;
        const QString defaultBefore = rig.ctx.session.DefaultSettingsFile;

        mode.prepare(rig, target);
        const QByteArray targetBefore = readFile(target);
        rig.fixture.prompter.queueFile(target);
        rig.settings.mnuFileSave_Click();
        limit.reset();
        QFile::setPermissions(QFileInfo(target).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        rig.ctx.iniFile.setFileWriter({});

        const QStringList messages = rig.fixture.prompter.messageTexts();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Save file error: "))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(mode.says))) << messages[0].toStdString();
        EXPECT_EQ(readFile(target), targetBefore);
        EXPECT_EQ(rig.ctx.iniFile.FileName(), a);
        EXPECT_EQ(rig.ctx.session.DefaultSettingsFile, defaultBefore);
        EXPECT_EQ(rig.s.IPFilterStart, stateBefore.IPFilterStart);
        EXPECT_EQ(rig.s.DOPowerOnValue, stateBefore.DOPowerOnValue);
        EXPECT_EQ(rig.s.ModuleName, stateBefore.ModuleName);
        EXPECT_TRUE(rig.outcome() == before);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(target).absolutePath() + QStringLiteral("/B.txt")));
    }
}

// Save > Default shows the failure as the File menu's Save does.
TEST(SettingsFileSave, DefaultSaveOnAFullDiskShowsABox)
{
    Rig rig(state::kTypeSlotController);
    const QString a = rig.path(QStringLiteral("MyProject/A.ini"));
    writeFile(a, golden("digital_m176_io176.ini"));
    ASSERT_EQ(rig.load(a), QStringList());
    const QString target = rig.path(QStringLiteral("ModBus_3E.ini"));
    {
        const FileSizeLimit full(256);
        EXPECT_FALSE(rig.settings.saveDefaultFile(target));
    }
    const QStringList messages = rig.fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Save file error: "))) << messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(rig.ctx.iniFile.FileName(), a);
}

// The settings file is written but an export is not: one message names the exports, the save
// says it is partial, and no report of an older save stays for Config Text to open.
TEST(SettingsFileSave, ExportsNotWrittenAreNamedInOneMessage)
{
    const struct
    {
        const char *name;
        bool text;
        bool json;
        const char *says;
    } cases[] = {
        {"text report", true, false, "were not written: plant.txt."},
        {"JSON export", false, true, "were not written: plant.json."},
        {"both", true, true, "were not written: plant.txt, plant.json."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(state::kTypeSlotController);
        const QString a = rig.path(QStringLiteral("MyProject/plant.ini"));
        writeFile(a, golden("digital_m176_io176.ini"));
        ASSERT_EQ(rig.load(a), QStringList());
        // The exports of an older save; a folder in the way of the one that cannot be written.
        writeFile(rig.path(QStringLiteral("MyProject/plant.txt")), "an older report\r\n");
        writeFile(rig.path(QStringLiteral("MyProject/plant.json")), "{}\r\n");
        for (const auto &[fails, name] : {std::pair{c.text, "plant.txt"}, std::pair{c.json, "plant.json"}}) {
            if (fails) {
                QFile::remove(rig.path(QStringLiteral("MyProject/") + QLatin1String(name)));
                QDir().mkpath(rig.path(QStringLiteral("MyProject/") + QLatin1String(name) + QStringLiteral("/x")));
            }
        }
        rig.fixture.prompter.queueFile(a);
        rig.settings.mnuFileSave_Click();
        const QStringList messages = rig.fixture.prompter.messageTexts();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("the save is partial"))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.says))) << messages[0].toStdString();
        EXPECT_EQ(rig.settings.exportsNotWritten().size(), int(c.text) + int(c.json));
        EXPECT_EQ(rig.ctx.session.DefaultSettingsFile, a);   // the settings file itself was written
        if (!c.text) {
            EXPECT_TRUE(readFile(rig.path(QStringLiteral("MyProject/plant.txt"))).startsWith("Address reference mapping"));
        }
    }

    // A report that fails on a full disk does not leave the older one behind.
    Rig rig(state::kTypeSlotController);
    const QString a = rig.path(QStringLiteral("MyProject/plant.ini"));
    writeFile(a, golden("digital_m176_io176.ini"));
    ASSERT_EQ(rig.load(a), QStringList());
    const QString report = rig.path(QStringLiteral("MyProject/plant.txt"));
    writeFile(report, "an older report\r\n");
    ASSERT_LT(QFileInfo(a).size() + 512, rig.exports.reportLines().join(QStringLiteral("\r\n")).size());
    {
        const FileSizeLimit full(QFileInfo(a).size() + 512);
        EXPECT_TRUE(rig.settings.saveSettings(a)) << rig.settings.lastError().toStdString();
    }
    EXPECT_TRUE(rig.settings.exportsNotWritten().contains(report));
    EXPECT_FALSE(QFileInfo::exists(report));
}

// A flush to the disk or a close that fails (where a full disk or a failing device may only
// show) is the save error of any other step: the old file stays, nothing else changes.
TEST(SettingsFileSave, AFailingFlushOrCloseShowsTheSaveErrorAndKeepsTheOldFile)
{
    const platform::AtomicWriteCalls &real = platform::AtomicWriteCalls::system();
    const struct
    {
        const char *name;
        platform::AtomicWriteCalls calls;
        const char *says;
    } cases[] = {
        {"fdatasync", {real.write, [](int) { errno = EIO; return -1; }, real.close, real.rename},
         "did not reach the disk"},
        {"close", {real.write, real.fdatasync, [](int fd) { ::close(fd); errno = ENOSPC; return -1; }, real.rename},
         "could not be closed: No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(state::kTypeSlotController);
        const QString a = rig.path(QStringLiteral("MyProject/A.ini"));
        writeFile(a, golden("digital_m176_io176.ini"));
        ASSERT_EQ(rig.load(a), QStringList());
        const QString target = rig.path(QStringLiteral("MyProject/B.ini"));
        writeFile(target, golden("mixed_m165_io155.ini"));
        const QByteArray targetBefore = readFile(target);
        const platform::AtomicWriteCalls calls = c.calls;
        rig.ctx.iniFile.setFileWriter([calls](const QString &path, const QByteArray &content, QString *error) {
            return platform::writeFileAtomically(path, content, error, calls);
        });
        rig.fixture.prompter.queueFile(target);
        rig.settings.mnuFileSave_Click();
        rig.ctx.iniFile.setFileWriter({});
        const QStringList messages = rig.fixture.prompter.messageTexts();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Save file error: "))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.says))) << messages[0].toStdString();
        EXPECT_EQ(readFile(target), targetBefore);
        EXPECT_EQ(rig.ctx.iniFile.FileName(), a);
        EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral("MyProject/B.txt"))));
    }
}

// The data log running on the name of an export (x.txt beside x.ini), or on the settings file's
// own name: the save never replaces nor removes it, and the log goes on into the file at its
// path. The export is named in the partial-save box; the settings file is the save error.
TEST(SettingsFileSave, AFileADataLogIsWritingIsNeverReplaced)
{
    Rig rig(state::kTypeSlotController);
    const QString a = rig.path(QStringLiteral("MyProject/A.ini"));
    writeFile(a, golden("digital_m176_io176.ini"));
    ASSERT_EQ(rig.load(a), QStringList());

    const QString log = rig.path(QStringLiteral("MyProject/plant.txt"));
    QFile running;
    QString taken;
    ASSERT_EQ(files::openLogFile(log, running, taken), std::nullopt);
    running.write("line 1\r\n");
    rig.fixture.prompter.queueFile(rig.path(QStringLiteral("MyProject/plant.ini")));
    rig.settings.mnuFileSave_Click();
    QStringList messages = rig.fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(),
              "plant.ini was saved, but the save is partial: these exports of the address mapping were not written: "
              "plant.txt. A data log is writing plant.txt: it was left as it is; stop the log or save under another "
              "name.");
    EXPECT_EQ(rig.settings.exportsInUse(), QStringList{log});
    running.write("line 2\r\n");
    EXPECT_EQ(readFile(log), "line 1\r\nline 2\r\n");
    EXPECT_TRUE(readFile(rig.path(QStringLiteral("MyProject/plant.json"))).startsWith("{"));
    EXPECT_TRUE(readFile(rig.path(QStringLiteral("MyProject/plant.ini"))).startsWith("[Config]"));

    const QString iniLog = rig.path(QStringLiteral("MyProject/logged.ini"));
    QFile runningIni;
    ASSERT_EQ(files::openLogFile(iniLog, runningIni, taken), std::nullopt);
    runningIni.write("a log line\r\n");
    rig.fixture.prompter.queueFile(iniLog);
    rig.settings.mnuFileSave_Click();
    messages = rig.fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Save file error: "))) << messages[1].toStdString();
    EXPECT_TRUE(messages[1].contains(QStringLiteral("logged.ini is open for writing"))) << messages[1].toStdString();
    EXPECT_EQ(readFile(iniLog), "a log line\r\n");
    EXPECT_EQ(rig.ctx.session.DefaultSettingsFile, rig.path(QStringLiteral("MyProject/plant.ini")));
}

// Two instances saving one name at once: the first holds the name from its settings file to its
// last export, so the second cannot write between them; it fails and says so, and the three
// files on disk are all the first save's.
TEST(SettingsFileSave, TwoSavesOfOneNameNeverMixTheirFiles)
{
    QTemporaryDir dir;
    const auto source = [&](const char *alias) {
        const QString path = dir.filePath(QStringLiteral("source_%1.ini").arg(QLatin1String(alias)));
        writeFile(path, golden("digital_m176_io176.ini").replace("Alias=Line 4", QByteArray("Alias=") + alias));
        return path;
    };
    const QString first = source("first");
    const QString second = source("second");
    const QString target = dir.filePath(QStringLiteral("MyProject/plant.ini"));
    QDir().mkpath(dir.filePath(QStringLiteral("MyProject")));
    const QString pause = dir.filePath(QStringLiteral("pause"));

    QProcess a;
    a.start(QStringLiteral(RIGWELL_FILES_PEER), {QStringLiteral("save"), target, first, pause});
    ASSERT_TRUE(a.waitForStarted(30000));
    // The first save has written its settings file and waits before its exports.
    while (!QFileInfo::exists(pause + QStringLiteral(".written")) && a.state() == QProcess::Running)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(pause + QStringLiteral(".written"))) << a.readAll().toStdString();

    QProcess b;
    b.start(QStringLiteral(RIGWELL_FILES_PEER), {QStringLiteral("save"), target, second});
    ASSERT_TRUE(b.waitForFinished(60000));
    const QString secondSaid = QString::fromUtf8(b.readAllStandardOutput()).trimmed();
    QFile go(pause + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(a.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(a.readAllStandardOutput()).trimmed(), QStringLiteral("saved"));
    EXPECT_EQ(secondSaid, QStringLiteral("failed: plant.ini is being saved by another save (of this or another "
                                         "instance of the program); nothing was written"));

    EXPECT_TRUE(readFile(target).contains("\r\nAlias=first\r\n"));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("MyProject/plant.txt"))).contains("  Alias=first\r\n"));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("MyProject/plant.json"))).contains("\"alias\": \"first\""));
    // The lock file went with its save.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("MyProject"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"plant.ini", "plant.json", "plant.txt"}));
}

// --- What the loader refuses ------------------------------------------------------------------

// Refused keys of either part are shown in one message box once the load has ended; the slot's
// page shown at the end no longer hides them.
TEST(SettingsFileLoad, RefusedKeysAreShownInOneMessage)
{
    const QByteArray good = golden("digital_m176_io176.ini");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QStringList says;
    } cases[] = {
        {"range code beyond the texts", QByteArray(good).replace("[Slot0]\r\nModule=34054\r\nRangeCode_0=40",
                                                                 "[Slot0]\r\nModule=34054\r\nRangeCode_0=999"),
         {"RangeCode_0", "[Slot0]"}},
        {"port mode beyond the panel's codes", QByteArray(good).replace("[COM1]\r\nEnableMode=3", "[COM1]\r\nEnableMode=99"),
         {"EnableMode", "COM1"}},
        {"both parts", QByteArray(good)
                           .replace("[Slot0]\r\nModule=34054\r\nRangeCode_0=40", "[Slot0]\r\nModule=34054\r\nRangeCode_0=999")
                           .replace("[COM1]\r\nEnableMode=3", "[COM1]\r\nEnableMode=99"),
         {"RangeCode_0", "EnableMode"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, good);
        Rig rig(state::kTypeSlotController);
        const QString f = rig.path(QStringLiteral("MyProject/refused.ini"));
        writeFile(f, c.bytes);
        const QStringList messages = rig.load(f);
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("refused.ini was not loaded; these settings are not valid:")))
            << messages[0].toStdString();
        for (const QString &text : c.says)
            EXPECT_TRUE(messages[0].contains(text)) << messages[0].toStdString();
    }
}

} // namespace

// --- Files the user may not write -------------------------------------------------------------

namespace {

constexpr uid_t kNobody = 65534;

// files_peer run as an ordinary user: as nobody when the suite runs as root (CI), which could
// write any file, else as the user running it. What it printed.
QString saveAsOrdinaryUser(const QString &target, const QString &source)
{
    QProcess peer;
    QStringList args{QStringLiteral("save"), target, source};
    if (::geteuid() == 0) {
        args.prepend(QStringLiteral(RIGWELL_FILES_PEER));
        args = QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                           QStringLiteral("--clear-groups"), QStringLiteral("--")}
               + args;
        peer.start(QStringLiteral("setpriv"), args);
    } else {
        peer.start(QStringLiteral(RIGWELL_FILES_PEER), args);
    }
    if (!peer.waitForFinished(60000))
        return QStringLiteral("<did not end>");
    return QString::fromUtf8(peer.readAllStandardOutput()).trimmed() + QString::fromUtf8(peer.readAllStandardError()).left(300);
}

uid_t ordinaryUser()
{
    return ::geteuid() == 0 ? kNobody : ::geteuid();
}

} // namespace

// Save over a file the user may not write, run as that user (not root, who could write it): a
// read-only file of the user's own, and one of another user in a folder the user may write (the
// rename would replace it), are left byte for byte and the reason names the file. A read-only
// export is left as it is, the settings file saved beside it.
TEST(SettingsFileSave, AFileTheUserMayNotWriteIsNeverReplaced)
{
    const struct
    {
        const char *name;
        const char *file;   // the file protected, in the target's folder
        bool otherOwner;    // owned by root, not by the user (needs root to arrange)
        mode_t mode;
        const char *says;   // "saved", or what the failure says
    } cases[] = {
        {"the user's file, writable", "plant.ini", false, 0644, "saved"},
        {"the user's file, read-only", "plant.ini", false, 0444, "plant.ini is read-only"},
        {"another user's file", "plant.ini", true, 0644, "plant.ini belongs to root and you may not write it"},
        {"the user's read-only report", "plant.txt", false, 0444, "saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "[ skipped  ] " << c.name << ": a file of another user needs root to arrange\n";
            continue;
        }
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);   // writable by the user
        const QString source = dir.filePath(QStringLiteral("source.ini"));
        writeFile(source, golden("digital_m176_io176.ini").replace("Alias=Line 4", "Alias=New"));
        const QString protectedFile = dir.filePath(QLatin1String(c.file));
        const QByteArray before = "[Config]\r\nAlias=Old\r\n";
        writeFile(protectedFile, before);
        const QByteArray path = QFile::encodeName(protectedFile);
        if (::geteuid() == 0)
            ASSERT_EQ(::chown(path.constData(), c.otherOwner ? 0 : ordinaryUser(), c.otherOwner ? 0 : ordinaryUser()), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);

        const QString said = saveAsOrdinaryUser(dir.filePath(QStringLiteral("plant.ini")), source);
        const bool saved = QLatin1String(c.says) == QLatin1String("saved");
        EXPECT_TRUE(saved ? said.startsWith(QLatin1String("saved"))
                          : said.startsWith(QLatin1String("failed: ")) && said.contains(QLatin1String(c.says)))
            << said.toStdString();
        const bool replaced = readFile(protectedFile) != before;
        EXPECT_EQ(replaced, c.mode == 0644 && !c.otherOwner) << readFile(protectedFile).left(80).toStdString();
        EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("plant.ini"))).contains("Alias=New") == said.startsWith("saved"));
    }
}

// Save Default asks nothing: a default file the user may not write is not replaced either, and
// the box names the file and why. The rule is the file's own bits, so it holds for root too.
TEST(SettingsFileSave, SaveDefaultNeverReplacesAProtectedFile)
{
    Rig rig(state::kTypeSlotController);
    const QString a = rig.path(QStringLiteral("MyProject/A.ini"));
    writeFile(a, golden("digital_m176_io176.ini"));
    ASSERT_EQ(rig.load(a), QStringList());
    const QString target = rig.path(QStringLiteral("MyProject/ModBus_3E.ini"));
    writeFile(target, golden("mixed_m165_io155.ini"));
    const QByteArray before = readFile(target);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    EXPECT_FALSE(rig.settings.saveDefaultFile(target));
    const QStringList messages = rig.fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Save file error: "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ModBus_3E.ini is read-only"))) << messages[0].toStdString();
    EXPECT_EQ(readFile(target), before);
    EXPECT_EQ(rig.ctx.iniFile.FileName(), a);
}

// Two instances write keys of one tag file at once (one controller open in both): the other
// instance writes while this one is between its re-read and its rename. It waits for this
// write's turn, so neither key is lost.
TEST(IniFileTwoInstances, KeysWrittenAtOnceAreBothKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("10.0.0.5.ini"));
    writeFile(path, "[DI]\r\nTag_0=Start\r\n");
    ini::IniFile mine(path);
    QProcess other;
    bool otherEndedFirst = false;
    mine.setFileWriter([&](const QString &file, const QByteArray &content, QString *error) {
        other.start(QStringLiteral(RIGWELL_FILES_PEER),
                    {QStringLiteral("key"), path, QStringLiteral("DI"), QStringLiteral("Tag_2"), QStringLiteral("Pump")});
        EXPECT_TRUE(other.waitForStarted(30000));
        otherEndedFirst = other.waitForFinished(2000);
        return platform::writeFileAtomically(file, content, error);
    });
    ASSERT_TRUE(mine.WriteKey(QStringLiteral("DI"), QStringLiteral("Tag_1"), QStringLiteral("Valve")));
    EXPECT_FALSE(otherEndedFirst);   // it waited for this write
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    ini::IniFile check(path);
    EXPECT_EQ(check.GetKey(QStringLiteral("DI"), QStringLiteral("Tag_0")), QStringLiteral("Start"));
    EXPECT_EQ(check.GetKey(QStringLiteral("DI"), QStringLiteral("Tag_1")), QStringLiteral("Valve"));
    EXPECT_EQ(check.GetKey(QStringLiteral("DI"), QStringLiteral("Tag_2")), QStringLiteral("Pump"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("10.0.0.5.ini")});
}
