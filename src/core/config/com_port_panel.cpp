/*
 * Builds what the COM-port panel shows for one port from the stored controller settings. The mode
 * list depends on the link kind and on the settings library version. comPortView reads the port
 * number from the text and fills the fixed lists, then picks the stored values in them only when
 * the state holds them as known. timeoutBoxEnabled is checked separately, from the chosen item's
 * text and its list position.
 */
#include "core/config/com_port_panel.h"

#include "core/link_ethernet/settings_frames.h"
#include "core/state/controller_state.h"

namespace rigwell::config {

namespace {

const QString kPortlane = QStringLiteral("Portlane (Virtual COM)");
const QString kTcpGateway = QStringLiteral("Modbus TCP-to-RTU Gateway");
const QString kRtuGateway = QStringLiteral("Modbus RTU-to-RTU Gateway");
// The list positions whose time-out matters on either list.
constexpr int kGatewayPositions[] = {1, 6};

QString listError(const QString &reason)
{
    return QStringLiteral("Error: List COM Port properties. Err=") + reason;
}

} // namespace

QStringList comPortModes(const state::ControllerState &s, bool serial)
{
    QStringList modes;
    const bool ethernet = !serial;
    if (ethernet)
        modes << kPortlane << kTcpGateway;
    modes << QStringLiteral("Programming") << QStringLiteral("Modbus/RTU Slave")
          << QStringLiteral("Modbus/ASCII Slave") << QStringLiteral("Debug");
    // The RTU-to-RTU gateway goes last, so it never moves the positions of the other items.
    if (ethernet && s.SettingsLibVersionNum >= state::version::kSettingsRtuGatewayMode)
        modes << kRtuGateway;
    return modes;
}

QString comPortModeItem(int code)
{
    // Code 5 is forced to the empty text. Any code for which portModeText gives no text also falls
    // back to the Portlane item.
    const QString text = code == 5 ? QString() : link_ethernet::portModeText(code);
    return text.isEmpty() ? kPortlane : text;
}

ComPortView comPortView(const state::ControllerState &s, bool serial, const QString &portText)
{
    ComPortView view;
    bool ok = false;
    // Only the last character counts: "COM3" gives 3. "COM10" gives 0, fails the range check and
    // returns a view holding only the error.
    const int port = portText.right(1).toInt(&ok);
    if (!ok || port < 1 || port > state::kMaxComPorts) {
        view.error = listError(QStringLiteral("Invalid port \"%1\"").arg(portText));
        return view;
    }
    view.modes = comPortModes(s, serial);
    view.baudRates = QStringList{"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"};
    view.parities = QStringList{QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")};
    view.stopBits = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    // Ports 1 and 2 get neither Mark/Space nor 5 and 6 data bits. The 5 and 6 go in before 7 and
    // 8, so the list stays in ascending order.
    if (port > 2) {
        view.parities << QStringLiteral("Mark") << QStringLiteral("Space");
        view.dataBits << QStringLiteral("5") << QStringLiteral("6");
    }
    view.dataBits << QStringLiteral("7") << QStringLiteral("8");
    // Settings a port-502 read left unknown show unknown: empty boxes, nothing chosen.
    const state::Known<state::ControllerState::ComPortValues> held = s.comPort(port);
    if (!held.known()) {
        view.known = false;
        return view;
    }
    const state::ControllerState::ComPortValues &v = *held.value();
    view.timeoutText = QString::number(v.timeout);
    view.baudRateText = QString::number(v.baudrate);
    view.dataBitsText = QString::number(v.dataBit);
    view.stopBitsText = QString::number(v.stopBit);

    const int parity = v.parity;
    // The parity code is the list position. On ports 1 and 2, a stored code 3 or 4 has no item, so
    // it sets the error and leaves parityIndex at -1.
    if (parity >= 0 && parity < view.parities.size())
        view.parityIndex = parity;
    else
        view.error = listError(QStringLiteral("Invalid parity code %1").arg(parity));

    // The serial list has no item for the Ethernet-only modes: the box then shows none.
    const QString item = comPortModeItem(v.enableMode);
    // An item the list lacks shows nothing. On the serial list, for example, the Portlane item and
    // both gateways are missing.
    view.modeText = view.modes.contains(item) ? item : QString();
    return view;
}

bool timeoutBoxEnabled(const QString &modeText, int position)
{
    if (modeText == kTcpGateway || modeText == kRtuGateway)
        return true;
    // The position is checked apart from the text. On the Ethernet list, positions 1 and 6 are the
    // two gateways; on the serial list, position 1 is "Modbus/RTU Slave".
    for (int p : kGatewayPositions) {
        if (position == p)
            return true;
    }
    return false;
}

} // namespace rigwell::config
