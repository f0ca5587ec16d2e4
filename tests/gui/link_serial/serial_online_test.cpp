// From the station search's Connect to the serial controller on line: the real open, probe and
// read-out in the main window against the fake controller (with its mailbox) over a socat pty.

#include "gui/link_serial/search_dialog.h"

#include "core/platform/wait.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/config/gateway_panel.h"
#include "gui/subsystems/subsystems.h"
#include "link_controls_state.h"
#include "main_window_fixture.h"
#include "support/serial_rig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <memory>

using namespace rigwell;

namespace {

// The fake line's only unit, which the search must find and select.
constexpr int kStation = 3;

class SerialOnlineTest : public rigwell::testing::MainWindowFixture
{
protected:
    void SetUp() override
    {
        // Eight model entries for the fake controller, with one unit at 115200 baud, the dialog's
        // default when no config is written.
        ASSERT_TRUE(line.start({.models = {"3580", "3593", "3550", "34017Z-SE", "34024", "3588", "34040", ""},
                                .units = {kStation},
                                .lineBaud = 115200}))
            << line.errorString().toStdString();
        f.serialPorts.setNames({line.masterEnd()});
    }

    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // The serial controller's window; Connect opens the search, which finds the station and
    // hands it to the open.
    void searchAndConnect()
    {
        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().hooks().cmdConnect_Click();
        dialog = subsystems->stationSearch();
        ASSERT_NE(dialog, nullptr);
        // The shared helper runs the scan. Station 3 must end up selected before Connect.
        ASSERT_TRUE(rigwell::testing::searchStations(ctx(), *dialog));
        ASSERT_EQ(dialog->lstID()->currentItem()->text(), QString::number(kStation));
        // Clears the log so only the open's and the read-out's mailbox commands are logged.
        fakeMailbox.clearLog();
        dialog->cmdConnect()->click();
        // Destroys the dialog, which is deleted after Connect, so the QPointer reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool windowFree() { return !window().busyLock().isLocked() && window().centralArea()->isEnabled(); }
    // True if any window-menu item is enabled. On line they are all disabled; off line at least
    // one comes back.
    bool windowItemsEnabled()
    {
        bool any = false;
        for (QAction *item : window().menus().windowItems())
            any = any || item->isEnabled();
        return any;
    }

    rigwell::testing::FakeSerialLine line;
    fake::FakeControllerState &controller = line.controller;
    fake::FakeMailbox &fakeMailbox = line.mailbox;
    std::unique_ptr<gui::Subsystems> subsystems;
    QPointer<gui::frmSearch> dialog;
};

} // namespace

TEST_F(SerialOnlineTest, ConnectFromTheSearchPutsTheSerialControllerOnLineAndDisconnectFreezesIt)
{
    searchAndConnect();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << f.prompter.messageTexts().join('|').toStdString();

    gui::ControllerFrame &frame = window().controllerFrame();
    // The frame title carries the net id of the station opened.
    EXPECT_EQ(frame.title(), QStringLiteral("qN-3811-MRTU  NetID=3"));
    EXPECT_EQ(frame.txtCommunicationMode()->text(), QStringLiteral("Online Mode (COM)"));
    EXPECT_EQ(ctx().session.CommunicationMode, QStringLiteral("OnlineModeCOM"));
    EXPECT_EQ(ctx().session.Online, 1);
    EXPECT_FALSE(frame.cmdConnect()->isEnabled());
    EXPECT_TRUE(frame.cmdDisconnect()->isEnabled());
    EXPECT_FALSE(windowItemsEnabled());
    EXPECT_TRUE(window().menus().mnuSetting()->isEnabled());
    EXPECT_TRUE(window().fme3500E().isVisible());
    EXPECT_FALSE(window().fme4988E().isVisible());
    EXPECT_TRUE(windowFree());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const QList<quint16> commands = fakeMailbox.executedCommands();
    // The read-out starts with command 12 and ends with the four port reads.
    EXPECT_EQ(commands.constFirst(), 12);
    EXPECT_EQ(commands.mid(commands.size() - 4), (QList<quint16>{35, 35, 35, 35})); // the COM ports
    EXPECT_EQ(ctx().iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("COM")), QStringLiteral("0"));

    // Saves a screenshot only when the environment variable names a folder.
    if (const QByteArray dir = qgetenv("RIGWELL_SCREENSHOT_DIR"); !dir.isEmpty())
        window().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("serial_online.png")));

    fakeMailbox.clearLog();
    frame.cmdDisconnect()->click();
    // The freeze, then its read-back.
    ASSERT_EQ(fakeMailbox.log().size(), 2);
    EXPECT_EQ(fakeMailbox.log()[1].command, 18);
    EXPECT_EQ(fakeMailbox.log()[0].command, 19);
    EXPECT_EQ(fakeMailbox.log()[0].data, QList<quint16>{1});
    EXPECT_TRUE(fakeMailbox.log()[0].executed);
    EXPECT_FALSE(ctx().mbRTU.IsLinkOpen());
    EXPECT_EQ(ctx().session.Online, 0);
    EXPECT_TRUE(frame.cmdConnect()->isEnabled());
    EXPECT_TRUE(windowItemsEnabled());
    EXPECT_TRUE(windowFree());
}

TEST_F(SerialOnlineTest, UnsupportedStationGivesOneMessageAndTheWindowBackOffLine)
{
    // This register value makes the probe reject the station before any mailbox command is sent,
    // since the log, cleared before Connect, stays empty.
    controller.setInputRegister(1000, 3400);
    searchAndConnect();
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Not support Modbus RTU configuration.")});
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_FALSE(ctx().mbRTU.IsLinkOpen());
    // The failed probe leaves the window off line with exactly one message and no hourglass.
    EXPECT_EQ(ctx().session.CommunicationMode, QStringLiteral("OfflineMode"));
    EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
    EXPECT_TRUE(windowItemsEnabled());
    EXPECT_TRUE(windowFree());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Disconnect and a controller that stops answering end in the same window.
class SerialOffLineTest : public SerialOnlineTest, public ::testing::WithParamInterface<rigwell::testing::GoOffLine>
{
};

TEST_P(SerialOffLineTest, WindowShowsTheOffLineState)
{
    using rigwell::testing::GoOffLine;
    using rigwell::testing::LinkControls;
    searchAndConnect();
    // Opens the scope so the on-line snapshot includes an open scope that going off line must
    // close.
    window().hooks().mnuScope_Click();
    const LinkControls onLine = LinkControls::of(window(), *subsystems, ctx());
    // Snapshot of the link controls while on line, taken to prove they differ from the off-line
    // state checked later.
    ASSERT_NE(onLine, LinkControls::offLine());
    EXPECT_FALSE(onLine.connect);
    EXPECT_TRUE(onLine.disconnect);
    EXPECT_TRUE(onLine.scopeOpen);
    EXPECT_FALSE(onLine.windowMenus);
    EXPECT_EQ(onLine.online, 1);
    // What an Ethernet read-out leaves shown: the serial close takes it back too.
    subsystems->ethernetLinkView().cmdAlias()->show();
    window().fme4988E().cmdRestoreSetting()->setEnabled(true);
    window().controllerFrame().txtModbusLibVersion()->setText(QStringLiteral("v1.7.6 [Aug 28 2024]"));

    gui::ControllerFrame &frame = window().controllerFrame();
    if (GetParam() == GoOffLine::Disconnect) {
        frame.cmdDisconnect()->click();
    } else {
        // The controller goes silent; the next command gives up after its tries.
        line.server.close();
        ctx().mbRTU.TimeoutMs = 100;
        subsystems->serialLink().mailbox().setTimings({200, 200, 200, 50});
        frame.cmdRefresh_3500E()->click();
    }

    // Both ways of going off line end in the same control state with the link closed.
    EXPECT_EQ(LinkControls::of(window(), *subsystems, ctx()), LinkControls::offLine());
    EXPECT_FALSE(ctx().mbRTU.IsLinkOpen());
    EXPECT_FALSE(window().hooks().isLinkOpen());
    EXPECT_TRUE(windowFree());
    // Disconnect shows no message, while a dropped link shows exactly one command error.
    if (GetParam() == GoOffLine::Disconnect)
        EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << f.prompter.messageTexts().join('|').toStdString();
    else
        EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("MBRTU Command Error. Connection will be closed.")});
}

// Runs the off-line test once for Disconnect and once for a dropped link, naming each case with
// goOffLineName.
INSTANTIATE_TEST_SUITE_P(Ways, SerialOffLineTest,
                         ::testing::Values(rigwell::testing::GoOffLine::Disconnect,
                                           rigwell::testing::GoOffLine::LinkDropped),
                         rigwell::testing::goOffLineName);
