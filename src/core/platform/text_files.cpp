#include "core/platform/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

// A new file beside `target` that nobody else uses, created with the mode new files get.
int createTemporary(const QString &target, QByteArray &name)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                 + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                 QLatin1Char('0')));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error,
                         const AtomicWriteCalls &calls)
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

    QByteArray temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0)
        return fail(systemError(errno));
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
        if (held >= 0 && ::flock(held, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(held);
            ::unlink(temporary.constData());
            return fail(QStringLiteral("%1 is open for writing: a data log of this or another instance of the "
                                       "program is writing it")
                            .arg(QFileInfo(target).fileName()));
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

} // namespace rigwell::platform
