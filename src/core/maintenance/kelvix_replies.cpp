#include "core/maintenance/kelvix_replies.h"

#include "core/platform/number_text.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace rigwell::maintenance {

namespace {

const QString kDefaultAddress = QStringLiteral("0.0.0.0");
const QString kDiskA = QStringLiteral("Disk A");
const QString kDiskB = QStringLiteral("Disk B");

// The text after the "=" at or after `from` up to the next CR; nothing without both.
std::optional<QString> valueAfterEquals(const QString &reply, qsizetype from)
{
    const qsizetype equals = reply.indexOf(QLatin1Char('='), from);
    if (equals < 0)
        return std::nullopt;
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
    const qsizetype start = is + 3;
    const qsizetype end = reply.indexOf(endMark, endAfterIs ? is : 0);
    if (end < start)
        return std::nullopt;
    return reply.mid(start, end - start).trimmed();
}

QDate dateOf(const QString &text)
{
    for (const char *format : {"yyyy/M/d", "M/d/yyyy", "yyyy-M-d", "M-d-yyyy"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return {};
}

QTime timeOf(const QString &text)
{
    for (const char *format : {"H:m:s", "H:m"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QDateTime dateTimeOf(const QString &text)
{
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
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<qint32>::min())
        || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(rounded);
}

qint16 digitAt(const QString &reply, qsizetype at)
{
    if (at < 0 || at >= reply.size())
        return 0;
    const QChar c = reply.at(at);
    return c >= u'0' && c <= u'9' ? qint16(c.unicode() - u'0') : qint16(0);
}

} // namespace

QString parseAddressReply(const QString &reply)
{
    return valueAfterEquals(reply, 0).value_or(kDefaultAddress);
}

QString parseAddress2Reply(const QString &reply)
{
    const qsizetype firstCr = reply.indexOf(QLatin1Char('\r'));
    if (firstCr < 0)
        return {};
    return valueAfterEquals(reply, firstCr + 1).value_or(QString());
}

QDate parseDateReply(const QString &reply)
{
    const QDate date = dateOf(textAfterIs(reply, QLatin1Char('('), false).value_or(QString()));
    return date.isValid() ? date : QDate(1000, 1, 1);
}

QTime parseTimeReply(const QString &reply)
{
    const QTime time = timeOf(textAfterIs(reply, QLatin1Char('\r'), true).value_or(QString()));
    return time.isValid() ? time : QTime(0, 0, 0);
}

std::array<qint16, 3> parseDiskSizeReply(const QString &reply)
{
    const auto after = [&](const char *marker, qsizetype offset) -> qint16 {
        const qsizetype at = reply.indexOf(QLatin1String(marker));
        return at < 0 ? qint16(0) : digitAt(reply, at + offset);
    };
    return {after("A=", 2), after("B=", 2), after("e=", 3)};
}

std::optional<QList<DiskFileInfo>> parseFileListReply(const QString &reply)
{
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
            if (piece.size() != kFileLineLength)
                continue;
            DiskFileInfo file;
            // The 12 characters after the first ")" (from the start when there is none).
            file.Name = piece.mid(piece.indexOf(QLatin1Char(')')) + 1, 12).remove(QLatin1Char(' '));
            if (twoDisks)
                file.Name += QStringLiteral(" (") + disk + QLatin1Char(')');
            const std::optional<qint32> size = roundedToInt32(platform::leadingNumber(piece.mid(36, 7)));
            file.Date = dateTimeOf(piece.mid(17, 19));
            if (!size || !file.Date.isValid())
                return std::nullopt;
            file.Size = *size;
            files.append(file);
        }
    }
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
    for (const QString &piece : reply.split(QLatin1Char('\r'))) {
        if (piece.contains(kDiskA))
            disk = kDiskA;
        else if (piece.contains(kDiskB))
            disk = kDiskB;
        if (!piece.toLower().contains(QLatin1String("free space")))
            continue;
        // The value runs from the "=" to the first blank after it.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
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

} // namespace rigwell::maintenance
