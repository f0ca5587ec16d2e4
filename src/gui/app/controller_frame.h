#pragma once

#include <QGroupBox>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rigwell::gui {

// The controller frame `fmeController`: the address box (or, for the serial controller, the
// serial-port list), the communication-mode box, Connect and Disconnect, the Modbus library
// version, and the kind's own frames fmeController_3500E and fmeController_4988E. Connect and
// Disconnect belong to the link; this frame only offers the controls.
class ControllerFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit ControllerFrame(QWidget *parent = nullptr);

    QLineEdit *txtIP() const { return m_txtIP; }
    QComboBox *cmbCOMPort() const { return m_cmbCOMPort; }
    QLineEdit *txtCommunicationMode() const { return m_txtCommunicationMode; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }
    QPushButton *cmdDisconnect() const { return m_cmdDisconnect; }
    QLineEdit *txtModbusLibVersion() const { return m_txtModbusLibVersion; }
    QFrame *fmeController_3500E() const { return m_fme3500E; }
    QFrame *fmeController_4988E() const { return m_fme4988E; }

private:
    QLineEdit *m_txtIP = nullptr;
    QComboBox *m_cmbCOMPort = nullptr;
    QLineEdit *m_txtCommunicationMode = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdDisconnect = nullptr;
    QLineEdit *m_txtModbusLibVersion = nullptr;
    QFrame *m_fme3500E = nullptr;
    QFrame *m_fme4988E = nullptr;
};

} // namespace rigwell::gui
