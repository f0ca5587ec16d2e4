#include "gui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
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

class WheelGuard final : public QObject
{
public:
    using QObject::QObject;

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
        case QEvent::Wheel:
            if (isGuarded(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
                scrollPage(static_cast<QWidget *>(watched), static_cast<QWheelEvent *>(event));
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void installWheelGuard(QApplication &app)
{
    static WheelGuard *guard = nullptr;
    if (!guard) {
        guard = new WheelGuard(&app);
        app.installEventFilter(guard);
    }
}

void noDefaultButtons(QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
}

} // namespace rigwell::gui
