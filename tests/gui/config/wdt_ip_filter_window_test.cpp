// The watchdog and IP whitelist dialogs in the main window, against the fake controller on
// loopback: the buttons the read-out switches, the dialogs by mode, Set and the clears.
#include "core/files/settings_file.h"
#include "core/watchdog/watchdog_results.h"
#include "gui/app/main_menus.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/widgets/control_text.h"

#include "fake_window_fixture.h"
#include "support/flow_commands.h"
#include "support/saved_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string_view>

using namespace rigwell;
using link_ethernet::testing::waitUntil;

namespace {

class ConfigDialogsTest : public rigwell::testing::FakeWindowFixture
{
protected:
    gui::ControllerDialogsView &view() { return subsystems->controllerDialogsView(); }
    gui::frmIPFilter *ipFilter() { return window().ipFilterDialog(); }
    QString text(const char *section, const char *key) { return ctx().Lng_Getkey(QLatin1String(section), QLatin1String(key)); }

    void connectSlotController()
    {
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(15000));
    }
    // The whitelist commands the fake received since `from`.
    QStringList whitelistCommands(qsizetype from = 0) const
    {
        QStringList sent;
        for (const QString &c : fake.console.commandLog.mid(from))
            if (c.startsWith(QLatin1String("19!set_ipfilter")) || c.startsWith(QLatin1String("19!get_ipfilter")))
                sent << c;
        return sent;
    }
    void setRow(int row, const char *start, const char *end, bool enabled)
    {
        ipFilter()->txtIPStart(row)->setText(QLatin1String(start));
        ipFilter()->txtIPEnd(row)->setText(QLatin1String(end));
        ipFilter()->chkEnable(row)->setChecked(enabled);
    }
    // Loads a file of these [Config] keys; then another instance saves over it: what the
    // dialogs show is what was loaded, the file is not read again.
    void loadSettingsFile(const QByteArray &config)
    {
        const QString file = path(QStringLiteral("MyProject/plant.ini"));
        // A whole file: the load checks it.
        QList<std::pair<QByteArray, QByteArray>> values{{"TotalSlot", "0"}, {"I/O Scan Version", "v1.7.0"}};
        for (const QByteArray &line : config.split('\n')) {
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                values.append({line.left(equals), line.mid(equals + 1).trimmed()});
        }
        writeFile(QStringLiteral("MyProject/plant.ini"), rigwell::testing::wholeMainConfig(values));
        subsystems->settingsFile().LoadProjectFile(file);
        app::setCommunicationMode(ctx(), state::kModeOfflineFile, file);
        writeFile(QStringLiteral("MyProject/plant.ini"),
                  "[Config]\r\nI/O Scan Version=v1.7.0\r\nWDT=999\r\nWDTEventCount=1\r\nCPUResetEvents=9\r\n"
                  "IPFilterStart0=172.16.0.1\r\nIPFilterEnd0=172.16.0.9\r\nIPFilterEnable0=0\r\n");
    }
};

// The first line of the description, without the time in front.
QString newestLine(const gui::frmWDT &dialog)
{
    return dialog.txtWDTDescription()->toPlainText().section(QLatin1Char('\n'), 0, 0).mid(8);
}

} // namespace

TEST_F(ConfigDialogsTest, WatchdogDialogReadsSetsAndClearsOverEthernet)
{
    const quint16 block[] = {3, 4, 30, 2};
    for (int i = 0; i < 4; ++i)
        fake.controller.setHoldingRegister(316 + i, block[i]);
    connectSlotController();
    ASSERT_TRUE(view().cmdWDT()->isEnabled());

    view().cmdWDT()->click();
    gui::frmWDT *dialog = view().wdtDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->txtCPUStatus()->text(), QStringLiteral("Unknow"));
    EXPECT_EQ(dialog->txtCPUResetEvents()->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->txtWDTTimer()->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->txtWDTEventCount()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->labWDTTime()->text(), text("WDT", "WDTDuration_ms"));
    EXPECT_EQ(dialog->txtWDTDescription()->toPlainText(), text("WDT", "WDTDescription_ms"));
    EXPECT_EQ(dialog->cmdWDTSet()->text(), text("WDT", "Set"));

    dialog->txtWDTTimer()->setText(QStringLiteral("6"));
    dialog->cmdWDTSet()->click();
    EXPECT_EQ(newestLine(*dialog), QStringLiteral(" Set WDT=6  OK!"));
    EXPECT_EQ(fake.controller.holdingRegister(318), 6);
    EXPECT_TRUE(dialog->cmdWDTSet()->isEnabled());

    // A refused time stays in the box for the user to correct.
    dialog->txtWDTTimer()->setText(QStringLiteral("abc"));
    dialog->cmdWDTSet()->click();
    EXPECT_EQ(newestLine(*dialog), QStringLiteral(" Set WDT abort. "));
    EXPECT_EQ(dialog->txtWDTTimer()->text(), QStringLiteral("abc"));
    EXPECT_EQ(fake.controller.holdingRegister(318), 6);

    // A time the controller refuses is not kept: the box shows the confirmed time again.
    fake.controller.addException(6, 318, 4, 1);
    dialog->txtWDTTimer()->setText(QStringLiteral("777"));
    dialog->cmdWDTSet()->click();
    EXPECT_EQ(newestLine(*dialog), QStringLiteral(" Set WDT error! 777 was refused (exception 4)."));
    EXPECT_EQ(dialog->txtWDTTimer()->text(), QStringLiteral("6"));
    EXPECT_EQ(ctx().state.WDTDuration, 6);

    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    dialog->cmdWDTEventCountClear()->click();
    // Asked first, No the default: a Return does not clear the count.
    ASSERT_FALSE(f.prompter.prompts().isEmpty());
    EXPECT_EQ(f.prompter.prompts().last().buttons, platform::MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(newestLine(*dialog), QStringLiteral(" Clear WDT event counts ok!"));
    EXPECT_EQ(fake.controller.holdingRegister(319), 0);
    EXPECT_EQ(dialog->txtWDTEventCount()->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog->txtWDTDescription()->toPlainText().endsWith(text("WDT", "WDTDescription_ms")));

    // Closing unloads it; the next opening starts afresh with a new read.
    dialog->cmdClose()->click();
    ASSERT_TRUE(waitUntil([&] { return view().wdtDialog() == nullptr; }));
    EXPECT_TRUE(subsystems->modbusTcpLink().watchdog().log().isEmpty());
    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    EXPECT_EQ(view().wdtDialog()->txtWDTEventCount()->text(), QStringLiteral("0"));
    EXPECT_EQ(view().wdtDialog()->txtWDTDescription()->toPlainText(), text("WDT", "WDTDescription_ms"));
}

// The watchdog values a settings file gets are the last read or confirmed set, kept after the
// dialog has closed.
TEST_F(ConfigDialogsTest, SaveWithTheWatchdogDialogClosedHoldsTheLastValues)
{
    const quint16 block[] = {1, 4, 30, 2};
    for (int i = 0; i < 4; ++i)
        fake.controller.setHoldingRegister(316 + i, block[i]);
    connectSlotController();
    const auto saved = [&] {
        const QString file = path(QStringLiteral("wdt.ini"));
        EXPECT_TRUE(subsystems->settingsFile().saveSettings(file)) << subsystems->settingsFile().lastError().toStdString();
        return readFile(QStringLiteral("wdt.ini"));
    };

    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    view().wdtDialog()->cmdClose()->click();
    ASSERT_TRUE(waitUntil([&] { return view().wdtDialog() == nullptr; }));
    QByteArray file = saved();
    for (const char *line : {"\r\nWDT=30\r\n", "\r\nWDTEventCount=2\r\n", "\r\nCPUStatus=By Power-on\r\n",
                             "\r\nCPUResetEvents=4\r\n"})
        EXPECT_TRUE(file.contains(line)) << line << "\n" << file.toStdString();

    // A set the controller confirmed is the time kept.
    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    view().wdtDialog()->txtWDTTimer()->setText(QStringLiteral("6"));
    view().wdtDialog()->cmdWDTSet()->click();
    ASSERT_EQ(fake.controller.holdingRegister(318), 6);
    view().wdtDialog()->cmdClose()->click();
    ASSERT_TRUE(waitUntil([&] { return view().wdtDialog() == nullptr; }));
    file = saved();
    EXPECT_TRUE(file.contains("\r\nWDT=6\r\n")) << file.toStdString();
}

TEST_F(ConfigDialogsTest, WatchdogLabelsInSecondsBeforeIoLibrary170)
{
    fake.controller.setVersions(fake::FakeVersions{176, 165});
    connectSlotController();
    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    EXPECT_EQ(view().wdtDialog()->labWDTTime()->text(), text("WDT", "WDTDuration_Sec"));
    EXPECT_EQ(view().wdtDialog()->txtWDTDescription()->toPlainText(), text("WDT", "WDTDescription_Sec"));
    // Below 170 the controller keeps no whitelist.
    EXPECT_FALSE(view().cmdIPFilter()->isVisible());
}

TEST_F(ConfigDialogsTest, WatchdogOffLineShowsTheFileTexts)
{
    openWindow(app::ControllerKind::EthernetSlot);
    EXPECT_FALSE(view().cmdWDT()->isEnabled());
    loadSettingsFile("WDT=250\r\nWDTEventCount=7\r\nCPUResetEvents=1\r\n");
    view().cmdWDT_Click();
    gui::frmWDT *dialog = view().wdtDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->txtWDTTimer()->text(), QStringLiteral("250"));
    EXPECT_EQ(dialog->txtWDTEventCount()->text(), QStringLiteral("7"));
    EXPECT_EQ(dialog->txtCPUResetEvents()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->txtCPUStatus()->text(), QString());
    // Nothing can be set off line.
    dialog->txtWDTTimer()->setText(QStringLiteral("9"));
    dialog->cmdWDTSet()->click();
    EXPECT_FALSE(dialog->txtWDTDescription()->toPlainText().contains(QStringLiteral("Set WDT")));
}

TEST_F(ConfigDialogsTest, WhitelistSetSendsTheRowsAndShowsWhatTheControllerHolds)
{
    fake.console.ipFilter[0] = fake::FakeIpFilterRow{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), 1};
    connectSlotController();
    ASSERT_TRUE(view().cmdIPFilter()->isVisible());
    EXPECT_EQ(ipFilter()->txtIPStart(0)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(ipFilter()->chkEnable(0)->isChecked());
    EXPECT_EQ(view().ipFilterSettings().pcAddress(), QStringLiteral("127.0.0.1"));

    view().cmdIPFilter()->click();
    ASSERT_TRUE(ipFilter()->isVisible());
    EXPECT_TRUE(ipFilter()->cmdSetIPFilter()->isEnabled());

    setRow(1, "10.1.2.1", "10.1.2.9", true);
    // What the controller answers for row 5 is what the dialog shows afterwards; as it differs
    // from the row written, the Set fails naming it, after reading the row once more.
    fake.console.setReply(QStringLiteral("19!get_ipfilter 5"), QStringLiteral("5 10.9.9.1 10.9.9.2 1"));
    const qsizetype before = fake.console.commandLog.size();
    ipFilter()->cmdSetIPFilter()->click();

    const QStringList expected{
        QStringLiteral("19!set_ipfilter 0 127.0.0.1 127.0.0.9 1"), QStringLiteral("19!set_ipfilter 1 10.1.2.1 10.1.2.9 1"),
        QStringLiteral("19!set_ipfilter 2 0.0.0.0 0.0.0.0 0"),     QStringLiteral("19!set_ipfilter 3 0.0.0.0 0.0.0.0 0"),
        QStringLiteral("19!set_ipfilter 4 0.0.0.0 0.0.0.0 0"),     QStringLiteral("19!set_ipfilter 5 0.0.0.0 0.0.0.0 0"),
        QStringLiteral("19!set_ipfilter_active 1"),                QStringLiteral("19!get_ipfilter"),
        QStringLiteral("19!get_ipfilter 0"),                       QStringLiteral("19!get_ipfilter 1"),
        QStringLiteral("19!get_ipfilter 2"),                       QStringLiteral("19!get_ipfilter 3"),
        QStringLiteral("19!get_ipfilter 4"),                       QStringLiteral("19!get_ipfilter 5"),
        QStringLiteral("19!get_ipfilter 5")};
    EXPECT_EQ(whitelistCommands(before), expected);
    EXPECT_TRUE(ctx().status.text().endsWith(QStringLiteral(
        "whitelist row 5: the controller holds 10.9.9.1 - 10.9.9.2 enabled, not 0.0.0.0 - 0.0.0.0 disabled")))
        << ctx().status.text().toStdString();
    EXPECT_EQ(fake.console.ipFilter[1].start, QStringLiteral("10.1.2.1"));
    EXPECT_TRUE(fake.console.ipFilterActive);
    EXPECT_EQ(ctx().state.IPFilterEnd[1], QStringLiteral("10.1.2.9"));
    EXPECT_EQ(ctx().state.IPFilterEnable[1], 1);
    EXPECT_EQ(ipFilter()->txtIPStart(5)->text(), QStringLiteral("10.9.9.1"));
    EXPECT_TRUE(ipFilter()->chkEnable(5)->isChecked());
    EXPECT_EQ(ctx().state.IPFilterStart[5], QStringLiteral("10.9.9.1"));
    EXPECT_TRUE(ipFilter()->labWarning()->isHidden());
    EXPECT_TRUE(ipFilter()->cmdSetIPFilter()->isEnabled());
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

// The dialog opens with the red warning only where an enabled row leaves the PC out.
TEST_F(ConfigDialogsTest, WhitelistDialogOpensWithTheWarningTheRowsCallFor)
{
    connectSlotController();
    view().cmdIPFilter()->click();
    ASSERT_TRUE(ipFilter()->isVisible());
    EXPECT_FALSE(ipFilter()->labWarning()->isVisible()) << "the controller's rows: none enabled";
    const struct
    {
        const char *label;
        const char *start, *end;
        bool enabled;
        bool warningShown;
    } cases[] = {
        {"no row enabled", "192.168.1.1", "192.168.1.50", false, false},
        {"an enabled row holds the PC", "127.0.0.1", "127.0.0.9", true, false},
        {"the enabled row leaves the PC out", "192.168.1.1", "192.168.1.50", true, true},
    };
    for (const auto &c : cases) {
        ipFilter()->close();
        for (int row = 0; row < gui::frmIPFilter::kRows; ++row)
            setRow(row, "0.0.0.0", "0.0.0.0", false);
        setRow(0, c.start, c.end, c.enabled);
        view().cmdIPFilter()->click();
        EXPECT_EQ(ipFilter()->labWarning()->isVisible(), c.warningShown) << c.label;
    }
}

TEST_F(ConfigDialogsTest, WhitelistCheckStopsOrAsksBeforeSending)
{
    connectSlotController();
    view().cmdIPFilter()->click();
    const QString question = text("Message", "Your_IP_Address_Is_Not_In_The_Whitelist_Proceed") + QStringLiteral("127.0.0.1");
    const QString warning = QStringLiteral("Your IP 127.0.0.1 is not in the whitelist.");
    const struct
    {
        const char *label;
        std::function<void()> rows;
        QString prompt;      // the one message expected
        bool warningShown;
        QList<int> redRows;
    } cases[] = {
        {"PC outside every range", [&] { setRow(0, "192.168.1.1", "192.168.1.50", true); }, question, true, {}},
        {"only a disabled row holds the PC",
         [&] {
             setRow(0, "127.0.0.1", "127.0.0.9", false);
             setRow(1, "192.168.1.1", "192.168.1.50", true);
         },
         question, true, {}},
        {"a range over two networks", [&] { setRow(2, "192.168.1.10", "192.168.2.20", true); },
         text("Message", "Some_IP_Settings_Are_Incorrect"), false, {2}},
        {"an empty row", [&] { setRow(3, "", "", false); }, text("Message", "Some_IP_Settings_Are_Incorrect"), false,
         {3}},
    };
    for (const auto &c : cases) {
        for (int row = 0; row < gui::frmIPFilter::kRows; ++row)
            setRow(row, "0.0.0.0", "0.0.0.0", false);
        ipFilter()->labWarning()->hide();
        c.rows();
        prompter().queueAnswer(platform::MessageAnswer::No);
        const qsizetype before = fake.console.commandLog.size();
        const qsizetype prompts = prompter().prompts().size();
        ipFilter()->cmdSetIPFilter()->click();

        EXPECT_TRUE(whitelistCommands(before).isEmpty()) << c.label;
        ASSERT_EQ(prompter().prompts().size(), prompts + 1) << c.label;
        const auto &shown = prompter().prompts().last();
        EXPECT_EQ(shown.text, c.prompt) << c.label;
        if (c.warningShown) {
            EXPECT_EQ(shown.title, QStringLiteral("Warning")) << c.label;
            EXPECT_EQ(shown.buttons, platform::MessageButtons::YesNo) << c.label;
            EXPECT_EQ(ipFilter()->labWarning()->text(), warning) << c.label;
        }
        EXPECT_EQ(!ipFilter()->labWarning()->isHidden(), c.warningShown) << c.label;
        for (int row = 0; row < gui::frmIPFilter::kRows; ++row) {
            const bool red = c.redRows.contains(row);
            EXPECT_EQ(gui::frmIPFilter::isPaintedWrong(ipFilter()->txtIPStart(row)), red) << c.label << row;
            EXPECT_EQ(gui::frmIPFilter::isPaintedWrong(ipFilter()->txtIPEnd(row)), red) << c.label << row;
            EXPECT_EQ(ipFilter()->txtIPEnd(row)->palette().color(QPalette::Base) == QColor(Qt::red), red)
                << c.label << row;
        }
        if (::testing::Test::HasFailure())
            return;
    }

    // Every row disabled: nothing filters, so no warning and no question; the set goes out.
    for (int row = 0; row < gui::frmIPFilter::kRows; ++row)
        setRow(row, "0.0.0.0", "0.0.0.0", false);
    const qsizetype prompts = prompter().prompts().size();
    const qsizetype before = fake.console.commandLog.size();
    ipFilter()->cmdSetIPFilter()->click();
    EXPECT_EQ(prompter().prompts().size(), prompts);
    EXPECT_EQ(whitelistCommands(before).size(), 14);
}

TEST_F(ConfigDialogsTest, WhitelistByMode)
{
    openWindow(app::ControllerKind::EthernetSlot);
    app::setCommunicationMode(ctx(), state::kModeOnlineCom);
    view().cmdIPFilter_Click();
    EXPECT_EQ(prompter().messageTexts(), QStringList{text("Message", "Not_Supported")});
    EXPECT_FALSE(ipFilter()->isVisible());

    app::setCommunicationMode(ctx(), state::kModeOffline);
    view().cmdIPFilter_Click();
    EXPECT_FALSE(ipFilter()->isVisible());

    loadSettingsFile("IPFilterStart0=10.0.0.1\r\nIPFilterEnd0=10.0.0.20\r\nIPFilterEnable0=1\r\n"
                      "IPFilterStart1=10.0.1.1\r\nIPFilterEnd1=10.0.1.2\r\nIPFilterEnable1=\r\n");
    view().cmdIPFilter_Click();
    ASSERT_TRUE(ipFilter()->isVisible());
    EXPECT_FALSE(ipFilter()->cmdSetIPFilter()->isEnabled());
    EXPECT_EQ(ipFilter()->txtIPEnd(0)->text(), QStringLiteral("10.0.0.20"));
    EXPECT_TRUE(ipFilter()->chkEnable(0)->isChecked());
    EXPECT_EQ(ipFilter()->txtIPStart(1)->text(), QStringLiteral("10.0.1.1"));
    EXPECT_FALSE(ipFilter()->chkEnable(1)->isChecked());
    EXPECT_EQ(ipFilter()->txtIPStart(2)->text(), QString());
    EXPECT_EQ(ctx().state.IPFilterStart[0], QStringLiteral("10.0.0.1"));
    EXPECT_EQ(ctx().state.IPFilterEnable[1], 0);
}

TEST_F(ConfigDialogsTest, WhitelistSetStopsWhenTheControllerDoesNotAnswer)
{
    fake.console.ipFilter[0] = fake::FakeIpFilterRow{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), 1};
    connectSlotController();
    view().cmdIPFilter()->click();
    view().ipFilterSettings().setLimitMs(500);
    fake.console.addConsoleFault(QStringLiteral("set_ipfilter"), fake::LinkFault{fake::LinkFault::Action::Silent, 0, 0, 1});
    setRow(1, "10.1.2.1", "10.1.2.9", true);
    const qsizetype before = fake.console.commandLog.size();
    ipFilter()->cmdSetIPFilter()->click();

    // The first row got no reply: no more rows are set; the rows are read back, since a lost
    // reply may follow a row the controller took, and the state holds what it holds.
    EXPECT_EQ(rigwell::testing::flowCommands(whitelistCommands(before), subsystems->ethernetLink().wsk3500()),
              (QStringList{"19!set_ipfilter 0 127.0.0.1 127.0.0.9 1", "19!get_ipfilter 0", "19!get_ipfilter 1",
                           "19!get_ipfilter 2", "19!get_ipfilter 3", "19!get_ipfilter 4", "19!get_ipfilter 5"}));
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("Set IP Filter stopped"))) << ctx().status.text().toStdString();
    EXPECT_EQ(ctx().state.IPFilterStart[0], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ctx().state.IPFilterEnable[0], 1);
    EXPECT_NE(ipFilter()->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(ipFilter()->cmdSetIPFilter()->isEnabled());

    // A closed console sends nothing.
    subsystems->ethernetLink().cmdDisconnect_Click();
    const qsizetype after = fake.console.commandLog.size();
    ipFilter()->cmdSetIPFilter()->click();
    EXPECT_EQ(fake.console.commandLog.size(), after);
}

// A row the controller refuses ends the sets with a line naming the row; the rows are read back,
// so the dialog and the state show what the controller holds, and no "ok" line follows.
TEST_F(ConfigDialogsTest, RefusedWhitelistRowIsReportedAndTheRowsReadBack)
{
    fake.console.ipFilter[0] = fake::FakeIpFilterRow{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), 1};
    connectSlotController();
    view().cmdIPFilter()->click();
    fake.console.addConsoleFault(QStringLiteral("set_ipfilter"), fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
    setRow(0, "127.0.0.1", "127.0.0.20", true);
    const qsizetype before = fake.console.commandLog.size();
    ipFilter()->cmdSetIPFilter()->click();

    const QStringList sent = whitelistCommands(before);
    EXPECT_EQ(sent.first(), QStringLiteral("19!set_ipfilter 0 127.0.0.1 127.0.0.20 1"));
    EXPECT_EQ(sent.filter(QStringLiteral("19!set_ipfilter ")).size(), 1);
    EXPECT_EQ(sent.last(), QStringLiteral("19!get_ipfilter 5"));
    EXPECT_TRUE(ctx().status.text().endsWith(
        QStringLiteral(" Set IP Filter stopped: the controller refused row 0 (127.0.0.1 - 127.0.0.20)")))
        << ctx().status.text().toStdString();
    EXPECT_EQ(ctx().state.IPFilterEnd[0], QStringLiteral("127.0.0.9"));
    EXPECT_EQ(ipFilter()->txtIPEnd(0)->text(), QStringLiteral("127.0.0.9"));
}

// A refused row whose read-back is refused too: the line names both, not only the refusal.
TEST_F(ConfigDialogsTest, RefusedWhitelistRowThatCannotBeReadBackSaysSo)
{
    connectSlotController();
    view().cmdIPFilter()->click();
    fake.console.addConsoleFault(QStringLiteral("set_ipfilter"), fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
    fake.console.addConsoleFault(QStringLiteral("19!get_ipfilter 0"), fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, -1});
    setRow(0, "127.0.0.1", "127.0.0.20", true);
    ipFilter()->cmdSetIPFilter()->click();

    const QString line = ctx().status.text();
    EXPECT_TRUE(line.contains(QStringLiteral("the controller refused row 0 (127.0.0.1 - 127.0.0.20)"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("; not read back: row 0 (it keeps the values read before)"))) << line.toStdString();
}

// The whitelist's Set says "ok" once, after every row it wrote was read back: the controller's
// acknowledgements of the rows and of the activation are no confirmation.
TEST_F(ConfigDialogsTest, WhitelistSaysOkOnlyAfterItsReadBack)
{
    connectSlotController();
    view().cmdIPFilter()->click();
    QStringList trail;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                     [&](const QString &command) { trail << QStringLiteral("> ") + command; });
    QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                     [&](const QString &line) { trail << QStringLiteral("= ") + line; });
    setRow(1, "127.0.0.1", "127.0.0.9", true);
    ipFilter()->cmdSetIPFilter()->click();

    const qsizetype lastRead = trail.lastIndexOf(QStringLiteral("> 19!get_ipfilter 5"));
    ASSERT_GE(lastRead, 0) << trail.join(QLatin1Char('\n')).toStdString();
    for (const QString &event : trail.mid(0, lastRead))
        EXPECT_FALSE(event.startsWith(QLatin1String("= ")) && event.contains(QLatin1String("Set IP")))
            << event.toStdString();
    EXPECT_TRUE(ctx().status.text().endsWith(QStringLiteral("Set IP Filter ok"))) << ctx().status.text().toStdString();
    EXPECT_EQ(fake.console.ipFilter[1].end, QStringLiteral("127.0.0.9"));
}

// WDT clicked while the whitelist's Set waits (the dialog is not modal, the window usable): its
// read would store the block inside another flow's wait; the runner refuses it with a line, and
// nothing is read or shown.
TEST_F(ConfigDialogsTest, WatchdogClickedDuringAnotherFlowIsRefused)
{
    connectSlotController();
    view().cmdIPFilter()->click();
    int blockReads = 0;
    QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged, [&](const fake::RequestLogEntry &e) {
        blockReads += e.function == 3 && e.address == 316 ? 1 : 0;
    });
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&](const QString &line) { lines << line; });
    fake.console.addConsoleFault(QStringLiteral("set_ipfilter"), {fake::LinkFault::Action::Delay, 400, 0, 1});
    bool shown = true;
    QTimer::singleShot(100, [&] {
        view().cmdWDT()->click();
        shown = view().wdtDialog() != nullptr;
    });
    ipFilter()->cmdSetIPFilter()->click();

    EXPECT_FALSE(shown);
    EXPECT_EQ(blockReads, 0);
    EXPECT_FALSE(lines.filter(QStringLiteral("Watchdog was not started: ")).isEmpty()) << lines.join('|').toStdString();
    // Free again: the next click reads and opens.
    view().cmdWDT()->click();
    EXPECT_EQ(blockReads, 1);
    ASSERT_NE(view().wdtDialog(), nullptr);
    EXPECT_TRUE(view().wdtDialog()->isVisible());
}

// The dialogs show one controller's values: Disconnect and a lost console link take them away,
// so no Set or Clear is left that silently sends nothing.
TEST_F(ConfigDialogsTest, WatchdogAndWhitelistDialogsCloseWhenTheLinkEnds)
{
    const struct {
        const char *name;
        std::function<void()> end;
    } cases[] = {
        {"Disconnect", [this] { subsystems->ethernetLink().cmdDisconnect_Click(); }},
        {"lost link", [this] { fake.consoleServer.dropConnections(); }},
    };
    openWindow(app::ControllerKind::EthernetSlot);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connectToFake(15000));
        view().cmdWDT()->click();
        ASSERT_NE(view().wdtDialog(), nullptr);
        view().cmdIPFilter()->click();
        ASSERT_TRUE(ipFilter()->isVisible());

        c.end();
        ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }));
        EXPECT_TRUE(waitUntil([&] { return view().wdtDialog() == nullptr; }));
        EXPECT_FALSE(ipFilter()->isVisible());
        // The next opening, off line, shows nothing of the controller before.
        view().cmdWDT()->click();
        if (gui::frmWDT *dialog = view().wdtDialog()) {
            EXPECT_TRUE(dialog->txtWDTTimer()->text().isEmpty());
            dialog->cmdClose()->click();
        }
    }
}

// The captions of a user's language file, each longer than the screen is wide: every one shows
// its start and "…" inside its control, with the whole caption as tool tip, and the dialogs stay
// on the screen.
TEST_F(ConfigDialogsTest, LongLanguageCaptionsShowTheirStartAndTheWholeAsToolTip)
{
    const QString filler = QStringLiteral(" des Überwachungszeitgebers der Steuerung").repeated(8);
    const auto caption = [&](const char *key) { return QLatin1String(key) + filler; };
    const struct {
        const char *section;
        const char *key;
        const char *control;
    } captions[] = {
        {"WDT", "CPUStatus", "labCPUStatus"},
        {"WDT", "CPUResetEventCount", "labCPUResetEvents"},
        {"WDT", "WDTDuration_ms", "labWDTTime"},
        {"WDT", "WDTResetEventCount", "labWDTEventCount"},
        {"WDT", "Clear", "cmdWDTEventCountClear"},
        {"WDT", "Set", "cmdWDTSet"},
        {"WDT", "Close", "cmdClose"},
        {"IPFilter", "WhileList", "labWhiteList"},
        {"IPFilter", "Set", "cmdSetIPFilter"},
    };
    QByteArray file;
    for (const char *section : {"WDT", "IPFilter"}) {
        file += QByteArray("[") + section + "]\r\n";
        for (const auto &c : captions)
            if (qstrcmp(c.section, section) == 0)
                file += QByteArray(c.key) + '=' + caption(c.key).toUtf8() + "\r\n";
    }
    writeFile(QStringLiteral("Language/Long.ini"), file);
    writeFile(QStringLiteral("config.ini"), "[language]\r\nlanguage=Long\r\n");
    connectSlotController();
    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    view().cmdIPFilter()->click();
    QCoreApplication::processEvents();

    for (const auto &c : captions) {
        SCOPED_TRACE(c.control);
        QWidget *dialog = qstrcmp(c.section, "WDT") == 0 ? static_cast<QWidget *>(view().wdtDialog()) : ipFilter();
        ASSERT_TRUE(dialog->isVisible());
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << dialog->frameGeometry().width() << " on " << screen.width();
        auto *control = dialog->findChild<QWidget *>(QLatin1String(c.control));
        ASSERT_NE(control, nullptr);
        const auto *label = qobject_cast<QLabel *>(control);
        const QString shown = label ? label->text() : qobject_cast<QAbstractButton *>(control)->text();
        const QString whole = caption(c.key);
        EXPECT_TRUE(shown.size() > 1 && shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)))
            << shown.toStdString();
        EXPECT_LE(control->fontMetrics().horizontalAdvance(shown), control->width()) << shown.toStdString();
        EXPECT_EQ(control->toolTip(), whole);
    }

    // Back to English while the whitelist dialog is open: its captions show whole again.
    window().menus().languageItems().first()->trigger();
    QCoreApplication::processEvents();
    for (const char *key : {"WhileList", "Set"}) {
        SCOPED_TRACE(key);
        const QString english = text("IPFilter", key).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QWidget *control = key == std::string_view("Set") ? static_cast<QWidget *>(ipFilter()->cmdSetIPFilter())
                                                           : ipFilter()->findChild<QLabel *>(QStringLiteral("labWhiteList"));
        const auto *label = qobject_cast<QLabel *>(control);
        EXPECT_EQ(label ? label->text() : static_cast<QPushButton *>(control)->text(), english);
        EXPECT_TRUE(control->toolTip().isEmpty()) << control->toolTip().toStdString();
    }
}

// The English captions of the dialogs a layout places, at the size the dialogs open with on a
// screen that has room for them (96 DPI here, 192 DPI in the CMake entry): each shows whole,
// with no "…" and no tool tip of the fitting.
TEST_F(ConfigDialogsTest, EnglishCaptionsShowWholeAtTheDialogsOpeningSize)
{
    const auto expectWhole = [](QWidget *dialog) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        ASSERT_TRUE(dialog->isVisible());
        QList<QWidget *> captions;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            captions << label;
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            captions << button;
        for (QWidget *control : captions) {
            if (!control->isVisible())
                continue;
            SCOPED_TRACE(control->objectName().toStdString());
            const auto *label = qobject_cast<QLabel *>(control);
            const QString shown = label ? label->text() : qobject_cast<QAbstractButton *>(control)->text();
            EXPECT_EQ(shown, gui::controlText(control)) << dialog->width() << " px wide";
            EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(control->toolTip().isEmpty()) << control->toolTip().toStdString();
        }
    };
    connectSlotController();
    // An enabled row that leaves the PC out: the red warning shows too.
    setRow(0, "192.168.1.1", "192.168.1.50", true);
    // The main window drawn off screen (as a screen shot does) lays out its hidden dialogs too.
    window().grab();
    view().cmdWDT()->click();
    ASSERT_NE(view().wdtDialog(), nullptr);
    view().cmdIPFilter()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ipFilter()->labWarning()->isVisible());
    expectWhole(view().wdtDialog());
    expectWhole(ipFilter());
    // The English descriptions show whole too, without scrolling.
    EXPECT_EQ(ipFilter()->txtDescription()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view().wdtDialog()->txtWDTDescription()->verticalScrollBar()->maximum(), 0);

    // Narrowed by the user through the window manager, closed and opened again: it opens at its
    // own size again.
    auto *caption = ipFilter()->findChild<QLabel *>(QStringLiteral("labWhiteList"));
    ipFilter()->windowHandle()->resize(ipFilter()->minimumWidth(), ipFilter()->height());
    ASSERT_TRUE(waitUntil([&] { return caption->text().endsWith(QChar(0x2026)); })) << ipFilter()->width();
    ipFilter()->close();
    view().cmdIPFilter()->click();
    QCoreApplication::processEvents();
    expectWhole(ipFilter());
}
