/*
 * Pushes the application wait cursor once per object and pops it once.
 */
#include "gui/widgets/hourglass.h"

#include <QApplication>

namespace rigwell::gui {

void Hourglass::show(bool on)
{
    // Repeating either call would unbalance the override cursor stack.
    if (on == m_shown)
        return;
    m_shown = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace rigwell::gui
