/*
 * Tests the main window's load step and what happens around it. It covers the first start, which
 * writes config.ini and the English language file, and the reading of the stored IP, Scale,
 * language and COM index. It also covers the language folder in any letter case, the English file
 * that is rewritten only when its Version differs, switching between controller kinds, an
 * unwritable program folder, and the three ways out of the program. The splash and chooser windows
 * are tested too. Each test writes the files it needs into the fixture's empty program folder
 * before start() and then checks files, widgets and context state.
 */
#include "main_window_fixture.h"

#include "core/platform/writability_probe.h"
#include "gui/widgets/control_text.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/start_windows.h"
#include "gui/config/gateway_panel.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

// Lists every file, hidden ones included, recursively and relative to the folder, then sorts the
// list. This makes the comparison independent of the order in which directories are read.
QStringList filesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

bool isChecked(gui::MainWindow &w, const char *name)
{
    return w.menus().item(QLatin1String(name))->isChecked();
}

QString valueHeader(gui::MainWindow &w, const char *table)
{
    return gui::columnHeader(w.findChild<QTreeView *>(QLatin1String(table)), 4);
}

} // namespace

using Startup = MainWindowFixture;

TEST_F(Startup, FirstStartCreatesConfigAndEnglishFileAndShowsDefaults)
{
    start(ControllerKind::EthernetSlot);
    // The exact bytes of the file: CRLF line ends, IP before Scale, and no other section.
    EXPECT_EQ(readFile(QStringLiteral("config.ini")),
              QByteArray("[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n"));
    EXPECT_EQ(readFile(QStringLiteral("Language/English.ini")), goldenEnglishFile());
    EXPECT_EQ(window().controllerFrame().txtIP()->text(), QStringLiteral("192.168.255.1"));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("RigwellConsole    Ver 2.0.0  2026/08/28"));
    EXPECT_EQ(ctx().session.ScaleMode, 0);
    EXPECT_TRUE(isChecked(window(), "mnuScaleValue"));
    // The trace file is opened during the load and exists on disk afterwards.
    EXPECT_TRUE(ctx().trace.isOpen());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("debug.txt"))));
    // The set-up ran for the slot controller; bit masks are filled.
    EXPECT_EQ(ctx().state.TotalSlot, 4);
    // Index 3 holds 8, a single bit at position 3.
    EXPECT_EQ(ctx().session.BitMask[3], 8);
    // A first start asks the user nothing.
    EXPECT_EQ(prompter().prompts().size(), 0);
}

// A config that has only [Main] gets its Scale key written. The IP shown is the default, but it is
// not stored.
TEST_F(Startup, ConfigWithOnlyMainGainsScaleButNoIp)
{
    writeFile(QStringLiteral("config.ini"), "[Main]\r\n");
    start(ControllerKind::EthernetSlot);
    EXPECT_EQ(window().controllerFrame().txtIP()->text(), QStringLiteral("192.168.255.1"));
    const QByteArray config = readFile(QStringLiteral("config.ini"));
    EXPECT_TRUE(config.contains("Scale=Val")) << config.constData();
    EXPECT_FALSE(config.contains("IP")) << config.constData();
}

TEST_F(Startup, StoredIpIsShown)
{
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nIP=10.20.30.40\r\nScale=Val\r\n");
    // The gateway reads the same stored IP as the slot controllers.
    start(ControllerKind::Gateway);
    EXPECT_EQ(window().controllerFrame().txtIP()->text(), QStringLiteral("10.20.30.40"));
}

TEST_F(Startup, ScaleHexOpensInTheHexadecimalDisplay)
{
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nIP=192.168.255.1\r\nScale=Hex\r\n");
    start(ControllerKind::EthernetSlot);
    // A stored "Hex" gives mode 16, the Hexadecimal check mark and picture 8, and the key is
    // written back unchanged.
    EXPECT_EQ(ctx().session.ScaleMode, 16);
    EXPECT_TRUE(isChecked(window(), "mnuScaleHexadecimal"));
    EXPECT_FALSE(isChecked(window(), "mnuScaleValue"));
    EXPECT_EQ(window().toolbar().picture(gui::MainToolbar::kScale), 8);
    EXPECT_TRUE(readFile(QStringLiteral("config.ini")).contains("Scale=Hex"));
    // The language texts come last in the load and name the Value column by its language key;
    // the next scale choice renames it.
    EXPECT_EQ(valueHeader(window(), "lvwAIMapping"), QStringLiteral("Value"));
    // Choosing the scale that is already set runs the handler again, and the handler renames the
    // AI and AO headings.
    window().mnuScaleHexadecimal_Click();
    EXPECT_EQ(valueHeader(window(), "lvwAIMapping"), QStringLiteral("Hex"));
    EXPECT_EQ(valueHeader(window(), "lvwAOMapping"), QStringLiteral("Hex"));
}

// The stored value "hex" does not match "Hex", so no scale handler runs. The mode stays 0 with
// Value checked and picture 9, and the file keeps the unknown value.
TEST_F(Startup, UnknownScaleRunsNoHandler)
{
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=hex\r\n");
    start(ControllerKind::EthernetSlot);
    EXPECT_EQ(ctx().session.ScaleMode, 0);
    EXPECT_TRUE(isChecked(window(), "mnuScaleValue"));
    EXPECT_EQ(window().toolbar().picture(gui::MainToolbar::kScale), 9);
    EXPECT_TRUE(readFile(QStringLiteral("config.ini")).contains("Scale=hex"));
    // No handler: the slot page is not built either.
    EXPECT_FALSE(calls.contains(QStringLiteral("optSlot_Click 0")));
}

TEST_F(Startup, RememberedLanguageWhoseFileIsGoneFallsBackToEnglish)
{
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\n[language]\r\nlanguage=Deutsch\r\n");
    start(ControllerKind::EthernetSlot);
    // The remembered Deutsch file stays the current language file, but with the file gone the
    // texts show the English defaults.
    EXPECT_TRUE(ctx().language.currentLanguageFile().endsWith(QStringLiteral("/Deutsch.ini")));
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuWindows"))->text(), QStringLiteral("Windows"));
    EXPECT_EQ(window().controllerFrame().cmdConnect()->text(), QStringLiteral("Connect"));
}

// Runs once for each spelling of the language folder given below.
class LanguageFolderSpelling : public MainWindowFixture,
                               public ::testing::WithParamInterface<const char *>
{
};

TEST_P(LanguageFolderSpelling, ExistingFolderIsUsedWhateverItsCase)
{
    const QString folderName = QLatin1String(GetParam());
    // Writing the French file creates the folder in the spelling under test.
    writeFile(folderName + QStringLiteral("/Francais.ini"), "[Main]\r\nExit=Quitter\r\n");
    start(ControllerKind::EthernetSlot);
    const QStringList entries = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Only that one folder exists, so the load did not create a second folder in the default
    // spelling beside it.
    EXPECT_EQ(entries, QStringList{folderName});
    EXPECT_EQ(readFile(folderName + QStringLiteral("/English.ini")), goldenEnglishFile());
    QStringList captions;
    for (QAction *item : window().menus().languageItems())
        captions << item->text();
    // The language menu lists English first, then the file that was already in the folder.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("English"), QStringLiteral("Francais")}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, LanguageFolderSpelling,
                         ::testing::Values("Language", "language", "LANGUAGE"));

TEST_F(Startup, EnglishFileOfAnotherVersionIsRewrittenOthersUntouched)
{
    const QByteArray other = "[Main]\r\nExit=Beenden\r\n";
    // An English file whose Version is 199 is rewritten in full, so its changed Exit text is lost.
    writeFile(QStringLiteral("Language/English.ini"), "[Version]\r\nVersion=199\r\n[Main]\r\nExit=Leave\r\n");
    writeFile(QStringLiteral("Language/Deutsch.ini"), other);
    start(ControllerKind::EthernetSlot);
    EXPECT_EQ(readFile(QStringLiteral("Language/English.ini")), goldenEnglishFile());
    // Other language files are left byte for byte as they were.
    EXPECT_EQ(readFile(QStringLiteral("Language/Deutsch.ini")), other);
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuFileExit"))->text(), QStringLiteral("Exit"));
}

TEST_F(Startup, EnglishFileOfThisVersionIsLeftAsTheUserChangedIt)
{
    // Version 200 counts as current, so the user's changed Exit text is shown.
    writeFile(QStringLiteral("Language/English.ini"), "[Version]\r\nVersion=200\r\n[Main]\r\nExit=Leave\r\n");
    start(ControllerKind::EthernetSlot);
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuFileExit"))->text(), QStringLiteral("Leave"));
}

TEST_F(Startup, KindSwitchKeepsTraceFileAndShowsTheKindsControls)
{
    // The port names are given unsorted. The combo box shows ttyS0 first.
    f.serialPorts.setNames({QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")});
    start(ControllerKind::Gateway);
    gui::MainWindow &w = window();
    EXPECT_TRUE(w.fme4988E().Image1()->isVisible());
    EXPECT_FALSE(w.fme4988E().Image2()->isVisible());
    // A line written before the switch must still be in debug.txt afterwards, which shows that the
    // trace is neither reopened nor truncated.
    ctx().trace.writeLine(QStringLiteral("19!ModbusLibVersion"));

    triggerMenu(w, QStringLiteral("mnuWindows_3500R"));
    // Switching to the 3500R item sets the MBTCP_3E type with MBRTUMode on.
    EXPECT_EQ(ctx().session.ControllerType, QStringLiteral("MBTCP_3E"));
    EXPECT_TRUE(ctx().session.MBRTUMode);
    EXPECT_TRUE(ctx().trace.isOpen());
    EXPECT_EQ(readFile(QStringLiteral("debug.txt")), QByteArray("19!ModbusLibVersion\r\n"));
    EXPECT_FALSE(w.controllerFrame().txtIP()->isVisible());
    ASSERT_TRUE(w.controllerFrame().cmbCOMPort()->isVisible());
    EXPECT_EQ(w.controllerFrame().cmbCOMPort()->count(), 2);
    EXPECT_EQ(w.controllerFrame().cmbCOMPort()->itemText(0), QStringLiteral("ttyS0"));
    EXPECT_TRUE(w.fme3500E().isVisible());
    EXPECT_FALSE(w.fme4988E().isVisible());
    // isVisibleTo is used because the hidden frame makes isVisible false for both images, whatever
    // each image's own state is.
    EXPECT_FALSE(w.fme4988E().Image1()->isVisibleTo(&w.fme4988E()));
    EXPECT_TRUE(w.fme4988E().Image2()->isVisibleTo(&w.fme4988E()));
    EXPECT_EQ(ctx().state.TotalSlot, 4);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("RigwellConsole    Ver 2.0.0  2026/08/28"));

    // The 3500E item clears RTU mode and brings back the IP box. The trace is still untouched.
    triggerMenu(w, QStringLiteral("mnuWindows_3500E"));
    EXPECT_FALSE(ctx().session.MBRTUMode);
    EXPECT_TRUE(w.controllerFrame().txtIP()->isVisible());
    EXPECT_FALSE(w.controllerFrame().cmbCOMPort()->isVisible());
    EXPECT_EQ(readFile(QStringLiteral("debug.txt")), QByteArray("19!ModbusLibVersion\r\n"));
}

TEST_F(Startup, KindSwitchDisconnectsAnOpenLinkFirst)
{
    start(ControllerKind::EthernetSlot);
    QString typeAtDisconnect;
    // The link is made to report itself open, and the disconnect hook records the controller type
    // at the moment it runs.
    window().hooks().isLinkOpen = [] { return true; };
    window().hooks().cmdDisconnect_Click = [&] { typeAtDisconnect = ctx().session.ControllerType; };
    triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    // The disconnect runs while the old type is still set, before the switch changes it.
    EXPECT_EQ(typeAtDisconnect, QStringLiteral("MBTCP_3E"));
    EXPECT_EQ(ctx().session.ControllerType, QStringLiteral("MBTCP_4E"));
}

TEST_F(Startup, KindSwitchWithoutLinkDoesNotDisconnect)
{
    start(ControllerKind::EthernetSlot);
    triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    // With the fixture's own hooks, the switch records no disconnect.
    EXPECT_FALSE(calls.contains(QStringLiteral("cmdDisconnect_Click")));
}

TEST_F(Startup, UnwritableFolderShowsTheMessageAndEndsWritingNothing)
{
    // Set before create() so that the window gets a probe that reports the folder as read-only.
    writable = false;
    create(ControllerKind::EthernetSlot);
    EXPECT_FALSE(load());
    EXPECT_EQ(endProgramCalls, 1);
    EXPECT_EQ(prompter().messageTexts(), QStringList{platform::notWritableMessage(folder())});
    // The only thing left in the folder is an empty debug.txt. Neither config.ini nor the language
    // folder was written.
    EXPECT_EQ(filesUnder(folder()), QStringList{QStringLiteral("debug.txt")});
    EXPECT_EQ(readFile(QStringLiteral("debug.txt")), QByteArray());
    EXPECT_EQ(ctx().state.TotalSlot, 0); // SetConfig did not run
}

TEST_F(Startup, ThreeWaysToEndTheProgram)
{
    start(ControllerKind::EthernetSlot);
    // The menu item, the toolbar button and closing the window each call endProgram exactly once.
    triggerMenu(window(), QStringLiteral("mnuFileExit"));
    EXPECT_EQ(endProgramCalls, 1);
    window().toolbar().button(gui::MainToolbar::kExit)->click();
    EXPECT_EQ(endProgramCalls, 2);
    window().close();
    EXPECT_EQ(endProgramCalls, 3);
    // After the close, the trace is shut and the abort flag is set.
    EXPECT_FALSE(ctx().trace.isOpen());
    EXPECT_TRUE(ctx().abort.isAborted());
    // Nothing was saved on the way out.
    EXPECT_EQ(readFile(QStringLiteral("config.ini")),
              QByteArray("[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n"));
}

TEST_F(Startup, SerialPortListIsSortedAndSelectsTheStoredIndex)
{
    f.serialPorts.setNames(
        {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS10"), QStringLiteral("ttyS2")});
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\nCOM=1\r\n");
    start(ControllerKind::SerialSlot);
    QComboBox *list = window().controllerFrame().cmbCOMPort();
    ASSERT_EQ(list->count(), 3);
    // Names are sorted by their number: ttyS2 comes before ttyS10, and plain text order would
    // reverse them.
    EXPECT_EQ(list->itemText(0), QStringLiteral("ttyS2"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("ttyS10"));
    // The stored COM=1 selects index 1 of the sorted list, which is ttyS10.
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(Startup, StoredSerialIndexOutOfRangeIsReportedAndIgnored)
{
    f.serialPorts.setNames({QStringLiteral("ttyS0")});
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\nCOM=7\r\n");
    start(ControllerKind::SerialSlot);
    // No port is offered as chosen, and a message box says why.
    EXPECT_EQ(window().controllerFrame().cmbCOMPort()->currentIndex(), -1);
    ASSERT_EQ(prompter().messageTexts().size(), 1);
    EXPECT_TRUE(prompter().messageTexts().first().contains(QStringLiteral("index 7")))
        << qPrintable(prompter().messageTexts().first());
}

TEST(StartWindows, SplashAsksForTheChooserOnceByTimerClickOrKey)
{
    gui::frmSplash splash;
    // A single-shot timer of 1500 ms.
    EXPECT_EQ(splash.Timer1().interval(), 1500);
    EXPECT_TRUE(splash.Timer1().isSingleShot());
    int requests = 0;
    QObject::connect(&splash, &gui::frmSplash::chooserRequested, [&] { ++requests; });
    splash.show();
    EXPECT_TRUE(splash.Timer1().isActive());
    splash.Form_Click();
    splash.Form_KeyPress();
    splash.Timer1_Timer();
    // A click, a key press and the timer each ask for the chooser, but only the first request is
    // emitted. It also hides the splash and stops the timer.
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.Timer1().isActive());
}

TEST(StartWindows, ChooserButtonsNameTheirKinds)
{
    gui::frmChooseController chooser;
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Select Controller"));
    std::vector<ControllerKind> chosen;
    QObject::connect(&chooser, &gui::frmChooseController::kindChosen,
                     [&](ControllerKind kind) { chosen.push_back(kind); });
    const struct
    {
        ControllerKind kind;
        const char *caption;
    } cases[] = {{ControllerKind::Gateway, "Modbus/TCP"},
                 {ControllerKind::EthernetSlot, "Modbus/TCP"},
                 {ControllerKind::SerialSlot, "Modbus/RTU"}};
    for (const auto &c : cases) {
        QToolButton *button = chooser.button(c.kind);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(c.caption));
        button->click();
        // back() below needs at least one recorded kind. The click must have emitted kindChosen
        // with its own kind.
        ASSERT_FALSE(chosen.empty());
        EXPECT_EQ(chosen.back(), c.kind);
    }
}
