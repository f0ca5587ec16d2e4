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

// The reply to `command` in what arrived for it: from the command's echo (the command and a CR,
// at the start or right behind a line end or a prompt) up to and including the first prompt
// behind the echo (a ">" ending one word at a line start, "A:\\>"; a ">" inside a line of text,
// such as a file name in a listing, is not one), or to the end when no prompt follows. What stands in front (a late
// reply to an earlier command) or behind (a repeat) is no part of it. Empty when no echo of
// this command came: nothing answered it, whatever else arrived.
QString replyTo(const QString &command, const QString &received);

// "ip", "mask", "gateway" and their LAN 2 forms, "date", "time": the values as a read-back takes them: nothing when the reply does not hold the value whole
// (no default stands in for a value the controller did not give). An address is the text after
// the first "=" behind the reply's first line end, up to the next CR, blanks trimmed; an empty
// one is none.
std::optional<QString> readAddressReply(const QString &reply);
std::optional<QDate> readDateReply(const QString &reply);
std::optional<QTime> readTimeReply(const QString &reply);
// "disksize": the digit after "A=", the one after "B=", and the one 3 places after the start of
// "e="; 0 for each that is missing or not a digit.
std::array<qint16, 3> parseDiskSizeReply(const QString &reply);
// "disksize" as the information list reads it: nothing unless each of the three places holds a
// digit; a reply that is empty (a silent controller) gives 0 each.
std::optional<std::array<qint16, 3>> parseDiskSizeDigits(const QString &reply);
// "dir": see KelvixAPI::GetFileList.
std::optional<QList<DiskFileInfo>> parseFileListReply(const QString &reply);
// "dir": see KelvixAPI::GetFreeSpace.
std::optional<DiskFileInfo> parseFreeSpaceReply(const QString &reply);

// The information list (KelvixAPI::GetInfo). Values are kept without control characters and
// without blanks around them.
//
// "ver", from its third piece on (the echo and the line after it say nothing): the prompt as
// "Prompt", always first; the banner (the line with "NOR_VEL") as "OS" (between its first and
// second blank), "Hardware" (the word after "for ") and "Build" (after "Ver", " build " read as a
// blank); "OS Type" ("0x" and the OS id); "SRAM" (between "M:" and "K"), "Flash Memory" (between
// "Y:" and "K"), "CPU" (after "[CPU=", up to a "]") and "Serial number" (after "="). Only the
// lines the reply holds give items.
QList<InfoItem> parseVerInfo(const QString &reply);
// "diag": always "Init* pin" (on its line, after "is" up to "("), "Slot number" (after
// "Slot number=") and "Reset by" (on the line with "reset by", from the "[" on).
QList<InfoItem> parseDiagInfo(const QString &reply);
// "setcom <n>": the text after "is:" on the reply's second line.
QString parseSetcomReply(const QString &reply);
// "alias", "mac": the text after the first "=" up to the line end.
QString parseNamedValueReply(const QString &reply);

} // namespace rigwell::maintenance
