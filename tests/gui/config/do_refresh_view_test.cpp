// The DO power-on/safe Set buttons and the refresh and identity-check buttons of the main window,
// against the fake controller: each reaches its operation, and the operation runs inside the
// busy lock.
#include "support/writable_state.h"
#include "gui/app/controller_frame.h"
#include "gui/widgets/match_windows.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/subsystems/subsystems.h"
#include "link_test_support.h"
#include "main_window_fixture.h"

#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/test_address.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace rigwell;

namespace {

// Builds its own subsystems on a Modbus TCP server and the console fake, both over one fake
// controller; received holds the coil writes and console commands in arrival order, each with the
// busy lock's state at that moment.
class DoRefreshViewTest : public rigwell::testing::MainWindowFixture
{
protected:
    void SetUp() override
    {
        // Listens first: the port it picks is handed to the Modbus link at the end of SetUp.
        ASSERT_TRUE(modbusServer.listen());
        fake.controller.setUnitId(3);
        fake.controller.setVersions({166, 162});
        // The unit id, versions and models here are the ones readOut() writes into the state, so
        // the state matches the fake without a real read-out.
        ASSERT_TRUE(fake.controller.setSlotModels({QStringLiteral("34041"), QStringLiteral("3552")}));
        // What the controller received, with the lock's state at that moment.
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             // Only writes at address 316 and above are logged: Modbus function 5
                             // writes one coil, function 15 several coils.
                             if (e.address >= 316 && (e.function == 15 || e.function == 5))
                                 received << QStringLiteral("fc%1 %2 locked=%3")
                                                 .arg(e.function)
                                                 .arg(e.address)
                                                 .arg(window().busyLock().isLocked());
                         });
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [this](const QString &command) {
            received << command + QStringLiteral(" locked=%1").arg(window().busyLock().isLocked());
        });

        create(app::ControllerKind::EthernetSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window(), fake.ports());
        ASSERT_TRUE(load());
        window().show();
        ctx().language.ReCoverEnglishINI();
        ctx().abort.setDefaultLimitMs(3000);
        ctx().session.ControllerType = state::kTypeSlotController;
        readOut();
        window().controllerFrame().txtIP()->setText(QStringLiteral("127.0.0.1"));
        // The server's port is only known after listen(), so it is given here rather than a fixed
        // one.
        subsystems->modbusTcpLink().setModbusPort(modbusServer.port());
    }

    // The link is closed and pending events run before the subsystems are dropped, while the
    // window and the fake they use still exist.
    void TearDown() override
    {
        ctx().Modbus.CloseLink();
        subsystems->ethernetLink().cmdDisconnect_Click();
        QCoreApplication::processEvents();
        subsystems.reset();
    }

    // What a read-out of the controller leaves (a Connect starts from an empty state).
    void readOut()
    {
        auto &s = rigwell::testing::writable(ctx());
        s.ModbusLibVersionNum = 166;
        s.IOLibVersionNum = 162;
        s.NetID = 3;
        s.TotalSlot = 2;
        s.ModuleName[0] = QStringLiteral("34041");
        s.SlotPresent[0] = true;
        s.ModuleName[1] = QStringLiteral("3552");
        s.SlotPresent[1] = true;
    }

    // The console connected, without the handshake (the refresh's read-out is under test).
    void connectConsole()
    {
        link_ethernet::EthernetLink &link = subsystems->ethernetLink();
        // Cut off so that connecting does not start the handshake's read-out.
        QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
        ctx().session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(ctx()).ConnectedAddress = rigwell::testing::loopbackAddress();
        link.cmdConnect_Click();
        // Both sockets must have connected before the state is set as online.
        ASSERT_EQ(link.wsk3500().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        // The handshake that reads the controller out is skipped here: its end releases the Connect.
        emit link.handshake().finished(link_ethernet::HandshakeEnd::Released);
        rigwell::testing::controllerAnswered(ctx());
        readOut();
        // Set by hand, since the skipped handshake would otherwise set them.
        ctx().session.Online = 1;
        ctx().session.CommunicationMode = state::kModeOnlineEthernet;
    }

    link_ethernet::testing::FakeEthernetController fake;
    // Built on fake.controller, so Modbus requests and console commands reach the same fake state;
    // it is declared after fake, so it is built after it.
    fake::FakeModbusTcpServer modbusServer{fake.controller};
    std::unique_ptr<gui::Subsystems> subsystems;
    QStringList received;
};

} // namespace

TEST_F(DoRefreshViewTest, BothDOSetButtonsWriteTheTicksInsideTheBusyLock)
{
    rigwell::testing::writable(ctx()).ConnectedAddress = rigwell::testing::loopbackAddress();
    subsystems->modbusTcpLink().setConsoleConnected(true);
    ctx().session.CommunicationMode = state::kModeOnlineEthernet;
    subsystems->addressMapping().RebuildAddressMapping(); // counts and the open link
    // Shows the 34041 in slot 0, so the digital page is the one the buttons act on.
    emit ctx().events.slotButtonChanged(0, app::SlotPicture::Front, QStringLiteral("34041"));
    ctx().session.CurrentSlot = 0;

    gui::DigitalPages &page = window().modulePages().digital();
    // Each button writes both tables: the same four requests are expected for either.
    for (QPushButton *button : {page.cmdSetDOPowerOnValue(), page.cmdSetDOSafeValue()}) {
        received.clear();
        // Box 3 is ticked only for the power-on button, so coil 323 shows which button ran.
        page.chkDOPowerOn(3)->setChecked(button == page.cmdSetDOPowerOnValue());
        page.chkDOSafe(31)->setChecked(true);
        button->click();
        EXPECT_EQ(received, (QStringList{"fc15 320 locked=1", "fc5 316 locked=1", "fc15 576 locked=1",
                                         "fc5 317 locked=1"}));
        // Coil 323 is the power-on block's start 320 plus box 3.
        EXPECT_EQ(fake.controller.coil(323), button == page.cmdSetDOPowerOnValue());
        // Coil 607 is the safe block's start 576 plus box 31, ticked for both buttons.
        EXPECT_TRUE(fake.controller.coil(607));
        EXPECT_FALSE(window().busyLock().isLocked());
        EXPECT_EQ(ctx().status.text(), QStringLiteral("03:04:05 Set OK!"));
        // The rebuild read the values back.
        EXPECT_EQ(ctx().state.DOSafeValue[0][31], 1);
    }
}

TEST_F(DoRefreshViewTest, DOSetOffLineOnlyTakesAndReleasesTheLock)
{
    // Off line, nothing reaches the fake; the lock is still taken and given back.
    ctx().session.CommunicationMode = state::kModeOffline;
    window().modulePages().digital().cmdSetDOSafeValue()->click();
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(DoRefreshViewTest, MoreInfoAsksEverySlotInsideTheLockThenShowsTheIdentityWindow)
{
    // Slot 1 reports 3554 as its real model while its name stays 3552, so the identity window
    // shows a mismatch.
    fake.console.consoleSlots[1].realModel = QStringLiteral("3554");
    connectConsole();
    // The button is visible only while the freeze state is not shown; the end of the test checks
    // the reverse.
    emit ctx().events.freezeStateShown(false);
    QPushButton *moreInfo = window().controllerFrame().cmdMoreInfo_IO_Match_3500E();
    EXPECT_TRUE(moreInfo->isVisible());
    QStringList shown;
    bool lockedWhileShown = true;
    // Called when the dialog opens: it records whether the lock was still held and the lines
    // shown.
    onModal = [&](QDialog &dialog) {
        lockedWhileShown = window().busyLock().isLocked();
        if (auto *w = qobject_cast<gui::frmMoreInfo_IO_Match_3500E *>(&dialog))
            shown = w->lines();
    };
    moreInfo->click();
    // One idname_real per slot, both sent inside the lock.
    EXPECT_EQ(received, (QStringList{"19!idname_real 0 locked=1", "19!idname_real 1 locked=1"}));
    ASSERT_EQ(shown.size(), 4);
    // The fourth line holds the named model, 21 spaces, then the real one.
    EXPECT_TRUE(shown[3].endsWith(QLatin1String("3552") + QString(21, u' ') + QLatin1String("3554")))
        << shown[3].toStdString();
    // The lock is released before the identity window is shown.
    EXPECT_FALSE(lockedWhileShown);
    EXPECT_FALSE(window().busyLock().isLocked());

    emit ctx().events.freezeStateShown(true);
    EXPECT_FALSE(moreInfo->isVisible());
}

TEST_F(DoRefreshViewTest, MoreInfoOffLineShowsNothing)
{
    window().controllerFrame().cmdMoreInfo_IO_Match_3500E()->click();
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(calls.filter(QStringLiteral("modal")).isEmpty());
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(DoRefreshViewTest, RefreshSendsTheFreezeFlagInsideTheLockAndReadsAgain)
{
    connectConsole();
    // Starts false so the test can see the refresh turn it on.
    fake.console.freezeIoConfig = false;
    window().controllerFrame().cmdRefresh_3500E()->click();
    ASSERT_GE(received.size(), 3);
    // The flag is sent as 0, then as 1, before the read-out starts again.
    EXPECT_EQ(received.mid(0, 2), (QStringList{"19!set_freeze_io_config 0 locked=1",
                                               "19!set_freeze_io_config 1 locked=1"}));
    // The slot count is read again inside the same lock.
    EXPECT_TRUE(received.contains(QStringLiteral("19!TotalSlot locked=1")));
    EXPECT_TRUE(fake.console.freezeIoConfig);
    EXPECT_FALSE(window().busyLock().isLocked());
}
