#pragma once

#include <QDialog>

namespace rigwell {
class CoreContext;
}
namespace rigwell::config {
class WatchdogSettings;
}
namespace rigwell::watchdog {
class WatchdogResults;
}

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rigwell::gui {

// The watchdog dialog `frmWDT` (not modal): the controller's reset cause, CPU reset count,
// watchdog time and event count, their Set and Clears, and the description with the result
// lines in front of it. It shows what core keeps (watchdog::WatchdogResults) and hands the
// buttons to config::WatchdogSettings; the buttons rest while a request is out. Closing unloads
// it: the boxes and lines are emptied, and the next opening starts afresh.
class frmWDT : public QDialog
{
    Q_OBJECT
public:
    frmWDT(CoreContext &ctx, rigwell::watchdog::WatchdogResults &results, config::WatchdogSettings &settings,
           QWidget *parent = nullptr);

    // Captions and the description by the I/O library (170 on: the "_ms" keys).
    void Form_Load();
    // The boxes and the description as core holds them.
    void showResults();

    void cmdWDTSet_Click();
    void cmdWDTEventCountClear_Click();
    void cmdCPUResetEventsClear_Click();
    void cmdClose_Click() { close(); }

    QLabel *labCPUStatus() const { return m_labCPUStatus; }
    QLabel *labCPUResetEvents() const { return m_labCPUResetEvents; }
    QLabel *labWDTTime() const { return m_labWDTTime; }
    QLabel *labWDTEventCount() const { return m_labWDTEventCount; }
    QLineEdit *txtCPUStatus() const { return m_txtCPUStatus; }
    QLineEdit *txtCPUResetEvents() const { return m_txtCPUResetEvents; }
    QLineEdit *txtWDTTimer() const { return m_txtWDTTimer; }
    QLineEdit *txtWDTEventCount() const { return m_txtWDTEventCount; }
    QPlainTextEdit *txtWDTDescription() const { return m_txtWDTDescription; }
    QPushButton *cmdWDTSet() const { return m_cmdWDTSet; }
    QPushButton *cmdWDTEventCountClear() const { return m_cmdWDTEventCountClear; }
    QPushButton *cmdCPUResetEventsClear() const { return m_cmdCPUResetEventsClear; }
    QPushButton *cmdClose() const { return m_cmdClose; }

    // Every way the dialog ends (Close, the title bar, Escape) comes here: it unloads and goes.
    void done(int result) override;
    bool isUnloaded() const { return m_unloaded; }

private:
    void holdButtons(bool busy);
    void sizeDescription();

    CoreContext &m_ctx;
    rigwell::watchdog::WatchdogResults &m_results;
    config::WatchdogSettings &m_settings;
    QString m_description;
    bool m_unloaded = false;
    QString m_shownTime;   // the time last put into txtWDTTimer; a typed text stays until it changes
    QLabel *m_labCPUStatus = nullptr;
    QLabel *m_labCPUResetEvents = nullptr;
    QLabel *m_labWDTTime = nullptr;
    QLabel *m_labWDTEventCount = nullptr;
    QLineEdit *m_txtCPUStatus = nullptr;
    QLineEdit *m_txtCPUResetEvents = nullptr;
    QLineEdit *m_txtWDTTimer = nullptr;
    QLineEdit *m_txtWDTEventCount = nullptr;
    QPlainTextEdit *m_txtWDTDescription = nullptr;
    QPushButton *m_cmdWDTSet = nullptr;
    QPushButton *m_cmdWDTEventCountClear = nullptr;
    QPushButton *m_cmdCPUResetEventsClear = nullptr;
    QPushButton *m_cmdClose = nullptr;
};

} // namespace rigwell::gui
