#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace rigwell::gui {

// The main window's busy lock: the hourglass as one override cursor and the window's central
// widget, menu bar and toolbar disabled. The window itself stays enabled, so dialogs parented to
// it keep working. There is no count: one UnlockMe ends any number of LockMe.
class BusyLock
{
public:
    BusyLock() = default;
    ~BusyLock();
    BusyLock(const BusyLock &) = delete;
    BusyLock &operator=(const BusyLock &) = delete;

    // The controls the lock disables.
    void setTargets(const QList<QWidget *> &targets);

    // `hourglass` false disables the controls only (a dialog that holds the window while the user
    // works in it); a later LockMe() adds the hourglass.
    void LockMe(bool hourglass = true);
    void UnlockMe();
    bool isLocked() const { return m_locked; }

private:
    QList<QPointer<QWidget>> m_targets;
    bool m_locked = false;
    bool m_cursorSet = false;
};

// Takes the lock for a scope: an early return or an exception never leaves the window locked.
class BusyGuard
{
public:
    explicit BusyGuard(BusyLock &lock) : m_lock(lock) { m_lock.LockMe(); }
    ~BusyGuard() { m_lock.UnlockMe(); }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    BusyLock &m_lock;
};

} // namespace rigwell::gui
