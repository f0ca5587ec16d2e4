#include "core/maintenance/maintenance_window_model.h"
#include "core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rigwell::maintenance;

TEST(MaintenanceWindowModel, FourStatesSetTheControls)
{
    struct Case
    {
        bool connected;
        int portIndex;
        WindowState state;
        ControlStates controls;
    };
    //                 locked address connect disconnect operations eeprom
    const Case cases[] = {
        {false, 0, WindowState::DisconnectedUdp, {false, true, true, false, false, false}},
        {false, 3, WindowState::DisconnectedSerial, {false, false, true, false, false, false}},
        {true, 0, WindowState::ConnectedUdp, {true, true, false, true, true, false}},
        {true, 1, WindowState::ConnectedSerial, {true, false, false, true, true, true}},
        // Nothing chosen counts as UDP.
        {false, -1, WindowState::DisconnectedUdp, {false, true, true, false, false, false}},
    };
    for (const Case &c : cases) {
        const WindowState s = windowState(c.connected, portChoice(c.portIndex));
        EXPECT_EQ(s, c.state) << c.portIndex;
        const ControlStates got = controlStates(s);
        EXPECT_EQ(got.portLocked, c.controls.portLocked) << int(s);
        EXPECT_EQ(got.addressShown, c.controls.addressShown) << int(s);
        EXPECT_EQ(got.connectEnabled, c.controls.connectEnabled) << int(s);
        EXPECT_EQ(got.disconnectEnabled, c.controls.disconnectEnabled) << int(s);
        EXPECT_EQ(got.operationsEnabled, c.controls.operationsEnabled) << int(s);
        EXPECT_EQ(got.eepromShown, c.controls.eepromShown) << int(s);
    }
}

TEST(MaintenanceWindowModel, PortBoxAndLayout)
{
    EXPECT_EQ(portEntries({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}),
              QStringList({QStringLiteral("UDP"), QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}));
    EXPECT_EQ(portEntries({}), QStringList{QStringLiteral("UDP")});
    EXPECT_EQ(connectButtonTops(PortChoice::Udp).cmdConnect, 2400);
    EXPECT_EQ(connectButtonTops(PortChoice::Udp).cmdDisconnect, 3000);
    // A serial port moves them into the places of the search button and the address box.
    EXPECT_EQ(connectButtonTops(PortChoice::Serial).cmdConnect, kBroadcastTop);
    EXPECT_EQ(connectButtonTops(PortChoice::Serial).cmdDisconnect, kConnIPTop);
}

TEST(MaintenanceWindowModel, ProcedureTextLines)
{
    const QString text = procedureText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(lines[0], QStringLiteral("Step 1: Power off the 4988E/Q-3500/QN-3500/4986EX device."));
    EXPECT_EQ(lines[3], QStringLiteral("      For QN-3500 and 4986EX modules, move the DIP Switch to the \"Init\" position."));
    EXPECT_EQ(lines[10], QStringLiteral("Step 7: After the firmware and autoexec.bat files have been updated, restore the "));
    EXPECT_EQ(lines[11], QStringLiteral("      controller to Normal mode and then reboot it."));
    // Indented lines are exactly the third, fourth, seventh, eighth and last.
    for (int i = 0; i < lines.size(); ++i) {
        const bool indented = i == 2 || i == 3 || i == 6 || i == 7 || i == 11;
        EXPECT_EQ(lines[i].startsWith(QStringLiteral("      ")), indented) << i;
        EXPECT_EQ(lines[i].startsWith(QStringLiteral("       ")), false) << i;
    }
}

TEST(MaintenanceWindowModel, SixBoxesCheckedTogether)
{
    // LAN 2 all empty is not sent; a gateway may be 0.0.0.0 (none), an IP may not.
    IpBoxes boxes = {QStringLiteral("10.0.0.5"), QStringLiteral("255.255.255.0"), QStringLiteral("0.0.0.0"),
                     QString(),                  QString(),                       QString()};
    EXPECT_TRUE(invalidIpBoxes(boxes).isEmpty());
    EXPECT_EQ(ipBoxValues(boxes), boxes);
    EXPECT_TRUE(sendsLan(boxes, 0));
    EXPECT_FALSE(sendsLan(boxes, 1));

    boxes[1] = QStringLiteral("255.255.0");
    boxes[3] = QStringLiteral("0.0.0.0");
    boxes[4] = QStringLiteral("255.255.0.0");
    boxes[5] = QStringLiteral("x\r\nreset");
    EXPECT_EQ(invalidIpBoxes(boxes), (QList<int>{1, 3, 5}));
    // Each wrong box by name and text, then the rule of each kind once.
    EXPECT_EQ(invalidIpMessage(QStringLiteral("Some IP settings are incorrect."), boxes, {1, 3, 5}),
              QStringLiteral("Some IP settings are incorrect.\r\nLAN 1 Mask: 255.255.0\r\nLAN 2 IP: 0.0.0.0"
                             "\r\nLAN 2 Gateway: x\r\nreset\r\n")
                  + rigwell::platform::ipAddressRule(rigwell::platform::AddressUse::Host) + QStringLiteral("\r\n")
                  + rigwell::platform::ipAddressRule(rigwell::platform::AddressUse::Gateway) + QStringLiteral("\r\n")
                  + rigwell::platform::ipAddressRule(rigwell::platform::AddressUse::Mask));
}

TEST(MaintenanceWindowModel, BoxesSendTheAddressTheyWereCheckedAs)
{
    const IpBoxes boxes = {QStringLiteral(" 10.0.0.5"), QStringLiteral("255.255.255.0 "), QStringLiteral("10.0.0.1"),
                           QString(),                  QString(),                         QString()};
    ASSERT_TRUE(invalidIpBoxes(boxes).isEmpty());
    EXPECT_EQ(ipBoxValues(boxes), (IpBoxes{QStringLiteral("10.0.0.5"), QStringLiteral("255.255.255.0"),
                                           QStringLiteral("10.0.0.1"), QString(), QString(), QString()}));
}

// A LAN's settings as a whole, on either LAN: the mask a mask with a network, the IP no edge of its
// own mask nor of the PC's network (127.1.2.0/24 here) under any mask, the gateway inside the IP's
// subnet and neither its edges nor the IP; a LAN filled in part is refused, LAN 1 always needed.
TEST(MaintenanceWindowModel, LanSettingsCheckedAsAWhole)
{
    const rigwell::platform::IpNetworks pc = {{0x7F010205u, 0xFFFFFF00u}};   // 127.1.2.5/24
    const struct
    {
        const char *ip;
        const char *mask;
        const char *gateway;
        QList<int> refused;   // 0 IP, 1 mask, 2 gateway
    } cases[] = {
        {"10.1.2.3", "255.255.0.0", "10.1.0.1", {}},
        {"10.1.2.3", "255.255.0.0", "0.0.0.0", {}},
        {"192.168.0.1", "255.255.255.254", "0.0.0.0", {}},
        {"127.1.2.255", "255.255.255.0", "127.1.2.1", {0}},
        {"127.1.2.0", "255.255.255.0", "127.1.2.1", {0}},
        {"10.0.255.255", "255.255.0.0", "10.0.0.1", {0}},
        {"192.168.0.3", "255.255.255.252", "0.0.0.0", {0}},
        // The PC's broadcast under another mask: it still reaches every host of the PC's network.
        {"127.1.2.255", "255.255.0.0", "127.1.0.1", {0}},
        {"127.1.2.0", "255.0.0.0", "127.0.0.1", {0}},
        {"10.1.2.3", "", "10.1.0.1", {1}},
        {"10.1.2.3", "0.0.0.0", "10.1.0.1", {1}},
        {"10.1.2.3", "255.0.255.0", "10.1.0.1", {1}},
        {"10.1.2.3", "255.255.0.0", "10.2.0.1", {2}},          // outside the subnet
        {"10.1.2.3", "255.255.0.0", "10.1.255.255", {2}},      // the subnet's broadcast
        {"10.1.2.3", "255.255.0.0", "10.1.0.0", {2}},          // its network address
        {"10.1.2.3", "255.255.0.0", "10.1.2.3", {2}},          // the IP itself
        {"10.1.2.3", "255.255.0.0", "", {2}},
        {"", "255.255.0.0", "10.1.0.1", {0}},
    };
    for (const auto &c : cases) {
        for (int lan = 0; lan < 2; ++lan) {
            SCOPED_TRACE(std::string(c.ip) + " " + c.mask + " " + c.gateway + " LAN " + std::to_string(lan + 1));
            IpBoxes boxes = {QStringLiteral("10.9.0.5"), QStringLiteral("255.255.0.0"), QStringLiteral("10.9.0.1"),
                             QString(), QString(), QString()};
            boxes[std::size_t(3 * lan)] = QLatin1String(c.ip);
            boxes[std::size_t(3 * lan + 1)] = QLatin1String(c.mask);
            boxes[std::size_t(3 * lan + 2)] = QLatin1String(c.gateway);
            QList<int> expected;
            for (int i : c.refused)
                expected << 3 * lan + i;
            EXPECT_EQ(invalidIpBoxes(boxes, pc), expected);
        }
    }
    // LAN 1 cannot be left empty.
    EXPECT_EQ(invalidIpBoxes(IpBoxes{}, pc), (QList<int>{0, 1, 2}));

    const IpBoxes edge = {QStringLiteral("127.1.2.255"), QStringLiteral("255.255.0.0"), QStringLiteral("127.1.0.1"),
                          QString(), QString(), QString()};
    // The rule broken is the one shown: the PC's network it is an edge of.
    EXPECT_EQ(invalidIpMessage(QStringLiteral("Some IP settings are incorrect."), edge, {0}, pc),
              QStringLiteral("Some IP settings are incorrect.\r\nLAN 1 IP: 127.1.2.255\r\n")
                  + rigwell::platform::lanSettingsFaults(*rigwell::platform::parseIpAddress(edge[0], rigwell::platform::AddressUse::Bound),
                                                         *rigwell::platform::parseIpAddress(edge[1], rigwell::platform::AddressUse::Mask),
                                                         *rigwell::platform::parseIpAddress(edge[2], rigwell::platform::AddressUse::Gateway), pc)[0]);
    EXPECT_TRUE(invalidIpMessage(QString(), edge, {0}, pc).contains(QStringLiteral("127.1.2.0/24")));
}

// A PC on two networks: neither LAN takes an address the PC holds on either of them, and LAN 2
// does not take LAN 1's IP (only LAN 2's box is named then).
TEST(MaintenanceWindowModel, NoLanTakesThePcsAddressNorLan2TheIpOfLan1)
{
    const rigwell::platform::IpNetworks pc = {{0x7F010205u, 0xFFFFFF00u}, {0xC0A80907u, 0xFFFFFF00u}};
    const struct
    {
        const char *lan1Ip;
        const char *lan2Ip;
        QList<int> refused;
        const char *rule;
    } cases[] = {
        {"192.168.9.7", "10.1.2.4", {0}, "the PC holds"},   // the PC's second interface
        {"127.1.2.5", "10.1.2.4", {0}, "the PC holds"},
        {"10.1.2.3", "192.168.9.7", {3}, "the PC holds"},
        {"10.1.2.3", "10.1.2.3", {3}, "LAN 1's"},
        {"10.1.2.3", "10.1.2.4", {}, ""},                   // one subnet, two addresses
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lan1Ip) + " " + c.lan2Ip);
        const IpBoxes boxes = {QLatin1String(c.lan1Ip), QStringLiteral("255.255.0.0"), QStringLiteral("0.0.0.0"),
                               QLatin1String(c.lan2Ip), QStringLiteral("255.255.0.0"), QStringLiteral("0.0.0.0")};
        const QList<int> invalid = invalidIpBoxes(boxes, pc);
        EXPECT_EQ(invalid, c.refused);
        if (!invalid.isEmpty()) {
            EXPECT_TRUE(invalidIpMessage(QString(), boxes, invalid, pc).contains(QLatin1String(c.rule)))
                << qPrintable(invalidIpMessage(QString(), boxes, invalid, pc));
        }
    }
}

TEST(MaintenanceWindowModel, DateAndTimeTexts)
{
    EXPECT_EQ(dateTimeLabel(QDate(2026, 3, 7), QTime(4, 5, 9)), QStringLiteral("Date/Time 2026/03/0704:05:09"));
    EXPECT_EQ(dateTimeLabel(QDate(1000, 1, 1), QTime(0, 0)), QStringLiteral("Date/Time 1000/01/0100:00:00"));
    // A part not read is no part of the label.
    EXPECT_EQ(dateTimeLabel(QDate(2026, 3, 7), std::nullopt), QStringLiteral("Date/Time 2026/03/07"));
    EXPECT_EQ(dateTimeLabel(std::nullopt, std::nullopt), QStringLiteral("Date/Time "));
}

TEST(MaintenanceWindowModel, UploadChecks)
{
    const QString file = QStringLiteral("/f/autoexec.bat");
    const struct
    {
        QString selected;
        std::optional<qint64> length;
        std::optional<qint64> freeSpace;
        UploadVerdict verdict;
    } cases[] = {
        {QString(), 10, 100, UploadVerdict::SelectFile},
        {file, std::nullopt, 100, UploadVerdict::SelectFile},
        {file, 101, 100, UploadVerdict::TooLarge},
        {file, 100, 100, UploadVerdict::Transfer},
        {file, 0, 0, UploadVerdict::Transfer},
        {file, 1, 0, UploadVerdict::TooLarge},
        {file, 1000, std::nullopt, UploadVerdict::Transfer},   // not read: refuses nothing
        {QString(), 10, std::nullopt, UploadVerdict::SelectFile},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkUpload(c.selected, c.length, c.freeSpace).verdict, c.verdict) << c.length.value_or(-1);
    EXPECT_EQ(freeSpaceText(100, 101), QStringLiteral("Free space =100, need space =101 bytes"));
}

TEST(MaintenanceWindowModel, LocalFileLength)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(localFileLength(f.fileName()), 5);
    EXPECT_EQ(localFileLength(dir.filePath(QStringLiteral("missing.bin"))), std::nullopt);
    EXPECT_EQ(localFileLength(dir.path()), std::nullopt);
    EXPECT_EQ(localFileLength(QString()), std::nullopt);
}

TEST(MaintenanceWindowModel, FileRowsShowEveryEntry)
{
    const QDateTime when(QDate(2026, 5, 4), QTime(3, 2, 1));
    // The last file of a listing is shown too.
    const QList<DiskFileInfo> entries = {{1200, QStringLiteral("AUTOEXEC.BAT"), when, 0, 0},
                                         {54321, QStringLiteral("FW.EXE"), when, 0, 0}};
    const QList<FileRow> rows = fileRows(entries);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].number, QStringLiteral("0"));
    EXPECT_EQ(rows[1].number, QStringLiteral("1"));
    EXPECT_EQ(rows[1].name, QStringLiteral("FW.EXE"));
    EXPECT_EQ(rows[1].size, QStringLiteral("54321"));
    EXPECT_EQ(rows[1].date, QStringLiteral("2026/05/04 03:02:01"));

    // No file: one row, number and name only.
    const QList<FileRow> none = fileRows({{0, QStringLiteral("No file in list"), {}, 0, 0}});
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].name, QStringLiteral("No file in list"));
    EXPECT_TRUE(none[0].size.isEmpty());
    EXPECT_TRUE(none[0].date.isEmpty());

    // An empty file keeps its row, without size and date.
    const QList<FileRow> empty = fileRows({{0, QStringLiteral("EMPTY.TXT"), when, 0, 0}});
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty[0].size.isEmpty());
}

TEST(MaintenanceWindowModel, FirmwareFolderFallsBackToTheProgramFolder)
{
    QTemporaryDir dir;
    rigwell::platform::AppPaths paths(dir.path());
    EXPECT_EQ(firmwareFolder(paths), dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("firmware")));
    // Found in any case.
    EXPECT_EQ(firmwareFolder(paths), QDir(dir.path()).filePath(QStringLiteral("firmware")));
}
