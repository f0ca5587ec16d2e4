// Settings files through the real window: File > Load Settings shows a file off line on the
// window's controls, Config Text opens its report, Save Settings writes the file and its exports
// or says why it could not, and the toolbar's default save and load give back what was saved.
#include "support/writable_state.h"
#include "core/files/settings_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/gateway_panel.h"
#include "gui/files/settings_file_view.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"
#include "support/golden_settings.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

class SettingsFileWindowTest : public MainWindowFixture
{
protected:
    void open()
    {
        create(app::ControllerKind::EthernetSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().showKindControls();
    }
    // A golden file of the core tests, placed in the project folder.
    QString placeGolden(const char *name, const QString &as)
    {
        const QByteArray bytes = rigwell::testing::goldenSettings(QLatin1String(name));
        EXPECT_NE(bytes, "<missing>") << name;
        writeFile(QStringLiteral("MyProject/") + as, bytes);
        return path(QStringLiteral("MyProject/") + as);
    }
    QPushButton *cmdConfigText() { return window().findChild<QPushButton *>(QStringLiteral("cmdConfigText")); }

    ~SettingsFileWindowTest() override { subsystems.reset(); }

    std::unique_ptr<gui::Subsystems> subsystems;
};

TEST_F(SettingsFileWindowTest, LoadShowsTheFileOffLineAndConfigTextOpensItsReport)
{
    open();
    const QString file = placeGolden("digital_m176_io176.ini", QStringLiteral("Plant.ini"));
    ASSERT_NE(cmdConfigText(), nullptr);
    EXPECT_FALSE(cmdConfigText()->isVisibleTo(&window()));

    prompter().queueFile(file);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));

    gui::ControllerFrame &frame = window().controllerFrame();
    EXPECT_EQ(frame.txtIP()->text(), QStringLiteral("192.168.0.5"));
    EXPECT_EQ(frame.title(), QStringLiteral("Q-3431  NetID=1  Alias=Line 4"));
    EXPECT_EQ(frame.txtModbusLibVersion()->text(), QStringLiteral("v1.7.6 [Aug 28 2024]"));
    EXPECT_EQ(frame.txtCommunicationMode()->text(), QStringLiteral("Offline Mode (File)"));
    EXPECT_EQ(frame.txtCommunicationMode()->toolTip(), file);
    EXPECT_EQ(window().slotPanel().Tag(0), QStringLiteral("34054"));
    EXPECT_EQ(window().slotPanel().Tag(3), QStringLiteral("3550"));
    EXPECT_EQ(ctx().session.CurrentSlot, 0);
    EXPECT_EQ(window().fme4988E().txtAlias()->text(), QStringLiteral("Line 4"));
    // The COM part: port 2 is not the user's on this controller.
    QComboBox *ports = window().fme4988E().cboCOMPort();
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(window().fme4988E().txtStationPerCOMPort()->text(), QStringLiteral("10"));
    // Rebuilt from the file: two modules of 8 DO, five DI counters, the reset coil.
    EXPECT_EQ(ctx().state.DOTotal, 8 + 8 + 5 + 1);

    ASSERT_TRUE(cmdConfigText()->isVisibleTo(&window()));
    cmdConfigText()->click();
    EXPECT_EQ(f.documents.opened(), QStringList{path(QStringLiteral("MyProject/Plant.txt"))});
}

// The typed address and the library version are kept once, in core: a loaded file changes what
// the window shows and what the exports write together, and typing afterwards wins again.
// The loaded file's address is shown in the box and names the controller in the exports; an
// address typed later is only the input of the next Connect and names nothing.
TEST_F(SettingsFileWindowTest, LoadedAddressIsWhatTheWindowShowsAndTheExportsWrite)
{
    open();
    gui::ControllerFrame &frame = window().controllerFrame();
    frame.txtIP()->setText(QStringLiteral("10.9.9.9"));
    prompter().queueFile(placeGolden("digital_m176_io176.ini", QStringLiteral("Plant.ini")));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));

    const auto report = [this] {
        EXPECT_TRUE(subsystems->mappingExport().ExportMappingText(path(QStringLiteral("Check.txt"))));
        return QString::fromUtf8(readFile(QStringLiteral("Check.txt")));
    };
    EXPECT_EQ(frame.txtIP()->text(), QStringLiteral("192.168.0.5"));
    EXPECT_EQ(ctx().session.IPText, QStringLiteral("192.168.0.5"));
    EXPECT_EQ(ctx().session.ModbusLibVersionText, frame.txtModbusLibVersion()->text());
    QString text = report();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nIP address: 192.168.0.5\r\n"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nModbus firmware version: v1.7.6 [Aug 28 2024]\r\n")));

    frame.txtIP()->setText(QStringLiteral("10.1.1.1"));
    text = report();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nIP address: 192.168.0.5\r\n"))) << text.left(300).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("10.1.1.1")));
    EXPECT_TRUE(subsystems->mappingExport().jsonText().find("\"ip_address\": \"192.168.0.5\"") != std::string::npos);
}

TEST_F(SettingsFileWindowTest, SaveWritesTheFileAndItsExportsOrSaysWhyNot)
{
    open();
    prompter().queueFile(placeGolden("encoder_m165_io176.ini", QStringLiteral("Axes.ini")));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));

    const QString saved = path(QStringLiteral("MyProject/Copy.ini"));
    prompter().queueFile(saved);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileSave"));
    EXPECT_TRUE(prompter().messageTexts().isEmpty()) << qPrintable(prompter().messageTexts().join(u'|'));
    EXPECT_EQ(ctx().session.DefaultSettingsFile, saved);
    // What was loaded is saved (the watchdog's values come from its dialog, not shown here).
    const QByteArray copy = readFile(QStringLiteral("MyProject/Copy.ini"));
    const QByteArray loaded = readFile(QStringLiteral("MyProject/Axes.ini"));
    EXPECT_EQ(copy.mid(copy.indexOf("AIFilterFIFO=")), loaded.mid(loaded.indexOf("AIFilterFIFO=")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("MyProject/Copy.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("MyProject/Copy.json"))));

    ctx().iniFile.setFileWriter([](const QString &, const QByteArray &, QString *error) {
        *error = QStringLiteral("the disk is full");
        return false;
    });
    prompter().queueFile(saved);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileSaveAs"));
    EXPECT_EQ(prompter().messageTexts(), QStringList{QStringLiteral("Save file error: Cannot write %1: the disk is full").arg(saved)});
    EXPECT_EQ(readFile(QStringLiteral("MyProject/Copy.ini")), copy);
}

TEST_F(SettingsFileWindowTest, DefaultSaveWritesWhatTheDefaultLoadReadsBack)
{
    open();
    prompter().queueFile(placeGolden("digital_m176_io176.ini", QStringLiteral("Source.ini")));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));
    const QString defaultFile = ctx().session.DefaultSettingsFile;

    rigwell::testing::buttonMenuEntry(window(), gui::MainToolbar::kSave, "SaveDefault")->trigger();
    const QByteArray saved = readFile(QStringLiteral("MyProject/ModBus_3E.ini"));
    const QByteArray source = readFile(QStringLiteral("MyProject/Source.ini"));
    EXPECT_EQ(saved.mid(saved.indexOf("AIFilterFIFO=")), source.mid(source.indexOf("AIFilterFIFO=")));
    EXPECT_TRUE(saved.contains("\r\nNetID=1\r\n")); // the COM part too
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("MyProject/ModBus_3E.txt"))));

    auto &s = rigwell::testing::writable(ctx());
    s.NetID = 9;
    s.COMBaudrate[1] = 1200;
    s.ChannelEnable[2][31] = 0;
    s.ModuleName[0].clear();
    rigwell::testing::buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
    EXPECT_EQ(s.NetID, 1);
    EXPECT_EQ(s.COMBaudrate[1], 115200u);
    EXPECT_EQ(s.ChannelEnable[2][31], 1);
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("34054"));
    EXPECT_EQ(window().controllerFrame().txtCommunicationMode()->toolTip(), defaultFile);
}

// Load > Default of a file that is refused, for a bad key or as no settings file: one box, and
// the window as it was: the file shown stays shown (state, mode and its tool tip), nothing closed.
TEST_F(SettingsFileWindowTest, RefusedDefaultFileLeavesTheWindowAsItWas)
{
    open();
    const QString shown = placeGolden("digital_m176_io176.ini", QStringLiteral("Shown.ini"));
    prompter().queueFile(shown);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));
    ASSERT_TRUE(prompter().messageTexts().isEmpty()) << prompter().messageTexts().join(u'|').toStdString();
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"a bad key", rigwell::testing::goldenSettings(QStringLiteral("mixed_m165_io155.ini")).replace("Offset_0=", "Offset_0=x"),
         "Offset_0 = \"x"},
        {"not a settings file", QByteArray("\xff\xfe[\0C\0", 6), "not a text file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("MyProject/Default.ini"), c.bytes);
        ctx().session.DefaultSettingsFile = path(QStringLiteral("MyProject/Default.ini"));
        calls.clear();
        const qsizetype before = prompter().messageTexts().size();
        rigwell::testing::buttonMenuEntry(window(), gui::MainToolbar::kLoad, "LoadDefault")->trigger();
        const QStringList messages = prompter().messageTexts().mid(before);
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.says))) << messages[0].toStdString();
        EXPECT_FALSE(calls.contains(QStringLiteral("cmdDisconnect_Click")));
        QLineEdit *mode = window().controllerFrame().txtCommunicationMode();
        EXPECT_EQ(mode->text(), QStringLiteral("Offline Mode (File)"));
        EXPECT_EQ(mode->toolTip(), shown);
        EXPECT_EQ(ctx().session.CommunicationModeFile, shown);
        EXPECT_EQ(ctx().state.ModuleName[0], QStringLiteral("34054"));
        EXPECT_EQ(ctx().iniFile.FileName(), shown);
    }
}

} // namespace

// Save > Default on a full disk says so in a box, as Save Settings does, and leaves no file.
TEST_F(SettingsFileWindowTest, DefaultSaveOnAFullDiskShowsABox)
{
    open();
    prompter().queueFile(placeGolden("digital_m176_io176.ini", QStringLiteral("Source.ini")));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuFileLoad"));
    ASSERT_TRUE(prompter().messageTexts().isEmpty()) << prompter().messageTexts().join(u'|').toStdString();
    ctx().iniFile.setFileWriter([](const QString &, const QByteArray &, QString *error) {
        *error = QStringLiteral("No space left on device");
        return false;
    });
    rigwell::testing::buttonMenuEntry(window(), gui::MainToolbar::kSave, "SaveDefault")->trigger();
    ctx().iniFile.setFileWriter({});
    const QStringList messages = prompter().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Save file error: "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("No space left on device"))) << messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyProject/ModBus_3E.ini"))));
    EXPECT_EQ(ctx().iniFile.FileName(), path(QStringLiteral("MyProject/Source.ini")));
}
