// Monitor > Enable and Timer Interval from the window: menu items, the toolbar's Monitor button
// and its entries run the core commands; the check mark and the button's picture follow them.
#include "support/writable_state.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

#include <functional>
#include "support/test_address.h"

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

using MonitorMenuWindow = MainWindowFixture;

// Picture indexes of the toolbar's Monitor button, compared with toolbar.picture() after each
// step.
constexpr int kStopped = gui::MainToolbar::kPictureMonitorStopped;
constexpr int kRunning = gui::MainToolbar::kPictureMonitorRunning;

} // namespace

TEST_F(MonitorMenuWindow, CommandsRunFromMenuAndToolbarAndTheControlsFollow)
{
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());
    window().controllerFrame().txtIP()->setText(QStringLiteral("127.0.0.1"));
    rigwell::testing::writable(ctx()).ConnectedAddress = rigwell::testing::loopbackAddress();
    link_ethernet::ModbusTcpLink &link = subsystems.modbusTcpLink();
    // Port 1 gets no answers, so the cyclic reads fail, but the commands only need an open link.
    link.setModbusPort(1); // nothing answers there; the link only has to be open
    ASSERT_TRUE(link.OpenMBTCPConnection());
    // Starts from the stopped state: the EnableMonitorUI step below shows this call leaves
    // monitoring off and the button stopped.
    window().EnableMonitorUI(true);

    QAction *enable = window().menus().mnuTimerEnable();
    gui::MainToolbar &toolbar = window().toolbar();
    // menu() returns an action that triggers a named item when called; interval() first queues the
    // typed text for the prompter, since the interval command asks for it.
    auto menu = [this](const char *item) { return [this, item] { rigwell::testing::triggerMenu(window(), QLatin1String(item)); }; };
    auto interval = [this, menu](const char *typed) {
        return [this, menu, typed] {
            prompter().queueInput(QLatin1String(typed));
            menu("mnuTimerInterval")();
        };
    };
    // Steps run in order, each starting from the state the previous one left; checked is expected
    // of both the Enable check mark and the link's monitoring flag.
    const struct {
        const char *step;
        std::function<void()> act;
        bool checked;
        int picture;
    } steps[] = {
        {"menu Enable", menu("mnuTimerEnable"), true, kRunning},
        {"Monitor button", [&] { toolbar.button(gui::MainToolbar::kMonitor)->click(); }, false, kStopped},
        {"entry MonitorEnable", [this] { window().Toolbar_ButtonMenuClick(QStringLiteral("MonitorEnable")); }, true, kRunning},
        {"EnableMonitorUI", [this] { window().EnableMonitorUI(true); }, false, kStopped},
        {"entry MonitorTimeInterval 500",
         [&] {
             // The Monitor button's own menu entry asks for the interval too; a valid 500 turns
             // monitoring on without changing the picture.
             prompter().queueInput(QStringLiteral("500"));
             rigwell::testing::buttonMenuEntry(window(), gui::MainToolbar::kMonitor, "MonitorTimeInterval")->trigger();
         },
         true, kStopped}, // the interval leaves the picture alone
        {"menu Enable stops", menu("mnuTimerEnable"), false, kStopped},
        {"menu Enable again", menu("mnuTimerEnable"), true, kRunning},
        {"interval 0", interval("0"), false, kRunning},
        {"interval 32767", interval("32767"), false, kRunning},
        {"interval 700", interval("700"), true, kRunning},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(enable->isChecked(), s.checked) << s.step;
        EXPECT_EQ(link.isMonitoringEnabled(), s.checked) << s.step;
        EXPECT_EQ(toolbar.picture(gui::MainToolbar::kMonitor), s.picture) << s.step;
    }
    // 700 is the last value accepted, so the poll interval and the trend timer both keep it; the 0
    // and 32767 steps turned monitoring off instead.
    EXPECT_EQ(ctx().session.PollInterval, 700);
    EXPECT_EQ(subsystems.monitorCommands().trendTimer().intervalMs(), 700);
    // Exactly one message is shown over all the steps.
    EXPECT_EQ(prompter().messageTexts(), QStringList{QStringLiteral("Input error.")});
    // Closes the link opened above.
    ctx().Modbus.CloseLink();
}
