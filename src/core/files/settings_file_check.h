#pragma once

#include <QString>

#include <optional>

namespace rigwell::files {

// Real settings files are a few KB; a file above this is refused before it is read.
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// Looks at a whole settings file before anything of it is used, so a file that is not one, or
// not whole, changes nothing. Refused, with the reason as one sentence:
//  - a file that cannot be read, or is larger than kMaxSettingsFileBytes (not read then);
//  - not text: NUL bytes (UTF-16 among them) or other control characters than tab, CR and LF;
//  - cut or damaged: a line that is neither a section, a comment nor a key with "=", or a last
//    line without its line end (every writer ends the file with one);
//  - no [Config] keys, or neither `TotalSlot` nor `Controller`;
//  - a `Modbus Version` or `I/O Scan Version` that is not "vA.B.C..." (or the "0.0.0" a file
//    without I/O library is saved with);
//  - a COM part that is cut: where the file has one (a file without `TotalSlot`, or a Modbus
//    library of 1.6.6 or later), `NetID`, `TotalCOMPort` and `StationPerCOMPort` and the six keys
//    of every port up to `TotalCOMPort` (at most 8).
// Nothing for a file that passes. Values of single keys are not judged here: the readers check
// and report them one by one.
std::optional<QString> settingsFileProblem(const QString &path);

// The message shown for a refused file.
QString refusedFileMessage(const QString &path, const QString &problem);

} // namespace rigwell::files
