#pragma once

#include <QGroupBox>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rigwell::app {
class ControllerEvents;
}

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

    // The shared events this frame shows: the caption, the mode box and the freeze state's
    // refresh controls.
    void connectEvents(app::ControllerEvents &events);
    void showCommunicationMode(const QString &text, const QString &toolTip);
    // The caption the controller or a file gave. A caption wider than the frame (an alias may
    // have 64 characters) is cut at its end with "…", and the whole caption is the tool tip.
    void showCaption(const QString &caption);
    QString caption() const { return m_caption; }
    // cmdRefresh_3500E, lbRefresh_3500E and cmdMoreInfo_IO_Match_3500E: shown while the I/O configuration is not frozen.
    void showFreezeState(bool frozen);

    QLineEdit *txtIP() const { return m_txtIP; }
    QComboBox *cmbCOMPort() const { return m_cmbCOMPort; }
    QLineEdit *txtCommunicationMode() const { return m_txtCommunicationMode; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }
    QPushButton *cmdDisconnect() const { return m_cmdDisconnect; }
    QLineEdit *txtModbusLibVersion() const { return m_txtModbusLibVersion; }
    QFrame *fmeController_3500E() const { return m_fme3500E; }
    QFrame *fmeController_4988E() const { return m_fme4988E; }
    QPushButton *cmdRefresh_3500E() const { return m_cmdRefresh_3500E; }
    QLabel *lbRefresh_3500E() const { return m_lbRefresh_3500E; }
    QPushButton *cmdMoreInfo_IO_Match_3500E() const { return m_cmdMoreInfo_IO_Match_3500E; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCaption();

    QString m_caption;
    QLineEdit *m_txtIP = nullptr;
    QComboBox *m_cmbCOMPort = nullptr;
    QLineEdit *m_txtCommunicationMode = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdDisconnect = nullptr;
    QLineEdit *m_txtModbusLibVersion = nullptr;
    QFrame *m_fme3500E = nullptr;
    QFrame *m_fme4988E = nullptr;
    QPushButton *m_cmdRefresh_3500E = nullptr;
    QLabel *m_lbRefresh_3500E = nullptr;
    QPushButton *m_cmdMoreInfo_IO_Match_3500E = nullptr;
};

} // namespace rigwell::gui
