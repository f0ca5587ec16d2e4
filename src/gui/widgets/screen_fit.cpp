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
// How long after a show the window manager's placing still counts as part of the show, and how
// often the frame is looked at meanwhile: some window managers frame a window without any event
// that tells the program so.
constexpr qint64 kPlacingMs = 2000;
constexpr int kFrameCheckMs = 50;

FrameReader &frameReader()
{
    static FrameReader reader;
    return reader;
}

QRect frameOf(const QWidget *window)
{
    return frameReader() ? frameReader()(window) : window->frameGeometry();
}

QSize decoration(const QWidget *window)
{
    return frameOf(window).size() - window->geometry().size();
}

bool fitted(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool fittable(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized() && !window->isMaximized()
           && !window->isFullScreen();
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
            watchFrame(widget);
        } else if (placing(widget) || frameChanged(widget)) {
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
    static bool frameChanged(const QWidget *widget)
    {
        return widget->property(kFrameProperty).toSize() != decoration(widget);
    }
    static void fit(QWidget *window)
    {
        if (!fittable(window))
            return;
        window->setProperty(kFrameProperty, decoration(window));
        fitOnScreen(window);
    }
    // After the event: the window system's geometry is the one the window now has.
    static void fitLater(QWidget *widget)
    {
        QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget)] { fit(window); });
    }
    // While the window is being placed, its frame is looked at on a short timer, whatever
    // events the window manager sends: a frame that came or changed fits the window again.
    static void watchFrame(QWidget *widget)
    {
        auto *timer = new QTimer(widget);
        timer->setInterval(kFrameCheckMs);
        QObject::connect(timer, &QTimer::timeout, widget, [timer, window = QPointer<QWidget>(widget)] {
            if (!window || !window->isVisible() || !placing(window)) {
                timer->deleteLater();
                return;
            }
            if (frameChanged(window))
                fit(window);
        });
        timer->start();
    }
};
} // namespace

QRect fitClient(const QRect &client, const QRect &frame, const QRect &area)
{
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const QSize room(std::max(1, area.width() - margins.left() - margins.right()),
                     std::max(1, area.height() - margins.top() - margins.bottom()));
    const QSize size = client.size().boundedTo(room);
    const QSize outer = size.grownBy(margins);
    // The frame's corner goes into the area; the client follows it by the frame's margins.
    const int left = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int top = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    return QRect(QPoint(left + margins.left(), top + margins.top()), size);
}

void setFrameReader(FrameReader reader)
{
    frameReader() = std::move(reader);
}

void fitOnScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QRect frame = frameOf(window);
    // The screen the window's middle stands on, else its own.
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect client = window->geometry();
    QRect target = fitClient(client, frame, area);
    if (target.size() != client.size()) {
        window->setMinimumSize(window->minimumSize().boundedTo(target.size()));
        window->resize(target.size());
        // The window may have taken another size than asked (a fixed height): placed as it is.
        client = window->geometry();
        target = fitClient(client, frameOf(window), area);
    }
    // Placed by its client: the frame as the window system reports it now, not as Qt last knew
    // it, decides where the client must stand.
    if (target.topLeft() != client.topLeft())
        window->setGeometry(QRect(target.topLeft(), window->size()));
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
