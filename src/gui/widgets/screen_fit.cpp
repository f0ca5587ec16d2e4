#include "gui/widgets/screen_fit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace rigwell::gui {

namespace {
constexpr const char *kShownAtProperty = "rigwellShownAt";
constexpr const char *kFrameProperty = "rigwellFittedFrame";
// How long after a show the window manager's placing still counts as part of the show.
constexpr qint64 kPlacingMs = 2000;

QSize decoration(const QWidget *window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

bool fitted(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

class WindowFitter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !fitted(widget))
            return false;
        if (type == QEvent::Show) {
            widget->setProperty(kShownAtProperty, now());
            fitLater(widget);
        } else if (placing(widget) || widget->property(kFrameProperty).toSize() != decoration(widget)) {
            fitLater(widget);
        }
        return false;
    }

private:
    static qint64 now()
    {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed();
    }
    static bool placing(const QWidget *widget)
    {
        const QVariant shown = widget->property(kShownAtProperty);
        return shown.isValid() && now() - shown.toLongLong() < kPlacingMs;
    }
    // After the event: the window system's geometry is the one the window now has.
    static void fitLater(QWidget *widget)
    {
        QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget)] {
            if (!window || !window->isVisible() || window->isMinimized() || window->isMaximized()
                || window->isFullScreen())
                return;
            window->setProperty(kFrameProperty, decoration(window));
            fitOnScreen(window);
        });
    }
};
} // namespace

void fitOnScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    // The screen the window's middle stands on, else its own.
    const QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect inner = window->geometry();
    const QSize frame = decoration(window);
    const QSize room(std::max(1, area.width() - frame.width()), std::max(1, area.height() - frame.height()));
    if (inner.width() > room.width() || inner.height() > room.height()) {
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(inner.size().boundedTo(room));
    }
    const QRect outer = window->frameGeometry();
    const int left = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int top = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (left != outer.left() || top != outer.top())
        window->move(left, top); // move() places the frame's corner
}

namespace {
// Follows the focus inside one scrolled area, from the focus event itself: only it tells how the
// focus came.
class FocusFollower final : public QObject
{
public:
    explicit FocusFollower(QScrollArea *area) : QObject(area), m_area(area) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto *now = static_cast<QWidget *>(watched);
        if (!now->hasFocus() || !m_area->widget() || !m_area->widget()->isAncestorOf(now))
            return false;
        if (followsFocus(static_cast<QFocusEvent *>(event)->reason()))
            m_area->ensureWidgetVisible(now);
        return false;
    }

private:
    QScrollArea *m_area;
};
} // namespace

bool followsFocus(Qt::FocusReason reason)
{
    // A press takes the focus where the pointer is: the page moving under it would make the
    // release (or a double-click's second click) act on another control. A closing popup or a
    // window coming back gives the focus back where the user left it, seen or not.
    return reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

void scrollToFocus(QScrollArea *area)
{
    qApp->installEventFilter(new FocusFollower(area));
}

void installWindowFitter(QApplication &app)
{
    static WindowFitter *fitter = nullptr;
    if (!fitter) {
        fitter = new WindowFitter(&app);
        app.installEventFilter(fitter);
    }
}

} // namespace rigwell::gui
