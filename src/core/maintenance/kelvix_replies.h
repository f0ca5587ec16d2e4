#pragma once

#include "core/maintenance/kelvix_api.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

// How the client reads the controller OS's replies. A reply is the text of every byte received
// (Latin-1); lines end with CR, a LF after it stays in the text and leads the next piece when a
// reply is split at CR. A reply that lacks a value's marker, or its end, gives the default; no
// reader throws.
namespace rigwell::maintenance {

inline constexpr auto kNoFileInList = "No file in list";
// A file line of "dir" is recognised by its length alone (the LF before it included).
inline constexpr qsizetype kFileLineLength = 69;

// "ip", "mask", "gateway": the text after the first "=" up to the next CR; "0.0.0.0" without.
QString parseAddressReply(const QString &reply);
// "ip2", "mask2", "gateway2": the same, but the "=" is looked for only after the first CR;
// "" without.
QString parseAddress2Reply(const QString &reply);
// "date": the text from 3 characters after the first "is" to the first "("; 1000/01/01 when it
// is not a date ("yyyy/mm/dd" or "mm/dd/yyyy", "/" or "-").
QDate parseDateReply(const QString &reply);
// "time": the text from 3 characters after the first "is" to the next CR; 00:00:00 when it is
// not a time ("hh:mm:ss" or "hh:mm").
QTime parseTimeReply(const QString &reply);
// "disksize": the digit after "A=", the one after "B=", and the one 3 places after the start of
// "e="; 0 for each that is missing or not a digit.
std::array<qint16, 3> parseDiskSizeReply(const QString &reply);
// "dir": see KelvixAPI::GetFileList.
std::optional<QList<DiskFileInfo>> parseFileListReply(const QString &reply);
// "dir": see KelvixAPI::GetFreeSpace.
std::optional<DiskFileInfo> parseFreeSpaceReply(const QString &reply);

} // namespace rigwell::maintenance
