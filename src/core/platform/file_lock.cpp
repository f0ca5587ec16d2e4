#include "core/platform/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rigwell::platform {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

LockedFile::~LockedFile()
{
    release();
}

LockedFile::LockedFile(LockedFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_path(std::move(other.m_path)),
      m_removeOnRelease(other.m_removeOnRelease),
      m_error(std::move(other.m_error))
{
}

LockedFile &LockedFile::operator=(LockedFile &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_removeOnRelease = other.m_removeOnRelease;
        m_error = std::move(other.m_error);
    }
    return *this;
}

LockedFile::Result LockedFile::open(const QString &path)
{
    release();
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    // A file renamed over the path, or removed, between the open and the lock is not the file
    // at the path any more: the lock is taken again on the one that is.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_error = systemError(errno);
            return Result::Failed;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Result::Taken;
            m_error = systemError(error);
            return Result::Failed;
        }
        struct stat opened{}, atPath{};
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &atPath) == 0 && sameFile(opened, atPath)) {
            m_fd = fd;
            m_path = path;
            m_removeOnRelease = false;
            return Result::Held;
        }
        ::close(fd);
    }
    m_error = QStringLiteral("the file kept being replaced while it was opened");
    return Result::Failed;
}

LockedFile::Result LockedFile::openLockFile(const QString &path)
{
    const Result result = open(path);
    m_removeOnRelease = result == Result::Held;
    return result;
}

int LockedFile::takeFd()
{
    m_removeOnRelease = false;
    return std::exchange(m_fd, -1);
}

void LockedFile::release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: whoever opened it meanwhile finds, once the lock is theirs,
    // that it is not the file at the path any more and opens that one.
    if (m_removeOnRelease)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool isLockedByAWriter(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int locked;
    do
        locked = ::flock(fd, LOCK_SH | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    const bool taken = locked != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

} // namespace rigwell::platform
