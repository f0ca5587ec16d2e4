/*
 * Drives the controller event hub's signals by hand and checks that each one reaches the widget,
 * menu item, status line or cursor that shows it. The window is built for an Ethernet slot
 * controller, with every subsystem attached. SetUp follows a fixed order: it creates the window,
 * builds the subsystems over the context and window, loads, and then shows. Showing matters
 * because the visibility checks only pass for widgets whose ancestors are on screen. The helpers
 * reach the event hub, controller frame, menus and subsystems that the tests share.
 */
#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/gateway_panel.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <functional>

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

// The shared events emitted as a link or a loader does, with every subsystem built: each must
// reach the control that shows it without any link's view in between.
class ControllerEventsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // The window and context must exist first, because Subsystems is built from both ctx() and
        // window().
        create(app::ControllerKind::EthernetSlot);
        m_subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        // Without show(), isVisible() stays false for every control, so the visibility
        // expectations below would fail.
        window().show();
    }
    // Releases the subsystems explicitly here rather than at fixture destruction.
    void TearDown() override { m_subsystems.reset(); }

    app::ControllerEvents &events() { return ctx().events; }
    gui::ControllerFrame &frame() { return window().controllerFrame(); }
    gui::MainMenus &menus() { return window().menus(); }
    gui::Subsystems &subsystems() { return *m_subsystems; }

private:
    std::unique_ptr<gui::Subsystems> m_subsystems;
};

} // namespace

TEST_F(ControllerEventsTest, SlotButtonsTakePictureTagAndCount)
{
    gui::SlotPanel &panel = window().slotPanel();
    // Eight buttons means index 7 is shown and the eight-slot picture img3831 is chosen.
    emit events().slotButtonsShown(8);
    emit events().slotButtonChanged(6, app::SlotPicture::Module39x4, QStringLiteral("3934"));
    EXPECT_EQ(panel.picture(6), app::SlotPicture::Module39x4);
    EXPECT_EQ(panel.Tag(6), QStringLiteral("3934"));
    EXPECT_TRUE(panel.optSlot(7)->isVisible());
    EXPECT_TRUE(panel.img3831()->isVisible());

    // Shrinking to four hides slot 6 and swaps the picture for the four-slot img3431.
    emit events().slotButtonsShown(4);
    EXPECT_FALSE(panel.optSlot(6)->isVisible());
    EXPECT_TRUE(panel.img3431()->isVisible());
    // A slot the panel does not have is reported, not shown.
    emit events().slotButtonChanged(8, app::SlotPicture::Front, QStringLiteral("34017"));
    // The status text is printed on failure, so a wrong message shows what was said instead.
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("no slot 8"))) << qPrintable(ctx().status.text());
}

TEST_F(ControllerEventsTest, FreezeStateDrivesRefreshControlsAndMonitoring)
{
    QAction *enable = menus().mnuTimerEnable();

    // Frozen hides both refresh controls and enables the timer and scope menu items.
    emit events().freezeStateShown(true);
    EXPECT_FALSE(frame().cmdRefresh_3500E()->isVisible());
    EXPECT_FALSE(frame().lbRefresh_3500E()->isVisible());
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_TRUE(menus().mnuScope()->isEnabled());

    enable->setChecked(true); // the monitor started
    // Unfreezing must also uncheck the timer action that was checked just above, not only disable
    // it.
    emit events().freezeStateShown(false);
    EXPECT_TRUE(frame().cmdRefresh_3500E()->isVisible());
    EXPECT_TRUE(frame().lbRefresh_3500E()->isVisible());
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(enable->isEnabled());
    EXPECT_FALSE(menus().mnuScope()->isEnabled());
}

TEST_F(ControllerEventsTest, ModeBoxFollowsTheModeAndItsFile)
{
    QLineEdit *box = frame().txtCommunicationMode();
    const QString file = path(QStringLiteral("MyProject/ModBus_3E.ini"));
    // Given a file, the mode box carries the file's path as its tooltip.
    app::setCommunicationMode(ctx(), state::kModeOfflineFile, file);
    EXPECT_EQ(box->text(), QStringLiteral("Offline Mode (File)"));
    EXPECT_EQ(box->toolTip(), file);

    // Without a file, the tooltip is cleared rather than kept from the previous mode.
    app::setCommunicationMode(ctx(), state::kModeOnlineCom);
    EXPECT_EQ(box->text(), QStringLiteral("Online Mode (COM)"));
    EXPECT_TRUE(box->toolTip().isEmpty());
}

TEST_F(ControllerEventsTest, CaptionOffsetsAndSlotChoiceReachTheirControls)
{
    emit events().controllerCaptionShown(QStringLiteral("Rack 2  NetID=3  Alias=north"));
    EXPECT_EQ(frame().title(), QStringLiteral("Rack 2  NetID=3  Alias=north"));

    gui::AnalogPage &analog = window().modulePages().analog();
    emit events().aiOffsetShown(2, 17);
    EXPECT_EQ(analog.updownAIO_Offset(2)->value(), 17);
    emit events().aiOffsetShown(pages::kRangeRows, 5); // no such row: left alone

    // The fixture's call log is cleared, so the comparison sees only what slotChosen records.
    calls.clear();
    emit events().slotChosen(3);
    EXPECT_EQ(calls, QStringList{QStringLiteral("optSlot_Click 3")});

    // The timer item's enabled state follows monitorUiEnabled both ways.
    emit events().monitorUiEnabled(true);
    EXPECT_TRUE(menus().mnuTimerEnable()->isEnabled());
    emit events().monitorUiEnabled(false);
    EXPECT_FALSE(menus().mnuTimerEnable()->isEnabled());
}

// The controls both links and the settings file drive: each signal reaches its control, with
// neither link's view in between.
TEST_F(ControllerEventsTest, LinkAndFileControlsReachTheirControls)
{
    gui::GatewayPanel &panel = window().fme4988E();
    // cmdConfigText is found by object name, and the test stops if the window has none.
    QPushButton *cmdConfigText = window().findChild<QPushButton *>(QStringLiteral("cmdConfigText"));
    ASSERT_NE(cmdConfigText, nullptr);
    // Each case pairs an emitter taking the wanted state with a reader of the control's current
    // state.
    struct Case
    {
        const char *name;
        std::function<void(bool)> emitIt;
        std::function<bool()> shown;
    };
    // Visibility cases read isHidden(), which reflects the control's own flag even while a parent
    // page is not on screen. The hourglass case reads whether any override cursor is set.
    const QList<Case> cases{
        {"connectEnabled", [&](bool on) { emit events().connectEnabled(on); },
         [&] { return frame().cmdConnect()->isEnabled(); }},
        {"disconnectEnabled", [&](bool on) { emit events().disconnectEnabled(on); },
         [&] { return frame().cmdDisconnect()->isEnabled(); }},
        {"aliasButtonVisible", [&](bool on) { emit events().aliasButtonVisible(on); },
         [&] { return !subsystems().ethernetLinkView().cmdAlias()->isHidden(); }},
        {"restoreEnabled", [&](bool on) { emit events().restoreEnabled(on); },
         [&] { return panel.cmdRestoreSetting()->isEnabled(); }},
        {"settingsWriteEnabled", [&](bool on) { emit events().settingsWriteEnabled(on); },
         [&] { return panel.cmdSetCOMPortSetting()->isEnabled() && panel.cmdSetSystemSetting()->isEnabled(); }},
        {"windowMenusEnabled", [&](bool on) { emit events().windowMenusEnabled(on); },
         [&] { return menus().item(QStringLiteral("mnuWindows_3500R"))->isEnabled(); }},
        {"settingMenuEnabled", [&](bool on) { emit events().settingMenuEnabled(on); },
         [&] { return menus().mnuSetting()->isEnabled(); }},
        {"hourglass", [&](bool on) { emit events().hourglass(on); },
         [] { return QApplication::overrideCursor() != nullptr; }},
        {"configTextButtonVisible", [&](bool on) { emit events().configTextButtonVisible(on); },
         [&] { return !cmdConfigText->isHidden(); }},
        {"comPortSettingButtonEnabled", [&](bool on) { emit events().comPortSettingButtonEnabled(on); },
         [&] { return subsystems().ethernetLinkView().cmdComportSetting()->isEnabled(); }},
        {"watchdogButtonEnabled", [&](bool on) { emit events().watchdogButtonEnabled(on); },
         [&] { return subsystems().controllerDialogsView().cmdWDT()->isEnabled(); }},
        {"ipFilterButtonVisible", [&](bool on) { emit events().ipFilterButtonVisible(on); },
         [&] { return !subsystems().controllerDialogsView().cmdIPFilter()->isHidden(); }},
    };
    for (const Case &c : cases) {
        // Failures inside the loop are labelled with the case's name.
        SCOPED_TRACE(c.name);
        // The sequence on, off, on checks both directions and that a control comes back after
        // being turned off.
        for (const bool on : {true, false, true}) {
            c.emitIt(on);
            EXPECT_EQ(c.shown(), on);
        }
    }
    // The hourglass is one pointer, whoever asked for it: one "off" ends it.
    emit events().hourglass(true);
    // After the loop the hourglass is already on, and one more "on" makes two requests. A single
    // "off" still leaves no override cursor.
    emit events().hourglass(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    emit events().modbusLibVersionShown(QStringLiteral("v1.7.6 [Aug 28 2024]"));
    EXPECT_EQ(frame().txtModbusLibVersion()->text(), QStringLiteral("v1.7.6 [Aug 28 2024]"));
    emit events().aliasShown(QStringLiteral("north"));
    EXPECT_EQ(panel.txtAlias()->text(), QStringLiteral("north"));
    emit events().ipFilterRowShown(2, state::Known<state::ControllerState::IpFilterRow>::of(
                                          {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9"), 1}));
    // The row's first field lands in row 2's start-address box.
    EXPECT_EQ(window().ipFilterDialog()->txtIPStart(2)->text(), QStringLiteral("10.0.0.1"));
    // The third field, 1, checks row 2's enable box.
    EXPECT_TRUE(window().ipFilterDialog()->chkEnable(2)->isChecked());
}
