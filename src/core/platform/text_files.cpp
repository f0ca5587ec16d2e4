#include "core/platform/text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rigwell::platform {

namespace {

QByteArrayView withoutBom(const QByteArray &bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    return body;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);   // decoded here: the result is converted lazily
    return !utf8.hasError();
}

// Calls `line` for each line of `body` with its bytes (without the '\n').
template<typename F>
void forEachLine(QByteArrayView body, F line)
{
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        line(body.sliced(start, end - start));
        start = end + 1;
    }
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

long systemWrite(int fd, const void *data, unsigned long size) { return long(::write(fd, data, size)); }
int systemRename(const char *from, const char *to, bool noReplace)
{
    if (noReplace) {
        const int renamed = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (renamed == 0 || errno != EINVAL)
            return renamed;   // EINVAL: a file system without it
    }
    return ::rename(from, to);
}

// The temporary files of writeFileAtomically: ".<name>.<8 hex digits>.tmp" beside the file.
QString temporaryName(const QString &fileName)
{
    return QStringLiteral(".") + fileName
           + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// A new file beside `target` that nobody else uses, created with the mode new files get and
// locked while it is written, so a cleaner can tell it from one a killed save left behind.
int createTemporary(const QString &target, QByteArray &name)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(info.absolutePath() + u'/' + temporaryName(info.fileName()));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);   // a file just made: nobody else holds it
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Temporary files of earlier saves in `folder` that were ended before their rename (a killed
// save): ours by their name and owner, and no running save holds their lock.
void removeLeftoverTemporaries(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.tmp$"));
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

QString ownerName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

} // namespace

const AtomicWriteCalls &AtomicWriteCalls::system()
{
    static const AtomicWriteCalls calls{systemWrite, ::fdatasync, ::close, systemRename};
    return calls;
}

QString decodeText(const QByteArray &bytes)
{
    const QByteArrayView body = withoutBom(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(body.size());
    bool first = true;
    forEachLine(body, [&text, &first](QByteArrayView line) {
        if (!first)
            text += u'\n';
        first = false;
        text += isUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line);
    });
    return text;
}

std::optional<int> firstLineNotUtf8(const QByteArray &bytes)
{
    const QByteArrayView body = withoutBom(bytes);
    if (isUtf8(body))
        return std::nullopt;
    int number = 0;
    std::optional<int> found;
    forEachLine(body, [&](QByteArrayView line) {
        ++number;
        if (!found && !isUtf8(line))
            found = number;
    });
    return found;
}

std::optional<QString> writeProtection(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    const uid_t user = ::geteuid();
    // By the file's own bits, for root as for anyone: a protected file stays protected.
    if (st.st_uid == user) {
        if (st.st_mode & S_IWUSR)
            return std::nullopt;
        return QStringLiteral("%1 is read-only (write-protected by its owner, you): it was not replaced; "
                              "allow writing it or save under another name")
            .arg(name);
    }
    if (st.st_mode & S_IWOTH)
        return std::nullopt;
    if (st.st_mode & S_IWGRP) {
        if (::getegid() == st.st_gid)
            return std::nullopt;
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
        if (count > 0 && ::getgroups(count, groups.data()) == count
            && std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
            return std::nullopt;
    }
    return QStringLiteral("%1 belongs to %2 and you may not write it: it was not replaced; save under another name")
        .arg(name, ownerName(st.st_uid));
}

namespace {

bool writeAtomically(const QString &path, const QByteArray &content, QString *error, const AtomicWriteCalls &calls,
                     bool *existed)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A link is followed: the file it names is replaced, the link stays.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    if (QFileInfo(target).isDir())
        return fail(QStringLiteral("%1 is a folder").arg(target));
    if (const std::optional<QString> protection = writeProtection(target))
        return fail(*protection);
    removeLeftoverTemporaries(QFileInfo(target).absolutePath());

    QByteArray temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0)
        return fail(systemError(errno));
    // Holds the temporary file's lock past its close, until the rename.
    const int lockFd = ::dup(fd);
    const auto unlock = qScopeGuard([lockFd] {
        if (lockFd >= 0)
            ::close(lockFd);
    });
    const auto discard = [&](int errorNumber, const QString &step) {
        if (fd >= 0)
            calls.close(fd);
        ::unlink(temporary.constData());
        return fail(step + systemError(errorNumber));
    };
    const QByteArray finalName = QFile::encodeName(target);
    struct stat old{};
    if (::stat(finalName.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return discard(errno, QString());

    // Every step is checked: a write the disk took only part of (full disk, size limit), and the
    // flush to the disk and the close, where a full disk or a failing device may only show.
    qsizetype done = 0;
    while (done < content.size()) {
        const long n = calls.write(fd, content.constData() + done, static_cast<unsigned long>(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return discard(n < 0 ? errno : ENOSPC, QStringLiteral("the disk took only part of the data: "));
        done += n;
    }
    if (calls.fdatasync(fd) != 0)
        return discard(errno, QStringLiteral("the data did not reach the disk: "));
    const int closed = calls.close(fd);
    fd = -1;   // closed either way
    if (closed != 0)
        return discard(errno, QStringLiteral("the file could not be closed: "));

    // A file some writer holds open under its lock (a running data log) is left as it is. The
    // shared lock taken here is held over the rename, so no writer takes the old file meanwhile;
    // where there is no file yet, the rename replaces none that a writer made meanwhile.
    for (int attempt = 0;; ++attempt) {
        const int held = ::open(finalName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const bool missing = held < 0 && errno == ENOENT;
        if (existed && !missing) {
            // Only a new file is made: the one there stays as it is.
            if (held >= 0)
                ::close(held);
            ::unlink(temporary.constData());
            *existed = true;
            return true;
        }
        if (held >= 0 && ::flock(held, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(held);
            ::unlink(temporary.constData());
            return fail(QStringLiteral("%1 is open for writing: a data log of this or another instance of the "
                                       "program is writing it")
                            .arg(QFileInfo(target).fileName()));
        }
        // Looked at again right before the rename: protected meanwhile, it stays as it is.
        if (const std::optional<QString> protection = writeProtection(target)) {
            if (held >= 0)
                ::close(held);
            ::unlink(temporary.constData());
            return fail(*protection);
        }
        const int renamed = calls.rename(temporary.constData(), finalName.constData(), missing);
        const int renameError = errno;
        if (held >= 0)
            ::close(held);
        if (renamed == 0)
            break;
        if (missing && renameError == EEXIST && attempt < 10)
            continue;   // made meanwhile: looked at again
        ::unlink(temporary.constData());
        return fail(systemError(renameError));
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error,
                         const AtomicWriteCalls &calls)
{
    return writeAtomically(path, content, error, calls, nullptr);
}

bool createFileAtomically(const QString &path, const QByteArray &content, bool *existed, QString *error,
                          const AtomicWriteCalls &calls)
{
    bool there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    const bool ok = there || writeAtomically(path, content, error, calls, &there);
    if (existed)
        *existed = there;
    return ok;
}

} // namespace rigwell::platform
