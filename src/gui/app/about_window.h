#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rigwell::state {
struct ControllerState;
struct SessionState;
}

namespace rigwell::gui {

// The About window `frmAbout`: the program's version and date and the library versions the last
// read-out (or settings file) left. It reads the state once, when it opens, and changes nothing.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    frmAbout(const state::ControllerState &state, const state::SessionState &session, QWidget *parent = nullptr);

    QLabel *lbVersion() const { return m_lbVersion; }
    QLabel *labAPPDate() const { return m_labAPPDate; }
    QLabel *labIOLibVersion() const { return m_labIOLibVersion; }
    QLineEdit *txtModbusLib() const { return m_txtModbusLib; }
    QLineEdit *txtTCPIPLib() const { return m_txtTCPIPLib; }
    QLineEdit *txtPortlaneLib() const { return m_txtPortlaneLib; }
    QLineEdit *txtKelvixVersion() const { return m_txtKelvixVersion; }
    QLineEdit *txtIOLibVersion() const { return m_txtIOLibVersion; }
    QPushButton *cmdOK() const { return m_cmdOK; }

private:
    void Form_Load(const state::ControllerState &state, const state::SessionState &session);

    QLabel *m_lbVersion = nullptr;
    QLabel *m_labAPPDate = nullptr;
    QLabel *m_labIOLibVersion = nullptr;
    QLineEdit *m_txtModbusLib = nullptr;
    QLineEdit *m_txtTCPIPLib = nullptr;
    QLineEdit *m_txtPortlaneLib = nullptr;
    QLineEdit *m_txtKelvixVersion = nullptr;
    QLineEdit *m_txtIOLibVersion = nullptr;
    QPushButton *m_cmdOK = nullptr;
};

} // namespace rigwell::gui
