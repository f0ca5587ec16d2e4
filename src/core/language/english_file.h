#pragma once

#include <QByteArray>
#include <QStringList>

namespace rigwell::language {

// The built-in English language file: 142 lines, the fallback of every text lookup.
QStringList englishFileLines(const QString &versionText);
// The same lines, each ended by CR LF, as written to disk.
QByteArray englishFileBytes(const QString &versionText);

} // namespace rigwell::language
