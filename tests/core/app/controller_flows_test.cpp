/*
 * Tests three core flows without any window: loading the default settings file, setting the
 * communication mode and choosing the display scale. `FlowRig` connects to the core's events and
 * replaces the other subsystems' operations with recorders. Both write into one log, so each case
 * compares a single ordered timeline of calls and announcements. A case sets session and
 * controller state, calls the flow function, then checks the log and the session fields the flow
 * left behind.
 */
#include "support/writable_state.h"
#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/app/load_default.h"
#include "core/app/display_scale.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace rigwell;

namespace {

// The flows' calls of other subsystems and their announcements, in one timeline.
struct FlowRig
{
    FlowRig()
    {
        // The expected log lines carry English mode texts such as "Offline Mode (File)", so this
        // call is made before any flow runs.
        core.language.ReCoverEnglishINI();
        QObject::connect(&core.events, &app::ControllerEvents::communicationModeShown,
                         [this](const QString &key, const QString &text, const QString &tip) {
                             log << QStringLiteral("mode %1 \"%2\" tip=%3").arg(key, text, tip);
                         });
        QObject::connect(&core.events, &app::ControllerEvents::slotChosen,
                         [this](int slot) { log << QStringLiteral("slotChosen %1").arg(slot); });
        recordOperations();
    }

    // The operations of the other subsystems, recorded in place of theirs.
    void recordOperations()
    {
        app::CoreOperations &ops = core.operations;
        ops.cmdDisconnect_Click.set(this, [this] { log << QStringLiteral("cmdDisconnect_Click"); });
        // The loader runs what waits for an accepted file, then loads.
        ops.LoadProjectFile.set(this, [this](const QString &path, const std::function<void()> &accepted) {
            accepted();
            log << QStringLiteral("LoadProjectFile ") + path;
        });
        ops.LoadProjectCOMSettings.set(this, [this](const QString &path, const std::function<void()> &accepted) {
            accepted();
            log << QStringLiteral("LoadProjectCOMSettings ") + path;
        });
        ops.RebuildAddressMapping.set(this, [this] { log << QStringLiteral("RebuildAddressMapping"); });
    }

    // Writes a one-section file so the default settings file exists. The missing-file test uses
    // the same path without calling this.
    QString writeDefaultFile()
    {
        const QString path = QDir(fixture.programFolder()).filePath(QStringLiteral("ModBus_3E.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Config]\r\n");
        return path;
    }

    rigwell::testing::CoreFixture fixture;
    // Members are initialised in declaration order, so `fixture` must stay above `core` and `s`,
    // which refer into it.
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    QStringList log;
};

struct LoadDefaultCase
{
    const char *name;
    // The aggregate holds a reference, so each case must name an object that outlives it, such as
    // the state type constants.
    const QString &type;
    int modbusLibVersion;
    std::initializer_list<int> presentSlots;
    QStringList expected; // "<file>" stands for the default file's path
};

} // namespace

TEST(LoadDefaultFlow, RunsTheStepsOfTheKindAndAnnouncesModeAndSlot)
{
    // Slot 2 is the first present slot, and it is the one announced. Only the slot controller
    // cases announce the offline file mode. The gateway case only disconnects and loads the COM
    // part.
    const LoadDefaultCase cases[] = {
        {"slot controller with COM settings", state::kTypeSlotController, 166, {2, 5},
         {"cmdDisconnect_Click", "mode OfflineModeFile \"Offline Mode (File)\" tip=<file>",
          "LoadProjectFile <file>", "RebuildAddressMapping", "slotChosen 2"}}, // one load reads both parts
        {"older library, no module", state::kTypeSlotController, 165, {},
         {"cmdDisconnect_Click", "mode OfflineModeFile \"Offline Mode (File)\" tip=<file>",
          "LoadProjectFile <file>", "RebuildAddressMapping"}},
        {"gateway: COM part only, no slot", state::kTypeGateway, 166, {0},
         {"cmdDisconnect_Click", "LoadProjectCOMSettings <file>"}},
    };
    for (const LoadDefaultCase &c : cases) {
        FlowRig rig;
        const QString file = rig.writeDefaultFile();
        rig.core.session.DefaultSettingsFile = file;
        rig.core.session.ControllerType = c.type;
        rig.s.ModbusLibVersionNum = c.modbusLibVersion;
        // The session starts online over Ethernet, so the checks below show that only the slot
        // controller switches to offline file mode. The gateway leaves both fields as they were.
        rig.core.session.Online = 1;
        rig.core.session.CommunicationMode = state::kModeOnlineEthernet;
        for (int slot : c.presentSlots)
            rig.s.SlotPresent[std::size_t(slot)] = true;

        app::LoadDefault(rig.core);

        QStringList expected = c.expected;
        // The real path differs per run, because each rig writes into its own program folder.
        expected.replaceInStrings(QStringLiteral("<file>"), file);
        EXPECT_EQ(rig.log, expected) << c.name;
        const bool slotController = c.type == state::kTypeSlotController;
        EXPECT_EQ(rig.core.session.Online, slotController ? 0 : 1) << c.name;
        EXPECT_EQ(rig.core.session.CommunicationMode,
                  slotController ? state::kModeOfflineFile : state::kModeOnlineEthernet) << c.name;
        EXPECT_EQ(rig.core.session.CommunicationModeFile, slotController ? file : QString()) << c.name;
    }
}

// With the file absent, not even the disconnect runs, the session stays online, and the status
// line names the missing path.
TEST(LoadDefaultFlow, MissingFileIsReportedAndChangesNothing)
{
    FlowRig rig;
    rig.core.session.ControllerType = state::kTypeSlotController;
    rig.core.session.DefaultSettingsFile = QDir(rig.fixture.programFolder()).filePath(QStringLiteral("ModBus_3E.ini"));
    rig.core.session.Online = 1;
    rig.s.SlotPresent[0] = true;
    app::LoadDefault(rig.core);
    EXPECT_TRUE(rig.log.isEmpty()) << qPrintable(rig.log.join(u','));
    EXPECT_EQ(rig.core.session.Online, 1);
    EXPECT_TRUE(rig.core.status.text().contains(rig.core.session.DefaultSettingsFile))
        << qPrintable(rig.core.status.text());
}

// An old file is set first, so each case shows whether it is replaced or cleared. The second case
// passes a file yet expects it cleared, because the file is kept only in file mode. The tooltip
// carries the file only in that mode.
TEST(CommunicationMode, KeepsTheFileOnlyInFileModeAndShowsTheModesText)
{
    const struct
    {
        const QString &key;
        const char *file;
        const char *line; // what is announced
        const char *keptFile;
    } cases[] = {
        {state::kModeOfflineFile, "/p/a.ini", "mode OfflineModeFile \"Offline Mode (File)\" tip=/p/a.ini", "/p/a.ini"},
        {state::kModeOnlineEthernet, "/p/a.ini", "mode OnlineModeEthernet \"Online Mode (Ethernet)\" tip=", ""},
        // The mode key and its text's language key differ in case.
        {state::kModeOnlineCom, "", "mode OnlineModeCOM \"Online Mode (COM)\" tip=", ""},
        {state::kModeOffline, "", "mode OfflineMode \"Offline Mode\" tip=", ""},
    };
    for (const auto &c : cases) {
        FlowRig rig;
        rig.core.session.CommunicationModeFile = QStringLiteral("/p/old.ini");
        app::setCommunicationMode(rig.core, c.key, QString::fromLatin1(c.file));
        EXPECT_EQ(rig.log, QStringList{QString::fromLatin1(c.line)});
        EXPECT_EQ(rig.core.session.CommunicationMode, c.key);
        EXPECT_EQ(rig.core.session.CommunicationModeFile, QString::fromLatin1(c.keptFile)) << c.line;
    }
}

// The display scale is chosen in core: kept, announced and remembered without any window.
TEST(DisplayScale, ChoosingKeepsAnnouncesAndRemembersTheScale)
{
    // `mode` is the numeric scale kept in the session: 0 for Value, 10 for Decimal, 16 for
    // Hexadecimal. `config` is the text remembered under [Main] Scale.
    const struct
    {
        app::DisplayScale scale;
        int mode;
        int picture;
        const char *header, *powerOn, *safe, *config;
    } cases[] = {
        {app::DisplayScale::Value, 0, 9, "Value", "Power-on(Value)", "Safe(Value)", "Val"},
        {app::DisplayScale::Decimal, 10, 7, "Dec", "Power-on(Dec)", "Safe(Dec)", "Dec"},
        {app::DisplayScale::Hexadecimal, 16, 8, "Hex", "Power-on(Hex)", "Safe(Hex)", "Hex"},
    };
    for (const auto &c : cases) {
        FlowRig rig;
        const QString config = QDir(rig.fixture.programFolder()).filePath(QStringLiteral("config.ini"));
        // Points the configuration at a file in the fixture's folder, so the remembered scale can
        // be read back below.
        rig.core.iniConfig.setFileName(config);
        QObject::connect(&rig.core.events, &app::ControllerEvents::displayScaleShown,
                         [&rig](app::DisplayScale scale, int picture) {
                             rig.log << QStringLiteral("scale %1 picture %2").arg(int(scale)).arg(picture);
                         });
        QObject::connect(&rig.core.events, &app::ControllerEvents::valueHeaderShown,
                         [&rig](const QString &header) { rig.log << QStringLiteral("header ") + header; });
        QObject::connect(&rig.core.events, &app::ControllerEvents::aoValueCaptionsShown,
                         [&rig](const QString &powerOn, const QString &safe) { rig.log << powerOn + u' ' + safe; });
        // A slot controller with slot 2 current and the I/O library at
        // `kIoWatchdogAndPowerOnSafe`. This gives the full sequence: scale, header, AO captions in
        // the chosen scale, then "slotChosen 2".
        rig.core.session.ControllerType = state::kTypeSlotController;
        rig.core.session.CurrentSlot = 2;
        rig.s.IOLibVersionNum = state::version::kIoWatchdogAndPowerOnSafe;

        app::chooseDisplayScale(rig.core, c.scale);
        EXPECT_EQ(rig.core.session.ScaleChosen, c.scale);
        EXPECT_EQ(rig.core.session.ScaleMode, c.mode);
        EXPECT_EQ(rig.log, (QStringList{QStringLiteral("scale %1 picture %2").arg(int(c.scale)).arg(c.picture),
                                        QStringLiteral("header ") + QLatin1String(c.header),
                                        QLatin1String(c.powerOn) + u' ' + QLatin1String(c.safe),
                                        QStringLiteral("slotChosen 2")}));
        EXPECT_EQ(ini::IniFile(config).GetKey(QStringLiteral("Main"), QStringLiteral("Scale")),
                  QLatin1String(c.config));

        // The gateway has no module page, and an older I/O library's AO captions stay decimal
        // whatever the scale.
        rig.log.clear();
        rig.core.session.ControllerType = state::kTypeGateway;
        rig.s.IOLibVersionNum = state::version::kIoWatchdogAndPowerOnSafe - 1;
        app::chooseDisplayScale(rig.core, c.scale);
        // Three lines: scale, header and captions. The gateway gets no "slotChosen" line.
        ASSERT_EQ(rig.log.size(), 3) << qPrintable(rig.log.join(u','));
        EXPECT_EQ(rig.log.last(), QStringLiteral("Power-on(Dec) Safe(Dec)"));

        // The load step chooses what config.ini names, and nothing for any other text.
        rig.core.session.ScaleChosen.reset();
        app::chooseConfiguredScale(rig.core);
        EXPECT_EQ(rig.core.session.ScaleChosen, c.scale);
        rig.core.session.ScaleChosen.reset();
        // Lower-case "val" does not match the remembered "Val", so the name comparison is
        // case-sensitive and no scale is chosen.
        rig.core.iniConfig.WriteKey(QStringLiteral("Main"), QStringLiteral("Scale"), QStringLiteral("val"));
        app::chooseConfiguredScale(rig.core);
        EXPECT_FALSE(rig.core.session.ScaleChosen.has_value());
    }
}
