#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace rigwell {
class CoreContext;
}
namespace rigwell::config {
class CjcSettings;
}
namespace rigwell::link_ethernet {
class LinkEvents;
}

namespace rigwell::gui {

struct PageHooks;

// The CJC dialog `frmCJC` ("Adjcect CJC"): the value read from the module, the adjustment with
// its spinner, the switch, Set and Exit. It shows what core reports and hands the user's input
// to core; closing it is `Form_Unload`.
class frmCJC : public QDialog
{
    Q_OBJECT
public:
    explicit frmCJC(QWidget *parent = nullptr);

    QLineEdit *txtCJCValue() const { return m_txtCJCValue; }
    QLineEdit *txtCJCAdjustValue() const { return m_txtCJCAdjustValue; }
    QSpinBox *updownCJCAdjustValue() const { return m_updown; }
    QRadioButton *optEnableCJC() const { return m_optEnableCJC; }
    QRadioButton *optDisableCJC() const { return m_optDisableCJC; }
    QPushButton *cmdSet() const { return m_cmdSet; }
    QPushButton *cmdExit() const { return m_cmdExit; }

    // The controls as a fresh load leaves them: adjustment "0.00", spinner 0.
    void resetAdjustment();
    void showStatus(bool enabled);
    // Neither option: the controller's switch is not known.
    void showStatusUnknown();
    // No adjustment: the one sent was not taken.
    void clearAdjustment();

signals:
    void setClicked(const QString &adjustText, bool enable);
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *m_txtCJCValue = nullptr;
    QLineEdit *m_txtCJCAdjustValue = nullptr;
    QSpinBox *m_updown = nullptr;
    QRadioButton *m_optEnableCJC = nullptr;
    QRadioButton *m_optDisableCJC = nullptr;
    QPushButton *m_cmdSet = nullptr;
    QPushButton *m_cmdExit = nullptr;
};

// The module page's buttons `cmdCJC` and `cmdFilterSetting`. While frmCJC is open its flow
// holds the runner: the main window stays live and refuses what sends, Disconnect ends the flow
// and closes the dialog. The dialog is made once and hidden on Exit, never deleted while it is
// shown: a click of its own may still be waiting for the controller.
class CjcView : public QObject
{
    Q_OBJECT
public:
    // Fills the page hooks' cmdCJC_Click and cmdFilterSetting_Click; the dialog is a window of
    // `mainWindow`.
    CjcView(config::CjcSettings &settings, link_ethernet::LinkEvents &linkEvents, PageHooks &hooks,
            QWidget *mainWindow);
    ~CjcView() override;

    void cmdCJC_Click();
    void cmdFilterSetting_Click();
    // frmCJC once it has been opened, else null.
    frmCJC *dialog() const { return m_dialog; }

private:
    frmCJC &makeDialog();
    void unload();

    config::CjcSettings &m_settings;
    link_ethernet::LinkEvents &m_linkEvents;
    QWidget *m_mainWindow = nullptr;
    QPointer<frmCJC> m_dialog;
};

} // namespace rigwell::gui
