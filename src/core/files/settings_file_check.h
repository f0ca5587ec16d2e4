#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rigwell::files {

// Real settings files are a few KB; a file above this is refused before it is read.
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// Looks at a whole settings file before anything of it is used, so a file that is not one, or
// not whole, changes nothing. Refused, with the reason as one sentence:
//  - a file that cannot be read, or is larger than kMaxSettingsFileBytes (not read then);
//  - not text: NUL bytes (UTF-16 among them), a line that is not UTF-8 (named by its number), or
//    other control characters (C0, DEL, C1) than tab and line ends (a CR alone, not before LF, is
//    one: no save could write it again);
//  - cut or damaged: a section name without its "]", or a last line without its line end (every
//    writer ends the file with one); other lines that are neither a section, a `;` comment nor a
//    key (a "#" note by hand) are skipped, as the profile rules skip them;
//  - no [Config] keys, or neither `TotalSlot` nor `Controller`;
//  - a `Modbus Version` or `I/O Scan Version` that is not "vA.B.C..." (or the "0.0.0" a file
//    without I/O library is saved with);
//  - a main part that is cut (a file with `TotalSlot`): a [Config] key that every version of the
//    program wrote, part of a block an earlier version did not write (`I/O Scan Version`, the
//    watchdog block, `AIFilterFIFO`, the whitelist block: each whole or absent), or a key that
//    the module of a [Slot<n>] section always gets by its family, the file's library versions
//    and the address map of the file's modules;
//  - a COM part that is cut: where the file has one (a file without `TotalSlot`, or a Modbus
//    library of 1.6.6 or later), its nine [Config] keys (`NetID`, `TotalCOMPort` and
//    `StationPerCOMPort` not empty) and the six keys of every port up to `TotalCOMPort` (at
//    most 8).
// A cut that falls exactly between two slot sections of a file without COM part leaves a whole
// file of fewer modules, and one right after a whole block at the end of its [Config] a file of
// an earlier version; nothing in the format tells them apart.
// Nothing for a file that passes. Values of single keys are not judged here: the readers check
// and report them one by one. Load and recovery both use it, so neither takes a cut file.
std::optional<QString> settingsBytesProblem(const QByteArray &bytes);

// A settings file read once: what is checked is what the readers get.
struct SettingsFileBytes
{
    QByteArray bytes;
    std::optional<QString> problem;   // as settingsBytesProblem, or why it could not be read
};
SettingsFileBytes readSettingsFile(const QString &path);
std::optional<QString> settingsFileProblem(const QString &path);

// The message shown for a refused file.
QString refusedFileMessage(const QString &path, const QString &problem);

} // namespace rigwell::files
