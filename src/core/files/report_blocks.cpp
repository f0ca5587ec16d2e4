/*
 * Builds the text pieces of the report heads: fixed-width fields, the module line, the summary
 * block, the table titles, the locale's date and time texts, and the joining of lines into CR
 * LF-ended UTF-8 bytes. Each summary row is laid out column by column with the width
 * kSummaryWidths gives that column. The time text uses the locale's long format with its unquoted
 * zone letters stripped.
 */
#include "core/files/report_blocks.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace rigwell::files {

using io_tables::IoTable;
using io_tables::SummaryRow;

namespace {

// One width per summary column, looked up by column index in summaryBlock.
constexpr std::array<int, io_tables::kSummaryColumnCount> kSummaryWidths{6, 16, 12, 7, 12, 7, 12, 7, 12, 7};

// The locale's long time format without its time-zone field ("t" outside quotes) and the blanks
// around it.
QString timeFormatWithoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    // Every apostrophe flips the quoted state and is kept, so quoted literal text passes through
    // untouched; for example "h:mm:ss AP t" becomes "h:mm:ss AP ".
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out.append(c);
    }
    // Collapses the doubled blank left where the "t" stood and trims both ends.
    return out.simplified();
}

} // namespace

QString field(const QString &text, int width)
{
    // Truncation is on, so field("Module", 3) gives "Mod" and field("DI", 4) gives "DI  ".
    return text.leftJustified(width, u' ', true);
}

QString moduleLine(const state::ControllerState &s)
{
    QString line;
    // The loop stops at kSlotCount whatever TotalSlot holds; a negative count gives an empty line.
    const int slotCount = std::min<int>(s.TotalSlot, state::kSlotCount);
    for (int slot = 0; slot < slotCount; ++slot) {
        const std::size_t i = std::size_t(slot);
        if (s.SlotPresent[i])
            line += QStringLiteral("Q-") + s.ModuleName[i] + QStringLiteral("(Slot") + QString::number(slot)
                    + QStringLiteral(") + ");
    }
    return line;
}

QStringList summaryBlock(const std::vector<SummaryRow> &summary)
{
    if (summary.empty())
        return {};
    // 43 + 9 + 43 gives a 95-character title, as long as the closing rule.
    const QString equals43(43, u'=');
    QStringList lines;
    lines << equals43 + QStringLiteral(" Summary ") + equals43;
    lines << QStringLiteral("Slot  Module          DI address Point   DO address Point   "
                            "AI address Point   AO address Point   ");
    lines << QString(96, u'-');
    for (const SummaryRow &row : summary) {
        QString line;
        for (std::size_t c = 0; c < row.size(); ++c)
            line += field(row[c], kSummaryWidths[c]);
        lines << line;
    }
    lines << QString(95, u'=');
    return lines;
}

QString tableTitle(IoTable table)
{
    switch (table) {
    case IoTable::DI: return QStringLiteral("[DI mapping]  (1xxxx)");
    case IoTable::DO: return QStringLiteral("[DO mapping]  (0xxxx)");
    case IoTable::AI: return QStringLiteral("[AI mapping]  (3xxxx)");
    case IoTable::AO: return QStringLiteral("[AO mapping]  (4xxxx)");
    }
    // Reached only for a value outside the four enumerators, which gives an empty title.
    return {};
}

QString shortDateText(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString longTimeText(const QTime &time)
{
    const QLocale locale;
    return locale.toString(time, timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        // The last line also gets CR LF; an empty list gives empty bytes.
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace rigwell::files
