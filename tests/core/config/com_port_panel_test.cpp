// What the COM-port panel shows for a port: its lists, the stored settings and the time-out box.

#include "core/config/com_port_panel.h"
#include "core/state/controller_state.h"

#include <gtest/gtest.h>

using namespace rigwell;
using config::comPortView;

namespace {

// Mode texts as they appear in the lists.
const QString kPortlane = QStringLiteral("Portlane (Virtual COM)");
const QString kTcpGateway = QStringLiteral("Modbus TCP-to-RTU Gateway");
const QString kRtuGateway = QStringLiteral("Modbus RTU-to-RTU Gateway");
// The serial modes in list order; on the serial-only list, "Modbus/RTU Slave" is at position 1.
const QStringList kSerialModes{"Programming", "Modbus/RTU Slave", "Modbus/ASCII Slave", "Debug"};

// This sets the settings library version and gives ports 1 to 8 the same stored settings, indexed
// by port number. The serial flag is not used in building the state.
state::ControllerState controller([[maybe_unused]] bool serial, int settingsLib)
{
    state::ControllerState s;
    s.SettingsLibVersionNum = state::Integer(settingsLib);
    for (int port = 1; port <= 8; ++port) {
        const auto p = size_t(port);
        s.COMBaudrate[p] = 19200;
        s.COMDataBit[p] = 7;
        s.COMParity[p] = 2;
        s.COMStopBit[p] = 2;
        s.COMEnableMode[p] = 1;
        s.COMTimeout[p] = 300;
    }
    return s;
}

} // namespace

// A link that is not serial lists Portlane and the TCP gateway, then the serial modes. Library 175
// appends the RTU gateway, while 174 does not. A serial link lists only the four serial modes,
// whatever the library.
TEST(ComPortPanel, ModeListsFollowTheLinkAndTheSettingsLibrary)
{
    const struct
    {
        bool serial;
        int library;
        QStringList modes;
    } cases[] = {
        {false, 174, QStringList{kPortlane, kTcpGateway} + kSerialModes},
        {false, 175, QStringList{kPortlane, kTcpGateway} + kSerialModes + QStringList{kRtuGateway}},
        {true, 175, kSerialModes},
        {true, 100, kSerialModes},
    };
    for (const auto &c : cases) {
        const auto s = controller(c.serial, c.library);
        EXPECT_EQ(config::comPortModes(s, c.serial), c.modes) << c.serial << ' ' << c.library;
        EXPECT_EQ(comPortView(s, c.serial, QStringLiteral("COM1")).modes, c.modes);
    }
}

// COM2 offers None, Even and Odd parity and 7 or 8 data bits. COM3 adds Mark, Space, 5 and 6. The
// stored settings are shown as chosen from those lists.
TEST(ComPortPanel, PortsAboveTwoOfferMarkSpaceAndFiveOrSixDataBits)
{
    const auto s = controller(false, 175);
    const auto com2 = comPortView(s, false, QStringLiteral("COM2"));
    EXPECT_EQ(com2.parities, (QStringList{"None", "Even", "Odd"}));
    EXPECT_EQ(com2.dataBits, (QStringList{"7", "8"}));
    EXPECT_EQ(com2.stopBits, (QStringList{"1", "2"}));
    EXPECT_EQ(com2.baudRates, (QStringList{"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"}));
    const auto com3 = comPortView(s, false, QStringLiteral("COM3"));
    EXPECT_EQ(com3.parities, (QStringList{"None", "Even", "Odd", "Mark", "Space"}));
    EXPECT_EQ(com3.dataBits, (QStringList{"5", "6", "7", "8"}));
    // The stored settings, chosen in those lists.
    EXPECT_EQ(com3.baudRateText, QStringLiteral("19200"));
    EXPECT_EQ(com3.dataBitsText, QStringLiteral("7"));
    EXPECT_EQ(com3.stopBitsText, QStringLiteral("2"));
    // Stored parity 2 is shown as list index 2, "Odd".
    EXPECT_EQ(com3.parityIndex, 2);
    EXPECT_EQ(com3.timeoutText, QStringLiteral("300"));
    // Stored mode 1 is shown as the TCP gateway.
    EXPECT_EQ(com3.modeText, kTcpGateway);
    EXPECT_TRUE(com3.error.isEmpty());
}

// A stored mode with no matching item shows as Portlane on a non-serial link and as nothing on the
// serial list. Modes 6 and 7, and serial mode 3, map to the items listed.
TEST(ComPortPanel, AStoredModeWithoutItemShowsAsPortlane)
{
    const struct
    {
        bool serial;
        int mode;
        QString shown;
    } cases[] = {
        {false, 0, kPortlane}, {false, 5, kPortlane}, {false, 8, kPortlane}, {false, -1, kPortlane},
        {false, 6, QStringLiteral("Modbus/ASCII Slave")}, {false, 7, kRtuGateway},
        // The serial list has no Portlane item: nothing is chosen.
        {true, 5, QString()}, {true, 1, QString()}, {true, 3, QStringLiteral("Modbus/RTU Slave")},
    };
    for (const auto &c : cases) {
        auto s = controller(c.serial, 175);
        // COM4 reads index 4 of the stored arrays.
        s.COMEnableMode[4] = state::Integer(c.mode);
        EXPECT_EQ(comPortView(s, c.serial, QStringLiteral("COM4")).modeText, c.shown) << c.serial << ' ' << c.mode;
    }
}

// Parity 3 has no item on COM2, so the error names the code, the parity index is -1, and the mode
// list is still filled. Port names outside COM1 to COM8, or malformed ones, give no modes and the
// error prefix.
TEST(ComPortPanel, WhatCannotBeShownIsTheListError)
{
    auto s = controller(false, 175);
    s.COMParity[2] = 3; // Mark is not offered on port 2
    const auto com2 = comPortView(s, false, QStringLiteral("COM2"));
    EXPECT_EQ(com2.error, QStringLiteral("Error: List COM Port properties. Err=Invalid parity code 3"));
    EXPECT_EQ(com2.parityIndex, -1);
    EXPECT_FALSE(com2.modes.isEmpty());

    for (const char *text : {"COMx", "", "COM9", "COM0"}) {
        const auto view = comPortView(s, false, QLatin1String(text));
        EXPECT_TRUE(view.modes.isEmpty()) << text;
        EXPECT_TRUE(view.error.startsWith(QStringLiteral("Error: List COM Port properties. Err="))) << text;
    }
}

// Settings a port-502 read left unknown show nothing, not the port's settings read before.
TEST(ComPortPanel, UnknownSettingsShowNothing)
{
    // Losing ComSettings marks the view unknown and blanks every setting text, the parity index
    // and the mode. The mode list still appears, and there is no error.
    state::ControllerState s;
    s.SettingsLibVersionNum = 175;
    s.COMBaudrate[1] = 9600;
    s.COMDataBit[1] = 8;
    s.COMStopBit[1] = 1;
    s.COMParity[1] = 2;
    s.COMTimeout[1] = 300;
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown);
        // Unknown is cleared each round, so the first round sees every setting known.
        s.Unknown.clear();
        if (unknown)
            s.lose({state::ValueKind::ComSettings});
        const config::ComPortView view = comPortView(s, false, QStringLiteral("COM1"));
        EXPECT_EQ(view.known, !unknown);
        EXPECT_EQ(view.baudRateText, unknown ? QString() : QStringLiteral("9600"));
        EXPECT_EQ(view.dataBitsText, unknown ? QString() : QStringLiteral("8"));
        EXPECT_EQ(view.timeoutText, unknown ? QString() : QStringLiteral("300"));
        EXPECT_EQ(view.parityIndex, unknown ? -1 : 2);
        EXPECT_EQ(view.modeText.isEmpty(), unknown);
        EXPECT_FALSE(view.modes.isEmpty());
        EXPECT_TRUE(view.error.isEmpty()) << view.error.toStdString();
    }
}

// Each text is paired with its position in the list it comes from. Only the gateways and serial
// "Modbus/RTU Slave", at positions 1 and 6, enable the box, and an empty text at -1 leaves it off.
TEST(ComPortPanel, TimeOutBoxForTheGatewayModesAndPositionsOneAndSix)
{
    const struct
    {
        const char *mode;
        int position;
        bool enabled;
    } cases[] = {
        {"Modbus TCP-to-RTU Gateway", 1, true}, {"Modbus RTU-to-RTU Gateway", 6, true},
        {"Portlane (Virtual COM)", 0, false},   {"Programming", 2, false},
        {"Modbus/ASCII Slave", 4, false},       {"Debug", 5, false},
        // The serial list: position 1 is "Modbus/RTU Slave".
        {"Modbus/RTU Slave", 1, true},          {"Programming", 0, false},
        {"Modbus/ASCII Slave", 2, false},       {"Debug", 3, false},
        {"", -1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(config::timeoutBoxEnabled(QLatin1String(c.mode), c.position), c.enabled) << c.mode;
}
