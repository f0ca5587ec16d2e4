/*
 * Builds the two start windows. The first is a frameless splash picture whose single-shot timer
 * starts when the splash is shown and then calls Timer1_Timer. The second is a chooser dialog of
 * three picture buttons, each emitting kindChosen with its controller kind. Clicks and key presses
 * on the splash also reach Timer1_Timer, and m_done lets only the first call emit chooserRequested
 * and close the window.
 */
#include "gui/app/start_windows.h"

#include "gui/resources/resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace rigwell::gui {

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("RigwellConsole"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(this);
    picture->setPixmap(ownPicture(QStringLiteral("splash.png")));
    layout->addWidget(picture);
    // Closing only hides the splash; the object stays alive until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShowMs);
    connect(&m_timer, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
}

void frmSplash::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the splash again after it has finished does not restart the timer. A timer that is
    // already running is not restarted either, so the count runs from the first show.
    if (!m_done && !m_timer.isActive())
        m_timer.start();
}

void frmSplash::Timer1_Timer()
{
    if (m_done)
        return;
    m_done = true;
    // A click or key can end the splash before the timeout; stopping the timer keeps it from
    // firing afterwards.
    m_timer.stop();
    emit chooserRequested();
    close();
}

void frmSplash::mousePressEvent(QMouseEvent *) { Form_Click(); }

void frmSplash::keyPressEvent(QKeyEvent *) { Form_KeyPress(); }

frmChooseController::frmChooseController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChooseController"));
    setWindowTitle(QStringLiteral("Select Controller"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Select Controller...."), this);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    const struct
    {
        app::ControllerKind kind;
        const char *caption;
        const char *picture;
    } buttons[] = {{app::ControllerKind::Gateway, "Modbus/TCP", "chooser_gateway.png"},
                   {app::ControllerKind::EthernetSlot, "Modbus/TCP", "chooser_ethernet_slots.png"},
                   {app::ControllerKind::SerialSlot, "Modbus/RTU", "chooser_serial_slots.png"}};
    // Two buttons share the Modbus/TCP caption. They differ in picture and in the object name,
    // which comes from kindRow's chooserButton.
    for (const auto &b : buttons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(app::kindRow(b.kind).chooserButton));
        button->setText(QLatin1String(b.caption));
        const QPixmap picture = ownPicture(QLatin1String(b.picture));
        button->setIcon(picture);
        button->setIconSize(picture.size());
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        const app::ControllerKind kind = b.kind;
        connect(button, &QToolButton::clicked, this, [this, kind] { emit kindChosen(kind); });
        row->addWidget(button);
        // Each kind's button is kept for button(). A kind without a button makes button() return
        // null.
        m_buttons[kind] = button;
    }
    layout->addLayout(row);
}

QToolButton *frmChooseController::button(app::ControllerKind kind) const
{
    const auto found = m_buttons.find(kind);
    return found == m_buttons.end() ? nullptr : found->second;
}

} // namespace rigwell::gui
