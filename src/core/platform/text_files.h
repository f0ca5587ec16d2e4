#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rigwell::platform {

// Text read from disk: UTF-8 with or without BOM. Line by line: a line whose bytes are not valid
// UTF-8 is read as Latin-1 (older files were written in a single-byte code page), the others as
// UTF-8, so one stray byte does not turn the UTF-8 texts of every other line into mojibake.
QString decodeText(const QByteArray &bytes);
// The number (from 1) of the first line whose bytes are not valid UTF-8; nothing when all are.
std::optional<int> firstLineNotUtf8(const QByteArray &bytes);

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, what stray single bytes of a code page
// become when read as Latin-1).
constexpr bool isControlCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The system calls of an atomic write, so a test can make one of them fail. Each returns what the
// POSIX call returns and leaves errno set on failure.
struct AtomicWriteCalls
{
    long (*write)(int fd, const void *data, unsigned long size);
    int (*fdatasync)(int fd);
    int (*close)(int fd);
    // noReplace: fails with EEXIST where `to` exists.
    int (*rename)(const char *from, const char *to, bool noReplace);

    static const AtomicWriteCalls &system();
};

// Why the user may not replace the file at `path`, as one sentence naming it; nothing when the
// user may (or there is no file). Decided by the file's own write bits and owner, not by what
// the folder allows a rename to do, and for root as for anyone: a file its owner made read-only,
// or one of another user without write permission for this user, is not replaced.
std::optional<QString> writeProtection(const QString &path);

// Replaces `path` as a whole: the new content appears completely or not at all. Written to a new
// file beside it, every step checked (each write, fdatasync, close), then renamed over the old
// one; the old file's permissions are kept. A file that another writer holds open under an
// advisory lock (a running data log, of this or another instance), or one writeProtection()
// refuses (looked at again right before the rename), is never replaced. Temporary files of
// earlier writes in the folder that a killed save left behind are removed first. On failure the
// old file stays untouched, `error` (when given) receives the reason and false is returned.
bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr,
                         const AtomicWriteCalls &calls = AtomicWriteCalls::system());

// As writeFileAtomically, but makes only a new file: where a file is there at the rename (made
// meanwhile too), it stays as it is, `existed` is set and true is returned.
bool createFileAtomically(const QString &path, const QByteArray &content, bool *existed = nullptr,
                          QString *error = nullptr, const AtomicWriteCalls &calls = AtomicWriteCalls::system());

} // namespace rigwell::platform
