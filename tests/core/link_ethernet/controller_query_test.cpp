// The handshake and the information read-out against the fake controller: the order of the
// requests, the version gates, the trace file, the stored values, the rebuild and the ends.

#include "core/app/load_default.h"
#include "core/files/mapping_export.h"
#include "core/files/recovery.h"
#include "core/files/settings_file.h"
#include "support/writable_state.h"
#include "core/mapping/address_mapping.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"

#include "fake_controller/fake_settings_server.h"
#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"
#include "support/test_address.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

// The address map as the application runs it, on the fake's Modbus TCP port; the slot choice
// is only recorded.
struct ReadOutHooks
{
    explicit ReadOutHooks(CoreContext &core) : core(core), tcp(core), mapping(core, tables, tcp)
    {
        QObject::connect(&core.events, &app::ControllerEvents::slotChosen,
                         [this](int slot) { calls << QStringLiteral("slotChosen %1").arg(slot); });
        core.operations.RebuildAddressMapping.set(this, [this] {
            calls << QStringLiteral("RebuildAddressMapping");
            mapping.RebuildAddressMapping();
        });
    }
    ~ReadOutHooks() { core.operations.RebuildAddressMapping.clear(this); }

    CoreContext &core;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp;
    mapping::AddressMapping mapping;
    QStringList calls;
};

QString arg(const char *command, int a)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(command)).arg(a);
}

QString arg(const char *command, int a, int b)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(command)).arg(a).arg(b);
}

// `command` for channels 0 to count - 1 of a slot.
QStringList channels(const char *command, int slot, int count)
{
    QStringList list;
    for (int ch = 0; ch < count; ++ch)
        list << arg(command, slot, ch);
    return list;
}

struct ReadOutTest : ::testing::Test
{
    ReadOutTest()
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(3000);
        core.trace.openOnce(fixture.programFolder() + QStringLiteral("/debug.txt"));
        core.session.ControllerType = state::kTypeSlotController;
        core.session.IPText = kLocal;
        rigwell::testing::writable(core).ConnectedAddress = rigwell::testing::loopbackAddress();
        // As the application keeps it: the console's own connect and close.
        hooks.tcp.followConsole(link.wsk3500());
        hooks.tcp.setModbusPort(fake.settingsServer.port());
        link.query().setLimits(QueryLimits{300, 300, 300, 400, 300, 300});
        fake.controller.setUnitId(3);
        QObject::connect(&link.handshake(), &ControllerHandshake::finished,
                         [this](HandshakeEnd end) { ends << end; });

        // One line per thing the controller received, in the order it came.
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { timeline << command; });
        QObject::connect(&fake.console, &fake::FakeConsoleState::frameReceived, [this](const QByteArray &frame) {
            timeline << QStringLiteral("frame %1").arg(fake::settingsFrameKey(frame));
        });
        QObject::connect(&fake.console, &fake::FakeConsoleState::aliasReceived,
                         [this](const QByteArray &) { timeline << QStringLiteral("alias"); });
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged, [this](const fake::RequestLogEntry &) {
            if (timeline.isEmpty() || timeline.last() != QLatin1String("modbus"))
                timeline << QStringLiteral("modbus");
        });
    }

    // Connect and wait until the handshake has unwound.
    void connectAndRun(int timeoutMs = 15000)
    {
        link.cmdConnect_Click();
        ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }, timeoutMs));
    }
    // Connect with the handshake held back, for the read-out alone.
    void connectOnly()
    {
        QObject::disconnect(&link, &EthernetLink::consoleConnected, &link.handshake(), nullptr);
        link.cmdConnect_Click();
        ASSERT_EQ(link.wsk3500().waitConnected(3000), ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), ExchangeResult::Replied);
    }
    QStringList messages() const { return fixture.prompter.messageTexts(); }
    QStringList consoleCommands() const
    {
        QStringList list;
        for (const QString &line : timeline) {
            if (line != QLatin1String("modbus") && line != QLatin1String("alias") && !line.startsWith(QLatin1String("frame ")))
                list << line;
        }
        return list;
    }
    QByteArray traceFile() const
    {
        QFile file(fixture.programFolder() + QStringLiteral("/debug.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    FakeEthernetController fake;
    ReadOutHooks hooks{core};
    EthernetLink link{core, fake.ports()};
    EventLog log{link.events(), core.events};
    QList<HandshakeEnd> ends;
    QStringList timeline;
};

// --- The whole read-out of a slot controller ----------------------------------------------------

struct FullReadOutTest : ReadOutTest
{
    FullReadOutTest()
    {
        std::vector<fake::FakeSlot> slotList(5);
        slotList[0].model = QStringLiteral("34017");
        slotList[1].model = QStringLiteral("3580");
        slotList[1].channelMode = {1, 2, 3, 0, 0, 0, 0, 4};
        slotList[2].model = QStringLiteral("34040");
        slotList[2].diCounterEnable[3] = true;
        slotList[2].diCounterEnable[20] = true;
        slotList[3].model = QStringLiteral("3590");
        slotList[3].axisEnable = {true, false, true};
        slotList[4].model = QStringLiteral("3517-SE");
        fake.controller.setSlots(slotList);

        fake::FakeConsoleState &c = fake.console;
        c.consoleSlots[0].rangeCodes = {7, 8, 9, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
        c.consoleSlots[0].aiOffsets = {1, -2, 3, 0, 0, 0, 0, 8};
        c.consoleSlots[0].firmware = QStringLiteral("!00v2.01!01");
        c.consoleSlots[1].counterXor[7] = 1;
        c.consoleSlots[1].lpfUs[7] = 250;
        c.consoleSlots[3].axisMode = {2, 1, 0};
        for (int ch = 0; ch < 16; ++ch)
            c.consoleSlots[4].rangeCodes[size_t(ch)] = 0x1B;
        c.consoleSlots[4].aiOffsets[15] = -7;
        c.ipFilter[1] = fake::FakeIpFilterRow{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9"), 1};
        c.filterCount = 6;
        c.stationsPerPort = 5;
        c.alias = QStringLiteral("press-7");
    }
    void expectEveryValueServed();
};

TEST_F(FullReadOutTest, SlotControllerIsReadInOrderRebuiltShownAndFrozen)
{
    connectAndRun();
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();

    // A reply that could begin with the late tail of the reply before, when that one may go on
    // (a free text, a name, a number), is asked twice: the OS version after the controller name,
    // the library version after the OS version, the first firmware after the first module name.
    QStringList traced;
    for (int slot = 0; slot < 8; ++slot) {
        traced << arg("19!IDName", slot);
        if (slot < 5)
            traced << arg("19!fwver", slot);
        if (slot == 0)
            traced << arg("19!fwver", slot);
    }
    traced << channels("19!getrangecode", 0, 8) << channels("19!getrangecode", 4, 16)
           << QStringLiteral("19!get_freeze_io_config") << arg("19!get_34kdi_counter_enable", 0)
           << channels("19!get3580Config", 1, 8) << arg("19!get_34kdi_counter_enable", 2)
           << arg("19!get_34kdi_counter_enable2", 2);
    for (int axis = 0; axis < 3; ++axis)
        traced << arg("19!Get3590AxisMode", 3, axis) << arg("19!Get3590AxisEnable", 3, axis);
    const QStringList beforeRebuild = traced;
    QStringList afterRebuild{arg("19!GetAIOffset", 0), arg("19!GetAIOffset", 4),
                             QStringLiteral("19!get_filter_n"), QStringLiteral("19!set_freeze_io_config 1")};

    QStringList expected{"10", "22", "22", "01", "01", "19!ModbusLibVersion", "19!ModbusLibDate", "19!TCPIPLibVersion",
                         "19!TCPIPLibDate", "19!IOLibVersion", "19!IOLibDate", "19!NetID", "19!TotalSlot",
                         "19!get_ipfilter"};
    for (int row = 0; row < 6; ++row)
        expected << arg("19!get_ipfilter", row);
    expected << beforeRebuild << QStringLiteral("modbus") << afterRebuild << QStringLiteral("frame 10700")
             << QStringLiteral("frame 10701") << QStringLiteral("frame 10702") << QStringLiteral("frame 1071");
    for (int port = 1; port <= 4; ++port)
        expected << QStringLiteral("frame %1").arg(10730 + port);

    // The alias query goes out after the last console command, before the settings frames.
    QStringList withoutAlias = timeline;
    const qsizetype alias = withoutAlias.indexOf(QStringLiteral("alias"));
    ASSERT_GE(alias, 0);
    withoutAlias.removeAt(alias);
    // A command asked again in a row to confirm its reply (one that may hold a copy of the reply
    // before) counts once.
    withoutAlias.erase(std::unique(withoutAlias.begin(), withoutAlias.end()), withoutAlias.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(withoutAlias, expected);
    EXPECT_EQ(timeline.at(alias - 1), QStringLiteral("19!set_freeze_io_config 1"));
    EXPECT_EQ(consoleCommands().last(), QStringLiteral("19!set_freeze_io_config 1"));
    EXPECT_EQ(timeline.count(QStringLiteral("alias")), 1);

    // debug.txt: one line per request from the module names on, none for steps 1 to 8; a reply
    // confirmed by asking twice is still one request.
    QStringList traceLines = beforeRebuild;
    traceLines << afterRebuild;
    traceLines.erase(std::unique(traceLines.begin(), traceLines.end()), traceLines.end());
    traceLines.replace(traceLines.indexOf(QStringLiteral("19!get_filter_n")), QStringLiteral("GetFilter"));
    EXPECT_EQ(traceFile(), (traceLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());

    EXPECT_EQ(hooks.calls, (QStringList{"RebuildAddressMapping", "slotChosen 0"}));
    EXPECT_TRUE(fake.console.freezeIoConfig);
}

TEST_F(FullReadOutTest, StateHoldsEveryValueServed)
{
    connectAndRun();
    expectEveryValueServed();
}

// Replies cut at points where their form shows they go on, with pauses from 1 to 60 ms, and the
// free-text replies written in two sends by a peer with Nagle's algorithm: every reply is joined,
// none asked again, and the state is the one the whole replies give.
TEST_F(FullReadOutTest, SplitRepliesAreJoinedAndTheStateIsTheSame)
{
    using Cut = fake::LinkFault::Cut;
    const struct
    {
        const char *word;
        QList<Cut> cuts;
    } splits[] = {
        {"10", {{2, 30}, {7, 5}}},
        {"ModbusLibVersion", {{1, 50}}},
        {"ModbusLibDate", {{3, 1}, {8, 20}}},
        {"TCPIPLibVersion", {{2, 10}}},
        {"TCPIPLibDate", {{10, 60}}},
        {"IOLibVersion", {{4, 5}}},
        {"IOLibDate", {{1, 60}}},
        {"get_ipfilter", {{2, 20}, {12, 3}}},
        {"IDName", {{2, 40}}},
        {"fwver", {{3, 10}, {7, 60}}},
        {"getrangecode", {{1, 15}}},
        {"get_freeze_io_config", {{2, 60}}},
        {"get_34kdi_counter_enable", {{5, 15}, {30, 40}}},
        {"get_34kdi_counter_enable2", {{16, 25}}},
        {"get3580Config", {{6, 10}, {11, 60}}},
        {"GetAIOffset", {{5, 1}, {61, 30}, {119, 60}}},
    };
    for (const auto &split : splits)
        fake.console.addConsoleFault(QLatin1String(split.word), fake::LinkFault{fake::LinkFault::Action::Split, 0, 0, -1, split.cuts});
    for (const char *word : {"22", "01"})
        fake.console.addConsoleFault(QLatin1String(word), fake::LinkFault{fake::LinkFault::Action::Nagle, 0, 4, -1});
    QStringList lines;
    QObject::connect(&core.status, &state::StatusBox::textChanged, [&](const QString &text) { lines << text; });

    connectAndRun(30000);
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    expectEveryValueServed();
    EXPECT_TRUE(lines.filter(QStringLiteral("Controller(10000)")).isEmpty()) << lines.join(u'|').toStdString();
    // Every command of this read-out is sent as in a clean one: none is asked again for a reply
    // that did not fit (a line would say so); a command sent twice in a row is a reply confirmed
    // because it could begin with the tail of the one before, as in a clean read-out.
    QStringList commands = consoleCommands();
    commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
    EXPECT_EQ(QSet<QString>(commands.begin(), commands.end()).size(), commands.size());
}

void FullReadOutTest::expectEveryValueServed()
{
    ASSERT_TRUE(waitUntil([&] { return s.ControllerAlias == QLatin1String("press-7"); }));

    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-3831"));
    EXPECT_EQ(core.session.ControllerType, state::kTypeSlotController);
    EXPECT_EQ(s.OSVersion, QStringLiteral("Kelvix 2.3.1"));
    EXPECT_EQ(s.PortlaneLibVersion, QStringLiteral("1.0.5"));
    EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.7.6 [Aug 28 2024]"));
    EXPECT_EQ(s.ModbusLibVersionNum, 176);
    EXPECT_EQ(s.SettingsLibVersionNum, 176);
    EXPECT_EQ(s.TCPIPLibVersion, QStringLiteral("v1.2.0 [Jan 10 2024]"));
    EXPECT_EQ(s.IOLibVersion, QStringLiteral("v1.7.6 [Feb 12 2024]"));
    EXPECT_EQ(s.IOLibVersionNum, 176);
    EXPECT_EQ(s.NetID, 3);
    EXPECT_EQ(core.session.Online, 1);
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOnlineEthernet);
    EXPECT_EQ(s.TotalSlot, 8);
    EXPECT_EQ(s.IPFilterStart[1], QStringLiteral("10.0.0.1"));
    EXPECT_EQ(s.IPFilterEnd[1], QStringLiteral("10.0.0.9"));
    EXPECT_EQ(s.IPFilterEnable[1], 1);
    EXPECT_EQ(s.IPFilterStart[0], QStringLiteral("0.0.0.0"));

    const QStringList models{"34017", "3580", "34040", "3590", "3517-SE", "", "", ""};
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(s.ModuleName[size_t(slot)], models[slot]) << slot;
        EXPECT_EQ(s.SlotPresent[size_t(slot)], !models[slot].isEmpty()) << slot;
    }
    EXPECT_EQ(s.ModuleFwVer[0], QStringLiteral("v2.01"));
    EXPECT_EQ(s.ModuleFwVer[1], QStringLiteral("v1.05"));
    EXPECT_EQ(s.SlotRec[0].RangeCode[3], 0x0A);
    EXPECT_EQ(s.SlotRec[4].RangeCode[15], 0x1B);
    EXPECT_TRUE(s.FreezeIOConfig);
    EXPECT_EQ(s.ChannelEnable[0][0], 0);
    EXPECT_EQ(s.ChannelMode[1][7], 4);
    EXPECT_EQ(s.ChannelXOR[1][7], 1);
    EXPECT_EQ(s.LPFUs[1][7], 250);
    EXPECT_EQ(s.ChannelEnable[2][3], 1);
    EXPECT_EQ(s.ChannelEnable[2][20], 1);
    EXPECT_EQ(s.ChannelEnable[2][4], 0);
    EXPECT_EQ(s.AxisMode[3][0], 2);
    EXPECT_EQ(s.AxisMode[3][1], 1);
    EXPECT_EQ(s.ChannelEnable[3][1], 0);
    EXPECT_EQ(s.ChannelEnable[3][2], 1);
    EXPECT_EQ(s.AIOffset[0][1], -2);
    EXPECT_EQ(s.AIOffset[0][7], 8);
    EXPECT_EQ(s.AIOffset[4][15], -7);
    EXPECT_EQ(s.AIFilterFIFO, 6);
    EXPECT_EQ(s.TotalCOMPort, 4);
    EXPECT_EQ(s.StationPerCOMPort, 5);
    EXPECT_EQ(s.COMBaudrate[4], 115200u);
    EXPECT_EQ(link.query().limits().module3584Ms, 400);

    // The address map was built from the modules read, with the Modbus side on the fake.
    EXPECT_GT(s.DITotal, 0);
    EXPECT_GT(s.AITotal, 8 + 16);
    EXPECT_GT(hooks.tables.rowCount(io_tables::IoTable::AI), 0);
    EXPECT_EQ(core.Modbus.IPOctet1, 127);
    EXPECT_TRUE(timeline.contains(QStringLiteral("modbus")));

    EXPECT_TRUE(log.contains(QStringLiteral("ipFilterRowShown 1 10.0.0.1 10.0.0.9 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("ipFilterButtonVisible 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("controllerKindShown MBTCP_3E")));
    EXPECT_EQ(log.named(QStringLiteral("settingMenuEnabled")), QStringList{"settingMenuEnabled 1"});
    EXPECT_EQ(log.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 1"));
    EXPECT_EQ(log.named(QStringLiteral("restoreEnabled")).last(), QStringLiteral("restoreEnabled 1"));
    EXPECT_EQ(log.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_EQ(log.named(QStringLiteral("slotFrameEnabled")).last(), QStringLiteral("slotFrameEnabled 1"));
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")), QStringList{"connectEnabled 0"});
    EXPECT_TRUE(log.contains(QStringLiteral("controllerCaptionShown Q-3831  NetID=3  Alias=press-7")));
}

// --- Version gates --------------------------------------------------------------------------

// Every gated request of the read-out, with the library and number it needs.
struct Gate
{
    QString command;   // the request, or its first word for requests with arguments
    bool ioLibrary;    // I/O library (else Modbus library)
    int atLeast;
};

bool passes(const Gate &gate, int modbusLib, int ioLib)
{
    // The I/O library is asked only from Modbus library 166 on; until then its number is 0.
    const int io = modbusLib >= 166 ? ioLib : 0;
    return (gate.ioLibrary ? io : modbusLib) >= gate.atLeast;
}

TEST_F(ReadOutTest, VersionGatesSkipExactlyTheGatedRequests)
{
    std::vector<fake::FakeSlot> slotList(8);
    const QStringList models{"34084", "3584", "3580", "3550", "34040", "3517-SE", "3590", "34017"};
    for (int slot = 0; slot < 8; ++slot)
        slotList[size_t(slot)].model = models[slot];
    fake.controller.setSlots(slotList);

    QStringList full{"19!ModbusLibVersion", "19!ModbusLibDate", "19!TCPIPLibVersion", "19!TCPIPLibDate",
                     "19!IOLibVersion", "19!IOLibDate", "19!NetID", "19!TotalSlot", "19!get_ipfilter"};
    for (int row = 0; row < 6; ++row)
        full << arg("19!get_ipfilter", row);
    for (int slot = 0; slot < 8; ++slot)
        full << arg("19!IDName", slot) << arg("19!fwver", slot);
    full << channels("19!getrangecode", 5, 16) << channels("19!getrangecode", 7, 8)
         << QStringLiteral("19!get_freeze_io_config") << channels("19!get34084Config", 0, 8)
         << channels("19!get3584Config", 1, 8) << channels("19!get3580Config", 2, 8)
         << arg("19!Get3550Config", 3) << arg("19!get_34kdi_counter_enable", 4)
         << arg("19!get_34kdi_counter_enable2", 4);
    for (int axis = 0; axis < 3; ++axis)
        full << arg("19!Get3590AxisMode", 6, axis) << arg("19!Get3590AxisEnable", 6, axis);
    full << arg("19!get_34kdi_counter_enable", 7) << arg("19!GetAIOffset", 5) << arg("19!GetAIOffset", 7)
         << QStringLiteral("19!get_filter_n") << QStringLiteral("19!set_freeze_io_config 1");

    const std::vector<Gate> gates{
        {QStringLiteral("19!IOLibVersion"), false, 166}, {QStringLiteral("19!IOLibDate"), false, 166},
        {QStringLiteral("19!get_ipfilter"), true, 170},  {QStringLiteral("19!fwver"), true, 176},
        {QStringLiteral("19!get_freeze_io_config"), false, 150},
        {QStringLiteral("19!get34084Config"), true, 170}, {QStringLiteral("19!get3584Config"), true, 160},
        {QStringLiteral("19!get3580Config"), false, 131}, {QStringLiteral("19!Get3550Config"), true, 162},
        {QStringLiteral("19!get_34kdi_counter_enable"), false, 150},
        {QStringLiteral("19!get_34kdi_counter_enable2"), false, 150},
        {QStringLiteral("19!get_34kdi_counter_enable2"), true, 164},
        {QStringLiteral("19!get_filter_n"), true, 170},
    };
    const std::pair<int, int> versions[] = {{176, 176}, {130, 176}, {149, 176}, {165, 176}, {176, 154},
                                            {176, 159}, {176, 161}, {176, 163}, {176, 169}, {176, 175}};
    connectOnly();
    for (const auto &[modbusLib, ioLib] : versions) {
        fake.controller.setVersions(fake::FakeVersions{modbusLib, ioLib});
        fake.console.commandLog.clear();
        s.ModbusLibVersionNum = 0;
        s.IOLibVersionNum = 0;
        log.clear();
        EXPECT_EQ(link.QueryControllerInfo(), ReadOutEnd::Completed) << modbusLib << "/" << ioLib;

        QStringList expected;
        for (const QString &command : full) {
            bool asked = true;
            for (const Gate &gate : gates) {
                if (command.section(u' ', 0, 0) == gate.command && !passes(gate, modbusLib, ioLib))
                    asked = false;
            }
            if (asked)
                expected << command;
        }
        // Which commands are asked: one asked twice in a row to confirm its reply counts once.
        QStringList asked = fake.console.commandLog;
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        EXPECT_EQ(asked, expected) << "Modbus library " << modbusLib << ", I/O library " << ioLib;
        EXPECT_TRUE(log.contains(QStringLiteral("ipFilterButtonVisible %1").arg(passes(gates[2], modbusLib, ioLib) ? 1 : 0)));
    }
}

// --- Faults ---------------------------------------------------------------------------------

TEST_F(ReadOutTest, SilentModulesAreReportedOrSkippedAndTheNextSlotIsRead)
{
    fake.controller.setSlotModels({"3584", "3580", "34084", "34017"});
    fake.console.addConsoleFault(QStringLiteral("get3584Config"), LinkFault{LinkFault::Action::Silent, 0, 0, -1});
    fake.console.addConsoleFault(QStringLiteral("get3580Config"), LinkFault{LinkFault::Action::Silent, 0, 0, -1});
    link.wsk3500().setLateGraceMs(100);
    connectAndRun();

    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Module 3584 on slot 0 is off line.")});
    const QStringList commands = fake.console.commandLog;
    // One request per silent slot, then the next slot.
    EXPECT_EQ(commands.filter(QStringLiteral("get3584Config")), QStringList{"19!get3584Config 0 0"});
    EXPECT_EQ(commands.filter(QStringLiteral("get3580Config")), QStringList{"19!get3580Config 1 0"});
    // A channel asked again in a row to confirm its reply (equal to the channel's before) counts once.
    QStringList counter = commands.filter(QStringLiteral("get34084Config"));
    counter.erase(std::unique(counter.begin(), counter.end()), counter.end());
    EXPECT_EQ(counter, channels("19!get34084Config", 2, 8));
    EXPECT_TRUE(commands.contains(QStringLiteral("19!get_34kdi_counter_enable 3")));
    EXPECT_EQ(commands.last(), QStringLiteral("19!set_freeze_io_config 1"));
}

// A row the read-out asked for and got no answer to is unknown: shown so, and a save refuses it
// by name instead of writing an empty row as the controller's.
TEST_F(ReadOutTest, SilentWhitelistRowIsShownUnknown)
{
    s.IPFilterStart[3] = QStringLiteral("172.16.0.1");
    s.IPFilterEnable[3] = 1;
    connectOnly();
    fake.console.setReply(QStringLiteral("19!get_ipfilter 2"), QStringLiteral("2 10.1.1.1 10.1.1.2 1"));
    fake.console.setReply(QStringLiteral("19!get_ipfilter 3"), QStringLiteral("3 172.16.0.1 172.16.0.9 1"));
    // Row 3 is not answered at all.
    fake.console.addConsoleFault(QStringLiteral("19!get_ipfilter 3"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    link.wsk3500().setLateGraceMs(100);
    EXPECT_EQ(link.QueryControllerInfo(), ReadOutEnd::Completed);
    EXPECT_EQ(s.IPFilterStart[2], QStringLiteral("10.1.1.1"));
    EXPECT_FALSE(s.ipFilterRow(3).known());
    EXPECT_TRUE(s.lostNames().contains(QStringLiteral("IP whitelist row 3"))) << s.lostNames().join(u';').toStdString();
    EXPECT_TRUE(s.IPFilterStart[3].lost());
    EXPECT_TRUE(log.contains(QStringLiteral("ipFilterRowShown 3 unknown")));
    EXPECT_TRUE(log.contains(QStringLiteral("ipFilterRowShown 2 10.1.1.1 10.1.1.2 1")));
}

TEST_F(ReadOutTest, UnreadableModbusLibraryEndsTheHandshakeOffLine)
{
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::MinusOne, 0, 0, -1});
    connectAndRun();
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::LinkGone});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Can't connect to 4988E/3500E.")});
    // The library version is asked twice: its answer could be wholly the late tail of the
    // virtual-COM version before it.
    EXPECT_EQ(fake.console.commandLog,
              (QStringList{"10", "22", "22", "01", "01", "19!ModbusLibVersion", "19!ModbusLibVersion"}));
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(traceFile().isEmpty());
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOffline);
    // Connect comes back only once the handshake has unwound; Disconnect and Restore stay off.
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")),
              (QStringList{"connectEnabled 0", "connectEnabled 0", "connectEnabled 1"}));
    EXPECT_EQ(log.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 0"));
    EXPECT_TRUE(log.named(QStringLiteral("restoreEnabled")).endsWith(QStringLiteral("restoreEnabled 0")));
    EXPECT_FALSE(log.contains(QStringLiteral("restoreEnabled 1")));
}

TEST_F(ReadOutTest, SilentModbusLibraryEndsTheReadOutWithDisconnectUsable)
{
    core.abort.setDefaultLimitMs(400);
    fake.console.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    connectAndRun();
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::NoReply});
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral(" Controller(10000) does not response. Code:513 The read-out has ended.")))
        << core.status.text().toStdString();
    EXPECT_EQ(fake.console.commandLog, (QStringList{"10", "22", "22", "01", "01", "19!ModbusLibVersion"}));
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(log.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 1"));
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")).last(), QStringLiteral("connectEnabled 0"));
    EXPECT_EQ(log.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_FALSE(log.contains(QStringLiteral("restoreEnabled 1")));

    link.cmdDisconnect_Click();
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")).last(), QStringLiteral("connectEnabled 1"));
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
}

// The I/O library version or date refused ("-1"): the library is not known, so nothing after it
// is read as for an older library (no whitelist skipped, no map laid out without its modules);
// the read-out ends with a line, the link open for Disconnect, and no save takes the state.
TEST_F(ReadOutTest, RefusedIoLibraryEndsTheReadOut)
{
    for (const char *word : {"IOLibVersion", "IOLibDate"}) {
        SCOPED_TRACE(word);
        ends.clear();
        fake.console.commandLog.clear();
        fake.console.addConsoleFault(QLatin1String(word), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
        connectAndRun();
        EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::NoReply});
        EXPECT_TRUE(core.status.text().endsWith(QStringLiteral("the I/O library version was not read. The read-out has ended.")))
            << core.status.text().toStdString();
        EXPECT_FALSE(fake.console.commandLog.contains(QStringLiteral("19!NetID")));
        EXPECT_FALSE(core.state.Unread.isEmpty());
        link.cmdDisconnect_Click();
        ASSERT_TRUE(waitUntil([&] { return link.wsk3500().socketState() == QAbstractSocket::UnconnectedState; }));
    }
}

TEST_F(ReadOutTest, DisconnectDuringTheReadOutEndsItAndConnectWaitsForTheUnwinding)
{
    fake.controller.setSlotModels({"34017"});
    fake.console.addConsoleFault(QStringLiteral("TotalSlot"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&](const QString &command) {
        if (command == QLatin1String("19!TotalSlot")) {
            QTimer::singleShot(50, [&] {
                link.cmdDisconnect_Click();
                // Connect is refused until the handshake has unwound.
                link.cmdConnect_Click();
            });
        }
    });
    connectAndRun();
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::LinkGone});
    EXPECT_EQ(fake.console.commandLog.last(), QStringLiteral("19!TotalSlot"));
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_EQ(log.named(QStringLiteral("connectEnabled")),
              (QStringList{"connectEnabled 0", "connectEnabled 0", "connectEnabled 1"}));
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ReadOutTest, RefusedSettingsPortEndsTheHandshakeCleanly)
{
    EthernetLink refused(core, LinkPorts{fake.consoleServer.port(), rigwell::testing::freeTcpPort(), 0,
                                                 fake.aliasResponder.port()});
    EventLog refusedLog(refused.events(), core.events);
    QList<HandshakeEnd> refusedEnds;
    QObject::connect(&refused.handshake(), &ControllerHandshake::finished,
                     [&](HandshakeEnd end) { refusedEnds << end; });
    fake.controller.setSlotModels({"34017"});
    refused.cmdConnect_Click();
    ASSERT_TRUE(waitUntil([&] { return !refusedEnds.isEmpty(); }, 10000));
    EXPECT_EQ(refusedEnds, QList<HandshakeEnd>{HandshakeEnd::NoReply});
    EXPECT_EQ(fake.console.commandLog.last(), QStringLiteral("19!set_freeze_io_config 1"));
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(refusedLog.named(QStringLiteral("hourglass")).last(), QStringLiteral("hourglass 0"));
    EXPECT_EQ(refusedLog.named(QStringLiteral("disconnectEnabled")).last(), QStringLiteral("disconnectEnabled 1"));
    EXPECT_FALSE(refusedLog.contains(QStringLiteral("restoreEnabled 1")));
    refused.cmdDisconnect_Click();
    EXPECT_EQ(refusedLog.named(QStringLiteral("connectEnabled")).last(), QStringLiteral("connectEnabled 1"));
}

// --- Kinds ----------------------------------------------------------------------------------

TEST_F(ReadOutTest, GatewaySendsOnlyTheHandshakeAndTheSettingsFrames)
{
    fake.console.nameReply = QStringLiteral("4988E");
    fake.console.comPortCount = 2;
    s.NetID = 3;
    connectAndRun();
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-4988E"));
    EXPECT_EQ(core.session.ControllerType, state::kTypeGateway);
    EXPECT_FALSE(s.COM2Available);
    EXPECT_EQ(timeline, (QStringList{"10", "22", "22", "01", "01", "frame 10700", "frame 10701", "frame 10702", "frame 1071",
                                     "frame 10731", "frame 10732"}));
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(traceFile().isEmpty());
    EXPECT_EQ(s.ModbusLibVersionNum, 0);
    EXPECT_EQ(s.SettingsLibVersionNum, 176);
    EXPECT_TRUE(log.contains(QStringLiteral("controllerKindShown MBTCP_4E")));
    EXPECT_EQ(log.named(QStringLiteral("settingMenuEnabled")), QStringList{"settingMenuEnabled 0"});
    EXPECT_EQ(log.named(QStringLiteral("windowMenusEnabled")), QStringList{"windowMenusEnabled 0"});
    EXPECT_EQ(log.named(QStringLiteral("restoreEnabled")).last(), QStringLiteral("restoreEnabled 1"));
}

TEST_F(ReadOutTest, ConnectClearsTheVersionNumbersOfTheControllerBefore)
{
    s.ModbusLibVersionNum = 176;
    s.IOLibVersionNum = 176;
    s.SettingsLibVersionNum = 176;
    fake.controller.setSlotModels({"34084"});
    fake.controller.setVersions(fake::FakeVersions{165, 176});
    connectAndRun();
    EXPECT_EQ(s.ModbusLibVersionNum, 165);
    // No I/O library query below 166: its number stays cleared, and so do its gates.
    EXPECT_EQ(s.IOLibVersionNum, 0);
    EXPECT_EQ(s.SettingsLibVersionNum, 0);
    EXPECT_TRUE(fake.console.commandLog.filter(QStringLiteral("34084Config")).isEmpty());
    EXPECT_TRUE(fake.console.commandLog.filter(QStringLiteral("ipfilter")).isEmpty());
    // Below 166 the slot controller's COM-port settings are not read.
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral("COM Port setting disable")));
}

// --- The connection, its identity and the file actions ----------------------------------------

// The guard watches Connect's read-out only: once the read-out has ended it is no longer armed,
// so it cannot report a later flow's request ("does not response for 30 sec" for a request sent
// 10 s before) or hold that flow at its box.
TEST_F(ReadOutTest, GuardEndsWithTheReadOut)
{
    fake.controller.setSlotModels({"34017"});
    link.setGuardDelayMs(60000);
    link.cmdConnect_Click();
    EXPECT_TRUE(link.isGuardRunning());
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }, 15000));
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_FALSE(link.isGuardRunning());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
}

// A file action in the middle of Connect's read-out would find the new controller's name and
// address beside the previous file's modules and versions. Each is refused with a message, from
// the click on (before the console has answered) to the end of the read-out, and no file is
// written; then Save writes the new controller alone, named by the address Connect read.
TEST_F(ReadOutTest, FileActionsWaitForConnectsReadOut)
{
    files::MappingExport exports{core, hooks.mapping};
    files::SettingsFile file{core, hooks.tcp.watchdog(), exports};
    files::Recovery recovery{core, link};
    const QString folder = fixture.programFolder() + QStringLiteral("/MyProject");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file shown before: another controller, its modules and versions, as the program saves it.
    const QString previous = folder + QStringLiteral("/previous.ini");
    {
        state::ControllerState &p = s;
        p.ControllerName = QStringLiteral("Q-3431");
        emit core.events.controllerCaptionShown(p.ControllerName);
        p.TotalSlot = 4;
        p.ConnectedAddress = rigwell::testing::ipAddress("10.0.0.5");
        p.ModbusLibVersion = QStringLiteral("v1.6.5 [Jun 06 2022]");
        p.ModbusLibVersionNum = 165;
        p.IOLibVersion = QStringLiteral("v1.5.5 [Mar 03 2020]");
        p.IOLibVersionNum = 155;
        p.ModuleName[0] = QStringLiteral("3552");
        p.SlotPresent[0] = true;
        p.SlotRec[0].RangeCode[0] = 0x40;
        ASSERT_TRUE(file.saveSettings(previous)) << file.lastError().toStdString();
        p.ModuleName[0].clear();
        p.SlotPresent[0] = false;
    }
    fixture.prompter.queueFile(previous);
    file.mnuFileLoad_Click();
    ASSERT_EQ(s.ModuleName[0], QStringLiteral("3552")) << fixture.prompter.messageTexts().join(u'|').toStdString();
    ASSERT_EQ(core.session.IPText, QStringLiteral("10.0.0.5"));
    core.session.IPText = kLocal; // the fake controller
    core.session.DefaultSettingsFile = previous;
    fake.controller.setSlotModels({"34017"});

    const QString mixed = folder + QStringLiteral("/mixed.ini");
    QStringList refusedWhen;
    const auto tryEach = [&](const QString &when) {
        const qsizetype shown = fixture.prompter.prompts().size();
        file.mnuFileSave_Click();
        file.mnuFileSaveAs_Click();
        file.saveDefaultFile(mixed);
        file.mnuFileLoad_Click();
        app::LoadDefault(core);
        recovery.RecoverFromFile();
        QStringList texts;
        for (const auto &prompt : fixture.prompter.prompts().mid(shown)) {
            EXPECT_EQ(prompt.kind, platform::ScriptedPrompter::Kind::Message) << when.toStdString();
            texts << prompt.text;
        }
        QStringList expected;
        for (const char *action : {"Save", "Save As", "Save Default", "Load", "Load Default", "Recover"})
            expected << QLatin1String(action)
                            + QStringLiteral(" is not possible now: the controller is still being read or set. "
                                             "Try again when that has finished.");
        EXPECT_EQ(texts, expected) << when.toStdString();
        refusedWhen << when;
    };
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&](const QString &command) {
        // The new controller is named; the modules are still the file's. (Its slot count may be
        // asked again to confirm its reply.)
        if (command == QLatin1String("19!TotalSlot") && !refusedWhen.contains(command))
            tryEach(command);
    });
    link.cmdConnect_Click();
    tryEach(QStringLiteral("click"));
    // Typed after the click: the box is only the next Connect's input.
    core.session.IPText = QStringLiteral("10.9.9.9");
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }, 15000));
    EXPECT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_EQ(refusedWhen, (QStringList{"click", "19!TotalSlot"}));
    EXPECT_FALSE(QFileInfo::exists(mixed));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files), QStringList{QStringLiteral("previous.ini")});
    EXPECT_EQ(link.wsk3500().socketState(), QAbstractSocket::ConnectedState);

    // Once the read-out has ended, Save writes the controller on line.
    fixture.prompter.queueFile(mixed);
    file.mnuFileSave_Click();
    ASSERT_TRUE(QFileInfo::exists(mixed)) << fixture.prompter.messageTexts().join(u'|').toStdString();
    core.iniFile.setFileName(mixed);
    EXPECT_EQ(core.iniFile.GetKey(QStringLiteral("Config"), QStringLiteral("IP Address")), kLocal);
    EXPECT_EQ(core.iniFile.GetKey(QStringLiteral("Config"), QStringLiteral("Controller")).left(6), QStringLiteral("Q-3831"));
    EXPECT_EQ(core.iniFile.GetKey(QStringLiteral("Slot0"), QStringLiteral("Module")), QStringLiteral("34017"));
    // The tag file is the connected controller's, and holds its address.
    EXPECT_EQ(QFileInfo(core.iniTemp.FileName()).fileName(), QStringLiteral("127.0.0.1.ini"));
    EXPECT_EQ(core.iniTemp.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), kLocal);
}

// --- The COM-port page switch ---------------------------------------------------------------

TEST_F(ReadOutTest, ComPortPageSwitchIsGatedOnSlotControllersOnly)
{
    const struct
    {
        const char *type;
        int modbusLib;
        bool label;
        bool shown;
        const char *status;   // the status box's text without the time
    } table[] = {
        {"MBTCP_3E", 0, false, false, "COM Port setting disable"},
        {"MBTCP_3E", 165, true, false, "COM Port setting disable"},
        {"MBTCP_3E", 166, false, true, ""},
        {"MBTCP_3E", 166, true, true, "IO Version:  v1.6.6 [x]"},
        {"MBTCP_4E", 0, false, true, ""},
        {"MBTCP_4E", 0, true, true, "IO Version:  v1.6.6 [x]"},
    };
    fixture.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
    s.IOLibVersion = QStringLiteral("v1.6.6 [x]");
    for (const auto &row : table) {
        core.session.ControllerType = QLatin1String(row.type);
        s.ModbusLibVersionNum = state::Integer(row.modbusLib);
        core.status.setText(QString());
        log.clear();
        if (row.label)
            link.labComSetting_Click();
        else
            link.cmdComportSetting_Click();
        const QString expected = QLatin1String(row.status);
        EXPECT_EQ(core.status.text(), expected.startsWith(QLatin1String("COM")) ? QStringLiteral("10:11:12") + expected : expected)
            << row.type << " " << row.modbusLib;
        EXPECT_EQ(log.lines(), row.shown ? QStringList{"comPortPageShown"} : QStringList{}) << row.type << " " << row.modbusLib;
    }
    s.IOLibVersion.clear();
    link.labComSetting_Click();
    EXPECT_EQ(core.status.text(), QStringLiteral("IO Version:  "));
}

} // namespace
