#pragma once

#include "core/app/controller_kind.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <map>

class QToolButton;

namespace rigwell::gui {

// The splash window `frmSplash`, the first window of the process. After 1.5 s, or at a click or
// a key, it asks for the chooser (chooserRequested, once) and closes.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 1500;

    explicit frmSplash(QWidget *parent = nullptr);

    void Timer1_Timer();
    void Form_Click() { Timer1_Timer(); }
    void Form_KeyPress() { Timer1_Timer(); }
    const QTimer &Timer1() const { return m_timer; }

signals:
    void chooserRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTimer m_timer;
    bool m_done = false;
};

// The chooser `frmChooseController`: three picture buttons, one per controller kind. Choosing
// one raises kindChosen; the receiver shows the main window and then closes the chooser. Closing
// it without a choice leaves no window, which ends the program.
class frmChooseController : public QDialog
{
    Q_OBJECT
public:
    explicit frmChooseController(QWidget *parent = nullptr);

    QToolButton *button(app::ControllerKind kind) const;
    void cmdMBTCP_4E_Click() { emit kindChosen(app::ControllerKind::Gateway); }
    void cmdMBTCP_3E_Click() { emit kindChosen(app::ControllerKind::EthernetSlot); }
    void cmdMBRTU_3R_Click() { emit kindChosen(app::ControllerKind::SerialSlot); }

signals:
    void kindChosen(rigwell::app::ControllerKind kind);

private:
    std::map<app::ControllerKind, QToolButton *> m_buttons;
};

} // namespace rigwell::gui
