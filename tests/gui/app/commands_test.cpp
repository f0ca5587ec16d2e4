#include "support/writable_state.h"
#include "main_window_fixture.h"

#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "support/saved_settings.h"

#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QToolButton>

#include <stdexcept>
#include <vector>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

using Commands = MainWindowFixture;

TEST_F(Commands, RecoverBelowIoLibrary173ShowsTheTwoTextsJoinedByOneBlank)
{
    start(ControllerKind::EthernetSlot);
    window().EnableMonitorUI(true);
    // Below 173 the Recover button only warns: one Ok warning box and no RecoverFromFile call.
    rigwell::testing::writable(ctx()).IOLibVersionNum = 172;
    window().toolbar().button(gui::MainToolbar::kRecover)->click();
    ASSERT_EQ(prompter().prompts().size(), 1);
    const auto &box = prompter().prompts().first();
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(box.text, QStringLiteral("Please update the Modbus firmware to ver. 1.7.3 or later. "
                                       "Search the firmware on NORVEL website."));
    EXPECT_FALSE(calls.contains(QStringLiteral("RecoverFromFile")));

    // At 173 RecoverFromFile runs and no new box appears, so the prompt count stays 1.
    rigwell::testing::writable(ctx()).IOLibVersionNum = 173;
    window().toolbar().button(gui::MainToolbar::kRecover)->click();
    EXPECT_TRUE(calls.contains(QStringLiteral("RecoverFromFile")));
    EXPECT_EQ(prompter().prompts().size(), 1);
}

TEST_F(Commands, ButtonsAndEntriesDispatchByKey)
{
    start(ControllerKind::EthernetSlot);
    window().EnableMonitorUI(true);
    // A plain click on each button must run that button's own operation and nothing else.
    const std::pair<int, const char *> buttons[] = {
        {gui::MainToolbar::kLoad, "mnuFileLoad_Click"},
        {gui::MainToolbar::kSave, "mnuFileSave_Click"},
        {gui::MainToolbar::kMonitor, "mnuTimerEnable_Click"},
        {gui::MainToolbar::kLog, "mnuDatalogStart_Click"},
        {gui::MainToolbar::kTrend, "mnuScope_Click"}};
    for (const auto &[position, call] : buttons) {
        calls.clear();
        window().toolbar().button(position)->click();
        // calls must hold exactly one name, so a click that ran two operations fails.
        EXPECT_EQ(calls, QStringList{QLatin1String(call)}) << position;
    }
    // Entries of each button's drop-down menu are found by key; the Save button's SaveFile entry
    // leads to Save As, not the plain save.
    const std::tuple<int, const char *, const char *> entries[] = {
        {gui::MainToolbar::kLoad, "LoadFile", "mnuFileLoad_Click"},
        {gui::MainToolbar::kSave, "SaveFile", "mnuFileSaveAs_Click"},
        {gui::MainToolbar::kMonitor, "MonitorTimeInterval", "mnuTimerInterval_Click"},
        {gui::MainToolbar::kLog, "OpenLog", "mnuDatalogOpen_Click"}};
    for (const auto &[position, key, call] : entries) {
        calls.clear();
        QAction *entry = buttonMenuEntry(window(), position, key);
        // The assert stops this row if no entry has the key.
        ASSERT_NE(entry, nullptr) << key;
        entry->trigger();
        EXPECT_EQ(calls, QStringList{QLatin1String(call)}) << key;
    }
    // The Monitor button's entry keyed "MonitorEnable" runs Enable like the button.
    calls.clear();
    window().Toolbar_ButtonMenuClick(QStringLiteral("MonitorEnable"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("mnuTimerEnable_Click")});
}

TEST_F(Commands, MenuItemsReachTheirOperations)
{
    start(ControllerKind::EthernetSlot);
    window().EnableMonitorUI(true);
    // mnuHelpAbout opens a dialog rather than a hook, and the expected record for it is "modal
    // frmAbout".
    const std::pair<const char *, const char *> items[] = {
        {"mnuFileLoad", "mnuFileLoad_Click"},
        {"mnuFileSave", "mnuFileSave_Click"},
        {"mnuUpdateFirmware", "mnuUpdateFirmware_Click"},
        {"mnuTimerEnable", "mnuTimerEnable_Click"},
        {"mnuTimerInterval", "mnuTimerInterval_Click"},
        {"mnuDatalogFile", "mnuDatalogFile_Click"},
        {"mnuDatalogStart", "mnuDatalogStart_Click"},
        {"mnuDatalogOpen", "mnuDatalogOpen_Click"},
        {"mnuScope", "mnuScope_Click"},
        {"mnuClearTagDescription", "mnuClearTagDescription_Click"},
        {"mnuHelpAbout", "modal frmAbout"}};
    for (const auto &[item, call] : items) {
        calls.clear();
        triggerMenu(window(), QLatin1String(item));
        EXPECT_EQ(calls, QStringList{QLatin1String(call)}) << item;
    }
    calls.clear();
    // The Connect button of the controller frame is checked apart from the menus.
    window().controllerFrame().cmdConnect()->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("cmdConnect_Click")});
}

TEST_F(Commands, AFailingButtonShowsToolbarClickWithItsDescription)
{
    start(ControllerKind::EthernetSlot);
    // The hook throws; the result must be one message made of the prefix "Toolbar click:", with no
    // blank, followed by the exception text.
    window().hooks().mnuFileLoad_Click = [] { throw std::runtime_error("disk on fire"); };
    window().toolbar().button(gui::MainToolbar::kLoad)->click();
    EXPECT_EQ(prompter().messageTexts(), QStringList{QStringLiteral("Toolbar click:disk on fire")});
}

TEST_F(Commands, AnEmptyHookDoesNothing)
{
    create(ControllerKind::EthernetSlot);
    ASSERT_TRUE(load());
    // The hooks are reset to their defaults, and endProgram is given an empty body.
    window().hooks() = gui::MainWindowHooks::defaults();
    window().hooks().endProgram = [] {};
    const QString before = ctx().status.text();
    window().toolbar().button(gui::MainToolbar::kLoad)->click();
    window().toolbar().button(gui::MainToolbar::kTrend)->click();
    // An empty hook changes neither the status line nor the messages.
    EXPECT_EQ(ctx().status.text(), before);
    EXPECT_TRUE(prompter().messageTexts().isEmpty());
}

TEST_F(Commands, ManualsOpenThroughThePlatform)
{
    start(ControllerKind::EthernetSlot);
    // Clicking the Help button alone opens no document; only the three entries below add to
    // documents.opened().
    window().toolbar().button(gui::MainToolbar::kHelp)->click();
    // Big5 and English both open the English manual; only GB32 opens the Chinese one.
    buttonMenuEntry(window(), gui::MainToolbar::kHelp, "Help_Chinese_Big5")->trigger();
    buttonMenuEntry(window(), gui::MainToolbar::kHelp, "Help_Chinese_GB32")->trigger();
    buttonMenuEntry(window(), gui::MainToolbar::kHelp, "Help_English")->trigger();
    EXPECT_EQ(f.documents.opened(),
              (QStringList{path(QStringLiteral("RigwellConsole_User_Manual_v1.0.3_english.pdf")),
                           path(QStringLiteral("RigwellConsole_User_Manual_v1.0.1_chinese.pdf")),
                           path(QStringLiteral("RigwellConsole_User_Manual_v1.0.3_english.pdf"))}));
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

TEST_F(Commands, CompanionProgramsStartBesideTheWindow)
{
    start(ControllerKind::EthernetSlot);
    triggerMenu(window(), QStringLiteral("mnuClientTools_ModbusTCP"));
    triggerMenu(window(), QStringLiteral("mnuClientTools_ModbusRTU"));
    triggerMenu(window(), QStringLiteral("mnuClientTools_UDPSearch"));
    // Each companion is started under its own program name, in the order its item was triggered.
    EXPECT_EQ(f.programs.started(), (QStringList{QStringLiteral("TcpProbe"), QStringLiteral("RtuProbe"),
                                                 QStringLiteral("Finderly")}));
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

TEST_F(Commands, CompanionThatCannotStartIsReportedAndTheWindowGoesOn)
{
    // Set before start() so that every companion start fails in this test.
    companionsStart = false;
    start(ControllerKind::EthernetSlot);
    triggerMenu(window(), QStringLiteral("mnuClientTools_UDPSearch"));
    triggerMenu(window(), QStringLiteral("mnuClientTools_ModbusTCP"));
    const QStringList texts = prompter().messageTexts();
    ASSERT_EQ(texts.size(), 2);
    // Each failure gets its own message, in trigger order, made of the companion's fixed text
    // followed by more detail, as the length check demands.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Finderly Utility can't open."))) << qPrintable(texts[0]);
    EXPECT_GT(texts[0].size(), QStringLiteral("Finderly Utility can't open.").size());
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Modbus/TCP Client can't open.")));
    // A failed companion leaves the main window enabled.
    EXPECT_TRUE(window().isEnabled());
}

// --- Default settings file ----------------------------------------------------------------------

class DefaultFile : public MainWindowFixture
{
protected:
    // The settings-file reader stand-in: fills the present it is given and the library version.
    void loadsModules(std::initializer_list<int> present, int modbusLib)
    {
        // A copy: the list's array dies when this call returns, the hook lives on.
        ctx().operations.LoadProjectFile.set(
            this, [this, presentSlots = std::vector<int>(present), modbusLib](const QString &p,
                                                                               const std::function<void()> &accepted) {
                accepted();
                calls << QStringLiteral("LoadProjectFile ") + p;
                // Slot numbers index SlotPresent directly; the tests pass 2 and 5.
                for (int slot : presentSlots)
                    rigwell::testing::writable(ctx()).SlotPresent[slot] = true;
                rigwell::testing::writable(ctx()).ModbusLibVersionNum = state::Integer(modbusLib);
            });
    }
    // Reads through ctx_, so it works only after startSlotController or the assignment in the
    // gateway test; before that ctx_ is null.
    QString defaultFile() const { return ctx_->session.DefaultSettingsFile; }
    void startSlotController()
    {
        start(ControllerKind::EthernetSlot);
        // Kept so that defaultFile() can reach the session.
        ctx_ = &ctx();
    }
    CoreContext *ctx_ = nullptr;
};

TEST_F(DefaultFile, LoadForASlotControllerSelectsTheFirstSlotWithAModule)
{
    startSlotController();
    // A main settings file with TotalSlot=4 in the project folder; without a file the load does
    // nothing, as MissingFileIsReportedAndChangesNothing shows.
    writeFile(QStringLiteral("MyProject/ModBus_3E.ini"), wholeMainConfig({{"TotalSlot", "4"}}));
    // Modules are marked present in slots 2 and 5, and the Modbus library number is 166.
    loadsModules({2, 5}, 166);
    calls.clear();
    // The session is on line, so the load must disconnect first.
    ctx().session.Online = 1;
    buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
    const QString file = defaultFile();
    // The expected order: disconnect, one load, a rebuild of the address map, then slot 2 picked
    // as the first present slot.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("cmdDisconnect_Click"),
                                  QStringLiteral("LoadProjectFile ") + file, // both parts in one load
                                  QStringLiteral("RebuildAddressMapping"),
                                  QStringLiteral("optSlot_Click 2")}));
    // A file load leaves the session off line in file mode, and the mode box shows this with the
    // file's path as its tooltip.
    EXPECT_EQ(ctx().session.Online, 0);
    EXPECT_EQ(ctx().session.CommunicationMode, QStringLiteral("OfflineModeFile"));
    QLineEdit *mode = window().controllerFrame().txtCommunicationMode();
    EXPECT_EQ(mode->text(), QStringLiteral("Offline Mode (File)"));
    EXPECT_EQ(mode->toolTip(), file);
}

TEST_F(DefaultFile, OlderModbusLibrarySkipsTheComPartAndNoModuleSelectsNoSlot)
{
    startSlotController();
    writeFile(QStringLiteral("MyProject/ModBus_3E.ini"), wholeMainConfig({{"TotalSlot", "4"}}));
    // No modules and Modbus 165: the same calls as above, but no slot is selected.
    loadsModules({}, 165);
    calls.clear();
    buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("cmdDisconnect_Click"),
                                  QStringLiteral("LoadProjectFile ") + defaultFile(),
                                  QStringLiteral("RebuildAddressMapping")}));
}

TEST_F(DefaultFile, LoadForTheGatewayReadsOnlyTheComPart)
{
    start(ControllerKind::Gateway);
    ctx_ = &ctx();
    // The gateway's default file sits at the top of the folder rather than in MyProject, and the
    // test writes only a [Config] section into it.
    writeFile(QStringLiteral("ModBus_4E.ini"), "[Config]\r\nController=Q-4988E\r\nNetID=1\r\nTotalCOMPort=0\r\n"
                                               "IP Address=\r\nModbus Version=\r\nKelvix Version=\r\n"
                                               "Portlane Lib Version=\r\nTCPIP Lib Version=\r\n"
                                               "StationPerCOMPort=1\r\n");
    calls.clear();
    buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
    // The gateway gets only a COM settings read: no project load, no address rebuild and no slot
    // pick.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("cmdDisconnect_Click"),
                                  QStringLiteral("LoadProjectCOMSettings ") + defaultFile()}));
}

TEST_F(DefaultFile, MissingFileIsReportedAndChangesNothing)
{
    startSlotController();
    ctx().session.Online = 1;
    calls.clear();
    // No file was written, so nothing runs: there is no disconnect, Online stays 1, and the status
    // line names the missing file.
    buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
    EXPECT_TRUE(calls.isEmpty()) << qPrintable(calls.join(u','));
    EXPECT_EQ(ctx().session.Online, 1);
    EXPECT_TRUE(ctx().status.text().contains(defaultFile())) << qPrintable(ctx().status.text());
}

TEST_F(DefaultFile, SaveCreatesTheFolderAndWritesTheFileOnce)
{
    startSlotController();
    calls.clear();
    buttonMenuEntry(window(), gui::MainToolbar::kSave, "SaveDefault")->trigger();
    // Exactly one write goes to the default path, and its folder exists afterwards.
    EXPECT_EQ(calls, QStringList{QStringLiteral("SaveSettingsFile ") + defaultFile()});
    EXPECT_TRUE(QFileInfo(QFileInfo(defaultFile()).absolutePath()).isDir());

    // After a switch to the other controller kind, saving writes once to the path defaultFile()
    // now returns.
    triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    calls.clear();
    buttonMenuEntry(window(), gui::MainToolbar::kSave, "SaveDefault")->trigger();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SaveSettingsFile ") + defaultFile()});
}

TEST_F(DefaultFile, AFailedSaveIsReported)
{
    startSlotController();
    // The save hook reports failure by returning false, and the status line must then say "Cannot
    // write".
    window().hooks().SaveSettingsFile = [](const QString &) { return false; };
    buttonMenuEntry(window(), gui::MainToolbar::kSave, "SaveDefault")->trigger();
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("Cannot write"))) << qPrintable(ctx().status.text());
}
