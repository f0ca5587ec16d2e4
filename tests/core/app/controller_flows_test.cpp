#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/app/load_default.h"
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
        ops.LoadProjectFile.set(this, [this](const QString &path) { log << QStringLiteral("LoadProjectFile ") + path; });
        ops.LoadProjectCOMSettings.set(
            this, [this](const QString &path) { log << QStringLiteral("LoadProjectCOMSettings ") + path; });
        ops.RebuildAddressMapping.set(this, [this] { log << QStringLiteral("RebuildAddressMapping"); });
    }

    QString writeDefaultFile()
    {
        const QString path = QDir(fixture.programFolder()).filePath(QStringLiteral("ModBus_3E.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Config]\r\n");
        return path;
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = core.state;
    QStringList log;
};

struct LoadDefaultCase
{
    const char *name;
    const QString &type;
    int modbusLibVersion;
    std::initializer_list<int> presentSlots;
    QStringList expected; // "<file>" stands for the default file's path
};

} // namespace

TEST(LoadDefaultFlow, RunsTheStepsOfTheKindAndAnnouncesModeAndSlot)
{
    const LoadDefaultCase cases[] = {
        {"slot controller with COM settings", state::kTypeSlotController, 166, {2, 5},
         {"cmdDisconnect_Click", "mode OfflineModeFile \"Offline Mode (File)\" tip=<file>",
          "LoadProjectFile <file>", "LoadProjectCOMSettings <file>", "RebuildAddressMapping",
          "slotChosen 2"}},
        {"older library, no module", state::kTypeSlotController, 165, {},
         {"cmdDisconnect_Click", "mode OfflineModeFile \"Offline Mode (File)\" tip=<file>",
          "LoadProjectFile <file>", "RebuildAddressMapping"}},
        {"gateway: COM part only, no slot", state::kTypeGateway, 166, {0},
         {"cmdDisconnect_Click", "LoadProjectCOMSettings <file>"}},
    };
    for (const LoadDefaultCase &c : cases) {
        FlowRig rig;
        const QString file = rig.writeDefaultFile();
        rig.s.DefaultSettingsFile = file;
        rig.s.ControllerType = c.type;
        rig.s.ModbusLibVersionNum = c.modbusLibVersion;
        rig.s.Online = 1;
        rig.s.CommunicationMode = state::kModeOnlineEthernet;
        for (int slot : c.presentSlots)
            rig.s.SlotPresent[std::size_t(slot)] = true;

        app::LoadDefault(rig.core);

        QStringList expected = c.expected;
        expected.replaceInStrings(QStringLiteral("<file>"), file);
        EXPECT_EQ(rig.log, expected) << c.name;
        const bool slotController = c.type == state::kTypeSlotController;
        EXPECT_EQ(rig.s.Online, slotController ? 0 : 1) << c.name;
        EXPECT_EQ(rig.s.CommunicationMode,
                  slotController ? state::kModeOfflineFile : state::kModeOnlineEthernet) << c.name;
        EXPECT_EQ(rig.s.CommunicationModeFile, slotController ? file : QString()) << c.name;
    }
}

TEST(LoadDefaultFlow, MissingFileIsReportedAndChangesNothing)
{
    FlowRig rig;
    rig.s.ControllerType = state::kTypeSlotController;
    rig.s.DefaultSettingsFile = QDir(rig.fixture.programFolder()).filePath(QStringLiteral("ModBus_3E.ini"));
    rig.s.Online = 1;
    rig.s.SlotPresent[0] = true;
    app::LoadDefault(rig.core);
    EXPECT_TRUE(rig.log.isEmpty()) << qPrintable(rig.log.join(u','));
    EXPECT_EQ(rig.s.Online, 1);
    EXPECT_TRUE(rig.core.status.text().contains(rig.s.DefaultSettingsFile))
        << qPrintable(rig.core.status.text());
}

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
        rig.s.CommunicationModeFile = QStringLiteral("/p/old.ini");
        app::setCommunicationMode(rig.core, c.key, QString::fromLatin1(c.file));
        EXPECT_EQ(rig.log, QStringList{QString::fromLatin1(c.line)});
        EXPECT_EQ(rig.s.CommunicationMode, c.key);
        EXPECT_EQ(rig.s.CommunicationModeFile, QString::fromLatin1(c.keptFile)) << c.line;
    }
}
