#pragma once

#include <QByteArray>
#include <QString>

namespace rigwell::platform {

// Text read from disk: UTF-8 with or without BOM; bytes that are not valid UTF-8 make the whole
// text Latin-1 (older files were written in a single-byte code page).
QString decodeText(const QByteArray &bytes);

// Replaces `path` as a whole: the new content appears completely or not at all. On failure the old
// file stays untouched, `error` (when given) receives the reason and false is returned.
bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr);

} // namespace rigwell::platform
