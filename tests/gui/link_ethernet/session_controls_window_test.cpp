// The controls that talk to the controller: while a flow waits each of them is refused with a
// line and sends nothing; off line the pages whose Set only a controller takes say why nothing
// was sent.

// The window first: the page headers bring a gui::catalogue namespace that would hide the core
// one in the window's headers.
#include "fake_window_fixture.h"
#include "flow_walk.h"
#include "trend_setup.h"
#include "link_test_support.h"

#include "core/ini/ini_file.h"
#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/counter_config_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/config/cjc_dialog.h"
#include "gui/link_ethernet/ethernet_link_view.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using namespace rigwell;
using rigwell::fake::LinkFault;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kCounterSlot = 0;  // 3580
constexpr int kDiCounterSlot = 1; // 34051
constexpr int kCjcSlot = 2;      // 34019Z

class SessionControlsTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "34051", "34019Z", "3556", "34028U"}));
        fake.console.freezeIoConfig = m_frozen;
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        ASSERT_TRUE(connectToFake(kWaitMs));
        // What the controller received, on the console and on Modbus TCP, and every status line.
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { trail << QStringLiteral("> ") + command; });
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             trail << QStringLiteral("> fc%1 %2").arg(e.function).arg(e.address);
                         });
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &line) { trail << QStringLiteral("= ") + line; });
    }

    void choose(int slot) { window().slotPanel().optSlot(slot)->click(); }
    gui::ModulePages &pages() { return window().modulePages(); }

    QStringList trail;
    bool m_frozen = true;
};

// Frozen, the window offers Monitor and Recover; not frozen, Refresh and More Info instead.
class SessionControlsWalk : public SessionControlsTest, public ::testing::WithParamInterface<bool>
{
protected:
    SessionControlsWalk() { m_frozen = GetParam(); }
};

using rigwell::testing::WalkedControl;

// While the counter defaults wait for the controller, every control that would talk to it is
// refused at once with its line, and nothing reaches the controller (on the console or on
// Modbus TCP). The dialogs and the trend window were opened before. Disconnect is left out: it
// ends the flow that waits.
TEST_P(SessionControlsWalk, EveryControlThatTalksToTheControllerIsRefusedWhileAFlowWaits)
{
    // The watchdog dialog open from before, its time typed.
    subsystems->controllerDialogsView().cmdWDT()->click();
    QPointer<gui::frmWDT> wdt = subsystems->controllerDialogsView().wdtDialog();
    ASSERT_TRUE(wdt && wdt->isVisible());
    wdt->txtWDTTimer()->setText(QStringLiteral("30"));
    // The trend with a DO channel and its dialog open; monitoring switched off again.
    QPointer<gui::monitor::ScopeWindow> scope;
    QPointer<gui::monitor::ScopeChannelInfoDialog> channel;
    ASSERT_NO_FATAL_FAILURE(rigwell::testing::openTrendOnADoChannel(window(), *subsystems, scope, channel));
    ASSERT_TRUE(subsystems->monitorCommands().isMonitoring());
    QToolButton *monitor = window().toolbar().button(gui::MainToolbar::kMonitor);
    subsystems->monitorCommands().stopMonitoring();
    // The reads already asked for end first: what goes out later is the walk's.
    ASSERT_TRUE(waitUntil([&] {
        for (int handle = modbus::tcp_handle::kPollDI; handle <= modbus::tcp_handle::kPollAO; ++handle)
            if (ctx().Modbus.IsRequestPending(handle))
                return false;
        return true;
    }, kWaitMs));
    // A DO state read, so a double click on the table would write.
    QTreeView *doTable = table(io_tables::IoTable::DO);
    ASSERT_GT(doTable->model()->rowCount(), 0);
    QTreeView *aoTable = table(io_tables::IoTable::AO);
    ASSERT_GT(aoTable->model()->rowCount(), 0);

    const auto page = [this](auto get) { return [this, get]() -> QWidget * { return get(pages()); }; };
    const std::vector<WalkedControl> controls = {
        {"Set All", page([](gui::ModulePages &p) { return p.analog().cmdSetRangeCode_All(); }),
         [this] { pages().analog().cmdSetRangeCode_All()->click(); }},
        {"3580 Set", page([](gui::ModulePages &p) { return p.counter().cmdSet3580(); }),
         [this] { pages().counter().cmdSet3580()->click(); }},
        {"34082 Set", page([](gui::ModulePages &p) { return p.counter().cmd34082Set(); }),
         [this] { pages().counter().cmd34082Set()->click(); }},
        {"3590 Set", page([](gui::ModulePages &p) { return p.encoder().cmdSet3590(); }),
         [this] { pages().encoder().cmdSet3590()->click(); }},
        {"3550 split Set", page([](gui::ModulePages &p) { return p.digital().cmdSet3550DIONum(); }),
         [this] { pages().digital().cmdSet3550DIONum()->click(); }},
        {"34K DI counter Set", page([](gui::ModulePages &p) { return p.digital().cmdSet_34K_DI_Counter(); }),
         [this] { pages().digital().cmdSet_34K_DI_Counter()->click(); }},
        {"DO power-on Set", page([](gui::ModulePages &p) { return p.digital().cmdSetDOPowerOnValue(); }),
         [this] { pages().digital().cmdSetDOPowerOnValue()->click(); }},
        {"DO safe Set", page([](gui::ModulePages &p) { return p.digital().cmdSetDOSafeValue(); }),
         [this] { pages().digital().cmdSetDOSafeValue()->click(); }},
        {"CJC", page([](gui::ModulePages &p) { return p.analog().cmdCJC(); }),
         [this] { pages().analog().cmdCJC()->click(); }},
        {"AI filter", page([](gui::ModulePages &p) { return p.analog().cmdFilterSetting(); }),
         [this] { pages().analog().cmdFilterSetting()->click(); }},
        {"Set Alias", [this] { return subsystems->ethernetLinkView().cmdAlias(); },
         [this] {
             prompter().queueInput(QStringLiteral("hall"));
             subsystems->ethernetLinkView().cmdAlias()->click();
         }},
        {"Refresh", [this] { return window().controllerFrame().cmdRefresh_3500E(); },
         [this] { window().controllerFrame().cmdRefresh_3500E()->click(); }},
        {"More Info", [this] { return window().controllerFrame().cmdMoreInfo_IO_Match_3500E(); },
         [this] { window().controllerFrame().cmdMoreInfo_IO_Match_3500E()->click(); }},
        {"Monitor", [monitor] { return monitor; }, [monitor] { monitor->click(); }},
        {"Monitor Timer Interval", [monitor] { return monitor; },
         [this] {
             prompter().queueInput(QStringLiteral("500"));
             window().toolbar().buttonMenuEntry(gui::MainToolbar::kMonitor, QStringLiteral("MonitorTimeInterval"))->trigger();
         }},
        {"DO table double click", [doTable] { return doTable; },
         [doTable] { emit doTable->doubleClicked(doTable->model()->index(0, 0)); }},
        {"TestOutput (hidden Help item)", [this] { return window().menuBar(); },
         [this] { window().hooks().mnuTest_Click(); }},
        {"AO table double click", [aoTable] { return aoTable; },
         [this, aoTable] {
             prompter().queueInput(QStringLiteral("1"));
             emit aoTable->doubleClicked(aoTable->model()->index(0, 0));
         }},
        {"Trend Add", [&scope]() -> QWidget * { return scope ? scope->cmdAdd() : nullptr; },
         [&scope] { scope->cmdAdd()->click(); }},
        {"Trend DO On", [&channel]() -> QWidget * { return channel ? channel->cmdSetDO(1) : nullptr; },
         [&channel] { channel->cmdSetDO(1)->click(); }},
        {"WDT", [this] { return subsystems->controllerDialogsView().cmdWDT(); },
         [this] { subsystems->controllerDialogsView().cmdWDT()->click(); }},
        {"WDT Set", [&wdt]() -> QWidget * { return wdt ? wdt->cmdWDTSet() : nullptr; },
         [&wdt] { wdt->cmdWDTSet()->click(); }},
        {"WDT event count Clear", [&wdt]() -> QWidget * { return wdt ? wdt->cmdWDTEventCountClear() : nullptr; },
         [&wdt] { wdt->cmdWDTEventCountClear()->click(); }},
        {"WDT reset count Clear", [&wdt]() -> QWidget * { return wdt ? wdt->cmdCPUResetEventsClear() : nullptr; },
         [&wdt] { wdt->cmdCPUResetEventsClear()->click(); }},
        {"IP Filter Set", [this] { return subsystems->controllerDialogsView().cmdIPFilter(); },
         [this] {
             subsystems->controllerDialogsView().cmdIPFilter()->click();
             window().ipFilterDialog()->cmdSetIPFilter()->click();
             window().ipFilterDialog()->close();
         }},
    };
    choose(kCounterSlot);
    const QString held = QStringLiteral("19!set3580config_default");
    fake.console.addConsoleFault(held.mid(3), {LinkFault::Action::Delay, 1500, 0, 1});
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    QStringList sentLog;
    QObject::connect(&ctx().Modbus, &modbus::ModbusMaster::requestSent,
                     [&sentLog](int handle) { sentLog << QStringLiteral("Modbus run %1").arg(handle); });
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                     [&sentLog](const QString &command) { sentLog << command; });
    QStringList faults;
    QStringList disabled;
    QStringList recover;
    QToolButton *recoverButton = window().toolbar().button(gui::MainToolbar::kRecover);
    ASSERT_EQ(recoverButton->isEnabled(), m_frozen);
    ASSERT_EQ(monitor->isEnabled(), m_frozen);
    ASSERT_EQ(window().controllerFrame().cmdRefresh_3500E()->isVisible(), !m_frozen);
    bool walked = false;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &window(), [&](const QString &command) {
        if (walked || !command.startsWith(held))
            return;
        walked = true;
        QTimer::singleShot(0, &window(), [&] {
            faults = rigwell::testing::walkWhileAFlowWaits(controls, lines, [&sentLog] { return sentLog.size(); },
                                                           &disabled);
            // The defaults hold only their own button; no refusal left the window held.
            if (window().busyLock().isLocked())
                faults << QStringLiteral("the window was left locked");
            // Recover is a file action: refused with its message box.
            const qsizetype before = sentLog.size();
            recoverButton->click();
            QCoreApplication::processEvents();
            recover = prompter().messageTexts();
            if (sentLog.size() != before)
                faults << QStringLiteral("Recover: sent");
        });
    });
    pages().hooks().cmdSet3580_Default_Click();

    ASSERT_TRUE(walked);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\nsent: "
                                  << sentLog.join(QLatin1String(" | ")).toStdString();
    // Only what the freeze state withholds cannot be clicked.
    EXPECT_EQ(disabled, m_frozen ? QStringList() : QStringList({"Monitor", "Monitor Timer Interval"}));
    EXPECT_EQ(recover.filter(QStringLiteral("Recover is not possible now")).size(), m_frozen ? 1 : 0)
        << recover.join('|').toStdString();
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")))
        << ctx().status.text().toStdString();
    EXPECT_EQ(ctx().session.Online, 1);
    EXPECT_FALSE(subsystems->monitorCommands().isMonitoring());
    wdt->close();
}

INSTANTIATE_TEST_SUITE_P(Freeze, SessionControlsWalk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Frozen" : "NotFrozen"; });

// The open CJC dialog is a flow: the main window stays live, every control that would talk to
// the controller is refused with the runner's line and sends nothing, and Disconnect stays
// enabled.
TEST_F(SessionControlsTest, WhileTheCjcDialogIsOpenTheWindowStaysLiveAndRefusesWhatSends)
{
    choose(kCjcSlot);
    pages().analog().cmdCJC()->click();
    QPointer<gui::frmCJC> cjc = subsystems->cjcView().dialog();
    ASSERT_TRUE(cjc && cjc->isVisible());
    // Its own readings stay out of the count.
    subsystems->cjcSettings().Timer1().stop();
    EXPECT_TRUE(window().centralArea()->isEnabled());
    EXPECT_TRUE(window().controllerFrame().cmdDisconnect()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const std::vector<WalkedControl> controls = {
        {"Set All", [this]() -> QWidget * { return pages().analog().cmdSetRangeCode_All(); },
         [this] { pages().analog().cmdSetRangeCode_All()->click(); }},
        {"AI filter", [this]() -> QWidget * { return pages().analog().cmdFilterSetting(); },
         [this] { pages().analog().cmdFilterSetting()->click(); }},
        {"WDT", [this] { return subsystems->controllerDialogsView().cmdWDT(); },
         [this] { subsystems->controllerDialogsView().cmdWDT()->click(); }},
        {"Set Alias", [this] { return subsystems->ethernetLinkView().cmdAlias(); },
         [this] {
             prompter().queueInput(QStringLiteral("hall"));
             subsystems->ethernetLinkView().cmdAlias()->click();
         }},
    };
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    qsizetype sent = 0;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&sent](const QString &) { ++sent; });
    QStringList disabled;
    const QStringList faults = rigwell::testing::walkWhileAFlowWaits(controls, lines, [&sent] { return sent; }, &disabled);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(disabled.isEmpty()) << disabled.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("CJC is still running")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();

    // Closed, the flow has ended: the next control is taken.
    cjc->close();
    EXPECT_FALSE(ctx().busy.isBusy());
}

// The controller falls silent while the counter defaults read back: the user's Disconnect ends
// the flow's wait at once (its links close), the flow ends with its line, and Disconnect then
// puts the window off line as ever, ready for the next Connect.
TEST_F(SessionControlsTest, DisconnectEndsAFlowThatWaitsForASilentController)
{
    choose(kCounterSlot);
    // Only Disconnect can end the wait within this test's time.
    ctx().abort.setDefaultLimitMs(10 * kWaitMs);
    fake.console.addConsoleFault(QStringLiteral("get3580Config"), {LinkFault::Action::Silent});
    bool clicked = false;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&](const QString &command) {
        if (clicked || !command.contains(QLatin1String("get3580Config")))
            return;
        clicked = true;
        QTimer::singleShot(50, [this] { window().controllerFrame().cmdDisconnect()->click(); });
    });
    pages().hooks().cmdSet3580_Default_Click();
    ASSERT_TRUE(clicked);

    const QStringList reads = trail.filter(QStringLiteral("> 19!get3580Config"));
    EXPECT_EQ(reads.size(), 1) << trail.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(trail.filter(QStringLiteral(" was not started: ")).isEmpty()) << trail.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("Set 3580/3584/34084 channel error!")))
        << ctx().status.text().toStdString();
    // Disconnect follows the flow's end.
    ASSERT_TRUE(waitUntil([this] { return ctx().session.CommunicationMode == state::kModeOffline; }, kWaitMs));
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("Ended by Disconnect"))) << ctx().status.text().toStdString();
    EXPECT_FALSE(ctx().busy.isBusy());
    EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
    EXPECT_FALSE(window().controllerFrame().cmdDisconnect()->isEnabled());
}

// A pulled cable while the counter defaults run: once the dead-link rule has ended the flow, the
// session takes itself off line as Disconnect does, says why, and no connection to the
// controller stays open.
TEST_F(SessionControlsTest, ADeadLinkTakesTheSessionOffLineAndClosesEveryLink)
{
    choose(kCounterSlot);
    if (subsystems->monitorCommands().isMonitoring())
        subsystems->monitorCommands().stopMonitoring();
    constexpr int kLimitMs = 600;
    ctx().abort.setDefaultLimitMs(kLimitMs);
    ctx().Modbus.TimeoutMs = kLimitMs;
    ASSERT_GT(fake.consoleServer.connectionCount(), 0);
    ASSERT_GT(fake.settingsServer.connectionCount(), 0); // port 502 and Modbus TCP
    fake.console.addConsoleFault(fake::FakeConsoleState::kAnyCommand, {.action = LinkFault::Action::Silent});
    fake.console.addFrameFault(fake::FakeConsoleState::kAnyFrame, {.action = LinkFault::Action::Silent});
    fake::FaultRule rule;
    rule.action = fake::FaultRule::Action::Silence;
    fake.controller.addFault(rule);

    pages().hooks().cmdSet3580_Default_Click();

    ASSERT_TRUE(waitUntil([this] { return ctx().session.Online == 0 && !ctx().busy.isBusy(); }, kWaitMs))
        << trail.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitUntil([this] {
        return fake.consoleServer.connectionCount() == 0 && fake.settingsServer.connectionCount() == 0;
    }, kWaitMs)) << "console " << fake.consoleServer.connectionCount() << ", 502 " << fake.settingsServer.connectionCount();
    EXPECT_FALSE(ctx().Modbus.IsLinkOpen());
    EXPECT_FALSE(trail.filter(QStringLiteral("fell silent: off line, every link to the controller closed.")).isEmpty())
        << trail.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ctx().session.CommunicationMode, state::kModeOffline);
    EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
    EXPECT_FALSE(window().controllerFrame().cmdDisconnect()->isEnabled());
}

struct OffLineSet
{
    const char *name;
    int slot;
    const char *page;
    std::function<QPushButton *(gui::ModulePages &)> change; // changes the page, gives its Set
    std::function<QString(gui::ModulePages &)> shown;         // what the change touched
};

// Off line with a file shown, a Set that only a controller takes says so and sends nothing.
TEST_F(SessionControlsTest, OffLineCounterPagesSayWhyNothingWasSent)
{
    const QString file = path(QStringLiteral("MyProject/counters.ini"));
    prompter().queueFile(file);
    window().hooks().mnuFileSaveAs_Click();
    window().controllerFrame().cmdDisconnect()->click();
    ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
    prompter().queueFile(file);
    window().hooks().mnuFileLoad_Click();
    ASSERT_EQ(ctx().session.CommunicationMode, state::kModeOfflineFile);

    const auto lpf = [](gui::ModulePages &p) { return p.counter().txt3580LPF_Us(0)->text(); };
    const OffLineSet cases[] = {
        {"3580 Set", kCounterSlot, "fme3580",
         [](gui::ModulePages &p) {
             p.counter().txt3580LPF_Us(0)->setText(QStringLiteral("2500"));
             return p.counter().cmdSet3580();
         },
         lpf},
        {"3580 defaults", kCounterSlot, "fme3580",
         [](gui::ModulePages &p) {
             p.counter().txt3580LPF_Us(0)->setText(QStringLiteral("2500"));
             return p.counter().cmdSet3580_Default();
         },
         lpf},
        {"34K DI counters", kDiCounterSlot, "fmeDIO_Setting",
         [](gui::ModulePages &p) {
             p.digital().chk34K_DI_Counter(0)->setChecked(!p.digital().chk34K_DI_Counter(0)->isChecked());
             return p.digital().cmdSet_34K_DI_Counter();
         },
         [](gui::ModulePages &p) { return QString::number(int(p.digital().chk34K_DI_Counter(0)->isChecked())); }},
    };
    for (const OffLineSet &c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.slot);
        ASSERT_EQ(pages().frontPage(), QLatin1String(c.page));
        const QString held = c.shown(pages());
        QPushButton *set = c.change(pages());
        ASSERT_NE(c.shown(pages()), held);
        ASSERT_TRUE(set->isEnabled() && set->isVisible());
        trail.clear();
        set->click();
        ASSERT_FALSE(trail.isEmpty());
        EXPECT_TRUE(trail.last().contains(QLatin1String("nothing was sent"))) << trail.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(trail.filter(QRegularExpression(QStringLiteral("^> "))).isEmpty()) << trail.join(QLatin1String(" | ")).toStdString();
        // The page shows the file's values again, not the change nothing took.
        EXPECT_EQ(pages().frontPage(), QLatin1String(c.page));
        EXPECT_EQ(c.shown(pages()), held);
    }
}

// A load drops the edits not yet set or saved: on line and off line its last line says so.
TEST_F(SessionControlsTest, ALoadSaysItDroppedTheEditsShown)
{
    const QString file = path(QStringLiteral("MyProject/edits.ini"));
    prompter().queueFile(file);
    window().hooks().mnuFileSaveAs_Click();
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "on line" : "off line");
        ASSERT_EQ(ctx().session.Online, online ? 1 : 0);
        choose(kCjcSlot);
        QComboBox *box = pages().analog().cboRangeCode(0);
        ASSERT_GT(box->count(), 1);
        const int pick = (box->currentIndex() + 1) % box->count();
        box->setCurrentIndex(pick);
        emit box->activated(pick);
        ASSERT_TRUE(ctx().session.Edits.any());

        prompter().queueFile(file);
        window().hooks().mnuFileLoad_Click();
        ASSERT_EQ(ctx().session.CommunicationMode, state::kModeOfflineFile);
        EXPECT_FALSE(ctx().session.Edits.any());
        EXPECT_TRUE(ctx().status.text().contains(QLatin1String("edits")) && ctx().status.text().contains(QLatin1String("dropped")))
            << ctx().status.text().toStdString();
    }
}

// On a slot controller too every Set Alias goes to the controller's MAC and ends with its one line,
// the first after Connect included.
TEST_F(SessionControlsTest, EveryAliasSetEndsWithItsOneLine)
{
    for (const QString alias : {QStringLiteral("Hall"), QStringLiteral("Pump")}) {
        SCOPED_TRACE(alias.toStdString());
        const qsizetype sent = fake.console.aliasLog.size();
        QStringList lines;
        const QMetaObject::Connection seen = QObject::connect(
            &ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
        prompter().queueInput(alias);
        subsystems->ethernetLinkView().cmdAlias()->click();
        QObject::disconnect(seen);
        EXPECT_TRUE(fake.console.aliasLog.mid(sent).contains(QByteArray("NORVEL4988E,01,TO=00:0e:c6:12:34:56,ALIAS=")
                                                             + alias.toLatin1() + '\r'))
            << fake.console.aliasLog.mid(sent).join('|').toStdString();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(lines.first().contains(QLatin1String("Set alias OK"))) << lines.first().toStdString();
    }
}

} // namespace
