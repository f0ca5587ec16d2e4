#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace rigwell::gui {

// The main window's busy lock. While a flow runs the window stays live (the runner refuses every
// control that sends, Disconnect ends the flow): the lock is the hourglass, one override cursor.
// A dialog that holds the window while the user works in it disables the window's central
// widget, menu bar and toolbar; the window itself stays enabled, so dialogs parented to it keep
// working. There is no count: one UnlockMe ends any number of LockMe.
class BusyLock
{
public:
    BusyLock() = default;
    ~BusyLock();
    BusyLock(const BusyLock &) = delete;
    BusyLock &operator=(const BusyLock &) = delete;

    // The controls the lock disables.
    void setTargets(const QList<QWidget *> &targets);

    // The hourglass, for a flow; `hourglass` false disables the controls (a dialog that holds the
    // window while the user works in it), and a later LockMe() adds the hourglass.
    void LockMe(bool hourglass = true);
    void UnlockMe();
    bool isLocked() const { return m_locked; }
    // Whether the controls are disabled (a dialog holds the window).
    bool isHeld() const { return m_held; }

private:
    QList<QPointer<QWidget>> m_targets;
    bool m_locked = false;
    bool m_held = false;
    bool m_cursorSet = false;
};

// Takes the lock for a scope: an early return or an exception never leaves the window locked. A
// guard taken while the lock is on (a click the runner refuses while a flow runs) leaves it on.
class BusyGuard
{
public:
    explicit BusyGuard(BusyLock &lock) : m_lock(lock), m_owns(!lock.isLocked()) { m_lock.LockMe(); }
    ~BusyGuard()
    {
        if (m_owns)
            m_lock.UnlockMe();
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    BusyLock &m_lock;
    bool m_owns;
};

} // namespace rigwell::gui
