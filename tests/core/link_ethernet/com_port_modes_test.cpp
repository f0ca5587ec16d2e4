/*
 * Checks how the port listing and the mode-line refresh turn a ControllerState's per-port modes,
 * station count and settings library version into combo items and caption lines, and how a port
 * record is stored. Each test builds a state with ports(), then compares captions with hidden
 * labels replaced by a marker, so visibility and text are checked in one list. Some calls change
 * the state they read: a listing can rewrite an unsupported mode, and storePortRecord writes the
 * per-port arrays.
 */
#include "core/link_ethernet/com_port_modes.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;

namespace {

// Ports are numbered from 1, so the first mode goes to COMEnableMode[1], and TotalCOMPort is the
// number of modes given.
state::ControllerState ports(std::initializer_list<int> modes, int stations, int settingsLib)
{
    state::ControllerState s;
    s.StationPerCOMPort = state::Integer(stations);
    s.SettingsLibVersionNum = state::Integer(settingsLib);
    s.TotalCOMPort = state::Integer(modes.size());
    int port = 1;
    for (int mode : modes)
        s.COMEnableMode[size_t(port++)] = state::Integer(mode);
    return s;
}

QStringList captions(const QList<app::ModeLabel> &labels)
{
    QStringList out;
    for (const app::ModeLabel &l : labels)
        out << (l.visible ? l.caption : QStringLiteral("<hidden>"));
    return out;
}

TEST(ComPortModes, ConsecutiveStationBlocksFromSettingsLibrary161)
{
    // From 161 on, only gateway ports take a block, one after another: COM2 in mode 0 takes none,
    // so COM3 gets 11~20 right after COM1's 1~10.
    for (int lib : {161, 175}) {
        state::ControllerState s = ports({1, 0, 1, 7}, 10, lib);
        const PortListing listing = listComPorts(s, state::kTypeGateway);
        EXPECT_EQ(listing.items, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
        const QStringList lines = captions(listing.labels);
        EXPECT_EQ(lines.at(0), QStringLiteral("Modbus ID (1~10) ==> COM1 = Gateway(TCP)"));
        EXPECT_EQ(lines.at(1), QStringLiteral("COM2  = Portlane Mode"));
        EXPECT_EQ(lines.at(2), QStringLiteral("Modbus ID (11~20) ==> COM3 = Gateway(TCP)"));
        if (lib == 175) {
            EXPECT_EQ(lines.at(3), QStringLiteral("Modbus ID (21~30) ==> COM4 = Gateway(RTU)"));
        }
        // There are eight labels in all; the ones past the fourth port are hidden.
        for (int i = 4; i < 8; ++i) {
            EXPECT_EQ(lines.at(i), QStringLiteral("<hidden>"));
        }
    }
}

TEST(ComPortModes, BlocksFixedByPortNumberBelow161)
{
    // Below 161 a block starts at the port number times the station count: COM3 with 10 stations
    // gets 3*10 = 30 up to 30+10-1 = 39.
    state::ControllerState s = ports({1, 4, 1}, 10, 160);
    const QStringList lines = captions(listComPorts(s, state::kTypeGateway).labels);
    EXPECT_EQ(lines.at(0), QStringLiteral("Modbus ID (10~19) ==> COM1 = Gateway(TCP)"));
    EXPECT_EQ(lines.at(1), QStringLiteral("COM2  = Debug Mode"));
    EXPECT_EQ(lines.at(2), QStringLiteral("Modbus ID (30~39) ==> COM3 = Gateway(TCP)"));
}

TEST(ComPortModes, RtuGatewayBelow175BecomesRtuSlave)
{
    // At 174, mode 7 is rewritten in the state itself to mode 3, and the port is reported in
    // downgradedPorts.
    state::ControllerState s = ports({7, 2}, 5, 174);
    const PortListing listing = listComPorts(s, state::kTypeGateway);
    EXPECT_EQ(listing.downgradedPorts, QList<int>{1});
    EXPECT_EQ(s.COMEnableMode[1], 3);
    EXPECT_EQ(listing.labels.at(0).caption, QStringLiteral("COM1  = Modbus/RTU Slave"));
    EXPECT_EQ(rtuGatewayUnsupportedText(1),
              QStringLiteral("COM1 not support Modbus RTU-to-RTU Gateway. Click\"Restore\"to refresh."));
}

TEST(ComPortModes, SlotControllerWithoutCom2)
{
    // Without COM2 the items skip it, while label 2 stays in its place, hidden, so each later
    // label keeps its port's position.
    state::ControllerState s = ports({3, 1, 6, 5}, 10, 170);
    s.COM2Available = false;
    const PortListing listing = listComPorts(s, state::kTypeSlotController);
    EXPECT_EQ(listing.items, (QStringList{"COM1", "COM3", "COM4"}));
    EXPECT_EQ(captions(listing.labels).mid(0, 4),
              (QStringList{"COM1  = Modbus/RTU Slave", "<hidden>", "COM3  = Modbus/ASCII Slave",
                           "COM4  = ---"}));

    // The refresh keeps label 2 visible and empty; the absent port takes no station block, so a
    // failed system Set shows the ranges a port reply shows for the same settings.
    s.COMEnableMode[3] = 1;
    // With COM3 now a gateway, the refresh numbers it 1~10, because COM1 is a slave and the absent
    // COM2 takes no block; the listing gives the same caption for this state.
    const QList<app::ModeLabel> update = updateModeLines(s, state::kTypeSlotController);
    ASSERT_EQ(update.size(), 4);
    EXPECT_TRUE(update.at(1).visible);
    EXPECT_EQ(update.at(1).caption, QString());
    EXPECT_EQ(update.at(2).caption, QStringLiteral("Modbus ID (1~10) ==> COM3 = Gateway(TCP)"));
    EXPECT_EQ(update.at(2).caption, listComPorts(s, state::kTypeSlotController).labels.at(2).caption);
    // Mode 5 reads "---" in the listing but "---(other)" in the refresh.
    EXPECT_EQ(update.at(3).caption, QStringLiteral("COM4  = ---(other)"));

    s.COM2Available = true;
    EXPECT_EQ(listComPorts(s, state::kTypeSlotController).items.size(), 4);
}

// Settings a port-502 read left unknown show no mode: each line names its port alone, whichever
// refresh draws it. A gateway's NetID comes with those settings; a slot controller's console
// read-out reads its own.
TEST(ComPortModes, UnknownSettingsShowEachPortWithoutAMode)
{
    state::ControllerState s = ports({1, 0, 1}, 10, 175);
    // The stored modes stay as they are; only their being unknown hides them, and confirm() below
    // makes them show again.
    s.lose({state::ValueKind::ComSettings});
    const PortListing listing = listComPorts(s, state::kTypeGateway);
    EXPECT_EQ(listing.items, (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(captions(listing.labels).mid(0, 4), (QStringList{"COM1", "COM2", "COM3", "<hidden>"}));
    EXPECT_EQ(captions(updateModeLines(s, state::kTypeGateway)), (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_FALSE(heldNetId(s, state::kTypeGateway).known());
    EXPECT_EQ(heldNetId(s, state::kTypeSlotController).value(), std::optional<state::Integer>(s.NetID));

    s.Unknown.confirm({state::ValueKind::ComSettings});
    EXPECT_EQ(captions(updateModeLines(s, state::kTypeGateway)).at(1), QStringLiteral("COM2  = Portlane Mode"));
    EXPECT_TRUE(heldNetId(s, state::kTypeGateway).known());
}

TEST(ComPortModes, OnlyPortsOneToEightAreListedOrStored)
{
    state::ControllerState s = ports({}, 1, 170);
    // A count of 200 is cut to the eight ports that items and labels allow.
    s.TotalCOMPort = 200;
    EXPECT_EQ(listComPorts(s, state::kTypeGateway).items.size(), 8);
    EXPECT_EQ(updateModeLines(s, state::kTypeGateway).size(), 8);
    // Port numbers 0 and 9 are refused. Port 8 is accepted with a baud rate of 3000000000, which
    // is above the signed 32-bit range and is read back whole.
    EXPECT_FALSE(storePortRecord(s, PortRecord{0, 9600, 8, 0, 1, 0, 0}));
    EXPECT_FALSE(storePortRecord(s, PortRecord{9, 9600, 8, 0, 1, 0, 0}));
    EXPECT_TRUE(storePortRecord(s, PortRecord{8, 3000000000u, 7, 2, 2, 4, 60000}));
    EXPECT_EQ(s.COMBaudrate[8], 3000000000u);
    EXPECT_EQ(s.COMTimeout[8], 60000u);
    EXPECT_EQ(s.COMEnableMode[8], 4);
}

} // namespace
