// The serial controller's window while a flow waits for the mailbox: every control that would
// talk to the controller is held by the busy lock or refused with the runner's line, and nothing
// more goes over the line.

// The window first: the page headers bring a gui::catalogue namespace that would hide the core
// one in the window's headers.
#include "serial_window_fixture.h"

#include "core/modbus/modbus_master.h"
#include "flow_walk.h"
#include "trend_setup.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/gateway_panel.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"
#include "support/serial_rig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace rigwell;
using rigwell::testing::WalkedControl;

namespace {

// The unit number the fake line's controller answers to.
constexpr int kStation = 3;
// Slot 0 holds the first model listed in SetUp, so clicking it brings up the fme3580 page.
constexpr int kCounterSlot = 0; // 3580
// Register address of the first mailbox write. It is used both for the delay and to spot that
// write in the request log.
constexpr int kMailboxFirst = 1000;

class SerialSessionControlsTest : public rigwell::testing::SerialWindowFixture
{
protected:
    void SetUp() override
    {
        // Three modules behind one station at 115200 baud. A fatal failure while connecting stops
        // SetUp there.
        ASSERT_NO_FATAL_FAILURE(
            connectOverTheLine({.models = {"3580", "3556", "34017Z-SE"}, .units = {kStation}, .lineBaud = 115200}));
    }
    gui::ModulePages &pages() { return window().modulePages(); }
    // Found by object name. It may be null, and the test asserts it is not and that it has rows.
    QTreeView *doTable() { return window().findChild<QTreeView *>(QStringLiteral("lvwDOMapping")); }
};

TEST_F(SerialSessionControlsTest, EveryControlThatTalksToTheControllerIsHeldOrRefusedWhileAFlowWaits)
{
    // The trend with a DO channel open from before; monitoring off.
    QPointer<gui::monitor::ScopeWindow> scope;
    QPointer<gui::monitor::ScopeChannelInfoDialog> channel;
    // Fills both QPointers. They turn null if their windows close, so the trend entries below
    // check them before use.
    ASSERT_NO_FATAL_FAILURE(rigwell::testing::openTrendOnADoChannel(window(), *subsystems, scope, channel));
    QToolButton *monitor = window().toolbar().button(gui::MainToolbar::kMonitor);
    ASSERT_TRUE(subsystems->monitorCommands().isMonitoring());
    // Opening the trend leaves monitoring on. It is stopped so the Monitor button becomes one of
    // the controls walked, and no traffic of its own runs during the walk.
    subsystems->monitorCommands().stopMonitoring();
    ASSERT_FALSE(subsystems->monitorCommands().isMonitoring());
    QTreeView *doRows = doTable();
    ASSERT_TRUE(doRows && doRows->model()->rowCount() > 0);

    // Each entry names a control, returns its widget and triggers it. The two trend entries return
    // nullptr once their window has gone.
    const std::vector<WalkedControl> controls = {
        {"Set All", [this] { return pages().analog().cmdSetRangeCode_All(); },
         [this] { pages().analog().cmdSetRangeCode_All()->click(); }},
        {"3580 Set", [this] { return pages().counter().cmdSet3580(); }, [this] { pages().counter().cmdSet3580()->click(); }},
        {"DO power-on Set", [this] { return pages().digital().cmdSetDOPowerOnValue(); },
         [this] { pages().digital().cmdSetDOPowerOnValue()->click(); }},
        {"DO safe Set", [this] { return pages().digital().cmdSetDOSafeValue(); },
         [this] { pages().digital().cmdSetDOSafeValue()->click(); }},
        {"COM port Set", [this] { return window().fme4988E().cmdSetCOMPortSetting(); },
         [this] { window().fme4988E().cmdSetCOMPortSetting()->click(); }},
        {"Refresh", [this] { return window().controllerFrame().cmdRefresh_3500E(); },
         [this] { window().controllerFrame().cmdRefresh_3500E()->click(); }},
        {"More Info", [this] { return window().controllerFrame().cmdMoreInfo_IO_Match_3500E(); },
         [this] { window().controllerFrame().cmdMoreInfo_IO_Match_3500E()->click(); }},
        {"Monitor", [monitor] { return monitor; }, [monitor] { monitor->click(); }},
        {"DO table double click", [doRows] { return doRows; },
         [doRows] { emit doRows->doubleClicked(doRows->model()->index(0, 0)); }},
        {"WDT", [this] { return subsystems->controllerDialogsView().cmdWDT(); },
         [this] { subsystems->controllerDialogsView().cmdWDT()->click(); }},
        {"Trend Add", [&scope]() -> QWidget * { return scope ? scope->cmdAdd() : nullptr; },
         [&scope] { scope->cmdAdd()->click(); }},
        {"Trend DO On", [&channel]() -> QWidget * { return channel ? channel->cmdSetDO(1) : nullptr; },
         [&channel] { channel->cmdSetDO(1)->click(); }},
    };
    window().slotPanel().optSlot_Click(kCounterSlot);
    ASSERT_EQ(pages().frontPage(), QStringLiteral("fme3580"));
    QStringList lines;
    // Every status line is collected, so the walk can find each control's refusal.
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &text) { lines << text; });
    qsizetype sent = 0;
    // Counts requests sent on the master. The walk reads the count through a function to see
    // whether any control sent something.
    QObject::connect(&ctx().mbRTU, &modbus::ModbusMaster::requestSent, [&sent] { ++sent; });
    // The defaults' first mailbox command is answered late: the walk runs in its wait.
    line.controller.addDelay(16, kMailboxFirst, 1500, 1);
    QStringList faults;
    QStringList disabled;
    bool walked = false;
    QObject::connect(&line.controller, &fake::FakeControllerState::requestLogged, &window(),
                     [&](const fake::RequestLogEntry &e) {
                         // Only the first function-16 write to the mailbox starts the walk. The
                         // flag keeps later writes from starting it again.
                         if (walked || e.function != 16 || e.address != kMailboxFirst)
                             return;
                         walked = true;
                         // The walk is deferred to the event loop, so it runs after the log signal
                         // returns, while the flow still waits for the delayed answer.
                         QTimer::singleShot(0, &window(), [&] {
                             faults = rigwell::testing::walkWhileAFlowWaits(controls, lines, [&sent] { return sent; },
                                                                            &disabled);
                             // No refusal released the lock the waiting flow holds.
                             if (!window().busyLock().isLocked())
                                 faults << QStringLiteral("the window was released while the flow waits");
                         });
                     });
    // Starts the flow. walked is asserted right after the click, so the delayed answer and the
    // walk both happen before the click returns.
    pages().counter().cmdSet3580_Default()->click();

    ASSERT_TRUE(walked);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // The window's own controls are held by the busy lock; the dialogs are not.
    for (const char *held : {"Trend Add", "Trend DO On"})
        EXPECT_FALSE(disabled.contains(QLatin1String(held))) << held << ": " << disabled.join(QLatin1Char(',')).toStdString();
    // After every refusal the session is still online, and the Monitor click did not start
    // monitoring.
    EXPECT_EQ(ctx().session.Online, 1);
    EXPECT_FALSE(subsystems->monitorCommands().isMonitoring());
}

} // namespace
