// Connect, disconnect, the guard and the console against the fake controller.

#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/platform/wait.h"

#include "link_test_support.h"
#include "manual_link_fixture.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"
#include "support/test_address.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

struct EthernetLinkTest : ManualLinkTest
{
    EthernetLinkTest() : ManualLinkTest({QStringLiteral("3580"), QStringLiteral("3517")})
    {
        QObject::connect(&link, &EthernetLink::consoleConnected, [this] { ++consoleConnects; });
        // The serial link's Disconnect stands in for the serial subsystem.
        core.operations.DisconnectMBRTU.set(this, [this] { ++serialCloses; });
    }

    // The tag file the connect bound to `iniTemp`.
    QString tagFile() const { return QFileInfo(core.iniTemp.FileName()).fileName(); }

    QStringList messages() const { return fixture.prompter.messageTexts(); }

    EventLog log{link.events(), core.events};
    int consoleConnects = 0;
    int serialCloses = 0;
};

TEST_F(EthernetLinkTest, ConnectOpensBothSocketsAndRemembersTheAddress)
{
    connectAndWait(false);
    EXPECT_EQ(consoleConnects, 1);
    EXPECT_TRUE(link.isGuardRunning());
    EXPECT_EQ(core.iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), kLocal);
    EXPECT_EQ(tagFile(), QStringLiteral("127.0.0.1.ini"));
    EXPECT_TRUE(QFileInfo::exists(fixture.programFolder() + QStringLiteral("/tag_setting/127.0.0.1.ini")));
    EXPECT_EQ(log.lines(),
              (QStringList{"configTextButtonVisible 0", "hourglass 1", "slotFrameEnabled 0",
                           "connectEnabled 0", "disconnectEnabled 1", "aliasButtonVisible 1",
                           "controllerFrameShown MBTCP_3E"}));
    EXPECT_TRUE(messages().isEmpty());

    // The console answers through the dispatcher: the state shown gives way to the controller's
    // (the alias box emptied); the tag file gets the address.
    log.clear();
    EXPECT_EQ(link.wsk3500().transact(console_code::kController, QStringLiteral("10")), ExchangeResult::Replied);
    EXPECT_EQ(log.named(QStringLiteral("aliasShown")), QStringList{QStringLiteral("aliasShown ")});
    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-3831"));
    EXPECT_EQ(core.iniTemp.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), kLocal);
}

// The box is read once, by the program's one rule: a text that one reader takes for one
// controller and another for the next ("010" octal or decimal), or that reaches every controller
// of one of the PC's networks, opens nothing, writes nothing and says why.
TEST_F(EthernetLinkTest, ConnectRefusesATextTheAddressRuleRefuses)
{
    core.pcNetworks = [] { return platform::IpNetworks{{0x7F010201u, 0xFFFFFF00u}}; }; // 127.1.2.1/24
    const struct
    {
        const char *text;
        const char *why;
    } cases[] = {
        {"127.0.0.010", "without leading zeros"},
        {"127.1.2.255", "It is the broadcast address of the PC's network 127.1.2.0/24."},
        {"127.1.2.0", "It is the network address of the PC's network 127.1.2.0/24."},
        {"10.0.0", "four numbers"},
        {"10.0.x.1", "four numbers"},
        {"10.0.0.300", "four numbers"},
        {"a/b", "four numbers"},
        {"", "four numbers"},
        {"255.255.255.255", "not 0.0.0.0, 255.255.255.255 or multicast"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const qsizetype shown = fixture.prompter.prompts().size();
        core.session.IPText = text;
        link.cmdConnect_Click();
        ASSERT_EQ(fixture.prompter.prompts().size(), shown + 1);
        const QString message = fixture.prompter.prompts().last().text;
        EXPECT_TRUE(message.startsWith(QStringLiteral("IP address \"") + text + QStringLiteral("\" cannot be used.")))
            << qPrintable(message);
        EXPECT_TRUE(message.contains(QLatin1String(c.why))) << qPrintable(message);
        EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::UnconnectedState);
        EXPECT_FALSE(link.isGuardRunning());
        EXPECT_FALSE(s.ConnectedAddress.has_value());
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_TRUE(core.iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("IP")).isEmpty());
        EXPECT_TRUE(core.iniTemp.FileName().isEmpty());
    }
    // An address of that network that is neither edge still connects; it names the controller
    // once one answers there.
    core.session.IPText = QStringLiteral("127.1.2.1");
    link.cmdConnect_Click();
    ASSERT_TRUE(core.session.ConnectPending.has_value());
    EXPECT_EQ(core.session.ConnectPending->address, rigwell::testing::ipAddress("127.1.2.1"));
    link.cmdDisconnect_Click();
}

// Console, settings and Modbus TCP all go to the address Connect read, also after the box has
// been changed.
TEST_F(EthernetLinkTest, EveryLinkUsesTheAddressConnectRead)
{
    core.session.IPText = QStringLiteral(" 127.0.0.1 ");
    link.cmdConnect_Click();
    ASSERT_EQ(link.wsk3500().waitConnected(3000), ExchangeResult::Replied);
    ASSERT_EQ(link.wsk502().waitConnected(3000), ExchangeResult::Replied);
    EXPECT_EQ(link.wsk3500().localAddress(), kLocal);
    EXPECT_EQ(core.iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), kLocal);
    EXPECT_EQ(tagFile(), QStringLiteral("127.0.0.1.ini"));

    core.session.IPText = QStringLiteral("127.0.0.9");
    // The controller's name goes into its tag file under the address connected to.
    EXPECT_EQ(link.wsk3500().transact(console_code::kController, QStringLiteral("10")), ExchangeResult::Replied);
    EXPECT_EQ(s.ConnectedAddress, rigwell::testing::loopbackAddress());
    EXPECT_EQ(core.iniTemp.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), kLocal);
    ModbusTcpLink tcp{core};
    tcp.setModbusPort(fake.settingsServer.port());
    ASSERT_TRUE(tcp.OpenMBTCPConnection());
    EXPECT_EQ((std::array<int, 4>{core.Modbus.IPOctet1, core.Modbus.IPOctet2, core.Modbus.IPOctet3,
                                  core.Modbus.IPOctet4}),
              (std::array<int, 4>{127, 0, 0, 1}));
    core.Modbus.CloseLink();
}

TEST_F(EthernetLinkTest, RefusedConsoleReportsAndGoesOffLine)
{
    const quint16 closedPort = rigwell::testing::freeTcpPort();
    EthernetLink refused(core, LinkPorts{closedPort, fake.settingsServer.port(), 0, 0});
    EventLog refusedLog(refused.events(), core.events);
    core.session.IPText = kLocal;
    refused.cmdConnect_Click();
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("wsk3500_Error. tag=-1err=Connection refused")});
    EXPECT_EQ(core.session.Online, 0);
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_FALSE(refused.isGuardRunning());
    EXPECT_EQ(refusedLog.named(QStringLiteral("connectEnabled")).last(), QStringLiteral("connectEnabled 1"));
    EXPECT_EQ(refusedLog.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_EQ(refused.wsk502().socketState(), QAbstractSocket::UnconnectedState);
}

// A socket that fails at once, inside Connect, leaves the window in the link's real state: off
// line, Connect offered, Disconnect and Set Alias not, the normal pointer, one box, no guard, and
// the file actions free again. The next Connect works.
TEST_F(EthernetLinkTest, SocketThatFailsAtOnceLeavesTheWindowOffLine)
{
    // The kernel refuses a TCP connection to a broadcast address at once, as one to an address
    // without a route, and sends nothing; the PC's networks are left out so that the address rule
    // lets it pass.
    core.pcNetworks = [] { return platform::IpNetworks{}; };
    core.session.IPText = QStringLiteral("127.255.255.255");
    link.cmdConnect_Click();
    ASSERT_EQ(messages().size(), 1) << messages().join(u'|').toStdString();
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("wsk3500_Error. tag=-1err="))) << messages()[0].toStdString();
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")).last(), QStringLiteral("connectEnabled 1"));
    EXPECT_EQ(log.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 0"));
    EXPECT_EQ(log.named(QStringLiteral("aliasButtonVisible")).last(), QStringLiteral("aliasButtonVisible 0"));
    EXPECT_EQ(log.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_EQ(log.named(QStringLiteral("slotFrameEnabled")).last(), QStringLiteral("slotFrameEnabled 1"));
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_FALSE(link.isGuardRunning());
    EXPECT_FALSE(core.busy.isBusy());
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::UnconnectedState);

    connectAndWait();
    EXPECT_EQ(log.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 1"));
    EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::ConnectedState);
}

TEST_F(EthernetLinkTest, GuardReportsAPendingRequestOnceAndEndsNoWait)
{
    link.setGuardDelayMs(300);
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(link.wsk3500().transact(513, QStringLiteral("19!ModbusLibVersion"), 1200), ExchangeResult::TimedOut);
    EXPECT_GE(elapsed.elapsed(), 1000);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Controller(10000) does not response for 30 sec. Code:513")});
    EXPECT_FALSE(link.isGuardRunning());
    EXPECT_EQ(log.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::ConnectedState);
}

// A slow controller that answers every request: the guard counts from the last reply, so a
// read-out longer than the guard's time is never told it got no answer.
TEST_F(EthernetLinkTest, GuardCountsFromTheLastReply)
{
    link.setGuardDelayMs(500);
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("NetID"), LinkFault{LinkFault::Action::Delay, 150});
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(link.wsk3500().transact(517, QStringLiteral("19!NetID")), ExchangeResult::Replied) << i;
    EXPECT_GE(elapsed.elapsed(), 900);
    ASSERT_TRUE(waitUntil([&] { return !link.isGuardRunning(); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(EthernetLinkTest, GuardFindingBothIdleShowsNothing)
{
    link.setGuardDelayMs(100);
    connectAndWait();
    ASSERT_TRUE(waitUntil([&] { return !link.isGuardRunning(); }));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(EthernetLinkTest, SerialModeOpensTheSearchWithoutSockets)
{
    core.session.MBRTUMode = true;
    core.session.IPText = kLocal;
    link.cmdConnect_Click();
    // The search is the Connect's first part: Disconnect ends it.
    EXPECT_EQ(log.lines(), (QStringList{"configTextButtonVisible 0", "connectEnabled 0", "disconnectEnabled 1",
                                        "stationSearchRequested"}));
    EXPECT_EQ(tagFile(), QStringLiteral("127.0.0.1.ini"));
    EXPECT_FALSE(link.isGuardRunning());
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::UnconnectedState);
    link.cmdDisconnect_Click();
    EXPECT_EQ(serialCloses, 1);
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
}

TEST_F(EthernetLinkTest, DisconnectTwiceIsHarmless)
{
    connectAndWait();
    core.session.Online = 1;
    link.cmdDisconnect_Click();
    link.cmdDisconnect_Click();
    EXPECT_EQ(core.session.Online, 0);
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(log.named(QStringLiteral("communicationModeShown")).last(),
              QStringLiteral("communicationModeShown OfflineMode tip="));
    EXPECT_EQ(log.named(QStringLiteral("modbusLibVersionShown")).last(),
              QStringLiteral("modbusLibVersionShown "));
    EXPECT_FALSE(link.isGuardRunning());
    EXPECT_EQ(link.wsk3500().transact(517, QStringLiteral("19!NetID")), ExchangeResult::NotSent);
}

TEST_F(EthernetLinkTest, DisconnectDuringAWaitEndsIt)
{
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("NetID"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    fake.console.addFrameFault(1071, LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    QTimer::singleShot(200, [this] { link.cmdDisconnect_Click(); });
    ExchangeResult settings = ExchangeResult::Replied;
    QTimer::singleShot(50, [&] { settings = link.wsk502().exchangeFrame(1071, systemInfoRequest()); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(link.wsk3500().transact(517, QStringLiteral("19!NetID")), ExchangeResult::LinkClosed);
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(settings, ExchangeResult::LinkClosed);
    EXPECT_EQ(link.wsk3500().pending().code(), QStringLiteral("517")); // kept until the next connect
    EXPECT_TRUE(messages().isEmpty());

    connectAndWait();
    EXPECT_TRUE(link.wsk3500().pending().isIdle());
}

TEST_F(EthernetLinkTest, RemoteCloseReportsAndGoesOffLine)
{
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("TotalSlot"), LinkFault{LinkFault::Action::Close, 0, 0, 1});
    EXPECT_EQ(link.wsk3500().transact(136, QStringLiteral("19!TotalSlot")), ExchangeResult::LinkClosed);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).startsWith(QStringLiteral("wsk3500_Error. tag=136err=")));
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::UnconnectedState);
}

// A console the controller closes during Connect gives one box, shown off line: while the user
// reads it, the guard raises no second box about the same command.
TEST_F(EthernetLinkTest, PeerCloseDuringConnectGivesOneBoxShownOffLine)
{
    link.setGuardDelayMs(300);
    connectAndWait();
    QString modeWhileShown;
    bool guardWhileShown = true;
    fixture.prompter.setWhileShown([&](const auto &) {
        modeWhileShown = core.session.CommunicationMode;
        guardWhileShown = link.isGuardRunning();
        platform::pause(core.abort, 600);   // past the guard's time
    });
    fake.console.addConsoleFault(QStringLiteral("TotalSlot"), LinkFault{LinkFault::Action::Close, 0, 0, 1});
    EXPECT_EQ(link.wsk3500().transact(136, QStringLiteral("19!TotalSlot")), ExchangeResult::LinkClosed);
    platform::pause(core.abort, 400);
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(messages().at(0).startsWith(QStringLiteral("wsk3500_Error. tag=136err=")));
    EXPECT_EQ(modeWhileShown, state::kModeOffline);
    EXPECT_FALSE(guardWhileShown);
    EXPECT_EQ(log.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    fixture.prompter.setWhileShown({});
}

// The guard's box comes with the window already free.
TEST_F(EthernetLinkTest, GuardBoxIsShownWithTheWindowFree)
{
    link.setGuardDelayMs(300);
    connectAndWait();
    QString hourglassWhileShown;
    fixture.prompter.setWhileShown([&](const auto &) {
        hourglassWhileShown = log.named(QStringLiteral("hourglass")).last();
    });
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    EXPECT_EQ(link.wsk3500().transact(513, QStringLiteral("19!ModbusLibVersion"), 800), ExchangeResult::TimedOut);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(hourglassWhileShown, QStringLiteral("hourglass 0"));
    fixture.prompter.setWhileShown({});
}

TEST_F(EthernetLinkTest, UnreadableModbusLibraryRunsTheCannotConnectRoutine)
{
    connectAndWait();
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    link.wsk3500().transact(513, QStringLiteral("19!ModbusLibVersion"));
    EXPECT_EQ(s.ModbusLibVersionNum, 0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Can't connect to 4988E/3500E.")});
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
}

TEST_F(EthernetLinkTest, TooOldSettingsLibraryDisconnects)
{
    connectAndWait();
    core.session.ControllerType = state::kTypeGateway;
    s.NetID = 1;
    fake::FakeVersions old;
    old.modbusLib = 154;
    fake.controller.setVersions(old);
    link.wsk502().ReadSystemSettings();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).startsWith(QStringLiteral("Please update the Modbus firmware to ver. 1.5.5")));
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(link.wsk502().socketState(), QAbstractSocket::UnconnectedState);
}

TEST_F(EthernetLinkTest, ConsoleRepliesThroughTheFake)
{
    connectAndWait();
    fake.console.consoleSlots[1].rangeCodes[2] = 0xFFFF;
    fake.console.consoleSlots[0].counterXor[1] = 1;
    fake.console.consoleSlots[0].lpfUs[1] = 1234;
    ConsoleClient &console = link.wsk3500();
    s.TotalSlot = 4;
    EXPECT_EQ(console.transact(513, QStringLiteral("19!ModbusLibVersion")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(517, QStringLiteral("19!NetID")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(136, QStringLiteral("19!TotalSlot")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(129, QStringLiteral("19!IDName 1")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(130, QStringLiteral("19!IDName 2")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(1536 + 20 + 2, QStringLiteral("19!getrangecode 1 2")), ExchangeResult::Replied);
    EXPECT_EQ(console.transact(1024 + 1, QStringLiteral("19!get3580Config 0 1")), ExchangeResult::Replied);
    EXPECT_EQ(s.ModbusLibVersionNum, 176);
    EXPECT_EQ(s.NetID, 3);
    EXPECT_EQ(core.session.Online, 1);
    EXPECT_EQ(s.TotalSlot, 4);
    EXPECT_EQ(s.ModuleName[1], QStringLiteral("3517"));
    EXPECT_FALSE(s.SlotPresent[2]);
    EXPECT_EQ(s.SlotRec[1].RangeCode[2], -1);
    EXPECT_EQ(s.ChannelXOR[0][1], 1);
    EXPECT_EQ(s.LPFUs[0][1], 1234);
    // The slot count could be wholly the late tail of the unit id, and the second name begin with
    // the late tail of the first, which may go on: each asked twice.
    EXPECT_EQ(fake.console.commandLog,
              (QStringList{"19!ModbusLibVersion", "19!NetID", "19!TotalSlot", "19!TotalSlot", "19!IDName 1",
                           "19!IDName 2", "19!IDName 2", "19!getrangecode 1 2", "19!get3580Config 0 1"}));
    EXPECT_EQ(console.transact(1, QStringLiteral("19!a\r\n19!b")), ExchangeResult::NotSent);
    EXPECT_EQ(fake.console.commandLog.size(), 9);
}

TEST_F(EthernetLinkTest, LateConsoleReplyIsNotTakenForTheNextCommand)
{
    connectAndWait();
    link.wsk3500().setLateGraceMs(2000);
    s.NetID = 0;
    fake.console.addConsoleFault(QStringLiteral("NetID"), LinkFault{LinkFault::Action::Delay, 500, 0, 1});
    fake.console.setReply(QStringLiteral("19!TotalSlot"), QStringLiteral("1"));
    // Its own reply comes later than the late one would.
    fake.console.addConsoleFault(QStringLiteral("TotalSlot"), LinkFault{LinkFault::Action::Delay, 500, 0, 1});
    EXPECT_EQ(link.wsk3500().transact(517, QStringLiteral("19!NetID"), 200), ExchangeResult::TimedOut);
    EXPECT_TRUE(link.wsk3500().pending().isIdle());
    EXPECT_EQ(link.wsk3500().transact(136, QStringLiteral("19!TotalSlot"), 2000), ExchangeResult::Replied);
    EXPECT_EQ(s.TotalSlot, 1);   // the late "3" was dropped, not read as the slot count
    EXPECT_EQ(s.NetID, 0);
}

} // namespace
