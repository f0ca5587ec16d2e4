// The controls that talk to the controller: while a flow waits each of them is refused with a
// line and sends nothing; off line the pages whose Set only a controller takes say why nothing
// was sent.

// The window first: the page headers bring a gui::catalogue namespace that would hide the core
// one in the window's headers.
#include "fake_window_fixture.h"
#include "link_test_support.h"

#include "core/ini/ini_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/counter_config_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/link_ethernet/ethernet_link_view.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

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
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "34051", "34019Z", "3556"}));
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
};

struct Control
{
    const char *name;
    std::function<void()> click;
};

// While the counter defaults wait for the controller, every control that would talk to it is
// refused at once with its line, and nothing reaches the controller.
TEST_F(SessionControlsTest, EveryControlThatTalksToTheControllerIsRefusedWhileAFlowWaits)
{
    // The watchdog dialog open from before, its time typed.
    subsystems->controllerDialogsView().cmdWDT()->click();
    QPointer<gui::frmWDT> wdt = subsystems->controllerDialogsView().wdtDialog();
    ASSERT_TRUE(wdt && wdt->isVisible());
    wdt->txtWDTTimer()->setText(QStringLiteral("30"));
    const Control controls[] = {
        {"Set All", [this] { pages().hooks().SetAllTCP(); }},
        {"3580 Set", [this] { pages().counter().cmdSet3580()->click(); }},
        {"34082 Set", [this] { pages().counter().cmd34082Set()->click(); }},
        {"3590 Set", [this] { pages().encoder().cmdSet3590()->click(); }},
        {"3550 split Set", [this] { pages().digital().cmdSet3550DIONum()->click(); }},
        {"34K DI counter Set", [this] { pages().digital().cmdSet_34K_DI_Counter()->click(); }},
        {"DO power-on Set", [this] { pages().digital().cmdSetDOPowerOnValue()->click(); }},
        {"DO safe Set", [this] { pages().digital().cmdSetDOSafeValue()->click(); }},
        {"CJC", [this] { pages().analog().cmdCJC()->click(); }},
        {"AI filter", [this] { pages().analog().cmdFilterSetting()->click(); }},
        {"Set Alias", [this] {
             prompter().queueInput(QStringLiteral("hall"));
             subsystems->ethernetLinkView().cmdAlias()->click();
         }},
        {"WDT", [this] { subsystems->controllerDialogsView().cmdWDT()->click(); }},
        {"WDT Set", [&wdt] { wdt->cmdWDTSet()->click(); }},
        {"WDT event count Clear", [&wdt] { wdt->cmdWDTEventCountClear()->click(); }},
        {"WDT reset count Clear", [&wdt] { wdt->cmdCPUResetEventsClear()->click(); }},
        {"IP Filter Set", [this] {
             subsystems->controllerDialogsView().cmdIPFilter()->click();
             window().ipFilterDialog()->cmdSetIPFilter()->click();
             window().ipFilterDialog()->close();
         }},
    };
    choose(kCounterSlot);
    fake.console.addConsoleFault(QStringLiteral("set3580config_default"), {LinkFault::Action::Delay, 1500, 0, 1});
    QStringList faults;
    QTimer::singleShot(200, [&] {
        for (const Control &control : controls) {
            const qsizetype before = trail.size();
            control.click();
            const QStringList added = trail.mid(before);
            if (added.size() != 1 || !added.first().contains(QLatin1String(" was not started: ")))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(control.name), added.join(QLatin1String(" | ")));
        }
    });
    pages().hooks().cmdSet3580_Default_Click();

    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")))
        << ctx().status.text().toStdString();
    EXPECT_EQ(ctx().session.Online, 1);
    wdt->close();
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

} // namespace
