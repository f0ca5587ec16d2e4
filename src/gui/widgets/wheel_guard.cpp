#include "gui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace rigwell::gui {

namespace {

bool isGuarded(const QObject *o)
{
    return qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o);
}

// The turn goes to the scroll bar of the nearest scrolled area around `box`, as the area's own
// wheel handling sends it; with no such area it goes nowhere.
void scrollPage(QWidget *box, QWheelEvent *event)
{
    for (QWidget *w = box->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area)
            continue;
        const bool across = std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
        QScrollBar *bar = across ? area->horizontalScrollBar() : area->verticalScrollBar();
        if (!bar || bar->maximum() == bar->minimum())
            continue;
        const QPointF global = event->globalPosition();
        QWheelEvent turn(bar->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
                         event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                         event->source(), event->pointingDevice());
        QCoreApplication::sendEvent(bar, &turn);
        return;
    }
}

// The guarded box a wheel event over `o` is meant for: the box itself or the box around its
// editor.
QWidget *guardedBox(QObject *o)
{
    if (!o || !o->isWidgetType())
        return nullptr;
    if (isGuarded(o))
        return static_cast<QWidget *>(o);
    QWidget *parent = static_cast<QWidget *>(o)->parentWidget();
    return isGuarded(parent) && qobject_cast<QLineEdit *>(o) ? parent : nullptr;
}

// The turns of one gesture go where its first turn went: a gesture that scrolls the page goes on
// scrolling it when a box comes under the pointer, focused or not; only a gesture begun over the
// focused box changes that box. A pause ends the gesture, as in common desktop programs.
class WheelGuard final : public QObject
{
public:
    static constexpr qint64 kGesturePauseMs = 800;

    using QObject::QObject;

    void pause() { m_last.invalidate(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Qt gives both kinds the focus on a wheel turn: the turn meant for the page would
            // take the box.
            if (isGuarded(watched)) {
                auto *box = static_cast<QWidget *>(watched);
                if (box->focusPolicy() == Qt::WheelFocus)
                    box->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel: {
            auto *turn = static_cast<QWheelEvent *>(event);
            if (!m_last.isValid() || m_last.elapsed() > kGesturePauseMs || turn->phase() == Qt::ScrollBegin) {
                // The first delivery of a turn is to the widget under the pointer.
                QWidget *box = guardedBox(watched);
                m_box = box && box->hasFocus() ? box : nullptr;
            }
            m_last.start();
            if (isGuarded(watched) && (watched != m_box.data() || !m_box->hasFocus())) {
                scrollPage(static_cast<QWidget *>(watched), turn);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QElapsedTimer m_last;    // since the gesture's last turn
    QPointer<QWidget> m_box; // the focused box the gesture turns; none: it scrolls the page
};

WheelGuard *s_guard = nullptr;

} // namespace

void installWheelGuard(QApplication &app)
{
    if (!s_guard) {
        s_guard = new WheelGuard(&app);
        app.installEventFilter(s_guard);
    }
}

void pauseWheel()
{
    if (s_guard)
        s_guard->pause();
}

void noDefaultButtons(QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
}

} // namespace rigwell::gui
