/*
 * Checks that a language file chosen from the Language menu puts each key's text on the control
 * that key belongs to. It also checks which captions are left alone, that the choice is saved, and
 * how keys are looked up. Most tests build a language file in which every key's text is
 * "<section>.<key>", so a text that lands on the wrong control shows which key it came from.
 * `startWithUniqueTexts` writes that file and must run before any test that reads the window's
 * texts. The remaining tests start in English or with small files of their own.
 */
#include "main_window_fixture.h"

#include "core/app/controller_events.h"
#include "gui/widgets/control_text.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/ip_filter_dialog.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

// A language file with a text of its own for every key of the English file: "<section>.<key>".
QByteArray uniqueTextsFile()
{
    // The output keeps the English file's section headers and its CRLF line ends, so it is read
    // like the English file.
    QByteArray out;
    QString section;
    const QString english = QString::fromLatin1(goldenEnglishFile());
    // Blank lines and any line with neither a header nor an '=' are dropped, because only the keys
    // matter.
    for (const QString &line : english.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            // Strips the brackets, for example "[Main]" gives mid(1, 4) = "Main". Every later key
            // is named after this section.
            section = line.mid(1, line.size() - 2);
            out += line.toLatin1() + "\r\n";
        } else if (line.contains(u'=')) {
            const QString key = line.section(u'=', 0, 0).trimmed();
            // Everything after the first '=' is replaced, so "Help=Help" under [Main] becomes
            // "Help=Main.Help".
            out += (key + u'=' + section + u'.' + key).toLatin1() + "\r\n";
        }
    }
    return out;
}

// Gives the text that `uniqueTextsFile` wrote for a key, for example unique("Main", "Exit") ==
// "Main.Exit".
QString unique(const char *section, const char *key)
{
    return QLatin1String(section) + u'.' + QLatin1String(key);
}

// One expected caption. It pairs an object name with the section and key whose text must appear on
// that object.
struct ControlRow
{
    const char *control;
    const char *section;
    const char *key;
};

// Every control the language step sets by name, with its section and key.
const ControlRow kControlRows[] = {
    {"mnuFile", "Main", "File"},
    {"mnuFileLoad", "Main", "LoadSettings"},
    {"mnuFileSave", "Main", "SaveSettings"},
    {"mnuFileSaveAs", "Main", "SaveSettingsAs"},
    {"mnuUpdateFirmware", "Main", "UpdateFirmware"},
    {"mnuFileExit", "Main", "Exit"},
    {"mnuClientTools_UDPSearch", "Main", "Finderly"},
    {"mnuSetting", "Main", "Settings"},
    {"mnuMonitor", "Main", "Monitor"},
    {"mnuTimerEnable", "Main", "Enable"},
    {"mnuTimerInterval", "Main", "TimerInterval"},
    {"mnuDatalog", "Main", "Log"},
    {"mnuDatalogFile", "Main", "LogFile"},
    {"mnuDatalogStart", "Main", "Enable"},
    {"mnuDatalogOpen", "Main", "OpenFile"},
    {"mnuScale", "Main", "Scale"},
    {"mnuScaleValue", "Main", "Value"},
    {"mnuScaleDecimal", "Main", "Dec"},
    {"mnuScaleHexadecimal", "Main", "Hex"},
    {"mnuScope", "Main", "Trend"},
    {"mnuClientTools", "Main", "ClientTools"},
    {"mnuWindows", "Main", "Windows"},
    {"mnuHelp", "Main", "Help"},
    {"mnuHelpAbout", "Main", "About"},
    {"fmeStatus", "Main", "Status"},
    {"cmdConnect", "Controller", "Connect"},
    {"cmdDisconnect", "Controller", "Disconnect"},
    {"cmdRefresh_3500E", "Controller", "Refresh"},
    {"cmdMoreInfo_IO_Match_3500E", "Controller", "MoreInfo"},
    {"lbRefresh_3500E", "Message", "ConfigurationNotMatch"},
    {"fmeRangeCode", "ModuleSettings", "RangeCode"},
    {"cmdFilterSetting", "ModuleSettings", "SetFilter"},
    {"cmd34KDIOPage", "ModuleSettings", "DIPage"},
    {"cmdDOPage", "ModuleSettings", "DOPage"},
    {"cmdSetRangeCode_All", "ModuleSettings", "SetAll"},
    {"lbInput_Output_Range1", "ModuleSettings", "InputOutputRange"},
    {"lbInput_Output_Range2", "ModuleSettings", "InputOutputRange"},
    {"lbInput_Output_Range3", "ModuleSettings", "InputOutputRange"},
    {"lbOffset1", "ModuleSettings", "OffsetDec"},
    {"lbOffset2", "ModuleSettings", "OffsetDec"},
    {"lbOffset3", "ModuleSettings", "OffsetDec"},
    {"labAOPowerOn1", "ModuleSettings", "PowerOnDec"},
    {"labAOPowerOn2", "ModuleSettings", "PowerOnDec"},
    {"labAOSafe1", "ModuleSettings", "SafeDec"},
    {"labAOSafe2", "ModuleSettings", "SafeDec"},
    {"fmeModbusRTUSetting", "ModbusRTUSettings", "ModbusRTUSettings"},
    {"cmdSetUplinkSetting", "ModbusRTUSettings", "Set"},
    {"labUplinkport", "ModbusRTUSettings", "UplinkPort"},
    {"labBaudrate", "ModbusRTUSettings", "Baudrate"},
    {"labDatabit", "ModbusRTUSettings", "DataBit"},
    {"labParity", "ModbusRTUSettings", "Parity"},
    {"labStopbit", "ModbusRTUSettings", "StopBit"},
    {"lab3KDIOdescription", "3KDI", "NoSetting"},
    {"fmeDIO_Setting", "DIOSettings", "DIOSettings"},
    {"cmdAIPage", "DIOSettings", "AIPage"},
    {"cmdSet_34K_DI_Counter", "DIOSettings", "SetDICounter"},
    {"txt34K_DI_Counter_Description", "DIOSettings", "SetDICounterDescription"},
};

// Menu items are actions, so an action with the name wins. A widget is looked up only when no
// action has that name.
QObject *control(QWidget *root, const char *name)
{
    if (QAction *action = root->findChild<QAction *>(QLatin1String(name)))
        return action;
    return root->findChild<QWidget *>(QLatin1String(name));
}

class LanguageTexts : public MainWindowFixture
{
protected:
    // Starts with the unique-texts language chosen from the Language menu.
    void startWithUniqueTexts()
    {
        // The file goes in before the window starts. The menu item is then found by the file's
        // base name, "Unique".
        writeFile(QStringLiteral("Language/Unique.ini"), uniqueTextsFile());
        start(ControllerKind::EthernetSlot);
        const QList<QAction *> &items = window().menus().languageItems();
        const auto it = std::find_if(items.begin(), items.end(), [](QAction *a) {
            return a->text() == QLatin1String("Unique");
        });
        // An ASSERT here leaves only this helper. The calling test goes on, and its own checks
        // then fail.
        ASSERT_NE(it, items.end());
        (*it)->trigger();
    }
};

} // namespace

TEST_F(LanguageTexts, EveryRowLandsOnItsControl)
{
    startWithUniqueTexts();
    for (const ControlRow &row : kControlRows) {
        QObject *c = control(&window(), row.control);
        ASSERT_NE(c, nullptr) << row.control;
        EXPECT_EQ(gui::controlText(c), unique(row.section, row.key)) << row.control;
    }
    // Captioned toolbar buttons sit at the odd positions 1 to 17. The even positions between them
    // are checked apart.
    const std::pair<int, const char *> buttons[] = {{1, "Load"},   {3, "Save"},  {5, "Recover"},
                                                    {7, "Monitor"}, {9, "Log"},   {11, "Scale"},
                                                    {13, "Trend"}, {15, "Help"}, {17, "Exit"}};
    for (const auto &[position, key] : buttons)
        EXPECT_EQ(window().toolbar().caption(position), unique("Main", key)) << position;

    auto *tabs = window().findChild<QTabWidget *>(QStringLiteral("sstExport"));
    ASSERT_NE(tabs, nullptr);
    const char *tabKeys[] = {"DIMapping", "DOMapping", "AIMapping", "AOMapping", "Summary"};
    // The five tabs are checked in order: four mapping tables, then the summary.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), unique("SystemSettings", tabKeys[i])) << i;

    const char *headerKeys[] = {"Address", "Module", "Slot", "Channel", "Value", "Comment"};
    for (const char *table : {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping"}) {
        auto *view = window().findChild<QTreeView *>(QLatin1String(table));
        ASSERT_NE(view, nullptr) << table;
        // Columns 0 to 5 take their texts from the [SystemSettings] section.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(gui::columnHeader(view, column), unique("SystemSettings", headerKeys[column]))
                << table << column;
        // Tag and Description keep their headers.
        EXPECT_EQ(gui::columnHeader(view, 6), QStringLiteral("Tag"));
        EXPECT_EQ(gui::columnHeader(view, 7), QStringLiteral("Description"));
    }
    auto *summary = window().findChild<QTreeView *>(QStringLiteral("lvwSummary"));
    ASSERT_NE(summary, nullptr);
    // The summary's first header stays "Slot" even though the file has a "SystemSettings.Slot"
    // text.
    EXPECT_EQ(gui::columnHeader(summary, 0), QStringLiteral("Slot"));

    EXPECT_EQ(window().controllerFrame().txtCommunicationMode()->text(),
              unique("Controller", "CommunicationMode"));

    // The dialog is still hidden, yet its texts must already follow the chosen language.
    gui::frmIPFilter *dialog = window().ipFilterDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->txtDescription()->toPlainText(), unique("IPFilter", "Description"));
    EXPECT_EQ(dialog->labWhiteList()->text(), unique("IPFilter", "WhileList"));
    EXPECT_EQ(dialog->labWarning()->text(), unique("IPFilter", "Warning"));
    EXPECT_EQ(dialog->cmdSetIPFilter()->text(), unique("IPFilter", "Set"));
}

TEST_F(LanguageTexts, SeparatorsLanguageMenuAndWindowItemsKeepTheirCaptions)
{
    startWithUniqueTexts();
    // Positions 2, 4, …, 16 are the eight separators. They must stay without a caption under any
    // language.
    for (int position = 2; position <= 16; position += 2)
        EXPECT_EQ(window().toolbar().caption(position), QString()) << position;
    // These items keep their captions although the file has texts for every key.
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuLanguage"))->text(), QStringLiteral("Language"));
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuWindows_4988E"))->text(),
              QStringLiteral("4988E-MTCP"));
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuClearTagDescription"))->text(),
              QStringLiteral("Clear Tag and Description"));
}

TEST_F(LanguageTexts, ChoiceIsRememberedAndTheDialogFollowsALaterSwitch)
{
    startWithUniqueTexts();
    // The menu choice is saved under the "language" key in config.ini.
    EXPECT_TRUE(readFile(QStringLiteral("config.ini")).contains("language=Unique"));
    gui::frmIPFilter *dialog = window().ipFilterDialog();
    const QList<QAction *> &items = window().menus().languageItems();
    // The same dialog object is kept and retranslated, not rebuilt. Its text and the Exit button's
    // text both go back to English.
    items.first()->trigger(); // English
    EXPECT_EQ(window().ipFilterDialog(), dialog);
    EXPECT_EQ(dialog->labWarning()->text(), QStringLiteral("Your IP is not in the whitelist."));
    EXPECT_EQ(window().toolbar().caption(17), QStringLiteral("Exit"));
}

TEST_F(LanguageTexts, ModeBoxTextFollowsItsKey)
{
    startWithUniqueTexts();
    // An empty mode key shows the CommunicationMode text. "OnlineModeCOM" is shown with the text
    // key "OnlineModeCom".
    const struct
    {
        const char *modeKey;
        const char *textKey;
    } cases[] = {{"", "CommunicationMode"},
                 {"OnlineModeEthernet", "OnlineModeEthernet"},
                 {"OfflineMode", "OfflineMode"},
                 {"OnlineModeCOM", "OnlineModeCom"},
                 {"OfflineModeFile", "OfflineModeFile"}};
    QLineEdit *box = window().controllerFrame().txtCommunicationMode();
    for (const auto &c : cases) {
        ctx().session.CommunicationMode = QLatin1String(c.modeKey);
        window().ApplyLanguage();
        EXPECT_EQ(box->text(), unique("Controller", c.textKey)) << c.modeKey;
    }
    box->setText(QStringLiteral("as it was"));
    // The mode key must match exactly, case included. "onlinemodecom", "Online" and the text key's
    // own spelling all leave the box as it was.
    for (const char *other : {"onlinemodecom", "Online", "OnlineModeCom"}) {
        ctx().session.CommunicationMode = QLatin1String(other);
        window().ApplyLanguage();
        EXPECT_EQ(box->text(), QStringLiteral("as it was")) << other;
    }
}

TEST_F(LanguageTexts, BuiltInEnglishCaptionsKeepTheirQuirks)
{
    // No language file is written, so these are the built-in English captions, odd casing and all.
    start(ControllerKind::EthernetSlot);
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuWindows"))->text(), QStringLiteral("Windows"));
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuTimerInterval"))->text(),
              QStringLiteral("timer Interval"));
    EXPECT_EQ(window().menus().item(QStringLiteral("mnuClientTools_UDPSearch"))->text(),
              QStringLiteral("Search"));
    // Before a controller with AO power-on values is known the AO captions read "(Dec)".
    EXPECT_EQ(gui::controlText(window().findChild<QLabel *>(QStringLiteral("labAOPowerOn1"))),
              QStringLiteral("Power-on(Dec)"));
}

TEST_F(LanguageTexts, LookupCases)
{
    // This file has a duplicate Help key, an empty Exit key and a literal "[cr]". It has no [WDT]
    // section and no Description key.
    writeFile(QStringLiteral("Language/Test.ini"),
              "[Main]\r\nHelp=First\r\nHelp=Second\r\nExit=\r\n[IPFilter]\r\nSet=a[cr]b\r\n");
    // config.ini picks the Test file on start. Its [Main] Scale entry is not read by any check in
    // this test.
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\n[language]\r\nlanguage=Test\r\n");
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    // A key missing from the chosen file falls back to the English text.
    EXPECT_EQ(w.Lng_Getkey(QStringLiteral("WDT"), QStringLiteral("WDTDuration_Sec")),
              QStringLiteral("Watchdog Timer Duration(sec)"));
    const QString description = w.Lng_Getkey(QStringLiteral("IPFilter"), QStringLiteral("Description"));
    // The English description has three lines, split on CRLF.
    EXPECT_EQ(description.split(QStringLiteral("\r\n")).size(), 3) << qPrintable(description);
    // Of two equal keys, the first one wins.
    EXPECT_EQ(w.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("Help")), QStringLiteral("First"));
    // Section and key are matched without regard to case. An empty value falls back to English, so
    // "EXIT" gives "Exit".
    EXPECT_EQ(w.Lng_Getkey(QStringLiteral("main"), QStringLiteral("EXIT")), QStringLiteral("Exit"));
    // "[cr]" in a value stays as written and is not turned into a line break.
    EXPECT_EQ(w.Lng_Getkey(QStringLiteral("IPFilter"), QStringLiteral("Set")), QStringLiteral("a[cr]b"));
    // A key that no file has gives an empty string.
    EXPECT_EQ(w.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("NoSuchKey")), QString());
    EXPECT_EQ(w.iniConfig_Getkey(QStringLiteral("language"), QStringLiteral("language")),
              QStringLiteral("Test"));
}

TEST_F(LanguageTexts, SettingsFileReaderDropsNulCharacters)
{
    start(ControllerKind::EthernetSlot);
    // A NUL byte is placed between "34" and "017". The reader must drop it and return "34017",
    // found here through lower-case section and key names.
    writeFile(QStringLiteral("MyProject/x.ini"), QByteArray("[Config]\r\nModule=34") + QByteArray(1, '\0') + "017\r\n");
    ctx().iniFile.setFileName(path(QStringLiteral("MyProject/x.ini")));
    EXPECT_EQ(window().iniFile_GetKey(QStringLiteral("config"), QStringLiteral("module")),
              QStringLiteral("34017"));
}

TEST_F(LanguageTexts, InstalledIoTablesAreReachedByTheirNames)
{
    start(ControllerKind::EthernetSlot);
    // Another kind of item view under the same names, as the address map's own widget may be.
    auto *tables = new QTabWidget;
    tables->setObjectName(QStringLiteral("sstExport"));
    auto *ai = new QTableWidget(0, 8, tables);
    ai->setObjectName(QStringLiteral("lvwAIMapping"));
    tables->addTab(ai, QStringLiteral("AI"));
    window().installIoTables(tables);
    EXPECT_EQ(window().sstExport(), tables);
    // After installing, the window holds exactly one "sstExport", so the one it had before is no
    // longer its child.
    EXPECT_EQ(window().findChildren<QTabWidget *>(QStringLiteral("sstExport")).size(), 1);

    // The window runs in English, so the installed tab and column take the English texts.
    window().ApplyLanguage();
    EXPECT_EQ(tables->tabText(0), QStringLiteral("DI Mapping"));
    EXPECT_EQ(gui::columnHeader(ai, 5), QStringLiteral("Comment"));
    // The scale's header reaches installed tables through the shared event their installer
    // connects, not through their names.
    QObject::connect(&ctx().events, &app::ControllerEvents::valueHeaderShown, ai,
                     [ai](const QString &header) { gui::setColumnHeader(ai, 4, header); });
    // Choosing decimal scale sends "Dec" through the event connected just above.
    window().mnuScaleDecimal_Click();
    EXPECT_EQ(gui::columnHeader(ai, 4), QStringLiteral("Dec"));
}
