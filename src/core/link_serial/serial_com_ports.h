#pragma once

#include "core/link_serial/serial_mailbox.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::state {
struct ControllerState;
}

namespace rigwell::link_serial {

class SerialLink;

// What the COM-port panel holds when its Set button is pressed, as typed.
struct ComPortFields
{
    QString portText;       // cboCOMPort: the port is its last character ("COM3" gives 3)
    QString baudRateText;   // cboBaudrate
    QString dataBitsText;   // cboDataBit
    QString stopBitsText;   // cboStopBit
    int parityIndex = -1;   // cboParity's chosen entry: the parity code (-1: none chosen)
    QString modeText;       // cboEnableMode
    QString timeoutText;    // txtTimeOut
};

// The values of command 34's block, converted from the panel.
struct ComPortSetting
{
    int port = 0;
    qint64 baudRate = 0;   // one 32-bit value, the low word at the lower register
    int dataBits = 0;
    int parity = 0;
    int stopBits = 0;
    int timeout = 0;
    int mode = 0;          // PortModeCode
    bool operator==(const ComPortSetting &) const = default;
};

// The PortModeCode the serial panel sends for a mode text: "Programming" 2, "Modbus/RTU Slave" 3,
// "Modbus/ASCII Slave" 6, "Debug" 4; nothing for any other text (an empty box included), so a
// mode the list cannot show is never sent as another.
std::optional<int> serialPortModeCode(const QString &modeText);

// The panel's fields as the registers they become: the port a digit, the baud rate a 32-bit
// value, data bits, stop bits, time-out and parity 16-bit values (either reading of the 16 bits),
// the mode one the list offers. Nothing when a field does not convert; no other ranges are
// checked.
std::optional<ComPortSetting> convertComPortFields(const ComPortFields &fields);

// The mode line of a port on the serial controller: "COM<n> = Modbus/RTU Slave" and so on, one
// blank before "=" (the Ethernet link's lines have two), "COM<n> = ---(other)" for a mode the
// serial panel does not offer.
QString serialModeLine(int port, int mode);

// How the COM-port panel is laid out for the serial controller after its ports were read.
struct SerialComPanel
{
    static constexpr int kPorts = 4;
    QStringList ports;                 // cboCOMPort: "COM1" to "COM4"
    int selected = kPorts - 1;         // COM4; the panel shows that port's settings
    QStringList modeLines;             // lbEnableMode(1..4), "COM<n>" alone while unknown; 5 to 8 hidden
    QString internalIdText;            // txtInternalID: NetID
    QString stationsText;              // txtStationPerCOMPort: "-"
    bool setEnabled = false;           // cmdSetCOMPortSetting: only while the link is open
    // cmdSetSystemSetting, UpDownInternalID and UpDownStationPerCOMPort do not apply.
    bool systemSetEnabled = false;
    bool spinnersEnabled = false;
    bool operator==(const SerialComPanel &) const = default;
};

SerialComPanel serialComPanel(const state::ControllerState &s, bool linkOpen);

// What the COM-port commands ask the main window to show.
class SerialComEvents : public QObject
{
    Q_OBJECT
public:
    explicit SerialComEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void busyLock(bool on); // LockMe / UnlockMe
    void comPanelShown(const rigwell::link_serial::SerialComPanel &panel);
};

// `SetCOMPortMBRTU` and `ReadCOMPortMBRTU`: the serial controller's four COM ports through the
// command mailbox (34 sets one port, 35 reads one; the reply branch stores 35's answer into the
// COM-port table). Neither runs while the link is closed.
class SerialComPorts
{
public:
    // Registers ReadCOMPortMBRTU on the context's operations while it lives.
    SerialComPorts(CoreContext &ctx, SerialLink &link);
    ~SerialComPorts();
    SerialComPorts(const SerialComPorts &) = delete;
    SerialComPorts &operator=(const SerialComPorts &) = delete;

    SerialComEvents &events() { return m_events; }

    // Command 34 with the panel's fields. Refused (nothing sent, no lock, no message) when a
    // field does not convert; NotOpen off line; else how the mailbox transaction ended. Nothing
    // is read back here.
    MailboxEnd SetCOMPortMBRTU(int station, const ComPortFields &fields);
    // Command 35 for ports 1 to 4, then the panel laid out from the COM-port table. Off line it
    // does nothing and returns false. A port whose answer is refused, missing, cut or out of
    // range stops the queries with a status line naming it; the table keeps what the controller
    // last confirmed and the panel is laid out from it (Set offered only while the link is
    // open). True when every port was read.
    bool ReadCOMPortMBRTU(int station);

    // The panel's Set button on the serial controller: under the busy lock, the port set for
    // NetID and the four ports read back, also after a failed set that went out. A field that does not
    // convert ends it with nothing sent, the panel as it was and a status line (naming the boxes
    // left blank because the port's settings are unknown). True only when the port read back
    // holds what was sent; else " Set COM port error! " and what failed (the port and the
    // controller's values when they differ).
    bool cmdSetCOMPortSetting_Click(const ComPortFields &fields);

private:
    CoreContext &m_ctx;
    SerialLink &m_link;
    SerialComEvents m_events;
};

} // namespace rigwell::link_serial
