// A walk over the save-like gestures in the states a user meets: afterwards only the files the
// gesture names have changed, a file that was there only after a question naming it, and the
// window goes on as before (poll interval, monitoring, link, page).
#include "core/files/data_log.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"

#include "fake_window_fixture.h"
#include "link_test_support.h"
#include "support/golden_settings.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace rigwell;
using gui::MainToolbar;
using platform::ScriptedPrompter;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;
using Snapshot = QMap<QString, QByteArray>;

class SaveWalkTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"3546", "3556", "34017", "34028U"}));
        openWindow(app::ControllerKind::EthernetSlot);
    }
    void TearDown() override
    {
        // Hidden while the tables its views show are there: a later close lays out no view.
        window().hide();
        FakeWindowFixture::TearDown();
    }

    // Every file of the program folder but the trace and the lock files, by relative path.
    Snapshot snapshot() const
    {
        Snapshot files;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString name = QDir(folder()).relativeFilePath(file);
            if (name == QLatin1String("debug.txt") || QFileInfo(file).fileName().startsWith(u'.'))
                continue;
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(file);
            files[name] = f.readAll();
        }
        return files;
    }
    // The files added, removed or changed since `before`, sorted.
    QStringList changedSince(const Snapshot &before) const
    {
        const Snapshot now = snapshot();
        QStringList changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()) || before[it.key()] != it.value())
                changed << it.key();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!now.contains(it.key()))
                changed << it.key();
        changed.sort();
        return changed;
    }
    static QStringList settingsFiles(const QString &base)
    {
        return {base + QStringLiteral(".ini"), base + QStringLiteral(".json"), base + QStringLiteral(".txt")};
    }

    void saveDefault() { rigwell::testing::buttonMenuEntry(window(), MainToolbar::kSave, "SaveDefault")->trigger(); }
    void saveAs(const QString &relative)
    {
        prompter().queueFile(path(relative));
        rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileSaveAs"));
    }
    void loadFile(const QString &relative)
    {
        prompter().queueFile(path(relative));
        rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));
        ASSERT_EQ(ctx().session.CommunicationModeFile, path(relative));
    }
    void disconnect()
    {
        window().controllerFrame().cmdDisconnect()->click();
        ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
    }
    qsizetype prompts(ScriptedPrompter::Kind kind) const
    {
        const QList<ScriptedPrompter::Prompt> &all = f.prompter.prompts();
        return std::count_if(all.begin(), all.end(), [kind](const auto &p) { return p.kind == kind; });
    }
    void placeGolden(const QString &relative)
    {
        writeFile(relative, rigwell::testing::goldenSettings(QStringLiteral("digital_m176_io176.ini")));
    }
};

} // namespace

// At start and after a kind switch nothing was read or loaded: no save writes anything, the
// default file that is there stays, no dialog opens, and a line says why.
TEST_F(SaveWalkTest, NothingReadOrLoadedIsNotSaved)
{
    writeFile(QStringLiteral("MyProject/ModBus_3E.ini"), "[Config]\r\nController=kept\r\n");
    placeGolden(QStringLiteral("MyProject/r1.ini"));
    const struct
    {
        const char *state;
        std::function<void()> reach;
    } states[] = {
        {"at start", [] {}},
        {"after a kind switch",
         [this] {
             loadFile(QStringLiteral("MyProject/r1.ini"));
             window().switchControllerKind(app::ControllerKind::Gateway);
             window().switchControllerKind(app::ControllerKind::EthernetSlot);
         }},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        s.reach();
        ASSERT_EQ(QFileInfo(ctx().session.DefaultSettingsFile).fileName(), QStringLiteral("ModBus_3E.ini"));
        const Snapshot before = snapshot();
        const qsizetype dialogs = prompts(ScriptedPrompter::Kind::SaveFile);
        for (const char *gesture : {"default", "mnuFileSave", "mnuFileSaveAs"}) {
            SCOPED_TRACE(gesture);
            if (QLatin1String(gesture) == QLatin1String("default"))
                saveDefault();
            else
                rigwell::testing::triggerMenu(window(), QLatin1String(gesture));
            EXPECT_TRUE(ctx().status.text().contains(QLatin1String("Nothing saved"))) << ctx().status.text().toStdString();
            EXPECT_EQ(changedSince(before), QStringList{});
            EXPECT_EQ(prompts(ScriptedPrompter::Kind::SaveFile), dialogs);
        }
    }
}

// The settings file of a session is the one it saved or loaded: a Connect that a controller
// answers and a load end it, and Save > Default then writes the kind's own file, named in the
// status box, never the last file of another controller or another load.
TEST_F(SaveWalkTest, DefaultSaveWritesOnlyTheFileOfThisSession)
{
    ASSERT_TRUE(connectToFake(kWaitMs));
    Snapshot before = snapshot();
    saveAs(QStringLiteral("MyProject/plantB"));
    EXPECT_EQ(changedSince(before), settingsFiles(QStringLiteral("MyProject/plantB")));
    const QByteArray plantB = readFile(QStringLiteral("MyProject/plantB.ini"));
    writeFile(QStringLiteral("MyProject/plantB.ini"), "x");
    before = snapshot();
    saveDefault();   // the same session: its own file
    EXPECT_EQ(changedSince(before), QStringList{QStringLiteral("MyProject/plantB.ini")});
    EXPECT_EQ(readFile(QStringLiteral("MyProject/plantB.ini")), plantB);
    const auto removeDefaultFiles = [this] {
        for (const QString &file : settingsFiles(QStringLiteral("MyProject/ModBus_3E")))
            QFile::remove(path(file));
    };

    disconnect();
    ASSERT_TRUE(connectToFake(kWaitMs));
    removeDefaultFiles();
    before = snapshot();
    saveDefault();
    EXPECT_EQ(changedSince(before), settingsFiles(QStringLiteral("MyProject/ModBus_3E")));
    EXPECT_TRUE(ctx().status.text().endsWith(path(QStringLiteral("MyProject/ModBus_3E.ini"))))
        << ctx().status.text().toStdString();

    placeGolden(QStringLiteral("MyProject/r1.ini"));
    for (const char *loaded : {"MyProject/plantB.ini", "MyProject/r1.ini"}) {
        SCOPED_TRACE(loaded);
        loadFile(QLatin1String(loaded));
        removeDefaultFiles();
        before = snapshot();
        saveDefault();
        EXPECT_EQ(changedSince(before), settingsFiles(QStringLiteral("MyProject/ModBus_3E")));
    }
    EXPECT_EQ(readFile(QStringLiteral("MyProject/plantB.ini")), plantB);
    EXPECT_TRUE(prompter().messageTexts().isEmpty()) << prompter().messageTexts().join(u'|').toStdString();
}

// A name typed with a dot is saved with ".ini" (the Load and Recover dialogs
// list only those); where that file is there, a question names it first, No as default.
TEST_F(SaveWalkTest, NamesGetIniAndAFileThereIsReplacedOnlyAfterAQuestion)
{
    placeGolden(QStringLiteral("MyProject/r1.ini"));
    loadFile(QStringLiteral("MyProject/r1.ini"));
    const struct
    {
        const char *typed;
        const char *written;
    } names[] = {
        {"line3_17.12.2026", "line3_17.12.2026"},
        {"Q-3431_192.168.10.21_plantA", "Q-3431_192.168.10.21_plantA"},
        {"dot.", "dot"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.typed);
        const QString typed = QStringLiteral("MyProject/") + QLatin1String(n.typed);
        const QString base = QStringLiteral("MyProject/") + QLatin1String(n.written);
        const QString file = base + QStringLiteral(".ini");
        Snapshot before = snapshot();
        saveAs(typed);
        EXPECT_EQ(changedSince(before), settingsFiles(base));
        EXPECT_EQ(ctx().session.DefaultSettingsFile, path(file));

        writeFile(file, "[Config]\r\nController=other\r\n");
        for (const auto answer : {platform::MessageAnswer::No, platform::MessageAnswer::Yes}) {
            QFile::remove(path(base + QStringLiteral(".txt")));
            QFile::remove(path(base + QStringLiteral(".json")));
            before = snapshot();
            const qsizetype asked = prompts(ScriptedPrompter::Kind::Message);
            prompter().queueAnswer(answer);
            saveAs(typed);
            ASSERT_EQ(prompts(ScriptedPrompter::Kind::Message), asked + 1);
            const ScriptedPrompter::Prompt &question = prompter().prompts().last();
            EXPECT_EQ(question.buttons, platform::MessageButtons::YesNoDefaultNo);
            EXPECT_TRUE(question.text.contains(QFileInfo(file).fileName())) << question.text.toStdString();
            EXPECT_EQ(changedSince(before), answer == platform::MessageAnswer::Yes ? settingsFiles(base) : QStringList{});
        }
    }
}

// A save on line changes nothing but files: the chosen poll interval, monitoring, the open link
// and the page shown stay; the data log goes on; on a fresh install the log folder is made.
TEST_F(SaveWalkTest, SaveOnLineChangesNothingButFiles)
{
    ASSERT_FALSE(QFileInfo::exists(path(QStringLiteral("log"))));
    ASSERT_TRUE(connectToFake(kWaitMs));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    prompter().queueInput(QStringLiteral("250"));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerInterval"));
    ASSERT_EQ(ctx().session.PollInterval, 250);
    window().slotPanel().optSlot_Click(2);
    const int page = ctx().session.CurrentSlot;

    window().toolbar().button(MainToolbar::kLog)->click();
    ASSERT_TRUE(subsystems->dataLog().isLogging()) << ctx().status.text().toStdString();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("log"))).isDir());

    int opened = 0;
    QObject::connect(&ctx().Modbus, &modbus::ModbusMaster::linkOpened, &window(), [&opened] { ++opened; });
    for (const char *gesture : {"mnuFileSave", "mnuFileSaveAs", "default"}) {
        SCOPED_TRACE(gesture);
        if (QLatin1String(gesture) == QLatin1String("default")) {
            saveDefault();
        } else {
            prompter().queueFile(path(QStringLiteral("MyProject/online_") + QLatin1String(gesture) + QStringLiteral(".ini")));
            rigwell::testing::triggerMenu(window(), QLatin1String(gesture));
        }
        EXPECT_EQ(ctx().session.PollInterval, 250);
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(ctx().Modbus.IsLinkOpen());
        EXPECT_TRUE(window().menus().mnuTimerEnable()->isChecked());
        EXPECT_EQ(ctx().session.CurrentSlot, page);
        EXPECT_TRUE(subsystems->dataLog().isLogging());
    }
    EXPECT_TRUE(prompter().messageTexts().isEmpty()) << prompter().messageTexts().join(u'|').toStdString();
}

// File > Load on line, then Cancel in its dialog: nothing was chosen, so the link stays open.
TEST_F(SaveWalkTest, CancelledLoadLeavesTheLinkOpen)
{
    ASSERT_TRUE(connectToFake(kWaitMs));
    prompter().queueFile(std::nullopt);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));
    EXPECT_NE(ctx().session.Online, 0);
    EXPECT_TRUE(ctx().Modbus.IsLinkOpen());
    EXPECT_EQ(ctx().session.CommunicationMode, state::kModeOnlineEthernet);
}
