// The settings link against the fake controller's port 502.

#include "support/writable_state.h"
#include "core/link_ethernet/settings_link.h"

#include "link_test_support.h"
#include "core/files/settings_file_format.h"
#include "support/core_fixture.h"
#include "support/saved_settings.h"
#include "support/test_address.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;

namespace {

// Same helper as in the frame tests: spaces are dropped, then each hex pair becomes one byte.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Every status line checked below starts with this time text.
const QString kTime = QStringLiteral("03:04:05");

// Each test gets a fresh fake controller and a SettingsLink already connected to the fake's
// settings server, with English texts, a 3000 ms wait limit, the gateway controller type and NetID
// 1.
struct SettingsLinkTest : ::testing::Test
{
    SettingsLinkTest()
    {
        core.language.ReCoverEnglishINI();
        // 3000 ms is the default wait per exchange; the refusal test checks that an exception
        // answer ends the wait far sooner.
        core.abort.setDefaultLimitMs(3000);
        core.session.ControllerType = state::kTypeGateway;
        s.NetID = 1;
        s.ControllerName = QStringLiteral("Q-4988E"); // as the read-out names the gateway
        // Disconnect only counts here, so the too-old-library test can see that exactly one was
        // asked for.
        core.operations.cmdDisconnect_Click.set(this, [this] { ++disconnects; });
        fake.controller.setUnitId(1);
        // Port 2 starts in mode 0 and port 3 at 9600 baud; several tests read these values back as
        // a baseline.
        fake.console.comPorts[2].mode = 0;
        fake.console.comPorts[3].baudRate = 9600;
        link.connectTo(rigwell::testing::loopbackAddress(), fake.settingsServer.port());
        // Every test assumes the link is up; a failed connect shows here rather than as a later
        // timeout.
        EXPECT_EQ(link.waitConnected(3000), ExchangeResult::Replied);
    }

    // Sets only the Modbus library number the fake reports: 155 and above pass the read, 154 does
    // not.
    void versions(int modbusLib)
    {
        fake::FakeVersions v;
        v.modbusLib = modbusLib;
        fake.controller.setVersions(v);
    }
    QStringList messages() const { return fixture.prompter.messageTexts(); }

    rigwell::testing::CoreFixture fixture;
    // Members are built in declaration order, so the fixture must come before core and s, and
    // events before log and link, which are built from it.
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    FakeEthernetController fake;
    LinkEvents events;
    // Log entries are strings such as "systemPanelShown 1 1 10"; the tests look them up whole or
    // by their first word.
    EventLog log{events, core.events};
    // The link reports to the same events object the log reads, so what the link shows can be
    // checked in the log.
    SettingsLink link{core, events};
    int disconnects = 0;
};

// NetID 0 is warned of only when the controller reports it, and as a line: a box inside the
// read-out would stop every Connect until it is answered.
TEST_F(SettingsLinkTest, NetIdZeroIsALineOnlyWhenTheControllerReportsIt)
{
    versions(168);
    const struct
    {
        int reported;
        bool warned;
    } cases[] = {{0, true}, {7, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reported);
        // The fake reports its first unit id as its NetID; it answers unit 1 too.
        ASSERT_TRUE(fake.controller.setUnitIds({quint8(c.reported), 1}));
        // Reset before each read, so the stored NetID can only come from the controller's report.
        s.NetID = 1;
        core.status.clear();
        // The read returns true here because it completed; the cut-read tests below see it return
        // false.
        ASSERT_TRUE(link.ReadSystemSettings());
        EXPECT_EQ(s.NetID, c.reported);
        EXPECT_EQ(core.status.text().contains(QLatin1String("NetID=0")), c.warned) << core.status.text().toStdString();
        EXPECT_EQ(messages(), QStringList{});
    }
}

TEST_F(SettingsLinkTest, GatewayReadTakesVersionsSystemAndEveryPort)
{
    versions(168);
    s.NetID = 0;
    link.ReadSystemSettings();

    // The state held 0 before the read: the controller reports 1, so nothing warns.
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_FALSE(core.status.text().contains(QLatin1String("NetID=0")));
    EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.6.8  [Aug 28 2024]"));
    EXPECT_EQ(s.SettingsLibVersionNum, 168);
    EXPECT_EQ(s.TCPIPLibVersion, QStringLiteral("v1.2.0"));
    EXPECT_EQ(s.NetID, 1);
    EXPECT_EQ(s.TotalCOMPort, 4);
    EXPECT_EQ(s.StationPerCOMPort, 10);
    // The reserved byte 0x5A is kept from the system reply, so later system writes can send it
    // back unchanged.
    EXPECT_EQ(link.ReservedSystemByte(), 0x5A);
    EXPECT_EQ(core.session.Online, 1);
    EXPECT_EQ(core.session.CommunicationMode, state::kModeOnlineEthernet);
    // Port 3's 9600 comes from the fixture; port 1's time-out of 200 is what the fake reports.
    EXPECT_EQ(s.COMBaudrate[3], 9600u);
    EXPECT_EQ(s.COMTimeout[1], 200u);
    // An idle pending() means no exchange is left waiting once the read returns.
    EXPECT_TRUE(link.pending().isIdle());

    // The read sends three library-information requests with arguments 0, 1 and 2, then one
    // system-information request, then one read per reported port.
    QList<QByteArray> expected{hex("00 00 00 00 00 00 00 6B 00 00"), hex("00 00 00 00 00 00 00 6B 00 01"),
                               hex("00 00 00 00 00 00 00 6B 00 02"), hex("00 00 00 00 00 00 00 6B 01")};
    // Each port request ends in the port number as one byte, 1 to 4 for the four ports reported.
    for (char port = 1; port <= 4; ++port)
        expected << hex("00 00 00 00 00 00 00 6B 03") + QByteArray(1, port);
    EXPECT_EQ(fake.console.frameLog, expected);

    EXPECT_TRUE(log.contains(QStringLiteral("modbusLibVersionShown v1.6.8  [Aug 28 2024]")));
    EXPECT_TRUE(log.contains(QStringLiteral("systemPanelShown 1 1 10")));
    EXPECT_EQ(log.named(QStringLiteral("comPortListShown")).last(),
              QStringLiteral("comPortListShown COM1,COM2,COM3,COM4 3"));
    // Settings writes are offered only after a whole read; the hostile-reply test checks the
    // opposite.
    EXPECT_TRUE(log.contains(QStringLiteral("settingsWriteEnabled 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("comSettingLabelEnabled 1")));
}

TEST_F(SettingsLinkTest, TooOldLibraryGivesTheUpdateMessageAndDisconnects)
{
    // 154 is one below the 1.5.5 the message asks for, so the read stops after the second library
    // request and disconnects.
    versions(154);
    link.setFirmwarePage(QStringLiteral("https://firmware.example/download"));
    link.ReadSystemSettings();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Please update the Modbus firmware to ver. 1.5.5 or "
                                                     "later.\nhttps://firmware.example/download")});
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(fake.console.frameLog.size(), 2);

    versions(155);
    link.ReadSystemSettings();
    EXPECT_EQ(disconnects, 1);
    // At 155 the read runs whole: three library requests, the system request and four port reads
    // add eight frames, and no second disconnect happens.
    EXPECT_EQ(fake.console.frameLog.size(), 2 + 4 + 4);
}

TEST_F(SettingsLinkTest, SlotControllerBelowModbusLibrary166SendsNothing)
{
    // Below 166 the slot controller's read sends nothing at all and disables the COM port button.
    core.session.ControllerType = state::kTypeSlotController;
    s.ModbusLibVersionNum = 165;
    link.ReadSystemSettings();
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral("COM Port setting disable"));
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("comPortSettingButtonEnabled 0")));

    s.ModbusLibVersionNum = 166;
    s.ModbusLibVersion = QStringLiteral("v1.6.6 [Jan 1 2020]");
    link.ReadSystemSettings();
    // At 166 the held number becomes the settings library number, and the read sends eight frames.
    EXPECT_EQ(s.SettingsLibVersionNum, 166);
    EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.6.6 [Jan 1 2020]")); // the console's text stays
    EXPECT_EQ(fake.console.frameLog.size(), 8);
}

TEST_F(SettingsLinkTest, SystemWriteSendsTheReservedByteBack)
{
    link.ReadSystemSettings();
    fake.console.frameLog.clear();
    log.clear();
    // The typed texts are trimmed: " 12 " goes as 0x0C, after the reserved byte 0x5A kept from the
    // read and NetID 07, and before a trailing zero.
    EXPECT_EQ(link.WriteSystemSettings(QStringLiteral("7"), QStringLiteral(" 12 ")), ExchangeResult::Replied);
    ASSERT_EQ(fake.console.frameLog.size(), 1);
    EXPECT_EQ(fake.console.frameLog.at(0), hex("00 00 00 00 00 00 00 6B 02 5A 07 0C 00"));
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral("Set system setting ok"));
    // The echo stores nothing; the next system-information reply does.
    EXPECT_EQ(s.StationPerCOMPort, 10);
    EXPECT_EQ(s.NetID, 1);
    // The fake's unit id is now 7, yet the held NetID stays 1 until a read reports it.
    EXPECT_EQ(fake.controller.unitId(), 7);

    // 256 does not fit the one NetID byte and "x" is no number; neither sends a frame.
    EXPECT_EQ(link.WriteSystemSettings(QStringLiteral("256"), QStringLiteral("1")), ExchangeResult::NotSent);
    EXPECT_EQ(link.WriteSystemSettings(QStringLiteral("x"), QStringLiteral("1")), ExchangeResult::NotSent);
    EXPECT_EQ(fake.console.frameLog.size(), 1);

    // The next whole read stores what the write set: NetID 7 and 12 stations.
    ASSERT_TRUE(link.ReadSystemSettings());
    EXPECT_EQ(s.StationPerCOMPort, 12);
    EXPECT_EQ(s.NetID, 7);
}

// The panel's Set reads back what it wrote: a failure frame, or an echo of settings the
// controller did not take, stores nothing of what was typed and says what the controller holds.
TEST_F(SettingsLinkTest, SystemSetStoresOnlyWhatTheControllerReadsBack)
{
    ASSERT_TRUE(link.ReadSystemSettings());
    const struct
    {
        const char *what;
        LinkFault fault;
    } cases[] = {
        {"failure frame", {LinkFault::Action::MinusOne}},
        {"echoed, not taken", {LinkFault::Action::Answer}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LinkFault fault = c.fault;
        // remaining = 1 spoils only the next frame the fake files under 1072, the system write, so
        // the Set after the loop succeeds.
        fault.remaining = 1;
        fake.console.addFrameFault(1072, fault);
        // With either fault the controller still holds 10 stations, the typed 20 is not stored,
        // and the status names what the controller kept.
        EXPECT_NE(link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("20")), ExchangeResult::Replied);
        EXPECT_EQ(fake.console.stationsPerPort, 10);
        EXPECT_EQ(s.StationPerCOMPort, 10);
        EXPECT_TRUE(core.status.text().contains(QStringLiteral("kept: NetID 1, 10 stations per COM port")))
            << core.status.text().toStdString();
    }
    EXPECT_EQ(link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("20")), ExchangeResult::Replied);
    EXPECT_EQ(s.StationPerCOMPort, 20);
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral("Set system setting ok"));
}

// A port panel typed as 115200 baud, 8 data bits, 1 stop bit, parity index 2 and time-out 200,
// with the given port and mode names.
ComPortPanel panel(const char *port, const char *mode)
{
    return ComPortPanel{QLatin1String(port), QStringLiteral("115200"), QStringLiteral("8"),
                        QStringLiteral("1"), 2, QLatin1String(mode), QStringLiteral("200")};
}

TEST_F(SettingsLinkTest, ComPortWriteSendsExactBytesAndChecksTheEcho)
{
    // Offline, the write is refused before any frame goes out.
    core.session.Online = 0;
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM2", "Modbus/RTU Slave")), ExchangeResult::NotSent);
    EXPECT_TRUE(fake.console.frameLog.isEmpty());

    core.session.Online = 1;
    s.TotalCOMPort = 4;
    s.SettingsLibVersionNum = 170;
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM2", "Modbus/RTU Slave")), ExchangeResult::Replied);
    // Port 2, 115200 as 00 C2 01 00, 8 data bits, parity 2, 1 stop bit, mode 3 for "Modbus/RTU
    // Slave", and time-out 200 as C8 00.
    const QByteArray sent = hex("00 00 00 00 00 00 00 6B 04 02 00 C2 01 00 08 02 01 03 C8 00");
    ASSERT_EQ(fake.console.frameLog.size(), 1);
    EXPECT_EQ(fake.console.frameLog.at(0), sent);
    EXPECT_EQ(link.SettingsFrameBytes(), sent);
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral("Set COM port ok"));
    // Unlike the system write, a port write whose echo matches stores the mode it sent.
    EXPECT_EQ(s.COMEnableMode[2], 3);
    EXPECT_TRUE(messages().isEmpty());

    // A header byte wrong (protocol id 1): no frame answers the write, the stream is read again
    // once quiet, and the missing echo is a failure.
    fake.console.addFrameFault(10742, LinkFault{LinkFault::Action::Corrupt, 0, 3, 1});
    core.status.clear();
    link.WriteCOMPortSettings(panel("COM2", "Modbus/RTU Slave"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).endsWith(QStringLiteral("Resonse:  "))) << messages().at(0).toStdString();
    EXPECT_NE(core.status.text(), kTime + QStringLiteral("Set COM port ok"));

    // A difference from byte 6 on is a failure.
    fake.console.addFrameFault(10742, LinkFault{LinkFault::Action::Corrupt, 0, 14, 1});
    core.status.clear();
    link.WriteCOMPortSettings(panel("COM2", "Modbus/RTU Slave"));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages().at(1),
              QStringLiteral("Writing settings to 4988E failure!\n\nCommand:[00][6B][04][02][00][C2][01]"
                             "[00][08][02][01][03][C8][00]\nResonse:  [00][6B][04][02][00][C2][01][00]"
                             "[F7][02][01][03][C8][00]"));
    EXPECT_EQ(core.status.text(), QString());

    // A short echo is a mismatch; nothing beyond it is read.
    fake.console.addFrameFault(10742, LinkFault{LinkFault::Action::Short, 0, 10, 1});
    link.WriteCOMPortSettings(panel("COM2", "Modbus/RTU Slave"));
    ASSERT_EQ(messages().size(), 3);
    EXPECT_TRUE(messages().at(2).endsWith(QStringLiteral("Resonse:  [00][6B][04][02]")));
    EXPECT_TRUE(link.pending().isIdle());
}

// The panel's port Set reads everything back: a refused or untaken write, or a read-back that
// differs from what was sent or held, stores nothing of it and names the port or setting and
// the controller's value.
TEST_F(SettingsLinkTest, ComPortSetStoresOnlyWhatTheControllerReadsBack)
{
    // Two ports keep each read short; only COM2 is written.
    fake.console.comPortCount = 2;
    ASSERT_TRUE(link.ReadSystemSettings());
    const struct
    {
        const char *what;
        int key;
        LinkFault::Action action;
        const char *said;
    } cases[] = {
        {"failure frame", 10742, LinkFault::Action::MinusOne, "the controller did not take the settings of COM2"},
        {"echoed, not taken", 10742, LinkFault::Action::Answer,
         "COM2: the controller holds 115200 baud, 8 data bits, parity 0, 1 stop bits, mode 0, time-out 200, not "
         "115200 baud, 8 data bits, parity 2, 1 stop bits, mode 3, time-out 200"},
        {"system settings read back wrong", 1071, LinkFault::Action::Answer,
         "the system settings: the controller holds NetID 1, 11 stations per COM port"},
        {"port read back cut", 10732, LinkFault::Action::Short,
         "the system and COM port settings could not be read back"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake's COM2 is reset before each case, since a case whose write was taken leaves it
        // in mode 3.
        fake.console.comPorts[2].mode = 0;
        fake.console.comPorts[2].parity = 0;
        ASSERT_TRUE(link.ReadSystemSettings());
        LinkFault fault{c.action};
        fault.bytes = 12;
        fault.remaining = 1;
        fake.console.addFrameFault(c.key, fault);
        // Faults under 10742 hit the write itself, so the controller never takes it; faults under
        // 1071 or 10732 hit only the read-back, after the write was taken.
        const bool taken = c.key != 10742;
        EXPECT_NE(link.SetCOMPortSettings(panel("COM2", "Modbus/RTU Slave")), ExchangeResult::Replied);
        // In every case the held COM2 values equal what the fake holds, and the mode is 3 only
        // when the write was taken.
        EXPECT_EQ(s.COMEnableMode[2], fake.console.comPorts[2].mode);
        EXPECT_EQ(s.COMParity[2], fake.console.comPorts[2].parity);
        EXPECT_EQ(s.COMEnableMode[2], taken ? 3 : 0);
        EXPECT_EQ(s.StationPerCOMPort, 10);
        EXPECT_TRUE(core.status.text().contains(QLatin1String(c.said))) << core.status.text().toStdString();
        EXPECT_TRUE(link.pending().isIdle());
    }
    // With no faults left, a fresh read and Set succeed and store mode 3.
    fake.console.comPorts[2].mode = 0;
    ASSERT_TRUE(link.ReadSystemSettings());
    EXPECT_EQ(link.SetCOMPortSettings(panel("COM2", "Modbus/RTU Slave")), ExchangeResult::Replied);
    EXPECT_EQ(s.COMEnableMode[2], 3);
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral("Set COM port ok"));
}

// An exception frame of the write's own transaction and unit is the controller's refusal: the
// write ends at once (not at the wait's limit), stores nothing and the line names it.
TEST_F(SettingsLinkTest, AnExceptionAnswerIsTheControllersRefusal)
{
    fake.console.comPortCount = 2;
    const struct
    {
        const char *what;
        int key;
        std::function<ExchangeResult()> set;
    } cases[] = {
        {"the system settings", 1072, [&] { return link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("20")); }},
        {"the settings of COM2", 10742, [&] { return link.SetCOMPortSettings(panel("COM2", "Modbus/RTU Slave")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.console.comPorts[2].mode = 0;
        ASSERT_TRUE(link.ReadSystemSettings());
        LinkFault fault{LinkFault::Action::Answer};
        // A Modbus exception reply: the function code 0x6B with its high bit set is 0xEB, followed
        // by exception code 4, the number the status names.
        fault.frame = hex("00 00 00 00 00 03 00 EB 04");
        fault.remaining = 1;
        fake.console.addFrameFault(c.key, fault);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(c.set(), ExchangeResult::BadReply);
        EXPECT_LT(clock.elapsed(), 2000); // the wait's limit is 3 s
        EXPECT_EQ(s.StationPerCOMPort, 10);
        // Neither refused Set stores anything: 10 stations and COM2 mode 0 remain.
        EXPECT_EQ(s.COMEnableMode[2], 0);
        EXPECT_TRUE(core.status.text().contains(QStringLiteral("the controller refused %1 (Modbus exception 4)")
                                                    .arg(QLatin1String(c.what))))
            << core.status.text().toStdString();
        EXPECT_TRUE(link.pending().isIdle());
    }
}

TEST_F(SettingsLinkTest, ComPortWriteRefusesWhatItCannotSend)
{
    core.session.Online = 1;
    // Library 169 is below the 1.7.0 that Modbus/ASCII Slave needs, so that mode is refused with a
    // message naming the held library text.
    s.SettingsLibVersionNum = 169;
    s.ModbusLibVersion = QStringLiteral("v1.6.9");
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM1", "Modbus/ASCII Slave")), ExchangeResult::NotSent);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Update Modbus Library Version to V1.7.0 or later to "
                                                     "support Modbus/ASCII Slave\nThis firmware use "
                                                     "Modbus Library v1.6.9")});
    // COM9 and COM0 are refused as port names before anything is sent.
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM9", "Debug")), ExchangeResult::NotSent);
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM0", "Debug")), ExchangeResult::NotSent);
    ComPortPanel bad = panel("COM1", "Debug");
    // 70000 exceeds 65535, the largest two-byte time-out, which is accepted further down.
    bad.timeoutText = QStringLiteral("70000");
    EXPECT_EQ(link.WriteCOMPortSettings(bad), ExchangeResult::NotSent);
    bad = panel("COM1", "Debug");
    // Parity index -1 means no parity was chosen.
    bad.parityIndex = -1;
    EXPECT_EQ(link.WriteCOMPortSettings(bad), ExchangeResult::NotSent);
    // An empty mode box (a mode the list cannot show) is not sent as another mode.
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM1", "")), ExchangeResult::NotSent);
    EXPECT_EQ(core.status.text(),
              kTime + QStringLiteral(" COM port settings not sent: the mode \"\" is not one the list offers; choose a mode."));
    EXPECT_TRUE(fake.console.frameLog.isEmpty());

    // The RTU-to-RTU gateway below 175 goes as a virtual COM port, silently.
    EXPECT_EQ(link.WriteCOMPortSettings(panel("COM1", "Modbus RTU-to-RTU Gateway")), ExchangeResult::Replied);
    // Byte 17 is the mode byte; 169 is below 175, so the gateway mode is sent as 0.
    EXPECT_EQ(quint8(fake.console.frameLog.last().at(17)), 0);
    ComPortPanel high = panel("COM1", "Debug");
    high.baudRateText = QStringLiteral("4294967295");
    high.timeoutText = QStringLiteral("65535");
    // The widest values, 4294967295 baud and time-out 65535, reach the fake unchanged.
    EXPECT_EQ(link.WriteCOMPortSettings(high), ExchangeResult::Replied);
    EXPECT_EQ(fake.console.comPorts[1].baudRate, 4294967295u);
    EXPECT_EQ(fake.console.comPorts[1].timeout, 65535);
}

TEST_F(SettingsLinkTest, FileVariantsWriteEveryPortOfTheFile)
{
    const QString file = fixture.programFolder() + QStringLiteral("/settings.ini");
    core.iniFile.setFileName(file);
    // The file gives NetID 9, 4 stations and two ports of 38400 baud, 7 data bits, parity 1, 2
    // stop bits, mode 4 and time-out 500.
    core.iniFile.WriteKey(QStringLiteral("Config"), QStringLiteral("NetID"), QStringLiteral("9"));
    core.iniFile.WriteKey(QStringLiteral("Config"), QStringLiteral("StationPerCOMPort"), QStringLiteral("4"));
    core.iniFile.WriteKey(QStringLiteral("Config"), QStringLiteral("TotalCOMPort"), QStringLiteral("2"));
    for (const char *section : {"COM1", "COM2"}) {
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("Baudrate"), QStringLiteral("38400"));
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("DataBit"), QStringLiteral("7"));
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("Parity"), QStringLiteral("1"));
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("StopBit"), QStringLiteral("2"));
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("EnableMode"), QStringLiteral("4"));
        core.iniFile.WriteKey(QLatin1String(section), QStringLiteral("Timeout"), QStringLiteral("500"));
    }
    EXPECT_EQ(link.WriteSystemSettingsFromFile(), ExchangeResult::Replied);
    // No read came first, so the reserved byte goes as 00 before NetID 09 and 4 stations.
    EXPECT_EQ(fake.console.frameLog.last(), hex("00 00 00 00 00 00 00 6B 02 00 09 04 00"));
    core.session.Online = 1;
    EXPECT_EQ(link.WriteCOMPortSettingsFromFile(), ExchangeResult::Replied);
    ASSERT_EQ(fake.console.frameLog.size(), 3);
    // COM2's frame: 38400 is 0x9600, sent as 00 96 00 00, and 500 is 0x01F4, sent as F4 01.
    EXPECT_EQ(fake.console.frameLog.at(2), hex("00 00 00 00 00 00 00 6B 04 02 00 96 00 00 07 01 02 04 F4 01"));

    // A count above eight is clamped; a port without its values ends the write.
    core.iniFile.WriteKey(QStringLiteral("Config"), QStringLiteral("TotalCOMPort"), QStringLiteral("200"));
    // 200 ports are clamped to 8: COM1 and COM2 are sent again, making five frames, and the write
    // stops at COM3, which has no section.
    EXPECT_EQ(link.WriteCOMPortSettingsFromFile(), ExchangeResult::NotSent);
    EXPECT_EQ(fake.console.frameLog.size(), 5);
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("COM3")));
}

// A port reply that is cut, missing, or names another port than the one asked for stores
// nothing, ends the read with a line naming the port, offers no settings writes, and leaves the
// ports (and the next settings file) with what was last read; nothing crashes or hangs.
TEST_F(SettingsLinkTest, HostileRepliesNeitherCrashNorHang)
{
    versions(170);
    // A 50 ms settle time and a 500 ms limit keep the silent case short.
    link.setSettleMs(50);
    core.abort.setDefaultLimitMs(500);
    // A port reply naming port 0; naming() copies it with another port number in byte 9.
    const QByteArray port0 = hex("00 00 00 00 00 0E 00 6B 03 00 80 25 00 00 08 00 01 01 C8 00");
    const auto naming = [&](int port) {
        QByteArray record = port0;
        record[9] = char(port);
        return record;
    };
    const struct
    {
        const char *what;
        int port;   // the port whose reply is spoilt
        std::function<void()> spoil;
    } cases[] = {
        {"names port 0", 1, [&] { fake.console.setFrameReply(10731, port0); }},
        {"names port 9", 2, [&] { fake.console.setFrameReply(10732, naming(9)); }},
        {"names another port", 3, [&] { fake.console.setFrameReply(10733, naming(4)); }},
        {"cut to 5 bytes", 4, [&] { fake.console.addFrameFault(10734, LinkFault{LinkFault::Action::Short, 0, 5}); }},
        {"silent", 2, [&] { fake.console.addFrameFault(10732, LinkFault{LinkFault::Action::Silent}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.console.clearFaults();
        fake.console.clearFrameReplies();
        // TotalCOMPort 200 is clamped to 8.
        fake.console.setFrameReply(1071, hex("00 00 00 00 00 07 00 6B 01 C8 00 01 0A"));
        c.spoil();
        // Every held baud rate is marked 1234, so any port the read stored shows a different
        // value.
        for (std::size_t p = 0; p < s.COMBaudrate.size(); ++p)
            s.COMBaudrate[p] = 1234;
        fake.console.frameLog.clear();
        log.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        // The read reports failure and ends within 2500 ms even when a reply never comes.
        EXPECT_FALSE(link.ReadSystemSettings());
        EXPECT_LT(elapsed.elapsed(), 2500);
        EXPECT_EQ(s.TotalCOMPort, 8);
        // Three library requests and the system request, then ports 1 up to the spoilt one: the
        // read sends nothing after it.
        EXPECT_EQ(fake.console.frameLog.size(), 4 + c.port);
        // Ports before the spoilt one hold what the fake reported; index 0, the spoilt port and
        // those beyond it keep the mark.
        for (int port = 1; port < c.port; ++port)
            EXPECT_EQ(s.COMBaudrate[std::size_t(port)], fake.console.comPorts[std::size_t(port)].baudRate) << port;
        for (std::size_t p = 0; p < s.COMBaudrate.size(); ++p) {
            if (p == 0 || p >= std::size_t(c.port)) {
                EXPECT_EQ(s.COMBaudrate[p], 1234u) << p;
            }
        }
        EXPECT_TRUE(link.pending().isIdle());
        EXPECT_FALSE(log.contains(QStringLiteral("settingsWriteEnabled 1")));
        if (std::string(c.what) != "silent")
            EXPECT_EQ(core.status.text(), kTime + QStringLiteral(" Read COM port settings error! COM%1 was not read; "
                                                                 "the port settings are not known until a read confirms them.")
                                                      .arg(c.port));
        else
            EXPECT_EQ(core.status.text(), kTime + QStringLiteral(" Controller(502) does not response. Code:10732"));
        // The settings are unknown now: even the writer's own COM save refuses them, naming them.
        const rigwell::testing::SavedSettings saved = rigwell::testing::saveSettingsNow(
            core, fixture.programFolder(), &files::SettingsFileWriter::SaveProjectCOMSettings);
        EXPECT_FALSE(saved.saved);
        EXPECT_TRUE(saved.error.contains(QStringLiteral("Not known: the system and COM port settings"))) << saved.error.toStdString();
    }

    // A 5-byte system-information reply stores nothing and reports.
    fake.console.setFrameReply(1071, hex("00 00 00 00 00"));
    s.TotalCOMPort = 3;
    link.exchangeFrame(1071, systemInfoRequest());
    EXPECT_EQ(s.TotalCOMPort, 3);
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral(" Settings reply too short: 5 bytes."));
}

TEST_F(SettingsLinkTest, PortOfNoKnownModeIsRewrittenOnceAsVirtualCom)
{
    versions(170);
    // Port 2 in mode 5 and port 3 in mode 9 each get one rewrite as mode 0 after the read.
    fake.console.comPorts[2].mode = 5;
    fake.console.comPorts[3].mode = 9;
    link.ReadSystemSettings();
    waitUntil([&] { return fake.console.comPorts[3].mode == 0; });
    // Another 100 ms lets any further rewrite show in the log before the writes are counted.
    waitUntil([] { return false; }, 100);
    QList<QByteArray> writes;
    for (const QByteArray &frame : fake.console.frameLog) {
        // Byte 8 is the settings code; 4 marks a port write.
        if (frame.at(8) == 4)
            writes << frame;
    }
    ASSERT_EQ(writes.size(), 2);
    // The rewrite of port 2 sends mode 00 in byte 17; the second rewrite is for port 3.
    EXPECT_EQ(writes.at(0), hex("00 00 00 00 00 00 00 6B 04 02 00 C2 01 00 08 00 01 00 C8 00"));
    EXPECT_EQ(quint8(writes.at(1).at(9)), 3);
    EXPECT_EQ(fake.console.comPorts[2].mode, 0);
    EXPECT_EQ(s.COMEnableMode[2], 0);
    EXPECT_TRUE(link.pending().isIdle());
}

// The rewrite is read back like any write: refused, the port keeps the mode the controller
// holds and the line names it.
TEST_F(SettingsLinkTest, RefusedVirtualComRewriteKeepsTheControllersMode)
{
    versions(170);
    fake.console.comPorts[2].mode = 5;
    // The fake refuses the first COM2 write with a failure frame.
    fake.console.addFrameFault(10742, LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    link.ReadSystemSettings();
    // The rewrite runs after the read has returned, so the test waits for its status line.
    ASSERT_TRUE(waitUntil([&] { return core.status.text().contains(QStringLiteral("Set COM port error")); }));
    EXPECT_EQ(fake.console.comPorts[2].mode, 5);
    EXPECT_EQ(s.COMEnableMode[2], 5);
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("the controller did not take the settings of COM2")))
        << core.status.text().toStdString();
    EXPECT_TRUE(link.pending().isIdle());
}

TEST_F(SettingsLinkTest, NoFrameWithoutConnection)
{
    link.close();
    // Closed, the link sends no frame and the status names it as not connected.
    EXPECT_EQ(link.exchangeFrame(1071, systemInfoRequest()), ExchangeResult::NotSent);
    EXPECT_EQ(core.status.text(), kTime + QStringLiteral(" Controller(502) is not connected."));
    link.ReadSystemSettings();
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
}

TEST_F(SettingsLinkTest, RepliesAreCutAtTheirOwnFrameBoundary)
{
    link.setSettleMs(50);
    core.abort.setDefaultLimitMs(500);
    // The right reply: 4 ports, NetID 1.
    const QByteArray right = hex("00 00 00 00 00 07 00 6B 01 04 00 01 0A");
    // A port frame whose data hold a whole system-information reply (200 ports, NetID 9).
    const QByteArray holding = hex("00 00 00 00 00 11 00 6B 03 05 00 00 00 00 00 07 00 6B 01 C8 00 09 0A");
    const struct
    {
        const char *what;
        QByteArray reply;
        bool stored;   // the right reply is stored
    } cases[] = {
        {"a frame holding another's bytes, then the reply", holding + right, true},
        {"a frame holding another's bytes alone", holding, false},
        {"another unit, then the reply", hex("00 00 00 00 00 07 05 6B 01 C8 00 09 0A") + right, true},
        {"another unit alone", hex("00 00 00 00 00 07 05 6B 01 C8 00 09 0A"), false},
        {"a protocol id not 0", hex("00 00 00 01 00 07 00 6B 01 C8 00 09 0A"), false},
        {"a protocol id not 0, then the reply", hex("00 00 00 01 00 07 00 6B 01 C8 00 09 0A") + right, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.console.setFrameReply(1071, c.reply);
        s.TotalCOMPort = 3;
        s.NetID = 2;
        link.exchangeFrame(1071, systemInfoRequest());
        EXPECT_EQ(s.TotalCOMPort, c.stored ? 4 : 3);
        EXPECT_EQ(s.NetID, c.stored ? 1 : 2);
        EXPECT_TRUE(link.pending().isIdle());
    }
    // The link is in step again afterwards.
    fake.console.clearFrameReplies();
    // A clean reply afterwards is stored again, so none of the cases left the link out of step.
    fake.console.setFrameReply(1071, right);
    link.exchangeFrame(1071, systemInfoRequest());
    EXPECT_EQ(s.TotalCOMPort, 4);
}

TEST_F(SettingsLinkTest, LateReplyIsDroppedAndNotTakenForTheNext)
{
    core.abort.setDefaultLimitMs(300);
    // The 2000 ms grace outlasts the 600 ms delay, so after timing out at 300 ms the link still
    // expects the first reply.
    link.setLateGraceMs(2000);
    fake.console.addFrameFault(10731, LinkFault{LinkFault::Action::Delay, 600, 0, 1});
    fake.console.addFrameFault(10733, LinkFault{LinkFault::Action::Delay, 600, 0, 1});
    EXPECT_EQ(link.exchangeFrame(10731, readPortRequest(1)), ExchangeResult::TimedOut);
    EXPECT_TRUE(link.pending().isIdle());
    EXPECT_TRUE(link.lateReplyExpected());
    // The next request waits for the late reply first, then gets its own.
    core.abort.setDefaultLimitMs(3000);
    // With a 3000 ms limit, the port 3 read first takes in the late port 1 reply and then waits
    // for its own, which is itself 600 ms late.
    EXPECT_EQ(link.exchangeFrame(10733, readPortRequest(3)), ExchangeResult::Replied);
    // The late port 1 reply is dropped, so COM1's baud rate stays 0 while port 3 gets its own
    // 9600.
    EXPECT_EQ(s.COMBaudrate[1], 0u);
    EXPECT_EQ(s.COMBaudrate[3], 9600u);
}

TEST_F(SettingsLinkTest, ClosedSocketEndsTheWaitAndIsReported)
{
    fake.console.addFrameFault(1071, LinkFault{LinkFault::Action::Close, 0, 0, 1});
    QElapsedTimer elapsed;
    elapsed.start();
    // The fake closes the socket on this request, and the wait ends with LinkClosed well before
    // the 3000 ms limit.
    EXPECT_EQ(link.exchangeFrame(1071, systemInfoRequest()), ExchangeResult::LinkClosed);
    EXPECT_LT(elapsed.elapsed(), 2000);
    // The error line carries the key 1071 of the exchange that lost the link.
    EXPECT_TRUE(core.status.text().startsWith(kTime + QStringLiteral(" wsk502_Error. tag=1071err=")));
}

// Keys of the frames the fake received, in order.
QList<int> frameKeys(const QList<QByteArray> &frames)
{
    QList<int> keys;
    for (const QByteArray &frame : frames)
        keys << fake::settingsFrameKey(frame);
    return keys;
}

// The keys a whole read starts with: the three library-information requests, then the
// system-information request.
const QList<int> kReadBackKeys{10700, 10701, 10702, 1071};

// A reply cut short when the link closes ends with the link: its settle time does not run on
// after the close and report, or store, anything of it.
TEST_F(SettingsLinkTest, CutReplyEndsWithTheLink)
{
    // A 1500 ms settle time would outlast the close that comes 300 ms after the frame; the 1800 ms
    // pause lets it run out before the checks.
    link.setSettleMs(1500);
    fake.console.addFrameFault(1071, LinkFault{LinkFault::Action::Short, 0, 5});
    // Each frame the fake receives schedules a close of the link 300 ms later, inside the cut
    // reply's settle time.
    QObject::connect(&fake.console, &fake::FakeConsoleState::frameReceived, [&](const QByteArray &) {
        QTimer::singleShot(300, &link, [&] { link.close(); });
    });
    s.TotalCOMPort = 3;
    core.status.setText(QString());
    EXPECT_EQ(link.exchangeFrame(1071, systemInfoRequest()), ExchangeResult::LinkClosed);
    platform::pause(core.abort, 1800);
    // Nothing of the cut reply was stored or reported after the close.
    EXPECT_EQ(s.TotalCOMPort, 3);
    EXPECT_EQ(core.status.text(), QString());
}

TEST_F(SettingsLinkTest, SystemSetReadsTheSystemSettingsBack)
{
    fake.console.comPortCount = 2;
    link.ReadSystemSettings();
    fake.console.frameLog.clear();
    EXPECT_EQ(link.SetSystemSettings(QStringLiteral("12"), QStringLiteral("8")), ExchangeResult::Replied);
    // A Set sends the system write, then a whole read: the four leading frames and one read per
    // port.
    EXPECT_EQ(frameKeys(fake.console.frameLog), (QList<int>{1072} + kReadBackKeys + QList<int>{10731, 10732}));
    // NetID is what the controller now holds.
    EXPECT_EQ(s.NetID, 12);
    EXPECT_EQ(s.StationPerCOMPort, 8);
    EXPECT_TRUE(log.contains(QStringLiteral("systemPanelShown 12 1 8")));

    // Refused input sends nothing and reads nothing.
    fake.console.frameLog.clear();
    EXPECT_EQ(link.SetSystemSettings(QStringLiteral("x"), QStringLiteral("8")), ExchangeResult::NotSent);
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
}

// A read of port 502 cut part-way leaves the system and port settings unknown: the panels show
// so at once (no NetID, no stations, each port's line without a mode), not what the replies
// before the cut drew; a system Set does not send the boxes left blank, and its failure line
// names no value as kept. A whole read shows the values again at once.
TEST_F(SettingsLinkTest, ACutReadShowsTheSettingsUnknownAtOnce)
{
    ASSERT_TRUE(link.ReadSystemSettings());
    const QString known = log.named(QStringLiteral("modeLabelsShown")).last();
    const QString unknown = QStringLiteral("modeLabelsShown 1:1:COM1|2:1:COM2|3:1:COM3|4:1:COM4|5:0:|6:0:|7:0:|8:0:");
    // A whole read draws labels different from the unknown ones, so the checks below can tell them
    // apart.
    ASSERT_NE(known, unknown);
    const struct
    {
        const char *what;
        LinkFault fault;
    } cuts[] = {
        {"failure frame", {LinkFault::Action::MinusOne}},
        {"short frame", {LinkFault::Action::Short, 0, 5}},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.what);
        fake.console.clearFaults();
        // Both a failure frame and a short reply for port 3 cut the read part-way.
        fake.console.addFrameFault(10733, c.fault);
        log.clear();
        EXPECT_FALSE(link.ReadSystemSettings());
        // A cut read shows NetID and stations as "?" at once, not the values read before the cut.
        EXPECT_EQ(log.named(QStringLiteral("systemPanelShown")).last(), QStringLiteral("systemPanelShown ? 1 ?"));
        EXPECT_EQ(log.named(QStringLiteral("modeLabelsShown")).last(), unknown);
        // The port list still shows the four ports reported before the cut.
        EXPECT_EQ(log.named(QStringLiteral("comPortListShown")).last(),
                  QStringLiteral("comPortListShown COM1,COM2,COM3,COM4 3"));
    }

    fake.console.clearFaults();
    fake.console.frameLog.clear();
    // An empty box and a blank box both count as not typed.
    EXPECT_EQ(link.SetSystemSettings(QString(), QStringLiteral(" ")), ExchangeResult::NotSent);
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral(
        " System settings not sent: NetID and the stations per COM port not known (the last read of the "
        "system and COM port settings got no whole answer); type a value.")))
        << core.status.text().toStdString();
    // The port Set names the port's boxes left blank; the boxes typed are not named.
    ComPortPanel blank = panel("COM3", "");
    blank.baudRateText.clear();
    // The data bits and stop bits stay typed, so the status names only the four blank boxes.
    blank.parityIndex = -1;
    blank.timeoutText = QStringLiteral(" ");
    EXPECT_EQ(link.SetCOMPortSettings(blank), ExchangeResult::NotSent);
    EXPECT_TRUE(fake.console.frameLog.isEmpty());
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral(
        " COM port settings not sent: the baud rate, the parity, the mode and the time-out of COM3 not known (the "
        "last read of the system and COM port settings got no whole answer); type or choose a value.")))
        << core.status.text().toStdString();

    // Typed values are sent; a read-back without answer keeps nothing known.
    core.abort.setDefaultLimitMs(500);
    // The read-back's system reply gets no answer, so the status says what the controller holds is
    // unknown and names nothing as kept.
    fake.console.addFrameFault(1071, LinkFault{LinkFault::Action::Silent});
    EXPECT_NE(link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("20")), ExchangeResult::Replied);
    EXPECT_EQ(frameKeys(fake.console.frameLog).first(), 1072);
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("what the controller holds is not known")))
        << core.status.text().toStdString();
    EXPECT_FALSE(core.status.text().contains(QStringLiteral("kept:"))) << core.status.text().toStdString();

    fake.console.clearFaults();
    log.clear();
    EXPECT_TRUE(link.ReadSystemSettings());
    // The controller took the 20 stations whose answer was lost.
    EXPECT_EQ(log.named(QStringLiteral("systemPanelShown")).last(), QStringLiteral("systemPanelShown 1 1 20"));
    // With 20 stations per port the station ranges in the labels double: COM2's starts at 21 and
    // COM3's at 41.
    EXPECT_EQ(log.named(QStringLiteral("modeLabelsShown")).last(),
              QString(known).replace(QStringLiteral("(1~10)"), QStringLiteral("(1~20)"))
                  .replace(QStringLiteral("(11~20)"), QStringLiteral("(21~40)"))
                  .replace(QStringLiteral("(21~30)"), QStringLiteral("(41~60)")));
}

// After a cut read the settings held are not the controller's: a Set's read-back judges what
// the Set wrote, and takes the rest as the controller reports it, even where the controller
// changed since the last whole read.
TEST_F(SettingsLinkTest, AfterACutReadASetJudgesOnlyWhatItWrote)
{
    const struct
    {
        const char *what;
        int cutKey;
        std::function<void()> changed;
        std::function<ExchangeResult()> set;
        const char *said;
    } cases[] = {
        {"system Set, COM4 changed", 10733, [&] { fake.console.comPorts[4].baudRate = 19200; },
         [&] { return link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("12")); }, "Set system setting ok"},
        {"COM1 Set, COM4 changed", 10733, [&] { fake.console.comPorts[4].baudRate = 19200; },
         [&] { return link.SetCOMPortSettings(panel("COM1", "Modbus/RTU Slave")); }, "Set COM port ok"},
        {"system Set, a port fewer", 1071, [&] { fake.console.comPortCount = 3; },
         [&] { return link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("12")); }, "Set system setting ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.console.clearFaults();
        fake.console.comPortCount = 4;
        fake.console.comPorts[4].baudRate = 115200;
        ASSERT_TRUE(link.ReadSystemSettings());
        c.changed();
        // A failure frame cuts the second read, leaving the stations per port unknown.
        fake.console.addFrameFault(c.cutKey, LinkFault{LinkFault::Action::MinusOne});
        ASSERT_FALSE(link.ReadSystemSettings());
        ASSERT_FALSE(s.stationsPerComPort().known());
        fake.console.clearFaults();

        // The Set writes, then judges only its own values against the read-back and takes the rest
        // as reported, such as COM4's 19200 or the smaller port count.
        EXPECT_EQ(c.set(), ExchangeResult::Replied);
        EXPECT_EQ(core.status.text(), kTime + QLatin1String(c.said));
        EXPECT_TRUE(s.stationsPerComPort().known());
        EXPECT_EQ(s.TotalCOMPort, fake.console.comPortCount);
        EXPECT_EQ(s.COMBaudrate[3], fake.console.comPorts[3].baudRate);
        // With four ports, COM4's new 19200 is taken from the read-back.
        if (fake.console.comPortCount == 4) {
            EXPECT_EQ(s.COMBaudrate[4], 19200u);
        }
    }

    // Known held values are still judged: a port that changed behind a whole read is named.
    fake.console.clearFaults();
    fake.console.comPortCount = 4;
    ASSERT_TRUE(link.ReadSystemSettings());
    // COM4 changes behind a whole read; its held value is known, so the read-back's 38400 is
    // judged a mismatch and named.
    fake.console.comPorts[4].baudRate = 38400;
    EXPECT_EQ(link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("10")), ExchangeResult::BadReply);
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("COM4: the controller holds 38400 baud")))
        << core.status.text().toStdString();
}

TEST_F(SettingsLinkTest, RestoreWritesTheDefaultsOfEveryPortAndReadsBack)
{
    fake.console.comPortCount = 2;
    // COM1 starts far from the defaults and the unit id is 9, so the restore has something to
    // change.
    fake.console.comPorts[1] = fake::FakeComPort{19200, 7, 2, 2, 3, 500};
    fake.controller.setUnitId(9);
    link.ReadSystemSettings();
    ASSERT_EQ(s.TotalCOMPort, 2);
    fake.console.frameLog.clear();

    EXPECT_EQ(link.RestoreSettings(), ExchangeResult::Replied);

    const QList<QByteArray> &frames = fake.console.frameLog;
    // Restore writes the system settings, then each reported port, then reads everything back.
    EXPECT_EQ(frameKeys(frames), (QList<int>{1072, 10741, 10742} + kReadBackKeys + QList<int>{10731, 10732}));
    ASSERT_GE(frames.size(), 3);
    // The system write restores NetID 1 and 10 stations, keeping the reserved byte 0x5A from the
    // read.
    EXPECT_EQ(frames.at(0), hex("00 00 00 00 00 00 00 6B 02 5A 01 0A 00"));
    // 9600 baud, 8 data bits, no parity, 1 stop bit, TCP-to-RTU gateway, time-out 200.
    EXPECT_EQ(frames.at(1), hex("00 00 00 00 00 00 00 6B 04 01 80 25 00 00 08 00 01 01 C8 00"));
    EXPECT_EQ(frames.at(2), hex("00 00 00 00 00 00 00 6B 04 02 80 25 00 00 08 00 01 01 C8 00"));
    EXPECT_EQ(s.NetID, 1);
    EXPECT_EQ(s.StationPerCOMPort, 10);
    EXPECT_EQ(s.COMBaudrate[1], 9600u);
    EXPECT_EQ(s.COMParity[1], 0);
    EXPECT_EQ(s.COMEnableMode[1], 1);
    EXPECT_EQ(s.COMTimeout[1], 200u);
    // The restore raises no message box.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
}

TEST_F(SettingsLinkTest, RestoreStopsWhenAStepGetsNoReply)
{
    fake.console.comPortCount = 2;
    link.ReadSystemSettings();
    fake.console.frameLog.clear();
    // Closing on the first port write stops the restore there, so COM2 is never sent.
    fake.console.addFrameFault(10741, LinkFault{LinkFault::Action::Close, 0, 0, 1});
    EXPECT_EQ(link.RestoreSettings(), ExchangeResult::LinkClosed);
    EXPECT_EQ(frameKeys(fake.console.frameLog), (QList<int>{1072, 10741}));

    // Nothing is sent on the closed link.
    EXPECT_EQ(link.RestoreSettings(), ExchangeResult::NotSent);
    EXPECT_EQ(link.SetSystemSettings(QStringLiteral("1"), QStringLiteral("10")), ExchangeResult::NotSent);
    // The second restore and the Set both sent nothing; only the two frames from before remain.
    EXPECT_EQ(fake.console.frameLog.size(), 2);
}

} // namespace
