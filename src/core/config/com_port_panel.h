#pragma once

#include <QString>
#include <QStringList>

namespace rigwell::state {
struct ControllerState;
}

namespace rigwell::config {

// What the COM-port panel shows for one port (`cboCOMPort_Click`): the lists it refills and the
// stored settings chosen in them. The panel only applies it.
struct ComPortView
{
    QStringList modes;       // cboEnableMode
    QStringList baudRates;   // cboBaudrate
    QStringList parities;    // cboParity; the list position is the parity code
    QStringList dataBits;    // cboDataBit
    QStringList stopBits;    // cboStopBit
    QString modeText;        // the stored mode's item (on the Ethernet list empty only when unknown)
    QString baudRateText;
    QString dataBitsText;
    QString stopBitsText;
    int parityIndex = -1;    // -1 when the stored code has no item
    QString timeoutText;     // txtTimeOut
    // False for settings a port-502 read left unknown: every box shows nothing (the texts
    // empty, no parity or mode chosen).
    bool known = true;
    // "Error: List COM Port properties. Err=..." when a stored value cannot be shown; the
    // rest is shown all the same.
    QString error;
};

// The mode list: "Portlane (Virtual COM)" and "Modbus TCP-to-RTU Gateway" on the Ethernet
// controllers only, then "Programming", "Modbus/RTU Slave", "Modbus/ASCII Slave", "Debug", and
// "Modbus RTU-to-RTU Gateway" on the Ethernet controllers from settings library 175 on.
QStringList comPortModes(const state::ControllerState &s, bool serial);

// The item that shows a stored mode code: 5 ("Console") and codes outside 0 to 7 have none and
// show as "Portlane (Virtual COM)".
QString comPortModeItem(int code);

// The panel for port `portText` ("COM<n>", the port its last character). A text that names no
// port 1 to 8 gives only the error.
ComPortView comPortView(const state::ControllerState &s, bool serial, const QString &portText);

// `cboEnableMode_Click`: the time-out box is offered for the two gateway modes and for list
// positions 1 and 6 (on the serial list position 1 is "Modbus/RTU Slave").
bool timeoutBoxEnabled(const QString &modeText, int position);

} // namespace rigwell::config
