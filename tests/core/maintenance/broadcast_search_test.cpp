// The broadcast search and set-IP: the device list from the answers (pure), and the search
// against two fake controller OSes on 127.0.0.1 and 127.0.0.10. Linux loopback has a real
// broadcast address, 127.255.255.255: a datagram sent there reaches every socket bound to it, so
// both fakes hear one broadcast and each answers from its own address, as on a LAN.
#include "core/maintenance/broadcast_search.h"

#include "core/link_ethernet/alias_client.h"
#include "core/platform/ip_address.h"
#include "core/platform/wait.h"
#include "fake_controller/fake_os_broadcast.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/fake_controller_process.h"
#include "support/test_address.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsBroadcast;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;

namespace {

BroadcastDatagram from(const char *sender, const char *text)
{
    return {QHostAddress(QLatin1String(sender)), QByteArray(text)};
}

// A controller's whole answer to `command` as the OS sends it: the echo, the body, the prompt.
BroadcastDatagram answer(const char *sender, const char *command, const char *body)
{
    return {QHostAddress(QLatin1String(sender)),
            QByteArray(command) + "\r\n" + QByteArray(body) + "\r\nA:\\>"};
}

BrdDeviceInfo device(const char *ip, const char *alias, const char *mask, const char *gateway, const char *mac)
{
    return {QLatin1String(ip), QLatin1String(alias), QLatin1String(mask), QLatin1String(gateway),
            QLatin1String(mac)};
}

std::string describe(const QList<BrdDeviceInfo> &devices)
{
    QStringList rows;
    for (const BrdDeviceInfo &d : devices)
        rows << QStringList{d.IP, d.Alias, d.Mask, d.Gateway, d.MAC, d.SharedAddress ? "shared" : ""}.join(u'|');
    return rows.join(QStringLiteral(" / ")).toStdString();
}

TEST(BroadcastDevices, EachDeviceTakesTheFieldsOfItsOwnSender)
{
    const char *a = "192.168.0.1";
    const char *b = "192.168.0.10";
    // 192.168.0.10 answers first every time: a text search for "192.168.0.1" would land in its
    // answers.
    const BroadcastReplies ip = {answer(b, "ip", "IP=192.168.0.10"), answer(a, "ip", "IP=192.168.0.1")};
    const BroadcastReplies alias = {answer(b, "alias", "Alias=Pump"), answer(a, "alias", "Alias=Tank")};
    const BroadcastReplies mask = {answer(b, "mask", "Mask=255.255.255.0"), answer(a, "mask", "MASK=255.255.0.0")};
    const BroadcastReplies gateway = {answer(b, "gateway", "Gateway=192.168.0.254"),
                                      answer(a, "gateway", "Gateway=192.168.0.253")};
    const BroadcastReplies mac = {answer(b, "mac", "MAC=00:0D:E0:00:00:10"), answer(a, "mac", "MAC=00:0D:E0:00:00:01")};
    const QList<BrdDeviceInfo> expected = {
        device(b, "Pump", "255.255.255.0", "192.168.0.254", "00:0D:E0:00:00:10"),
        device(a, "Tank", "255.255.0.0", "192.168.0.253", "00:0D:E0:00:00:01"),
    };
    const QList<BrdDeviceInfo> devices = brdDevices(ip, alias, mask, gateway, mac);
    EXPECT_EQ(devices, expected) << describe(devices);
}

TEST(BroadcastDevices, FieldCases)
{
    const char *a = "10.0.0.1";
    const char *b = "10.0.0.2";
    const BroadcastReplies twoAnswer = {answer(a, "ip", "IP=10.0.0.1"), answer(b, "ip", "IP=10.0.0.2")};
    const struct
    {
        const char *name;
        BroadcastReplies mac;
        const char *macA;
        const char *macB;
    } table[] = {
        {"one does not answer", {answer(a, "mac", "MAC=00:0D:E0:12:34:56")}, "00:0D:E0:12:34:56", "N/A"},
        {"nobody answers", {}, "", ""},
        {"answers without the word", {from(a, "xyz"), from(b, "?")}, "", ""},
        {"no colon", {answer(a, "mac", "MAC=none"), answer(b, "mac", "MAC=00:0D:E0:12:34:57")}, "N/A",
         "00:0D:E0:12:34:57"},
        {"cut short at a line end", {answer(a, "mac", "MAC=00:0D"), answer(b, "mac", "MAC=00-0D-E0-12-34-57")},
         "N/A", "N/A"},
        {"split over two datagrams",
         {from(a, "mac\r\n"), from(b, "mac\r\nMAC=00:0D:E0:12:34:57\r\n"), from(a, "MAC=00:0D:E0:12:34:56\r\n")},
         "00:0D:E0:12:34:56", "00:0D:E0:12:34:57"},
        {"an IPv4-mapped sender is the same sender",
         {{QHostAddress(QStringLiteral("::ffff:10.0.0.2")), "mac\r\nMAC=00:0D:E0:12:34:57\r\n"}}, "N/A",
         "00:0D:E0:12:34:57"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const QList<BrdDeviceInfo> devices = brdDevices(twoAnswer, {}, {}, {}, row.mac);
        ASSERT_EQ(devices.size(), 2) << describe(devices);
        EXPECT_EQ(devices[0].MAC, QLatin1String(row.macA));
        EXPECT_EQ(devices[1].MAC, QLatin1String(row.macB));
        // Commands nobody was asked leave their fields empty.
        EXPECT_EQ(devices[0].Alias, QString());
        EXPECT_EQ(devices[0].Gateway, QString());
    }
}

TEST(BroadcastDevices, EqualAnswersOfTwoControllersAreBothKept)
{
    // The same text from two senders: each controller keeps its own.
    const BroadcastReplies ip = {answer("10.0.0.1", "ip", "IP=10.0.0.1"), answer("10.0.0.2", "ip", "IP=10.0.0.2")};
    const BroadcastReplies alias = {answer("10.0.0.1", "alias", "Alias=Line"), answer("10.0.0.2", "alias", "Alias=Line")};
    const BroadcastReplies mask = {answer("10.0.0.1", "mask", "Mask=255.0.0.0"), answer("10.0.0.2", "mask", "Mask=255.0.0.0")};
    const QList<BrdDeviceInfo> devices = brdDevices(ip, alias, mask, {answer("10.0.0.2", "gateway", "no value")}, {});
    ASSERT_EQ(devices.size(), 2) << describe(devices);
    for (const BrdDeviceInfo &d : devices) {
        EXPECT_EQ(d.Alias, QStringLiteral("Line"));
        EXPECT_EQ(d.Mask, QStringLiteral("255.0.0.0"));
    }
    EXPECT_EQ(devices[0].Gateway, QStringLiteral("N/A"));   // did not answer
    EXPECT_EQ(devices[1].Gateway, QStringLiteral("N/A"));   // no "way="
}

TEST(BroadcastDevices, TwoMacsFromOneAddressAreTwoRows)
{
    const char *a = "10.0.0.1";
    const BroadcastReplies ip = {answer(a, "ip", "IP=10.0.0.1"), answer(a, "ip", "IP=10.0.0.1")};
    const BroadcastReplies alias = {answer(a, "alias", "Alias=Tank"), answer(a, "alias", "Alias=Pump")};
    const BroadcastReplies mask = {answer(a, "mask", "Mask=255.0.0.0"), answer(a, "mask", "Mask=255.0.0.0")};
    const BroadcastReplies mac = {answer(a, "mac", "MAC=00:0D:E0:00:00:01"), answer(a, "mac", "MAC=00:0D:E0:00:00:02")};
    BrdDeviceInfo one = device(a, "N/A", "255.0.0.0", "", "00:0D:E0:00:00:01");
    one.SharedAddress = true;
    BrdDeviceInfo two = one;
    two.MAC = QStringLiteral("00:0D:E0:00:00:02");
    const QList<BrdDeviceInfo> devices =
        brdDevices(answersTo(QStringLiteral("ip"), ip), answersTo(QStringLiteral("alias"), alias),
                   answersTo(QStringLiteral("mask"), mask), {}, answersTo(QStringLiteral("mac"), mac));
    EXPECT_EQ(devices, (QList<BrdDeviceInfo>{one, two})) << describe(devices);
    // Two answers to "ip" and "alias" but one to "mac" (the other lost): still two controllers,
    // the one whose MAC was not read a row of its own.
    const QList<BrdDeviceInfo> oneMacLost =
        brdDevices(answersTo(QStringLiteral("ip"), ip), answersTo(QStringLiteral("alias"), alias), {}, {},
                   answersTo(QStringLiteral("mac"), {mac[0]}));
    BrdDeviceInfo unread = one;
    unread.Mask = QString();
    unread.MAC = QStringLiteral("N/A");
    BrdDeviceInfo read = unread;
    read.MAC = QStringLiteral("00:0D:E0:00:00:01");
    EXPECT_EQ(oneMacLost, (QList<BrdDeviceInfo>{read, unread})) << describe(oneMacLost);
    // IP Setting of either would reach a controller nobody chose.
    for (int chosen : {0, 1})
        EXPECT_TRUE(setIpArgument(QStringLiteral("10.0.0.50"), oneMacLost, chosen).argument.isEmpty());
    EXPECT_TRUE(setIpRefusal(oneMacLost, 0).contains(QStringLiteral("more controllers answered at 10.0.0.1")))
        << qPrintable(setIpRefusal(oneMacLost, 0));
}

// Every address that answered anything is a row: a controller whose "ip" answer was lost still
// holds its address, and a set-IP onto it would put two controllers there.
TEST(BroadcastDevices, EveryAddressThatAnsweredIsARow)
{
    EXPECT_TRUE(brdDevices({}, {}, {}, {}, {}).isEmpty());
    const QList<BrdDeviceInfo> noAddress =
        brdDevices({answer("10.0.0.1", "ip", "Bad command or file name")}, {}, {}, {}, {});
    ASSERT_EQ(noAddress.size(), 1) << describe(noAddress);
    EXPECT_EQ(noAddress[0].IP, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(noAddress[0].IpNotRead);

    // 10.0.0.2 answered all but "ip".
    const BroadcastReplies ip = {answer("10.0.0.1", "ip", "IP=10.0.0.1")};
    const BroadcastReplies alias = {answer("10.0.0.2", "alias", "Alias=Pump"), answer("10.0.0.1", "alias", "Alias=Tank")};
    const BroadcastReplies mac = {answer("10.0.0.1", "mac", "MAC=00:0D:E0:00:00:01"),
                                  answer("10.0.0.2", "mac", "MAC=00:0D:E0:00:00:02")};
    const QList<BrdDeviceInfo> devices = brdDevices(ip, alias, {}, {}, mac);
    ASSERT_EQ(devices.size(), 2) << describe(devices);
    EXPECT_EQ(devices[0], device("10.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"));
    BrdDeviceInfo lost = device("10.0.0.2", "Pump", "", "", "00:0D:E0:00:00:02");
    lost.IpNotRead = true;
    EXPECT_EQ(devices[1], lost);
    const SetIpArgument onto = setIpArgument(QStringLiteral("10.0.0.2"), devices, 0);
    EXPECT_TRUE(onto.argument.isEmpty());
    EXPECT_TRUE(onto.refusal.contains(QStringLiteral("10.0.0.2 (MAC 00:0D:E0:00:00:02)"))) << qPrintable(onto.refusal);

    // Two answers to one question from one address are two controllers there, whatever else.
    const QList<BrdDeviceInfo> twice =
        brdDevices({answer("10.0.0.1", "ip", "IP=10.0.0.1"), from("10.0.0.1", "ip\r\nIP=10.0.0.99\r\n"),
                    answer("10.0.0.3", "ip", "ip=10.0.0.3")},
                   {}, {}, {}, {});
    ASSERT_EQ(twice.size(), 3) << describe(twice);
    EXPECT_TRUE(twice[0].SharedAddress && twice[1].SharedAddress);
    EXPECT_EQ(twice[0].IP, QStringLiteral("10.0.0.1"));   // the answers differ: where they came from
    EXPECT_EQ(twice[2].IP, QStringLiteral("10.0.0.3"));
    EXPECT_FALSE(twice[2].SharedAddress);
    EXPECT_EQ(noDeviceRow(), device("N/A", "", "", "", ""));
}

TEST(BroadcastSetIp, ArgumentNeedsACompleteMacAndAnAddress)
{
    const struct
    {
        const char *ip;
        const char *mac;
        const char *argument;   // "" when refused
    } table[] = {
        {"192.168.1.20", "02:11:22:33:44:55", "192.168.1.20 /33:44:55"},
        {"192.168.1.20", "00:0d:e0:aa:bb:cc", "192.168.1.20 /aa:bb:cc"},
        {" 192.168.1.20 ", "02:11:22:33:44:55", "192.168.1.20 /33:44:55"},
        {"192.168.1.20", "N/A", ""},
        {"192.168.1.20", "", ""},
        {"192.168.1.20", "02:11:22:33:44", ""},
        {"192.168.1.20", "02-11-22-33-44-55", ""},
        {"192.168.1.20", "02:11:22:33:44:5G", ""},
        {"192.168.1.20", "02:11:22:33:44:55\r", ""},
        {"192.168.1.20 /00:00:00", "02:11:22:33:44:55", ""},
        {"192.168.1.256", "02:11:22:33:44:55", ""},
        {"192.168.001.20", "02:11:22:33:44:55", ""},
        {"255.255.255.255", "02:11:22:33:44:55", ""},
        {"", "02:11:22:33:44:55", ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(std::string(row.ip) + " " + row.mac);
        const QList<BrdDeviceInfo> listed = {device("192.168.1.5", "", "", "", row.mac)};
        const SetIpArgument arg = setIpArgument(QLatin1String(row.ip), listed, 0);
        EXPECT_EQ(arg.argument, QLatin1String(row.argument));
        EXPECT_EQ(arg.refusal.isEmpty(), !arg.argument.isEmpty());
    }
    const QList<BrdDeviceInfo> unknownMac = {device("1.2.3.5", "", "", "", "N/A")};
    EXPECT_TRUE(setIpArgument(QStringLiteral("1.2.3.4"), unknownMac, 0).refusal.contains(QStringLiteral("MAC")));
    const QList<BrdDeviceInfo> one = {device("1.2.3.5", "", "", "", "02:11:22:33:44:55")};
    EXPECT_EQ(setIpArgument(QStringLiteral("1.2.3"), one, 0).refusal,
              rigwell::platform::refusedAddressText(kNewIpBoxName, QStringLiteral("1.2.3")));
}

TEST(BroadcastSetIp, AnotherListedMacEndingAlikeRefusesAndNamesBoth)
{
    const QList<BrdDeviceInfo> listed = {
        device("192.168.0.10", "Tank", "", "", "00:0D:E0:12:34:56"),
        device("192.168.0.11", "Pump", "", "", "00:0E:F1:12:34:56"),
        device("192.168.0.12", "Fan", "", "", "00:0D:E0:AB:CD:EF"),
        device("192.168.0.13", "Old", "", "", "02:00:00:ab:cd:ef"),   // the same tail in lower case
        device("192.168.0.14", "Mute", "", "", "N/A"),
    };
    for (int chosen : {0, 1}) {
        const QString refusal = setIpRefusal(listed, chosen);
        EXPECT_TRUE(refusal.contains(QStringLiteral("192.168.0.10")) && refusal.contains(QStringLiteral("192.168.0.11")))
            << qPrintable(refusal);
        EXPECT_FALSE(refusal.contains(QStringLiteral("192.168.0.12")));
        EXPECT_TRUE(setIpArgument(QStringLiteral("192.168.0.50"), listed, chosen).argument.isEmpty());
    }
    EXPECT_TRUE(setIpRefusal(listed, 2).contains(QStringLiteral("192.168.0.13")));
    // Alone with its tail among MACs that were all read.
    const QList<BrdDeviceInfo> alone = {listed[0], listed[2]};
    EXPECT_TRUE(setIpRefusal(alone, 0).isEmpty());
    EXPECT_EQ(setIpArgument(QStringLiteral("192.168.0.50"), alone, 0).argument, QStringLiteral("192.168.0.50 /12:34:56"));
}

// A listed controller whose MAC could not be read ("N/A", cut, or not six groups) may end in the
// same tail: the tail is not proven unique, so nothing is sent, and the reason names it.
TEST(BroadcastSetIp, AListedMacThatWasNotReadRefuses)
{
    for (const char *unread : {"N/A", "", "00:0D:E0:12:34", "00-0D-E0-12-34-56"}) {
        SCOPED_TRACE(unread);
        const QList<BrdDeviceInfo> listed = {device("192.168.0.10", "Tank", "", "", "00:0D:E0:12:34:56"),
                                             device("192.168.0.14", "Mute", "", "", unread)};
        const QString refusal = setIpRefusal(listed, 0);
        EXPECT_TRUE(refusal.contains(QStringLiteral("192.168.0.14"))) << qPrintable(refusal);
        EXPECT_TRUE(refusal.contains(QStringLiteral("could not be read"))) << qPrintable(refusal);
        const SetIpArgument arg = setIpArgument(QStringLiteral("192.168.0.50"), listed, 0);
        EXPECT_TRUE(arg.argument.isEmpty());
        EXPECT_EQ(arg.refusal, refusal);
    }
}

// The new address is not the network or broadcast address of one of the PC's networks.
TEST(BroadcastSetIp, NewAddressIsNoEdgeOfAPcNetwork)
{
    const rigwell::platform::IpNetworks pc = {{0x7F010201u, 0xFFFFFF00u}};
    const QList<BrdDeviceInfo> one = {device("127.1.2.5", "", "", "", "02:11:22:33:44:55")};
    for (const char *edge : {"127.1.2.255", "127.1.2.0"}) {
        const SetIpArgument arg = setIpArgument(QLatin1String(edge), one, 0, pc);
        EXPECT_TRUE(arg.argument.isEmpty()) << edge;
        EXPECT_EQ(arg.refusal, rigwell::platform::refusedAddressText(kNewIpBoxName, QLatin1String(edge),
                                                                     rigwell::platform::AddressUse::Host, pc));
    }
    EXPECT_EQ(setIpArgument(QStringLiteral("127.1.2.254"), one, 0, pc).argument, QStringLiteral("127.1.2.254 /33:44:55"));
}

// A new address that the PC or a listed controller already holds is refused: two holders of one
// address, and the next search shows one of them.
// Set-IP takes the rule Network Settings apply to a LAN: with the mask and gateway the search
// listed for the controller, the new IP is no edge of its subnet and the gateway stays inside.
TEST(BroadcastSetIp, NewAddressMeetsTheLanRuleOfTheControllersMask)
{
    const struct
    {
        const char *mask;
        const char *gateway;
        const char *ip;
        bool taken;
    } cases[] = {
        {"255.255.255.0", "192.168.1.1", "192.168.1.0", false},     // its network address
        {"255.255.255.0", "192.168.1.1", "192.168.1.255", false},   // its broadcast address
        {"255.255.255.0", "192.168.1.1", "192.168.1.20", true},
        {"255.255.255.0", "192.168.1.1", "192.168.1.1", false},     // its gateway
        {"255.255.255.0", "192.168.1.1", "192.168.2.20", false},    // the gateway left outside
        {"255.255.255.0", "0.0.0.0", "192.168.2.20", true},         // no gateway
        {"255.255.0.0", "192.168.1.1", "192.168.1.0", true},        // no edge of a /16
        {"N/A", "192.168.1.1", "192.168.1.0", true},                // no mask read: no edges known
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.ip);
        const QList<BrdDeviceInfo> listed = {device("192.168.1.10", "", c.mask, c.gateway, "02:11:22:33:44:55")};
        const SetIpArgument arg = setIpArgument(QLatin1String(c.ip), listed, 0);
        EXPECT_EQ(arg.argument.isEmpty(), !c.taken) << qPrintable(arg.refusal);
        if (!c.taken)
            EXPECT_TRUE(arg.refusal.startsWith(QStringLiteral("New IP \"") + QLatin1String(c.ip)))
                << qPrintable(arg.refusal);
    }
    // Into another network: the refusal names the way that works.
    const QList<BrdDeviceInfo> listed = {device("192.168.1.10", "", "255.255.255.0", "192.168.1.1", "02:11:22:33:44:55")};
    EXPECT_TRUE(setIpArgument(QStringLiteral("192.168.2.20"), listed, 0).refusal.contains(QStringLiteral("Network Settings")));
}

TEST(BroadcastSetIp, NewAddressHeldByThePcOrAListedControllerIsRefused)
{
    const rigwell::platform::IpNetworks pc = {{0x7F010201u, 0xFFFFFF00u}};   // 127.1.2.1/24
    const QList<BrdDeviceInfo> listed = {device("127.1.2.5", "", "", "", "02:11:22:33:44:55"),
                                         device("127.1.2.20", "", "", "", "02:11:22:33:44:66")};
    const struct
    {
        const char *ip;
        const char *names;   // what the refusal names; empty when taken
    } cases[] = {
        {"127.1.2.1", "the PC holds"},
        {"127.1.2.20", "127.1.2.20 (MAC 02:11:22:33:44:66)"},
        {"127.1.2.5", "127.1.2.5 (MAC 02:11:22:33:44:55)"},
        {"127.1.2.21", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip);
        const SetIpArgument arg = setIpArgument(QLatin1String(c.ip), listed, 0, pc);
        if (*c.names == '\0') {
            EXPECT_EQ(arg.argument, QLatin1String(c.ip) + QStringLiteral(" /33:44:55"));
        } else {
            EXPECT_TRUE(arg.argument.isEmpty());
            EXPECT_TRUE(arg.refusal.startsWith(QStringLiteral("New IP \"") + QLatin1String(c.ip)))
                << qPrintable(arg.refusal);
            EXPECT_TRUE(arg.refusal.contains(QLatin1String(c.names))) << qPrintable(arg.refusal);
        }
    }
}

// Processes events until `condition` holds or `ms` have passed.
bool waitUntil(CoreContext &core, const std::function<bool()> &condition, int ms = 5000)
{
    platform::Wait wait(core.abort);
    QTimer poll;
    poll.start(5);
    wait.wakeOn(&poll, &QTimer::timeout);
    return wait.until(condition, ms) == platform::WaitResult::Replied;
}

// A UDP port nobody holds right now.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// One fake controller OS: its unicast server on its own loopback address and its broadcast ear.
struct FakeController
{
    FakeController(const char *address, const char *alias, const char *gateway, const char *mac)
    {
        os.ip = QLatin1String(address);
        os.mask = QStringLiteral("255.0.0.0");
        os.alias = QLatin1String(alias);
        os.gateway = QLatin1String(gateway);
        os.mac = QLatin1String(mac);
    }
    bool listen(quint16 port)
    {
        return server.listenUdp(QHostAddress(os.ip), port) && ear.listen(server.udpPort());
    }

    FakeOsState os;
    FakeOsServer server{os};
    FakeOsBroadcast ear{server};
};

struct BroadcastSearchOnLoopback : ::testing::Test
{
    BroadcastSearchOnLoopback()
    {
        core.language.ReCoverEnglishINI();
        if (!first.listen(0) || !second.listen(first.server.udpPort()))
            ready = false;
    }

    BroadcastSettings settings(quint16 localPort = 0) const
    {
        BroadcastSettings s;
        s.localAddress = QHostAddress(QHostAddress::LocalHost);
        s.localPort = localPort;
        s.broadcastAddress = FakeOsBroadcast::loopbackBroadcast();
        s.remotePort = first.server.udpPort();
        s.replyMs = 250;
        s.setIpPauseMs = 10;
        return s;
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeController first{"127.0.0.1", "Tank", "127.0.0.254", "00:0D:E0:00:00:01"};
    FakeController second{"127.0.0.10", "Pump", "127.0.0.253", "00:0D:E0:00:00:10"};
    bool ready = true;
};

TEST_F(BroadcastSearchOnLoopback, TwoControllersAreListedWithTheirOwnFields)
{
    ASSERT_TRUE(ready) << qPrintable(first.server.errorString() + first.ear.errorString()
                                     + second.server.errorString() + second.ear.errorString());
    BroadcastSearch search(core, settings());
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices) << qPrintable(search.errorString());
    ASSERT_EQ(devices->size(), 2) << describe(*devices);
    // In the order of their answers, which loopback does not fix.
    const bool firstFirst = devices->at(0).IP == QStringLiteral("127.0.0.1");
    const BrdDeviceInfo &a = devices->at(firstFirst ? 0 : 1);
    const BrdDeviceInfo &b = devices->at(firstFirst ? 1 : 0);
    EXPECT_EQ(a, device("127.0.0.1", "Tank", "255.0.0.0", "127.0.0.254", "00:0D:E0:00:00:01"));
    EXPECT_EQ(b, device("127.0.0.10", "Pump", "255.0.0.0", "127.0.0.253", "00:0D:E0:00:00:10"));
    const QList<QByteArray> asked = {"ip", "alias", "mask", "gateway", "mac"};
    EXPECT_EQ(first.os.commands, asked);
    EXPECT_EQ(second.os.commands, asked);
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
}

// Answers sent twice, and one controller's answer to "alias" late (in front of its answer to
// "mask"): every field still comes from its own command's answer.
TEST_F(BroadcastSearchOnLoopback, RepeatedAndLateAnswersStayWithTheirCommand)
{
    ASSERT_TRUE(ready);
    first.os.replyTiming = [](const QByteArray &) { return FakeOsState::ReplyTiming{false, true}; };
    second.os.replyTiming = [](const QByteArray &line) { return FakeOsState::ReplyTiming{line == "alias", false}; };
    BroadcastSearch search(core, settings());
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices) << qPrintable(search.errorString());
    ASSERT_EQ(devices->size(), 2) << describe(*devices);
    const bool firstFirst = devices->at(0).IP == QStringLiteral("127.0.0.1");
    EXPECT_EQ(devices->at(firstFirst ? 0 : 1), device("127.0.0.1", "Tank", "255.0.0.0", "127.0.0.254", "00:0D:E0:00:00:01"));
    EXPECT_EQ(devices->at(firstFirst ? 1 : 0), device("127.0.0.10", "N/A", "255.0.0.0", "127.0.0.253", "00:0D:E0:00:00:10"));
}

// Two controllers on one address (new ones on their default address, an address conflict) are two
// rows by MAC, both marked; a field they differ in is not given to either. IP Setting on one row
// moves the controller that row names, and only it.
TEST_F(BroadcastSearchOnLoopback, ControllersSharingAnAddressAreOneRowEach)
{
    ASSERT_TRUE(ready);
    FakeController third{"127.0.0.30", "Mixer", "127.0.0.252", "00:0D:E0:00:00:30"};
    FakeController fourth{"127.0.0.30", "Valve", "127.0.0.252", "00:0D:E0:00:00:40"};
    third.server.sharesAddress = true;
    fourth.server.sharesAddress = true;
    ASSERT_TRUE(third.listen(first.server.udpPort()) && fourth.listen(first.server.udpPort()))
        << qPrintable(third.server.errorString() + fourth.server.errorString());
    BroadcastSearch search(core, settings());
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices) << qPrintable(search.errorString());
    ASSERT_EQ(devices->size(), 4) << describe(*devices);
    QList<BrdDeviceInfo> shared;
    for (const BrdDeviceInfo &d : *devices) {
        EXPECT_EQ(d.SharedAddress, d.IP == QStringLiteral("127.0.0.30")) << qPrintable(d.IP);
        if (d.SharedAddress)
            shared << d;
    }
    ASSERT_EQ(shared.size(), 2) << describe(*devices);
    QStringList macs{shared[0].MAC, shared[1].MAC};
    macs.sort();
    EXPECT_EQ(macs, (QStringList{QStringLiteral("00:0D:E0:00:00:30"), QStringLiteral("00:0D:E0:00:00:40")}));
    for (const BrdDeviceInfo &d : shared) {
        EXPECT_EQ(d.Alias, QStringLiteral("N/A"));   // "Mixer" and "Valve": whose is whose is not known
        EXPECT_EQ(d.Mask, QStringLiteral("255.0.0.0"));
        EXPECT_EQ(d.Gateway, QStringLiteral("127.0.0.252"));
    }

    const int valve = int(devices->indexOf(shared[0].MAC.endsWith(QStringLiteral("40")) ? shared[0] : shared[1]));
    ASSERT_TRUE(search.BrdSetIP(QStringLiteral("127.0.0.31"), *devices, valve)) << qPrintable(search.errorString());
    EXPECT_EQ(fourth.os.ip, QStringLiteral("127.0.0.31"));
    EXPECT_EQ(third.os.ip, QStringLiteral("127.0.0.30"));
    EXPECT_TRUE(fourth.os.commands.contains("ip 127.0.0.31 /00:00:40"));
}

// One answer of one controller lost or late, at each question of the search, with two controllers
// on their own addresses and two sharing one: every sender is a row, the shared address shows as
// many rows as controllers, and no IP Setting the list allows puts two controllers on one address.
TEST_F(BroadcastSearchOnLoopback, OneLostOrLateAnswerLeavesNoSenderOutAndNoSetIpOntoAnotherController)
{
    ASSERT_TRUE(ready);
    FakeController third{"127.0.0.30", "Mixer", "127.0.0.252", "00:0D:E0:00:00:30"};
    FakeController fourth{"127.0.0.30", "Valve", "127.0.0.252", "00:0D:E0:00:00:40"};
    third.server.sharesAddress = true;
    fourth.server.sharesAddress = true;
    ASSERT_TRUE(third.listen(first.server.udpPort()) && fourth.listen(first.server.udpPort()));
    BroadcastSettings s = settings();
    s.probeTcpPort = 0;
    for (const char *command : {"ip", "alias", "mask", "gateway", "mac"}) {
        for (FakeController *victim : {&first, &fourth}) {
            for (const bool late : {false, true}) {
                SCOPED_TRACE(std::string(command) + (victim == &first ? " first" : " fourth") + (late ? " late" : " lost"));
                for (FakeController *c : {&first, &second, &third, &fourth}) {
                    c->os.lostAnswers.clear();
                    c->os.replyTiming = {};
                }
                const QByteArray line(command);
                if (late)
                    victim->os.replyTiming = [line](const QByteArray &l) { return FakeOsState::ReplyTiming{l == line, false}; };
                else
                    victim->os.lostAnswers.insert(line, 1);
                BroadcastSearch search(core, s);
                const auto devices = search.BrdSearch();
                ASSERT_TRUE(devices) << qPrintable(search.errorString());
                QMap<QString, int> rows;
                for (const BrdDeviceInfo &d : *devices) {
                    ++rows[d.IP];
                    EXPECT_EQ(d.SharedAddress, d.IP == QStringLiteral("127.0.0.30")) << describe(*devices);
                }
                EXPECT_EQ(rows, (QMap<QString, int>{{QStringLiteral("127.0.0.1"), 1}, {QStringLiteral("127.0.0.10"), 1},
                                                    {QStringLiteral("127.0.0.30"), 2}}))
                    << describe(*devices);
                // Onto any listed address, from any row: refused.
                for (int chosen = 0; chosen < devices->size(); ++chosen) {
                    for (const BrdDeviceInfo &other : *devices)
                        EXPECT_TRUE(setIpArgument(other.IP, *devices, chosen).argument.isEmpty()) << qPrintable(other.IP);
                }
                // A shared row without a MAC for each controller there refuses a set-IP.
                const bool macLost = victim == &fourth && line == "mac";
                for (int chosen = 0; chosen < devices->size(); ++chosen) {
                    if (devices->at(chosen).SharedAddress && macLost)
                        EXPECT_FALSE(setIpRefusal(*devices, chosen).isEmpty());
                }
            }
        }
    }
}

// Before a set-IP the new address is asked directly: a controller OS that answers no broadcast
// there (or anything on the probed TCP port) refuses it, and nothing goes to the chosen one.
TEST_F(BroadcastSearchOnLoopback, SetIpOntoAnAddressThatAnswersDirectlyIsRefused)
{
    ASSERT_TRUE(ready);
    FakeOsState hidden;
    FakeOsServer hiddenServer{hidden};
    ASSERT_TRUE(hiddenServer.listenUdp(QHostAddress(QStringLiteral("127.0.0.40")), first.server.udpPort()));
    QTcpServer modbus;
    ASSERT_TRUE(modbus.listen(QHostAddress(QStringLiteral("127.0.0.41")), 0));
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "00:0D:E0:00:00:10")};
    BroadcastSettings s = settings();
    s.probeTcpPort = modbus.serverPort();
    BroadcastSearch search(core, s);
    const struct
    {
        const char *ip;
        const char *said;
    } cases[] = {{"127.0.0.40", "a controller OS"}, {"127.0.0.41", "a device on TCP port"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip);
        EXPECT_FALSE(search.BrdSetIP(QLatin1String(c.ip), listed, 1));
        EXPECT_TRUE(search.errorString().contains(QLatin1String(c.said))) << qPrintable(search.errorString());
        EXPECT_TRUE(second.os.commands.isEmpty());
    }
    EXPECT_EQ(hidden.commands, QList<QByteArray>{"ip"});
    // A free address goes on.
    EXPECT_TRUE(search.BrdSetIP(QStringLiteral("127.0.0.42"), listed, 1)) << qPrintable(search.errorString());
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.42"));
}

// Stopped after the controller took the new address but before "reset": not done, and the line
// says it stays where it is until it restarts.
TEST_F(BroadcastSearchOnLoopback, SetIpStoppedBeforeItsResetIsNotDone)
{
    ASSERT_TRUE(ready);
    BroadcastSettings s = settings();
    s.probeTcpPort = 0;
    s.replyMs = 600;
    BroadcastSearch search(core, s);
    QObject::connect(&second.os, &FakeOsState::commandReceived, &second.os, [&](const QByteArray &line) {
        if (line.startsWith("ip 127.0.0.20"))
            QTimer::singleShot(200, &second.os, [&] { search.Stop(); });
    });
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "00:0D:E0:00:00:10")};
    EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.0.0.20"), listed, 1));
    EXPECT_EQ(search.setIpEnd(), SetIpEnd::TakenNoReset);
    EXPECT_TRUE(search.errorString().contains(QStringLiteral("stays at 127.0.0.10"))) << qPrintable(search.errorString());
    waitUntil(core, [] { return false; }, 200);
    EXPECT_FALSE(second.os.commands.contains("reset"));
    EXPECT_EQ(second.server.udpAddress(), QHostAddress(QStringLiteral("127.0.0.10")));
}

TEST_F(BroadcastSearchOnLoopback, NobodyAnsweringGivesTheNotAnsweredRowAfterAskingIpOnly)
{
    ASSERT_TRUE(ready);
    BroadcastSettings s = settings();
    s.remotePort = freePort();   // nobody listens there
    BroadcastSearch search(core, s);
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices);
    EXPECT_EQ(*devices, QList<BrdDeviceInfo>{noDeviceRow()});
    EXPECT_TRUE(first.os.commands.isEmpty());
}

TEST_F(BroadcastSearchOnLoopback, SetIpChangesOnlyTheControllerWithThatMac)
{
    ASSERT_TRUE(ready);
    BroadcastSearch search(core, settings());
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "00:0D:E0:00:00:10")};
    ASSERT_TRUE(search.BrdSetIP(QStringLiteral("127.0.0.20"), listed, 1))
        << qPrintable(search.errorString());
    EXPECT_EQ(second.os.commands, (QList<QByteArray>{"ip 127.0.0.20 /00:00:10", "reset"}));
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.20"));
    // The other one heard both and took only the reset.
    EXPECT_EQ(first.os.commands, (QList<QByteArray>{"ip 127.0.0.20 /00:00:10", "reset"}));
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.1"));

    // After its restart the controller answers under its new address.
    ASSERT_TRUE(waitUntil(core, [&] { return second.server.udpAddress() == QHostAddress(QStringLiteral("127.0.0.20")); }));
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices);
    QStringList addresses;
    for (const BrdDeviceInfo &d : *devices)
        addresses << d.IP;
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.20")}));
}

// Set-IP is done only by the chosen controller's own answer with the new address: a silent
// controller, a late answer or one that names another address leaves the list as it was, and
// no reset goes out.
TEST_F(BroadcastSearchOnLoopback, SetIpIsDoneOnlyWhenTheControllerConfirmsIt)
{
    ASSERT_TRUE(ready);
    const QByteArray line = "ip 127.0.0.20 /00:00:10";
    const struct
    {
        const char *name;
        std::function<void(FakeOsState &)> disturb;
        const char *said;
    } cases[] = {
        // Lost or late: the controller may have taken it, so the line says so, never "keeps".
        {"silent", [&](FakeOsState &os) { os.scripted.insert(line, {}); },
         "No answer to the new IP address 127.0.0.20; the controller 127.0.0.10 may have taken 127.0.0.20: search "
         "again. No reset was sent."},
        {"late", [&](FakeOsState &os) { os.replyTiming = [&](const QByteArray &l) { return FakeOsState::ReplyTiming{l == line, false}; }; },
         "No answer to the new IP address 127.0.0.20; the controller 127.0.0.10 may have taken 127.0.0.20: search "
         "again. No reset was sent."},
        {"another address", [&](FakeOsState &os) { os.scripted.insert(line, {line + "\r\nIP=127.0.0.10\r\nA:\\>"}); },
         "The controller 127.0.0.10 did not take the new IP address 127.0.0.20: it answered with 127.0.0.10. No "
         "reset was sent."},
    };
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "00:0D:E0:00:00:10")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        second.os.commands.clear();
        first.os.commands.clear();
        second.os.scripted.clear();
        second.os.replyTiming = {};
        c.disturb(second.os);
        BroadcastSearch search(core, settings());
        EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.0.0.20"), listed, 1));
        EXPECT_EQ(search.errorString(), QLatin1String(c.said));
        EXPECT_EQ(second.os.commands, QList<QByteArray>{line});
        EXPECT_EQ(first.os.commands, QList<QByteArray>{line});
    }
    // An answer with the new address from a controller that was not chosen confirms nothing.
    SetIpArgument arg = setIpArgument(QStringLiteral("127.0.0.20"), listed, 1);
    const BroadcastReplies stranger = {{QHostAddress(QStringLiteral("127.0.0.1")), line + "\r\nIP=127.0.0.20\r\nA:\\>"}};
    EXPECT_FALSE(setIpConfirmed(arg, stranger));
    const BroadcastReplies fromNew = {{QHostAddress(QStringLiteral("127.0.0.20")), line + "\r\nIP=127.0.0.20\r\nA:\\>"}};
    EXPECT_TRUE(setIpConfirmed(arg, fromNew));
}

// The case: a set-IP to the address another listed controller holds, or the PC's own,
// sends nothing (two controllers ended on one address before).
TEST_F(BroadcastSearchOnLoopback, SetIpToAnAddressAlreadyHeldSendsNothing)
{
    ASSERT_TRUE(ready);
    BroadcastSearch search(core, settings());
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "00:0D:E0:00:00:10")};
    core.pcNetworks = [] { return rigwell::platform::IpNetworks{{0x7F000063u, 0xFF000000u}}; };   // 127.0.0.99/8
    for (const char *held : {"127.0.0.10", "127.0.0.99"}) {
        SCOPED_TRACE(held);
        EXPECT_FALSE(search.BrdSetIP(QLatin1String(held), listed, 0));
        EXPECT_TRUE(search.errorString().contains(QStringLiteral("holds"))) << qPrintable(search.errorString());
    }
    // Refused before the socket opens: nothing can be on its way.
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
}

TEST_F(BroadcastSearchOnLoopback, SetIpBesideAMacThatWasNotReadSendsNothing)
{
    ASSERT_TRUE(ready);
    BroadcastSearch search(core, settings());
    const QList<BrdDeviceInfo> listed = {device("127.0.0.1", "Tank", "", "", "00:0D:E0:00:00:01"),
                                         device("127.0.0.10", "Pump", "", "", "N/A")};
    EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.0.0.20"), listed, 0));
    EXPECT_TRUE(search.errorString().contains(QStringLiteral("127.0.0.10"))) << qPrintable(search.errorString());
    // The fixture's PC network is 127.0.0.0/8: its broadcast address is no new address.
    const QList<BrdDeviceInfo> alone = {listed[0]};
    EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.255.255.255"), alone, 0));
    EXPECT_TRUE(search.errorString().contains(QStringLiteral("broadcast address of the PC's network 127.0.0.0/8")))
        << qPrintable(search.errorString());
    waitUntil(core, [] { return false; }, 100);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.10"));
}

TEST_F(BroadcastSearchOnLoopback, SetIpWithoutACompleteMacSendsNothing)
{
    ASSERT_TRUE(ready);
    BroadcastSearch search(core, settings());
    for (const char *mac : {"N/A", "", "00:0D:E0:00:00", "\n00:0D:E0:00:00:1"}) {
        EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.0.0.20"), {device("127.0.0.10", "", "", "", mac)}, 0));
        EXPECT_TRUE(search.errorString().contains(QStringLiteral("MAC"))) << qPrintable(search.errorString());
    }
    waitUntil(core, [] { return false; }, 100);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
}

TEST_F(BroadcastSearchOnLoopback, StopEndsTheSearchAtOnceAndSendsNothingMore)
{
    ASSERT_TRUE(ready);
    BroadcastSettings s = settings();
    s.replyMs = 20000;
    BroadcastSearch search(core, s);
    QObject::connect(&first.os, &FakeOsState::commandReceived, &first.os, [&](const QByteArray &) { search.Stop(); });
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(search.BrdSearch());
    EXPECT_LT(took.elapsed(), 10000);   // the wait ended, not its reply time
    EXPECT_TRUE(search.isStopped());
    waitUntil(core, [] { return false; }, 300);
    EXPECT_EQ(first.os.commands, QList<QByteArray>{"ip"});
    EXPECT_EQ(second.os.commands, QList<QByteArray>{"ip"});
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
}

TEST_F(BroadcastSearchOnLoopback, PortInUseIsReportedAndNothingIsSent)
{
    ASSERT_TRUE(ready);
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
    BroadcastSearch search(core, settings(holder.localPort()));
    EXPECT_FALSE(search.BrdSearch());
    EXPECT_TRUE(search.errorString().contains(QString::number(holder.localPort()))) << qPrintable(search.errorString());
    EXPECT_FALSE(search.BrdSetIP(QStringLiteral("127.0.0.20"), {device("127.0.0.10", "", "", "", "00:0D:E0:00:00:10")}, 0));
    waitUntil(core, [] { return false; }, 100);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
}

TEST_F(BroadcastSearchOnLoopback, SearchGivesThePortUpWhenItEnds)
{
    ASSERT_TRUE(ready);
    const quint16 port = freePort();
    BroadcastSearch search(core, settings(port));
    ASSERT_TRUE(search.BrdSearch());
    QUdpSocket next;
    EXPECT_TRUE(next.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress));
}

TEST_F(BroadcastSearchOnLoopback, AnUnansweredAliasQueryGivesThePortUp)
{
    ASSERT_TRUE(ready);
    const quint16 port = freePort();
    link_ethernet::LinkEvents events;
    link_ethernet::AliasClient alias(core, events, port, freePort());   // nobody answers there
    alias.setReplyLimitMs(50);
    alias.setControllerAddress(rigwell::testing::ipAddress("127.0.0.1"));
    ASSERT_TRUE(alias.QueryAlias());
    ASSERT_EQ(alias.boundPort(), port);
    BroadcastSearch search(core, settings(port));
    // While the query waits the port is the alias service's ...
    EXPECT_FALSE(search.BrdSearch());
    // ... and once it has ended, the search's.
    ASSERT_TRUE(waitUntil(core, [&] { return alias.boundPort() == 0; }));
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices) << qPrintable(search.errorString());
    EXPECT_EQ(devices->size(), 2);
}

} // namespace

// The fake-controller program hears a broadcast too: two of them on their own loopback addresses
// share one OS port, and the search lists both.
TEST(BroadcastSearchOfPrograms, TwoFakeControllersAnswerOneSearch)
{
    rigwell::testing::CoreFixture fixture;
    fixture.core->language.ReCoverEnglishINI();
    const QString ear = QStringLiteral("--os-broadcast=") + FakeOsBroadcast::loopbackBroadcast().toString();
    rigwell::testing::FakeControllerProcess first{QStringLiteral(FAKE_CONTROLLER_PROGRAM)};
    ASSERT_TRUE(first.start({QStringLiteral("--listen=127.0.0.11"), QStringLiteral("--os-udp=0"), ear}))
        << qPrintable(first.errorString());
    const quint16 port = first.port(QStringLiteral("os-udp"));
    rigwell::testing::FakeControllerProcess second{QStringLiteral(FAKE_CONTROLLER_PROGRAM)};
    ASSERT_TRUE(second.start({QStringLiteral("--listen=127.0.0.12"), QStringLiteral("--os-udp=%1").arg(port), ear}))
        << qPrintable(second.errorString());

    BroadcastSettings s;
    s.localAddress = QHostAddress(QHostAddress::LocalHost);
    s.localPort = 0;
    s.broadcastAddress = FakeOsBroadcast::loopbackBroadcast();
    s.remotePort = port;
    s.replyMs = 250;
    BroadcastSearch search(*fixture.core, s);
    const auto devices = search.BrdSearch();
    ASSERT_TRUE(devices) << qPrintable(search.errorString());
    QStringList addresses;
    for (const BrdDeviceInfo &d : *devices)
        addresses << d.IP;
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("127.0.0.11"), QStringLiteral("127.0.0.12")})) << describe(*devices);
}
