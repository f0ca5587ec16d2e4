#pragma once

#include <QString>

namespace rigwell::platform {

// An exclusive advisory lock (flock) on an open file. flock locks belong to the open file, not to
// the process, so two opens of one path conflict inside one instance as between two instances:
// the running data log and a save of this instance see each other like those of another one.
// Moves, never copies; the lock ends with the object (or with the file handed on by takeFd()).
class LockedFile
{
public:
    enum class Result { Held, Taken, Failed };

    LockedFile() = default;
    ~LockedFile();
    LockedFile(LockedFile &&other) noexcept;
    LockedFile &operator=(LockedFile &&other) noexcept;
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Opens `path` for writing (created when missing, its content kept) and takes the lock
    // without waiting. Held: the file open and locked is the one at `path` now (a file replaced
    // while it was opened is opened again). Taken: another open file holds the lock; nothing is
    // changed. Failed: errorString() tells why.
    Result open(const QString &path);
    // As open(), for a lock file of its own: the file is removed again when the lock ends, so no
    // lock file stays beside the files it guards.
    Result openLockFile(const QString &path);

    bool isHeld() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString &errorString() const { return m_error; }
    // Hands the open, locked descriptor to the caller (who closes it, ending the lock).
    int takeFd();
    // Removes the lock file (if it is one) and closes, ending the lock.
    void release();

private:
    int m_fd = -1;
    QString m_path;
    bool m_removeOnRelease = false;
    QString m_error;
};

// Whether another open file holds a lock on `path` (a writer such as a running data log). A
// missing or unreadable file is held by nobody.
bool isLockedByAWriter(const QString &path);

} // namespace rigwell::platform
