/*
 * Turns the raw text of the controller OS command line into values. replyTo cuts one command's
 * reply out of everything received, from its echo up to its prompt, and the read and parse
 * functions then read that reply. They pull out addresses, the date and time, disk sizes, the
 * "dir" file list and free space, and the items of "ver", "diag" and "setcom". The helpers in the
 * unnamed namespaces do the searching, the number range checks and the blanking of control
 * characters. The functions keep no state between calls; the only shared values are the two disk
 * markers.
 */
#include "core/maintenance/kelvix_replies.h"

#include "core/platform/number_text.h"

#include <QStringList>

#include <cmath>
#include <limits>

#include <algorithm>

namespace rigwell::maintenance {

namespace {

// The markers a "dir" listing uses to say which disk the lines after them belong to. kDiskB
// anywhere in a reply makes the file list a two-disk list.
const QString kDiskA = QStringLiteral("Disk A");
const QString kDiskB = QStringLiteral("Disk B");

// The text after the "=" at or after `from` up to the next CR; nothing without both.
std::optional<QString> valueAfterEquals(const QString &reply, qsizetype from)
{
    const qsizetype equals = reply.indexOf(QLatin1Char('='), from);
    if (equals < 0)
        return std::nullopt;
    // The CR is searched after the "=", so a reply cut off before its line end gives nothing
    // rather than part of a value.
    const qsizetype end = reply.indexOf(QLatin1Char('\r'), equals + 1);
    if (end < 0)
        return std::nullopt;
    return reply.mid(equals + 1, end - equals - 1);
}

// The text that begins 3 characters after the first "is" and ends before `endMark`, searched
// from the whole reply (date) or from the "is" on (time).
std::optional<QString> textAfterIs(const QString &reply, QChar endMark, bool endAfterIs)
{
    const qsizetype is = reply.indexOf(QLatin1String("is"));
    if (is < 0)
        return std::nullopt;
    // Skips "is" and the one character after it: in "x is 1/2/2024 (", start lands on "1".
    const qsizetype start = is + 3;
    // The date's end mark is searched from the reply start and the time's from the "is". A missing
    // mark (-1), or one before the value, gives nothing.
    const qsizetype end = reply.indexOf(endMark, endAfterIs ? is : 0);
    if (end < start)
        return std::nullopt;
    return reply.mid(start, end - start).trimmed();
}

QDate dateOf(const QString &text)
{
    // The formats are tried in order and the first valid one wins. "1/2/2024" fails "yyyy/M/d" and
    // then matches "M/d/yyyy", giving January 2.
    for (const char *format : {"yyyy/M/d", "M/d/yyyy", "yyyy-M-d", "M-d-yyyy"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return {};
}

QTime timeOf(const QString &text)
{
    // "H:m" is tried second, so "14:05" reads as 14:05:00.
    for (const char *format : {"H:m:s", "H:m"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QDateTime dateTimeOf(const QString &text)
{
    // simplified() folds runs of blanks, so the first blank splits date from time. Text without a
    // blank gives an invalid QDateTime, which parseFileListReply takes as an unreadable line.
    const QString simplified = text.simplified();
    const qsizetype blank = simplified.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QDate date = dateOf(simplified.left(blank));
    const QTime time = timeOf(simplified.mid(blank + 1));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

std::optional<qint32> roundedToInt32(double value)
{
    const double rounded = platform::roundHalfEven(value);
    // A non-finite result or one outside qint32 gives nothing instead of an overflowing cast.
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<qint32>::min())
        || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(rounded);
}

qint16 digitAt(const QString &reply, qsizetype at)
{
    // Only the one character is read, so "A=12" gives 1. A position past the end or a non-digit
    // gives 0.
    if (at < 0 || at >= reply.size())
        return 0;
    const QChar c = reply.at(at);
    return c >= u'0' && c <= u'9' ? qint16(c.unicode() - u'0') : qint16(0);
}

// An information value: control characters (the LF that leads a line, a stray byte) become
// blanks, and the blanks around the value go.
QString infoValue(const QString &text)
{
    QString value = text;
    for (QChar &c : value) {
        // DEL and the characters below a blank become blanks, so trimmed() strips them at the
        // ends; inside the value they stay as blanks.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return value.trimmed();
}

// The text after the first `marker` of `piece` up to `end` (searched after the marker, in any
// letter case when asked) or the piece's end when `end` is not there; "" without the marker.
QString between(const QString &piece, QStringView marker, QStringView end,
                Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const qsizetype at = piece.indexOf(marker, 0, cs);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    // An empty end means the value runs to the end of the piece.
    const qsizetype stop = end.isEmpty() ? -1 : piece.indexOf(end, start, cs);
    return infoValue(stop < 0 ? piece.mid(start) : piece.mid(start, stop - start));
}

// The banner's word between its first and second blank.
QString secondWord(const QString &piece)
{
    const qsizetype first = piece.indexOf(u' ');
    if (first < 0)
        return {};
    const qsizetype second = piece.indexOf(u' ', first + 1);
    return infoValue(second < 0 ? piece.mid(first + 1) : piece.mid(first + 1, second - first - 1));
}

} // namespace

namespace {

// The prompt behind `from`: a ">" that ends one word standing at a line start ("A:\\>", "EEP>").
// A ">" inside a line of text (a file name in a "dir" listing, "a>b.bin", behind its number and
// ")") is part of the reply, not its end.
qsizetype promptAt(const QString &received, qsizetype from)
{
    for (qsizetype mark = received.indexOf(u'>', from); mark >= 0; mark = received.indexOf(u'>', mark + 1)) {
        // The word runs from the last LF before the ">" but never starts before `from`. So the
        // text between the echo and a ">" on the same line is judged as one word.
        const qsizetype lineStart = std::max(from, received.lastIndexOf(u'\n', mark) + 1);
        const QStringView word = QStringView(received).mid(lineStart, mark - lineStart);
        // A word with a blank, ")", "=" or CR is text, not a prompt. "A:\\>" at a line start is a
        // prompt; "  3) a>b.bin" is not.
        const bool isWord = std::none_of(word.begin(), word.end(), [](QChar c) {
            return c == u' ' || c == u')' || c == u'=' || c == u'\r';
        });
        if (isWord)
            return mark;
    }
    return -1;
}

} // namespace

QString replyTo(const QString &command, const QString &received)
{
    const QString echo = command + u'\r';
    for (qsizetype at = received.indexOf(echo); at >= 0; at = received.indexOf(echo, at + 1)) {
        // The echo counts only at the start of the text, after an LF, or right behind a ">" (a
        // prompt). A command word that merely appears inside other output is skipped.
        const bool unitStart = at == 0 || received.at(at - 1) == u'\n' || received.at(at - 1) == u'>';
        if (!unitStart)
            continue;
        const qsizetype prompt = promptAt(received, at + echo.size());
        // Without a prompt, the reply is everything from the echo to the end; otherwise it runs up
        // to and including the ">".
        return prompt < 0 ? received.mid(at) : received.mid(at, prompt + 1 - at);
    }
    return {};
}

std::optional<QString> readAddressReply(const QString &reply)
{
    // The "=" is searched only after the first CR, past the echo line, so the command text itself
    // cannot supply the value.
    const qsizetype firstCr = reply.indexOf(QLatin1Char('\r'));
    if (firstCr < 0)
        return std::nullopt;
    const std::optional<QString> value = valueAfterEquals(reply, firstCr + 1);
    // A value that is all blanks counts as no value.
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

std::optional<QDate> readDateReply(const QString &reply)
{
    const QDate date = dateOf(textAfterIs(reply, QLatin1Char('('), false).value_or(QString()));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> readTimeReply(const QString &reply)
{
    const QTime time = timeOf(textAfterIs(reply, QLatin1Char('\r'), true).value_or(QString()));
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::array<qint16, 3> parseDiskSizeReply(const QString &reply)
{
    const auto after = [&](const char *marker, qsizetype offset) -> qint16 {
        const qsizetype at = reply.indexOf(QLatin1String(marker));
        return at < 0 ? qint16(0) : digitAt(reply, at + offset);
    };
    // The digit stands right behind "A=" and "B=", and one character after "e=". A missing marker
    // or a non-digit reads as 0.
    return {after("A=", 2), after("B=", 2), after("e=", 3)};
}

std::optional<std::array<qint16, 3>> parseDiskSizeDigits(const QString &reply)
{
    // An empty reply gives zeros. Only a non-empty reply without a digit in each place gives
    // nothing.
    if (reply.isEmpty())
        return std::array<qint16, 3>{0, 0, 0};
    std::array<qint16, 3> sizes{};
    const struct
    {
        const char *marker;
        qsizetype offset;
    } places[] = {{"A=", 2}, {"B=", 2}, {"e=", 3}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const qsizetype at = reply.indexOf(QLatin1String(places[i].marker));
        const qsizetype digit = at < 0 ? -1 : at + places[i].offset;
        if (digit < 0 || digit >= reply.size() || !(reply.at(digit) >= u'0' && reply.at(digit) <= u'9'))
            return std::nullopt;
        sizes[i] = qint16(reply.at(digit).unicode() - u'0');
    }
    return sizes;
}

std::optional<QList<DiskFileInfo>> parseFileListReply(const QString &reply)
{
    // Splitting on CR leaves each line's LF at the start of its piece.
    const QStringList pieces = reply.split(QLatin1Char('\r'));
    const qsizetype n = pieces.size();
    const bool twoDisks = reply.contains(kDiskB);
    QList<DiskFileInfo> files;
    // Too short a listing holds no file list, whatever its lines.
    if (n >= (twoDisks ? 9 : 5)) {
        QString disk;
        // The last piece (the prompt) is not a line of the listing.
        for (qsizetype i = 0; i + 1 < n; ++i) {
            const QString &piece = pieces.at(i);
            if (twoDisks) {
                if (piece.contains(kDiskA))
                    disk = kDiskA;
                else if (piece.contains(kDiskB))
                    disk = kDiskB;
            }
            // Only pieces of exactly kFileLineLength characters, counting their leading LF, are
            // file lines; headers and totals fall through.
            if (piece.size() != kFileLineLength)
                continue;
            DiskFileInfo file;
            // The 12 characters after the first ")" (from the start when there is none).
            file.Name = piece.mid(piece.indexOf(QLatin1Char(')')) + 1, 12).remove(QLatin1Char(' '));
            if (twoDisks)
                file.Name += QStringLiteral(" (") + disk + QLatin1Char(')');
            // The size is read from the 7 characters at 36 and the date and time from the 19 at
            // 17. One bad value fails the whole list rather than dropping that line.
            const std::optional<qint32> size = roundedToInt32(platform::leadingNumber(piece.mid(36, 7)));
            file.Date = dateTimeOf(piece.mid(17, 19));
            if (!size || !file.Date.isValid())
                return std::nullopt;
            file.Size = *size;
            files.append(file);
        }
    }
    // A listing with no file lines still gives one entry, so the caller always has something to
    // show.
    if (files.isEmpty()) {
        DiskFileInfo none;
        none.Name = QLatin1String(kNoFileInList);
        files.append(none);
    }
    return files;
}

std::optional<DiskFileInfo> parseFreeSpaceReply(const QString &reply)
{
    DiskFileInfo info;
    QString disk;
    // `disk` keeps the last disk the listing named. A free-space line before any disk name is a
    // single-disk reply: A gets the value and B gets -1.
    for (const QString &piece : reply.split(QLatin1Char('\r'))) {
        if (piece.contains(kDiskA))
            disk = kDiskA;
        else if (piece.contains(kDiskB))
            disk = kDiskB;
        if (!piece.toLower().contains(QLatin1String("free space")))
            continue;
        // The value runs from the "=" to the first blank after it.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // The blank is searched from the "=". A line without "=", or whose value reaches the line
        // end with no blank after it, fails the whole reply.
        const qsizetype blank = equals < 0 ? -1 : piece.indexOf(QLatin1Char(' '), equals);
        if (blank < 0)
            return std::nullopt;
        const std::optional<double> number = platform::parseNumber(piece.mid(equals + 1, blank - equals - 1));
        const std::optional<qint32> value = number ? roundedToInt32(*number) : std::nullopt;
        if (!value)
            return std::nullopt;
        if (disk == kDiskA) {
            info.FreeSpaceA = *value;
        } else if (disk == kDiskB) {
            info.FreeSpaceB = *value;
        } else {
            info.FreeSpaceA = *value;
            info.FreeSpaceB = -1;
        }
    }
    return info;
}

QList<InfoItem> parseVerInfo(const QString &reply)
{
    QList<InfoItem> items;
    std::optional<QString> prompt;
    const QStringList pieces = reply.split(QLatin1Char('\r'));
    // Reading starts at the third piece; pieces 0 and 1 are never read.
    for (qsizetype i = 2; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        // Any piece holding a ">" is taken as the prompt. The last such piece wins, and it is put
        // first after the loop.
        if (const qsizetype mark = piece.indexOf(u'>'); mark >= 0) {
            // The piece's LF is not part of the prompt.
            const qsizetype from = piece.startsWith(u'\n') ? 1 : 0;
            prompt = infoValue(piece.mid(from, mark + 1 - from));
        } else if (piece.contains(u"NOR_VEL")) {
            QString banner = piece;
            // " build " is folded into one blank so that "Build" reads as one value: "... Ver 1.2
            // build 34" gives "1.2 34".
            banner.replace(QStringLiteral(" build "), QStringLiteral(" "));
            items << InfoItem{QStringLiteral("OS"), secondWord(piece)}
                  << InfoItem{QStringLiteral("Hardware"), between(piece, u"for ", u" ")}
                  << InfoItem{QStringLiteral("Build"), between(banner, u"Ver", u"")};
        } else if (piece.contains(u"OS id")) {
            // "0x" is added even when the line has no "=", which then gives just "0x".
            items << InfoItem{QStringLiteral("OS Type"), QStringLiteral("0x") + between(piece, u"=", u"")};
        } else if (piece.contains(u"SRAM")) {
            items << InfoItem{QStringLiteral("SRAM"), between(piece, u"M:", u"K", Qt::CaseInsensitive)};
        } else if (piece.contains(u"Flash Memory")) {
            items << InfoItem{QStringLiteral("Flash Memory"), between(piece, u"Y:", u"K", Qt::CaseInsensitive)};
        } else if (piece.contains(u"[CPU=")) {
            items << InfoItem{QStringLiteral("CPU"), between(piece, u"[CPU=", u"]")};
        } else if (piece.contains(u"Serial number")) {
            items << InfoItem{QStringLiteral("Serial number"), between(piece, u"=", u"")};
        }
    }
    if (prompt)
        items.prepend(InfoItem{QStringLiteral("Prompt"), *prompt});
    return items;
}

QList<InfoItem> parseDiagInfo(const QString &reply)
{
    QString initPin;
    QString slotNumber;
    QString resetBy;
    for (const QString &piece : reply.split(QLatin1Char('\r'))) {
        // The "is" is searched from "Init*" on, so an earlier "is" on the same line is not used.
        if (const qsizetype at = piece.indexOf(u"Init*"); at >= 0)
            initPin = between(piece.mid(at), u"is", u"(");
        if (piece.contains(u"Slot number="))
            slotNumber = between(piece, u"Slot number=", u"");
        // Each matching line overwrites the earlier value. The value runs from the "[" to the line
        // end and is empty when no "[" follows the match.
        if (const qsizetype at = piece.indexOf(u"reset by", 0, Qt::CaseInsensitive); at >= 0) {
            const qsizetype bracket = piece.indexOf(u'[', at);
            resetBy = bracket < 0 ? QString() : infoValue(piece.mid(bracket));
        }
    }
    return {InfoItem{QStringLiteral("Init* pin"), initPin}, InfoItem{QStringLiteral("Slot number"), slotNumber},
            InfoItem{QStringLiteral("Reset by"), resetBy}};
}

QString parseSetcomReply(const QString &reply)
{
    const QStringList pieces = reply.split(QLatin1Char('\r'));
    // The value is read from the second piece only, after its "is:"; a reply of a single piece
    // gives "".
    return pieces.size() < 2 ? QString() : between(pieces.at(1), u"is:", u"");
}

QString parseNamedValueReply(const QString &reply)
{
    // The value is taken from the reply's first "=" up to the next CR, or up to the end when no CR
    // follows.
    return between(reply, u"=", u"\r");
}

} // namespace rigwell::maintenance
