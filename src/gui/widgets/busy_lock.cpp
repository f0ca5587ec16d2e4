/*
 * Tracks the lock with three flags. The override cursor is pushed at most once and popped in
 * UnlockMe or the destructor. The targets are disabled only by a lock without the hourglass.
 */
#include "gui/widgets/busy_lock.h"

#include <QApplication>

namespace rigwell::gui {

BusyLock::~BusyLock()
{
    // A window that goes away locked must not leave the hourglass behind.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void BusyLock::setTargets(const QList<QWidget *> &targets)
{
    m_targets.clear();
    for (QWidget *w : targets)
        m_targets.append(w);
}

void BusyLock::LockMe(bool hourglass)
{
    m_locked = true;
    if (hourglass) {
        if (!m_cursorSet) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorSet = true;
        }
        // The hourglass path leaves the targets enabled, so the window stays live during a flow.
        return;
    }
    m_held = true;
    for (const QPointer<QWidget> &w : m_targets) {
        if (w)
            w->setEnabled(false);
    }
}

void BusyLock::UnlockMe()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    // Every target is enabled again, even after an hourglass-only lock that never disabled them.
    for (const QPointer<QWidget> &w : m_targets) {
        if (w)
            w->setEnabled(true);
    }
    m_held = false;
    m_locked = false;
}

} // namespace rigwell::gui
