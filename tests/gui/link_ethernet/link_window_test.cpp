// The Ethernet link in the main window, against the fake controller on ephemeral ports.

#include "support/writable_state.h"
#include "core/link_ethernet/ethernet_link.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/subsystems/subsystems.h"
#include "gui/config/gateway_panel.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include "fake_controller/fake_settings_server.h"
#include "link_test_support.h"
#include "fake_window_fixture.h"
#include "link_controls_state.h"
#include "support/pty_pair.h"
#include "support/saved_settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace rigwell;
using rigwell::fake::LinkFault;
using rigwell::link_ethernet::HandshakeEnd;
using rigwell::link_ethernet::testing::FakeEthernetController;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

class LinkWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void open(app::ControllerKind kind, const link_ethernet::LinkPorts &ports) { openWindow(kind, ports); }
    void open(app::ControllerKind kind) { openWindow(kind); }

    gui::ControllerFrame &frame() { return window().controllerFrame(); }
    gui::GatewayPanel &panel() { return window().fme4988E(); }
    link_ethernet::EthernetLink &link() { return subsystems->ethernetLink(); }
    void clickConnect() { frame().cmdConnect()->click(); }
    bool handshakeEnded(int timeoutMs = 15000)
    {
        return waitUntil([&] { return !ends.isEmpty(); }, timeoutMs);
    }
    QStringList messages() const { return f.prompter.messageTexts(); }
};

// --- Connect, the read-out and the window on line ------------------------------------------

TEST_F(LinkWindowTest, ConnectReadsTheSlotControllerIntoTheWindow)
{
    fake.controller.setUnitId(7);
    fake.controller.setSlotModels({"34017", "3580", "34040", "3590", "3517-SE"});
    fake.console.alias = QStringLiteral("press-7");
    open(app::ControllerKind::EthernetSlot);

    clickConnect();
    // At once: the hourglass, Connect off, Disconnect on, the address remembered.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(frame().cmdConnect()->isEnabled());
    EXPECT_TRUE(frame().cmdDisconnect()->isEnabled());
    EXPECT_TRUE(subsystems->ethernetLinkView().cmdAlias()->isVisible());
    EXPECT_TRUE(QString::fromLatin1(readFile(QStringLiteral("config.ini"))).contains(QStringLiteral("IP=127.0.0.1")));
    EXPECT_TRUE(window().hooks().isLinkOpen());

    ASSERT_TRUE(handshakeEnded());
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    ASSERT_TRUE(waitUntil([&] { return frame().title().contains(QStringLiteral("press-7")); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();

    // Both sockets are connected; the tag file holds the address.
    EXPECT_EQ(link().wsk3500().socketState(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(link().wsk502().socketState(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(QString::fromLatin1(readFile(QStringLiteral("tag_setting/127.0.0.1.ini"))).contains(QStringLiteral("IP=127.0.0.1")));

    EXPECT_EQ(frame().title(), QStringLiteral("Q-3831  NetID=7  Alias=press-7"));
    EXPECT_EQ(frame().txtModbusLibVersion()->text(), QStringLiteral("v1.7.6 [Aug 28 2024]"));
    EXPECT_EQ(frame().txtCommunicationMode()->text(),
              window().Lng_Getkey(QStringLiteral("Controller"), QStringLiteral("OnlineModeEthernet")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(frame().cmdConnect()->isEnabled());
    EXPECT_TRUE(frame().cmdDisconnect()->isEnabled());
    EXPECT_TRUE(panel().cmdRestoreSetting()->isEnabled());
    EXPECT_TRUE(panel().cmdSetSystemSetting()->isEnabled());
    EXPECT_TRUE(window().fme3500E().isEnabled());
    EXPECT_FALSE(window().menus().item(QStringLiteral("mnuWindows_3500E"))->isEnabled());

    // Slot pictures and tags, the first module's page, the tables filled with addresses.
    gui::SlotPanel &slotsShown = window().slotPanel();
    EXPECT_EQ(slotsShown.Tag(0), QStringLiteral("34017"));
    EXPECT_EQ(slotsShown.picture(4), app::SlotPicture::Front);
    EXPECT_EQ(slotsShown.picture(5), app::SlotPicture::None);
    EXPECT_TRUE(slotsShown.optSlot(7)->isVisibleTo(&window()));
    EXPECT_EQ(ctx().session.CurrentSlot, 0);
    EXPECT_TRUE(slotsShown.optSlot(0)->isChecked());
    EXPECT_EQ(slotsShown.lbCurrentModule()->text(), QStringLiteral("Q-34017"));
    EXPECT_EQ(window().modulePages().frontPage(), QStringLiteral("fmeRangeCode"));
    QTreeView *di = table("lvwDIMapping");
    QTreeView *ai = table("lvwAIMapping");
    ASSERT_NE(di, nullptr);
    ASSERT_GT(di->model()->rowCount(), 0);
    EXPECT_EQ(di->model()->index(0, 0).data().toString(), QStringLiteral("00 [00]"));
    EXPECT_GE(ai->model()->rowCount(), 8 + 16);
    // The whitelist rows went into the dialog without showing it.
    EXPECT_EQ(window().ipFilterDialog()->txtIPStart(0)->text(), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(window().ipFilterDialog()->isVisible());
    // The COM-port panel of the slot controller from Modbus library 166 on.
    EXPECT_EQ(panel().cboCOMPort()->count(), 3);   // COM2 is not offered without COM2Available
    EXPECT_TRUE(subsystems->ethernetLinkView().labComSetting()->isEnabled());

    if (const QByteArray dir = qgetenv("RIGWELL_SCREENSHOT_DIR"); !dir.isEmpty())
        window().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("main_window_online.png")));
}

TEST_F(LinkWindowTest, OversizedModuleNameLeavesTheWindowResponsiveAndIsKeptBounded)
{
    fake.controller.setSlotModels({"34017", "3580"});
    fake.console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Oversize, 0, 0, 1});
    open(app::ControllerKind::EthernetSlot);
    QStringList statusLines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                     [&](const QString &text) { statusLines << text; });

    // Queued while the 2 MB reply is still coming in: the window's event loop runs it before
    // the reply ends.
    bool fired = false;
    bool firedWhileArriving = false;
    QObject::connect(&link().wsk3500(), &link_ethernet::ConsoleClient::replyCut, [&] {
        QTimer::singleShot(0, &window(), [&] {
            fired = true;
            firedWhileArriving = !link().wsk3500().pending().isIdle();
        });
    });
    clickConnect();
    ASSERT_TRUE(handshakeEnded());
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_TRUE(fired);
    EXPECT_TRUE(firedWhileArriving);

    const state::ControllerState &s = rigwell::testing::writable(ctx());
    EXPECT_LE(s.ModuleName[0].size(), link_ethernet::kConsoleReplyBound);
    EXPECT_TRUE(s.ModuleName[0].startsWith(QStringLiteral("34017XXX")));
    EXPECT_EQ(s.ModuleName[1], QStringLiteral("3580"));   // the next slot got its own reply
    EXPECT_EQ(statusLines.filter(QStringLiteral("longer than 4096 bytes")).size(), 1);
    for (const QString &line : statusLines)
        EXPECT_LE(line.size(), 2 * link_ethernet::kConsoleReplyBound);
}

// Every way the window offers to save or load meets the one rule: during Connect's read-out each
// is refused with its message, no file dialog opens, and the read-out goes on to the end.
TEST_F(LinkWindowTest, FileCommandsOfMenusAndToolbarWaitForTheReadOut)
{
    fake.controller.setSlotModels({"34017"});
    open(app::ControllerKind::EthernetSlot);
    using gui::MainToolbar;
    using rigwell::testing::buttonMenuEntry;
    using rigwell::testing::triggerMenu;
    QStringList shown;
    qsizetype dialogs = -1;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&](const QString &command) {
        // Once: the slot count is asked a second time to confirm it.
        if (command != QLatin1String("19!TotalSlot") || dialogs >= 0)
            return;
        const qsizetype before = f.prompter.prompts().size();
        window().toolbar().button(MainToolbar::kSave)->click();
        buttonMenuEntry(window(), MainToolbar::kSave, "SaveDefault")->trigger();
        buttonMenuEntry(window(), MainToolbar::kSave, "SaveFile")->trigger();
        window().toolbar().button(MainToolbar::kLoad)->click();
        buttonMenuEntry(window(), MainToolbar::kLoad, "LoadDefault")->trigger();
        buttonMenuEntry(window(), MainToolbar::kLoad, "LoadFile")->trigger();
        triggerMenu(window(), QStringLiteral("mnuFileSave"));
        triggerMenu(window(), QStringLiteral("mnuFileSaveAs"));
        triggerMenu(window(), QStringLiteral("mnuFileLoad"));
        dialogs = 0;
        for (const auto &prompt : f.prompter.prompts().mid(before)) {
            if (prompt.kind == platform::ScriptedPrompter::Kind::Message)
                shown << prompt.text;
            else
                ++dialogs;
        }
    });
    clickConnect();
    ASSERT_TRUE(handshakeEnded());
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_EQ(dialogs, 0);
    QStringList expected;
    for (const char *action : {"Save", "Save Default", "Save As", "Load", "Load Default", "Load", "Save", "Save As",
                               "Load"})
        expected << QLatin1String(action)
                        + QStringLiteral(" is not possible now: the controller is still being read or set. Try "
                                         "again when that has finished.");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(link().wsk3500().socketState(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyProject/ModBus_3E.ini"))));
}

TEST_F(LinkWindowTest, RefusedConsoleGivesTheMessageAndTheOffLineState)
{
    open(app::ControllerKind::EthernetSlot,
         link_ethernet::LinkPorts{rigwell::testing::freeTcpPort(), fake.settingsServer.port(), 0, 0});
    clickConnect();
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("wsk3500_Error. tag=-1err=Connection refused")});
    ASSERT_TRUE(waitUntil([&] { return frame().cmdConnect()->isEnabled(); }));
    EXPECT_FALSE(frame().cmdDisconnect()->isEnabled());
    EXPECT_FALSE(subsystems->ethernetLinkView().cmdAlias()->isVisible());
    EXPECT_EQ(frame().txtCommunicationMode()->text(),
              window().Lng_Getkey(QStringLiteral("Controller"), QStringLiteral("OfflineMode")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window().hooks().isLinkOpen());
}

TEST_F(LinkWindowTest, GuardReportsTheSilentConsoleOnceAndDisconnectEndsTheWait)
{
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    open(app::ControllerKind::EthernetSlot);
    ctx().abort.setDefaultLimitMs(20000);
    // Long enough for the steps before the silent one on a slow (sanitizer) build.
    link().setGuardDelayMs(1500);

    // The handshake waits inside the event loop: the user's Disconnect comes from there too.
    struct
    {
        bool clicked = false;
        bool hourglass = true;
        bool ended = true;
        bool disconnectOffered = false;
    } seen;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (seen.clicked || messages().isEmpty())
            return;
        seen.clicked = true;
        seen.hourglass = QApplication::overrideCursor() != nullptr;
        seen.ended = !ends.isEmpty();
        seen.disconnectOffered = frame().cmdDisconnect()->isEnabled();
        frame().cmdDisconnect()->click();
    });
    user.start();
    clickConnect();
    ASSERT_TRUE(handshakeEnded(5000));
    user.stop();

    EXPECT_EQ(messages(), QStringList{QStringLiteral("Controller(10000) does not response for 30 sec. Code:513")});
    EXPECT_FALSE(seen.hourglass);
    EXPECT_FALSE(seen.ended);   // the guard ends no wait
    EXPECT_TRUE(seen.disconnectOffered);
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::LinkGone});
    EXPECT_TRUE(frame().cmdConnect()->isEnabled());
    EXPECT_FALSE(frame().cmdDisconnect()->isEnabled());

    // A second Disconnect finds everything closed and changes nothing.
    frame().cmdDisconnect()->setEnabled(true);
    frame().cmdDisconnect()->click();
    window().hooks().cmdDisconnect_Click();
    EXPECT_TRUE(frame().cmdConnect()->isEnabled());
    EXPECT_FALSE(frame().cmdDisconnect()->isEnabled());
    EXPECT_EQ(ctx().session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(messages().size(), 1);
}

// A settings port that takes the connection and never answers: its guard box comes with the
// window free, while the settings read still waits for its own (longer) limit.
TEST_F(LinkWindowTest, SilentSettingsPortLeavesTheWindowFreeFromItsGuardBoxOn)
{
    fake.console.addFrameFault(link_ethernet::settings_code::kLibraryInfo, LinkFault{LinkFault::Action::Silent});
    open(app::ControllerKind::EthernetSlot);
    QStringList statusLines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                     [&](const QString &text) { statusLines << text; });
    ctx().abort.setDefaultLimitMs(6000);
    link().setGuardDelayMs(2000);
    // The handshake's waits run inside the test's own wait: what the user meets is recorded as
    // it happens, while the box is shown and right after it.
    bool frameFreeWhileShown = false;
    bool hourglassWhileShown = true;
    bool frameFreeAfter = false;
    bool readRunningAfter = false;
    f.prompter.setWhileShown([&](const auto &) {
        frameFreeWhileShown = window().fme3500E().isEnabled();
        hourglassWhileShown = QApplication::overrideCursor() != nullptr;
        QTimer::singleShot(0, [&] {
            frameFreeAfter = window().fme3500E().isEnabled() && QApplication::overrideCursor() == nullptr;
            readRunningAfter = ends.isEmpty() && !link().wsk502().pending().isIdle();
        });
    });
    clickConnect();
    EXPECT_FALSE(window().fme3500E().isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }, 5000));
    f.prompter.setWhileShown({});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Controller(502) does not response for 30 sec. Code:10700")});
    EXPECT_TRUE(frameFreeWhileShown);
    EXPECT_FALSE(hourglassWhileShown);
    // Right after the box the window is free, although the read has not ended yet.
    EXPECT_TRUE(frameFreeAfter);
    EXPECT_TRUE(readRunningAfter);

    // The read ends at its own limit with its line and leaves the window free.
    ASSERT_TRUE(handshakeEnded(10000));
    EXPECT_TRUE(window().fme3500E().isEnabled());
    EXPECT_EQ(statusLines.filter(QStringLiteral("Controller(502) does not response. Code:10700")).size(), 1)
        << statusLines.join('|').toStdString();
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(LinkWindowTest, SerialModeOpensTheStationSearchWithoutSocketsOrGuard)
{
    open(app::ControllerKind::SerialSlot);
    frame().txtIP()->setText(kLocal);
    window().hooks().cmdConnect_Click();
    QPointer<gui::frmSearch> search = subsystems->stationSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(link().isGuardRunning());
    EXPECT_EQ(link().wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(link().wsk502().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("tag_setting/127.0.0.1.ini"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(fake.console.commandLog.isEmpty());

    // One search at a time: Connect again brings the open one to the front.
    window().hooks().cmdConnect_Click();
    EXPECT_EQ(subsystems->stationSearch(), search);
    search->close();
}

// --- The gateway panel --------------------------------------------------------------------

class GatewayWindowTest : public LinkWindowTest
{
protected:
    void connectGateway()
    {
        fake.console.nameReply = QStringLiteral("4988E");
        fake.controller.setUnitId(9);
        fake.console.stationsPerPort = 10;
        fake.console.comPorts[1].mode = 1;
        fake.console.comPorts[2].mode = 0;
        fake.console.comPorts[3] = fake::FakeComPort{19200, 7, 2, 2, 1, 300};
        fake.console.comPorts[4].mode = 7;
        open(app::ControllerKind::Gateway);
        clickConnect();
        ASSERT_TRUE(handshakeEnded());
        ASSERT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        // The gateway's NetID comes from this very read: it reports 9, so nothing warns of 0.
        ASSERT_EQ(messages(), QStringList{});
        messagesBefore = messages().size();
        fake.console.frameLog.clear();
    }
    qsizetype messagesBefore = 0;
    QStringList newMessages() const { return messages().mid(messagesBefore); }
    // Settings frames the fake received with the key `key`.
    QList<QByteArray> frames(int key) const
    {
        QList<QByteArray> found;
        for (const QByteArray &frame : fake.console.frameLog) {
            if (fake::settingsFrameKey(frame) == key)
                found << frame;
        }
        return found;
    }
};

// A gateway Connect whose read of COM2 gets no reply: while it waits, the ports not read show
// unread (the port alone, empty boxes), never the emptied tables' mode 0 and 0 baud; a read that
// ended whole shows every port's mode.
TEST_F(GatewayWindowTest, PortsNotReadYetShowUnreadWhileTheReadWaits)
{
    fake.console.nameReply = QStringLiteral("4988E");
    fake.console.comPorts[1].mode = 1;
    fake.console.comPorts[2].mode = 3;
    fake.console.addFrameFault(10732, LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    open(app::ControllerKind::Gateway);
    ctx().abort.setDefaultLimitMs(2000);
    // What the panel shows while COM2's read waits (the read's wait runs the window's events).
    QStringList lines;
    QString mode = QStringLiteral("?"), baud = QStringLiteral("?");
    QObject::connect(&fake.console, &fake::FakeConsoleState::frameReceived, &window(), [&](const QByteArray &frame) {
        if (fake::settingsFrameKey(frame) != 10732)
            return;
        QTimer::singleShot(300, &window(), [&] {
            for (int port = 1; port <= 4; ++port)
                lines << panel().lbEnableMode(port)->text();
            mode = panel().cboEnableMode()->currentText();
            baud = panel().cboBaudrate()->currentText();
        });
    });
    clickConnect();
    ASSERT_TRUE(handshakeEnded());
    ASSERT_EQ(lines.size(), 4);
    for (int port = 2; port <= 4; ++port)
        EXPECT_EQ(lines[port - 1], QStringLiteral("COM%1").arg(port)) << port;
    EXPECT_FALSE(lines[0].contains(QLatin1String("Portlane"))) << lines[0].toStdString();
    EXPECT_EQ(mode, QString());
    EXPECT_EQ(baud, QString());

    // A read that ends whole shows every port's mode.
    link().cmdDisconnect_Click();
    fake.console.clearFaults();
    ends.clear();
    clickConnect();
    ASSERT_TRUE(handshakeEnded());
    EXPECT_EQ(panel().lbEnableMode(2)->text(), QStringLiteral("COM2  = Modbus/RTU Slave"));
    EXPECT_EQ(panel().lbEnableMode(1)->text(), QStringLiteral("Modbus ID (1~10) ==> COM1 = Gateway(TCP)"));
}

TEST_F(GatewayWindowTest, PanelShowsPortsModeLinesAndSystemSettings)
{
    connectGateway();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_FALSE(window().fme3500E().isVisible());
    EXPECT_TRUE(panel().Image1()->isVisible());
    EXPECT_FALSE(panel().Image2()->isVisible());
    EXPECT_FALSE(window().menus().item(QStringLiteral("mnuSetting"))->isEnabled());

    QComboBox *ports = panel().cboCOMPort();
    ASSERT_EQ(ports->count(), 4);
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM4"));
    EXPECT_EQ(panel().txtInternalID()->text(), QStringLiteral("9"));
    EXPECT_TRUE(panel().txtInternalID()->isEnabled());
    EXPECT_EQ(panel().txtStationPerCOMPort()->text(), QStringLiteral("10"));
    EXPECT_EQ(panel().lbEnableMode(1)->text(), QStringLiteral("Modbus ID (1~10) ==> COM1 = Gateway(TCP)"));
    EXPECT_EQ(panel().lbEnableMode(2)->text(), QStringLiteral("COM2  = Portlane Mode"));
    EXPECT_EQ(panel().lbEnableMode(3)->text(), QStringLiteral("Modbus ID (11~20) ==> COM3 = Gateway(TCP)"));
    EXPECT_EQ(panel().lbEnableMode(4)->text(), QStringLiteral("Modbus ID (21~30) ==> COM4 = Gateway(RTU)"));
    EXPECT_TRUE(panel().lbEnableMode(4)->isVisibleTo(&window()));
    EXPECT_FALSE(panel().lbEnableMode(5)->isVisibleTo(&window()));
    // COM4, the last listed, is shown: the gateway modes offer the time-out.
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Modbus RTU-to-RTU Gateway"));
    EXPECT_EQ(panel().cboEnableMode()->count(), 7);
    EXPECT_TRUE(panel().txtTimeOut()->isEnabled());
    // Listing a port writes nothing.
    EXPECT_TRUE(fake.console.frameLog.isEmpty());

    // Choosing COM3 shows its stored settings with the lists of a port above 2.
    ports->setCurrentIndex(2);
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(panel().cboDataBit()->currentText(), QStringLiteral("7"));
    EXPECT_EQ(panel().cboParity()->currentText(), QStringLiteral("Odd"));
    EXPECT_EQ(panel().cboParity()->count(), 5);
    EXPECT_EQ(panel().cboDataBit()->count(), 4);
    EXPECT_EQ(panel().cboStopBit()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(panel().txtTimeOut()->text(), QStringLiteral("300"));
    EXPECT_EQ(panel().UpDownTimeOut()->value(), 300);
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Modbus TCP-to-RTU Gateway"));
    // COM2: three parities, data bits 7 and 8; Portlane offers no time-out.
    ports->setCurrentIndex(1);
    EXPECT_EQ(panel().cboParity()->count(), 3);
    EXPECT_EQ(panel().cboDataBit()->count(), 2);
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Portlane (Virtual COM)"));
    EXPECT_FALSE(panel().txtTimeOut()->isEnabled());
    panel().cboEnableMode()->setCurrentIndex(6);
    EXPECT_TRUE(panel().txtTimeOut()->isEnabled());
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(newMessages().isEmpty());

    // A stored mode the list cannot show reads as Portlane; a bad parity code is reported.
    rigwell::testing::writable(ctx()).COMEnableMode[2] = 5;
    rigwell::testing::writable(ctx()).COMParity[2] = 9;
    subsystems->ethernetLinkView().cboCOMPort_Click();
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Portlane (Virtual COM)"));
    ASSERT_TRUE(waitUntil([&] { return !newMessages().isEmpty(); }));
    EXPECT_EQ(newMessages(), QStringList{QStringLiteral("Error: List COM Port properties. Err=Invalid parity code 9")});
}

TEST_F(GatewayWindowTest, SetButtonsWriteThePanelAndRestoreWritesTheDefaults)
{
    connectGateway();
    panel().cboCOMPort()->setCurrentIndex(2);
    panel().cboBaudrate()->setEditText(QStringLiteral("9600"));
    panel().txtTimeOut()->setText(QStringLiteral("250"));
    panel().cmdSetCOMPortSetting()->click();
    ASSERT_EQ(frames(10743).size(), 1);
    EXPECT_EQ(frames(10743).at(0).mid(9), fake::testing::hex("03 80 25 00 00 07 02 02 01 FA 00"));
    // The port Set reads everything back; the panel shows the port written.
    EXPECT_EQ(frames(10733).size(), 1);
    EXPECT_EQ(ctx().state.COMBaudrate[3], 9600u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    fake.console.frameLog.clear();
    panel().txtInternalID()->setText(QStringLiteral("12"));
    panel().txtStationPerCOMPort()->setText(QStringLiteral("8"));
    panel().cmdSetSystemSetting()->click();
    ASSERT_EQ(frames(1072).size(), 1);
    EXPECT_EQ(frames(1072).at(0).mid(10), fake::testing::hex("0C 08 00"));
    // The system settings are read back, so NetID is what the controller holds.
    EXPECT_EQ(frames(1071).size(), 1);
    EXPECT_EQ(fake.console.frameLog.size(), 1 + 4 + 4);
    EXPECT_EQ(ctx().state.NetID, 12);
    EXPECT_EQ(panel().txtInternalID()->text(), QStringLiteral("12"));

    fake.console.frameLog.clear();
    panel().cmdRestoreSetting()->click();
    ASSERT_EQ(frames(1072).size(), 1);
    EXPECT_EQ(frames(1072).at(0).mid(10), fake::testing::hex("01 0A 00"));
    for (int port = 1; port <= 4; ++port) {
        ASSERT_EQ(frames(10740 + port).size(), 1) << port;
        EXPECT_EQ(frames(10740 + port).at(0).mid(9),
                  fake::testing::hex("00 80 25 00 00 08 00 01 01 C8 00").replace(0, 1, QByteArray(1, char(port))))
            << port;
    }
    // Then everything is read back: the panel shows the port last listed as it now is.
    EXPECT_EQ(frames(1071).size(), 1);
    EXPECT_EQ(fake.console.frameLog.size(), 5 + 4 + 4);
    EXPECT_EQ(ctx().state.NetID, 1);
    EXPECT_EQ(panel().txtInternalID()->text(), QStringLiteral("1"));
    EXPECT_EQ(panel().txtStationPerCOMPort()->text(), QStringLiteral("10"));
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM4"));
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Modbus TCP-to-RTU Gateway"));
    EXPECT_EQ(panel().txtTimeOut()->text(), QStringLiteral("200"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A Set the controller does not take leaves the boxes showing what it holds; when the link
// closes before anything could be read again, what it holds is not known and the port shows none.
TEST_F(GatewayWindowTest, FailedSetsShowTheControllersValuesAgain)
{
    connectGateway();
    ctx().abort.setDefaultLimitMs(1000);
    panel().txtInternalID()->setText(QStringLiteral("12"));
    panel().txtStationPerCOMPort()->setText(QStringLiteral("8"));
    fake.console.addFrameFault(1072, fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
    panel().cmdSetSystemSetting()->click();
    EXPECT_EQ(panel().txtInternalID()->text(), QStringLiteral("9"));
    EXPECT_EQ(panel().txtStationPerCOMPort()->text(), QStringLiteral("10"));

    panel().cboCOMPort()->setCurrentIndex(2);
    panel().cboBaudrate()->setEditText(QStringLiteral("9600"));
    fake.console.addFrameFault(10743, fake::LinkFault{fake::LinkFault::Action::Close, 0, 0, 1});
    panel().cmdSetCOMPortSetting()->click();
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QString());
    EXPECT_FALSE(ctx().state.comPort(3).known());
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("Set COM port error"))) << ctx().status.text().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A Restore that ends on a reply come too late, or on a lost link. Whatever still arrives for
// its ended requests changes nothing: the status box keeps the Restore's error line, the state
// holds only what was read back, and no box is raised. The mode box says what the link is: on
// line while the settings link lives, off line once it is gone.
struct LateRestoreCase
{
    const char *name;
    int key;                 // the settings frame whose reply is late or whose link closes
    fake::LinkFault fault;
    int portsReadBack;       // ports the read-back stored; -1: not even the system settings
    bool linkLost;
    const char *line = " Restore settings error: "; // what the Restore's own line says
    friend void PrintTo(const LateRestoreCase &c, std::ostream *os) { *os << c.name; }
};

class GatewayRestoreTest : public GatewayWindowTest, public ::testing::WithParamInterface<LateRestoreCase>
{};

TEST_P(GatewayRestoreTest, EndedRestoreKeepsItsLineAndShowsTheLinkAsItIs)
{
    const LateRestoreCase &c = GetParam();
    connectGateway();
    ctx().abort.setDefaultLimitMs(400);
    link().wsk502().setLateGraceMs(200);
    const state::ControllerState before = ctx().state;
    fake.console.addFrameFault(c.key, c.fault);

    panel().cmdRestoreSetting()->click();

    const QString line = ctx().status.text();
    EXPECT_TRUE(line.contains(QLatin1String(c.line))) << line.toStdString();
    const state::ControllerState ended = ctx().state;
    // Stored: what was read back, and nothing the Restore only sent.
    EXPECT_EQ(ended.NetID, c.portsReadBack < 0 ? 9 : 1);
    for (int port = 1; port <= 4; ++port) {
        const bool read = port <= c.portsReadBack;
        EXPECT_EQ(ended.COMBaudrate[size_t(port)], read ? fake.console.comPorts[size_t(port)].baudRate
                                                        : before.COMBaudrate[size_t(port)])
            << "COM" << port;
        EXPECT_EQ(ended.COMEnableMode[size_t(port)], read ? fake.console.comPorts[size_t(port)].mode
                                                          : before.COMEnableMode[size_t(port)])
            << "COM" << port;
    }

    // Past every late arrival.
    platform::pause(ctx().abort, 2500);
    EXPECT_EQ(ctx().status.text(), line);
    EXPECT_TRUE(newMessages().isEmpty()) << newMessages().join(u'|').toStdString();
    EXPECT_EQ(ctx().state.NetID, ended.NetID);
    EXPECT_EQ(ctx().state.COMBaudrate, ended.COMBaudrate);
    EXPECT_EQ(ctx().state.COMEnableMode, ended.COMEnableMode);
    EXPECT_EQ(ctx().state.COMTimeout, ended.COMTimeout);

    const bool online = !c.linkLost;
    EXPECT_EQ(link().wsk502().isConnected(), online);
    EXPECT_EQ(ctx().session.Online, online ? 1 : 0);
    EXPECT_EQ(ctx().session.CommunicationMode, online ? state::kModeOnlineEthernet : state::kModeOffline);
    EXPECT_EQ(frame().txtCommunicationMode()->text(),
              ctx().Lng_Getkey(QStringLiteral("Controller"),
                               online ? QStringLiteral("OnlineModeEthernet") : QStringLiteral("OfflineMode")));
    EXPECT_EQ(panel().cmdRestoreSetting()->isEnabled(), online);
    EXPECT_EQ(frame().cmdConnect()->isEnabled(), !online);
}

using fake::LinkFault;
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayRestoreTest,
    ::testing::Values(
        // The echo of COM2's write comes after its limit: the writes stop, all is read back.
        LateRestoreCase{"LatePortEcho", 10742, LinkFault{LinkFault::Action::Delay, 1500, 0, 1}, 4, false,
                        " Restore settings error: no reply to the settings of COM2."},
        LateRestoreCase{"LateSystemEcho", 1072, LinkFault{LinkFault::Action::Delay, 1500, 0, 1}, 4, false,
                        " Restore settings error: no reply to the system settings."},
        // COM2's read-back comes late, also when read again: COM1 is what was read, the rest
        // what was held.
        LateRestoreCase{"LateReadBack", 10732, LinkFault{LinkFault::Action::Delay, 1500, 0, 2}, 1, false},
        // A second copy of COM4's echo after the Restore has ended well.
        LateRestoreCase{"PortEchoTwice", 10744, LinkFault{LinkFault::Action::Twice, 1500, 0, 1}, 4, false,
                        "Set COM port ok"},
        LateRestoreCase{"LinkLostAtAPortWrite", 10742, LinkFault{LinkFault::Action::Close, 0, 0, 1}, -1, true,
                        " Restore settings error: no reply to the settings of COM2; not read back"},
        LateRestoreCase{"LinkLostInTheReadBack", 10733, LinkFault{LinkFault::Action::Close, 0, 0, 1}, 2, true},
        // The link closes in the middle of a reply: what came of it is given up with the link.
        LateRestoreCase{"LinkLostInAPortEcho", 10742, LinkFault{LinkFault::Action::Close, 0, 12, 1}, -1, true},
        LateRestoreCase{"LinkLostInAPortRead", 10733, LinkFault{LinkFault::Action::Close, 0, 12, 1}, 2, true}),
    [](const ::testing::TestParamInfo<LateRestoreCase> &info) { return std::string(info.param.name); });

TEST_F(GatewayWindowTest, AliasButtonsWriteTheAliasAndShowTheNewOne)
{
    fake.console.alias = QStringLiteral("old");
    connectGateway();
    // The gateway is not read out, so its alias is not asked: the MAC is still unknown.
    EXPECT_TRUE(fake.console.aliasLog.isEmpty());
    link().Winsock1().QueryAlias();
    ASSERT_TRUE(waitUntil([&] { return panel().txtAlias()->text() == QLatin1String("old"); }));

    panel().txtAlias()->setText(QStringLiteral("Line-2"));
    panel().cmdSetAlias()->click();
    ASSERT_TRUE(waitUntil([&] { return frame().title().endsWith(QStringLiteral("Alias=line-2")); }));
    EXPECT_EQ(fake.console.aliasLog.at(1), QByteArray("NORVEL4988E,01,TO=00:0e:c6:12:34:56,ALIAS=Line-2\r"));
    EXPECT_EQ(panel().txtAlias()->text(), QStringLiteral("line-2"));

    f.prompter.queueInput(QStringLiteral("Hall"));
    subsystems->ethernetLinkView().cmdAlias()->click();
    ASSERT_TRUE(waitUntil([&] { return panel().txtAlias()->text() == QLatin1String("hall"); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Cancel sends nothing.
    const qsizetype sent = fake.console.aliasLog.size();
    subsystems->ethernetLinkView().cmdAlias()->click();
    EXPECT_EQ(fake.console.aliasLog.size(), sent);
}

// The gateway's Connect reads no alias: the first Set reads the MAC before it writes, and every
// Set ends with its one line.
TEST_F(GatewayWindowTest, EveryAliasSetAfterConnectGoesToTheControllersMacAndEndsWithALine)
{
    connectGateway();
    ASSERT_TRUE(fake.console.aliasLog.isEmpty());
    for (const QString alias : {QStringLiteral("Line-2"), QStringLiteral("Line-3")}) {
        SCOPED_TRACE(alias.toStdString());
        QStringList lines;
        const QMetaObject::Connection seen = QObject::connect(
            &ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
        panel().txtAlias()->setText(alias);
        panel().cmdSetAlias()->click();
        QObject::disconnect(seen);
        EXPECT_TRUE(fake.console.aliasLog.contains(QByteArray("NORVEL4988E,01,TO=00:0e:c6:12:34:56,ALIAS=")
                                                   + alias.toLatin1() + '\r'));
        EXPECT_FALSE(fake.console.aliasLog.contains(QByteArray("NORVEL4988E,01,TO=,ALIAS=") + alias.toLatin1() + '\r'));
        EXPECT_EQ(panel().txtAlias()->text(), alias.toLower());
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(lines.first().contains(QLatin1String("Set alias OK"))) << lines.first().toStdString();
    }
}

// After a port's Set the panel shows that port as the controller now holds it.
TEST_F(GatewayWindowTest, ThePortSetStaysShownAfterItsReadBack)
{
    connectGateway();
    panel().cboCOMPort()->setCurrentIndex(1);
    ASSERT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM2"));
    panel().cboBaudrate()->setEditText(QStringLiteral("9600"));
    panel().cmdSetCOMPortSetting()->click();
    ASSERT_EQ(ctx().state.COMBaudrate[2], 9600u);
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Portlane (Virtual COM)"));
}

// Another gateway answers a Connect whose read-out then ends: the panel shows none of the
// settings of the one before.
TEST_F(GatewayWindowTest, AReadOutEndedEarlyLeavesNoSettingsOfTheGatewayBefore)
{
    connectGateway();
    ASSERT_EQ(panel().txtInternalID()->text(), QStringLiteral("9"));
    ASSERT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Modbus RTU-to-RTU Gateway"));
    frame().cmdDisconnect()->click();
    ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }));

    fake.console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Close, 0, 0, 1});
    const qsizetype before = ends.size();
    clickConnect();
    ASSERT_TRUE(waitUntil([&] { return ends.size() > before && ctx().session.Online == 0; }));

    EXPECT_EQ(panel().cboCOMPort()->count(), 0);
    EXPECT_TRUE(panel().txtInternalID()->text().isEmpty()) << panel().txtInternalID()->text().toStdString();
    EXPECT_TRUE(panel().txtStationPerCOMPort()->text().isEmpty());
    EXPECT_TRUE(panel().cboEnableMode()->currentText().isEmpty()) << panel().cboEnableMode()->currentText().toStdString();
    EXPECT_TRUE(panel().cboBaudrate()->currentText().isEmpty()) << panel().cboBaudrate()->currentText().toStdString();
    EXPECT_FALSE(panel().lbEnableMode(1)->isVisibleTo(&window()));
}

// Connect's read of port 502 cut at COM3: the window is released with the system and port
// settings unknown, and the panel shows so at once, not what the replies before the cut drew:
// no NetID, no stations, no port values, and each port's line without a mode.
TEST_F(GatewayWindowTest, ACutSettingsReadShowsThePanelUnknownAtOnce)
{
    fake.console.addFrameFault(10733, LinkFault{LinkFault::Action::MinusOne});
    connectGateway();
    ASSERT_FALSE(ctx().state.stationsPerComPort().known());
    EXPECT_EQ(panel().cboCOMPort()->count(), 4);
    EXPECT_EQ(panel().txtInternalID()->text(), QString());
    EXPECT_EQ(panel().txtStationPerCOMPort()->text(), QString());
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QString());
    EXPECT_EQ(panel().txtTimeOut()->text(), QString());
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QString());
    for (int port = 1; port <= 4; ++port) {
        EXPECT_TRUE(panel().lbEnableMode(port)->isVisibleTo(&window())) << port;
        EXPECT_EQ(panel().lbEnableMode(port)->text(), QStringLiteral("COM%1").arg(port));
    }
    EXPECT_FALSE(panel().cmdSetSystemSetting()->isEnabled());
}

// While Restore waits for the gateway, every button of its panel that talks to it is refused at
// once with its line, and nothing reaches the controller.
TEST_F(GatewayWindowTest, PanelButtonsAreRefusedWhileAFlowWaits)
{
    connectGateway();
    const std::pair<const char *, QPushButton *> buttons[] = {
        {"COM port Set", panel().cmdSetCOMPortSetting()},
        {"system Set", panel().cmdSetSystemSetting()},
        {"panel alias Set", panel().cmdSetAlias()},
        {"Set Alias", subsystems->ethernetLinkView().cmdAlias()},
        {"Restore", panel().cmdRestoreSetting()},
    };
    fake.console.addFrameFault(1072, LinkFault{LinkFault::Action::Delay, 1500, 0, 1});
    QStringList lines;
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    QStringList faults;
    QTimer::singleShot(200, [&] {
        for (const auto &[name, button] : buttons) {
            const qsizetype linesBefore = lines.size();
            const qsizetype framesBefore = fake.console.frameLog.size();
            const qsizetype aliasBefore = fake.console.aliasLog.size();
            f.prompter.queueInput(QStringLiteral("hall"));
            button->click();
            const QStringList added = lines.mid(linesBefore);
            if (added.size() != 1 || !added.first().contains(QLatin1String(" was not started: "))
                || fake.console.frameLog.size() != framesBefore || fake.console.aliasLog.size() != aliasBefore)
                faults << QStringLiteral("%1: %2").arg(QLatin1String(name), added.join(QLatin1String(" | ")));
        }
    });
    panel().cmdRestoreSetting()->click();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ctx().session.Online, 1);
}

// --- The COM-port page of a slot controller -------------------------------------------------

TEST_F(LinkWindowTest, ComPortPageOpensFromModbusLibrary166)
{
    open(app::ControllerKind::EthernetSlot);
    QLabel *label = subsystems->ethernetLinkView().labComSetting();
    rigwell::testing::writable(ctx()).ModbusLibVersionNum = 165;
    emit label->linkActivated(QStringLiteral("com"));
    EXPECT_TRUE(ctx().status.text().endsWith(QStringLiteral("COM Port setting disable")));
    EXPECT_TRUE(window().fme3500E().isVisible());

    rigwell::testing::writable(ctx()).ModbusLibVersionNum = 166;
    rigwell::testing::writable(ctx()).IOLibVersion = QStringLiteral("v1.7.6 [Feb 12 2024]");
    emit label->linkActivated(QStringLiteral("com"));
    EXPECT_EQ(ctx().status.text(), QStringLiteral("IO Version:  v1.7.6 [Feb 12 2024]"));
    EXPECT_FALSE(window().fme3500E().isVisible());
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(panel().Image2()->isVisible());
    EXPECT_FALSE(panel().Image1()->isVisible());

    // Choosing a slot goes back to the slot page.
    window().slotPanel().optSlot_Click(0);
    EXPECT_TRUE(window().fme3500E().isVisible());
    subsystems->ethernetLinkView().cmdComportSetting()->click();
    EXPECT_FALSE(window().fme3500E().isVisible());
}

// --- Off line -------------------------------------------------------------------------------

using rigwell::testing::GoOffLine;
using rigwell::testing::LinkControls;

class EthernetOffLineTest : public LinkWindowTest, public ::testing::WithParamInterface<GoOffLine>
{
};

// Disconnect and a console link the controller drops end in the same window.
TEST_P(EthernetOffLineTest, WindowShowsTheOffLineState)
{
    fake.controller.setSlotModels({"34017", "3580"});
    open(app::ControllerKind::EthernetSlot);
    ASSERT_TRUE(connectToFake(15000));
    window().hooks().mnuScope_Click();
    const LinkControls onLine = LinkControls::of(window(), *subsystems, ctx());
    ASSERT_NE(onLine, LinkControls::offLine());
    EXPECT_FALSE(onLine.connect);
    EXPECT_TRUE(onLine.disconnect);
    EXPECT_TRUE(onLine.alias);
    EXPECT_TRUE(onLine.restore);
    EXPECT_TRUE(onLine.scopeOpen);
    EXPECT_FALSE(onLine.windowMenus);
    EXPECT_FALSE(onLine.libraryVersion.isEmpty());
    EXPECT_EQ(onLine.online, 1);

    if (GetParam() == GoOffLine::Disconnect)
        frame().cmdDisconnect()->click();
    else
        fake.consoleServer.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }));

    EXPECT_EQ(LinkControls::of(window(), *subsystems, ctx()), LinkControls::offLine());
    EXPECT_FALSE(ctx().Modbus.IsLinkOpen());
    EXPECT_FALSE(window().hooks().isLinkOpen());
    if (GetParam() == GoOffLine::Disconnect)
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    else
        EXPECT_EQ(messages(), QStringList{QStringLiteral("wsk3500_Error. tag=-1err=The remote host closed the connection")});
}

INSTANTIATE_TEST_SUITE_P(Ways, EthernetOffLineTest, ::testing::Values(GoOffLine::Disconnect, GoOffLine::LinkDropped),
                         rigwell::testing::goOffLineName);

} // namespace

// A connect starts with no alias: a controller that reports none is not saved under the alias
// of the file shown before.
TEST_F(LinkWindowTest, ConnectStartsWithoutTheAliasShownBefore)
{
    fake.controller.setSlotModels({"34017"});
    fake.console.silenceAlias();
    open(app::ControllerKind::EthernetSlot);
    rigwell::testing::writable(ctx()).ControllerAlias = QStringLiteral("Enc-Cell-2");   // as a loaded file leaves it
    emit ctx().events.aliasShown(ctx().state.ControllerAlias);
    clickConnect();
    ASSERT_TRUE(handshakeEnded());
    EXPECT_EQ(ctx().state.ControllerAlias, QString());
    EXPECT_EQ(panel().txtAlias()->text(), QString());
    const rigwell::testing::SavedSettings saved = rigwell::testing::saveSettingsNow(ctx(), path(QString()));
    ASSERT_TRUE(saved.saved) << saved.error.toStdString();
    EXPECT_EQ(saved.key(QStringLiteral("Config"), QStringLiteral("Alias")), QString());
    EXPECT_FALSE(QString::fromLatin1(readFile(QStringLiteral("saved_next.ini"))).contains(QStringLiteral("Enc-Cell-2")));
}
