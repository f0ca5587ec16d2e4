#include "gui/widgets/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace rigwell::gui {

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
    const QRect outer = window->frameGeometry();
    const int decorationWidth = outer.width() - inner.width();
    const int decorationHeight = outer.height() - inner.height();
    const QSize room(std::max(1, area.width() - decorationWidth), std::max(1, area.height() - decorationHeight));
    if (inner.width() > room.width() || inner.height() > room.height()) {
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(inner.size().boundedTo(room));
    }
    const QRect frame = window->frameGeometry();
    const int left = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int top = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top())
        window->move(left, top); // move() places the frame's corner
}

} // namespace rigwell::gui
