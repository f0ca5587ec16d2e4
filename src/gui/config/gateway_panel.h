#pragma once

#include "core/app/controller_events.h"
#include "core/link_ethernet/settings_link.h"

#include <QFrame>
#include <QList>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace rigwell::state {
struct ControllerState;
}

namespace rigwell::gui {

// The gateway controller's panel `fme4988E`, also the slot controller's COM-port page: the
// pictures of the PC linked through the controller (Image1 with the gateway, Image2 with a slot
// controller), the COM-port panel `fmeCOMPortSetting` with the mode lines `lbEnableMode`, the
// system settings `fme4988ESystemSetting` with the alias box, and the serial uplink settings.
// The panel shows what it is given and hands out what its boxes hold; the link reads and writes.
class GatewayPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kModeLines = 8;

    explicit GatewayPanel(QWidget *parent = nullptr);

    QLabel *Image1() const { return m_image1; }
    QLabel *Image2() const { return m_image2; }
    // Image2 draws the link the PC uses to reach the slot controller: Ethernet or serial (RTU).
    void showSerialDiagram(bool serial);

    // COM-port panel.
    QComboBox *cboCOMPort() const { return m_cboCOMPort; }
    QComboBox *cboEnableMode() const { return m_cboEnableMode; }
    QComboBox *cboBaudrate() const { return m_cboBaudrate; }
    QComboBox *cboDataBit() const { return m_cboDataBit; }
    QComboBox *cboParity() const { return m_cboParity; }
    QComboBox *cboStopBit() const { return m_cboStopBit; }
    QLineEdit *txtTimeOut() const { return m_txtTimeOut; }
    QSpinBox *UpDownTimeOut() const { return m_upDownTimeOut; }
    QPushButton *cmdSetCOMPortSetting() const { return m_cmdSetCOMPortSetting; }
    // lbEnableMode(port), port 1 to 8; null outside.
    QLabel *lbEnableMode(int port) const;

    // System settings and alias.
    QLineEdit *txtInternalID() const { return m_txtInternalID; }
    QSpinBox *UpDownInternalID() const { return m_upDownInternalID; }
    QLineEdit *txtStationPerCOMPort() const { return m_txtStationPerCOMPort; }
    QSpinBox *UpDownStationPerCOMPort() const { return m_upDownStationPerCOMPort; }
    QPushButton *cmdSetSystemSetting() const { return m_cmdSetSystemSetting; }
    QPushButton *cmdRestoreSetting() const { return m_cmdRestoreSetting; }
    QLineEdit *txtAlias() const { return m_txtAlias; }
    QPushButton *cmdSetAlias() const { return m_cmdSetAlias; }

    // `cboCOMPort_Click`: refills the mode, baud-rate, parity, data-bit and stop-bit lists for the
    // chosen port and shows its stored settings. Nothing is written to the controller. Returns
    // the message text of a failure ("Error: List COM Port properties. Err=..."), else "".
    QString cboCOMPort_Click(const state::ControllerState &s, bool serial);
    // `cboEnableMode_Click`: the time-out box is offered for the two gateway modes and list
    // positions 1 and 6 (on the serial list position 1 is "Modbus/RTU Slave").
    void cboEnableMode_Click();

    // The port list as the settings link rebuilds it: `items` in order, `selected` chosen
    // (-1: none), and the chosen port's settings shown. The list's own selection handler is not
    // raised by the rebuild. Returns what cboCOMPort_Click returns.
    QString showComPortList(const QStringList &items, int selected, const state::ControllerState &s,
                            bool serial);
    void showModeLabels(const QList<app::ModeLabel> &labels);
    // A value not known shows an empty box.
    void showSystemPanel(const state::Known<state::Integer> &netId, bool netIdEditable,
                         const state::Known<state::Integer> &stationsPerPort);

    // What the COM-port panel holds, for WriteCOMPortSettings.
    link_ethernet::ComPortPanel comPortPanel() const;
    // The factory defaults of one port in the panel: 9600 baud, 8 data bits, no parity, 1 stop
    // bit, list position 1 of the mode list, time-out 200.
    void showPortDefaults(int port);

signals:
    // The user chose another port in cboCOMPort.
    void comPortChosen();

private:
    void buildComPortPanel();
    void buildModeLines();
    void buildSystemSettings();
    void buildModbusRtuSettings();

    QLabel *m_image1 = nullptr;
    QLabel *m_image2 = nullptr;
    QComboBox *m_cboCOMPort = nullptr;
    QComboBox *m_cboEnableMode = nullptr;
    QComboBox *m_cboBaudrate = nullptr;
    QComboBox *m_cboDataBit = nullptr;
    QComboBox *m_cboParity = nullptr;
    QComboBox *m_cboStopBit = nullptr;
    QLineEdit *m_txtTimeOut = nullptr;
    QSpinBox *m_upDownTimeOut = nullptr;
    QPushButton *m_cmdSetCOMPortSetting = nullptr;
    std::array<QLabel *, kModeLines> m_lbEnableMode{};
    QLineEdit *m_txtInternalID = nullptr;
    QSpinBox *m_upDownInternalID = nullptr;
    QLineEdit *m_txtStationPerCOMPort = nullptr;
    QSpinBox *m_upDownStationPerCOMPort = nullptr;
    QPushButton *m_cmdSetSystemSetting = nullptr;
    QPushButton *m_cmdRestoreSetting = nullptr;
    QLineEdit *m_txtAlias = nullptr;
    QPushButton *m_cmdSetAlias = nullptr;
};

} // namespace rigwell::gui
