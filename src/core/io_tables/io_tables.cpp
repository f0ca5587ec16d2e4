/*
 * Builds the display strings of I/O-table rows and holds IoTables' four row vectors and the
 * summary. The mapping fills them with clear and addRow. After that, setValue, setTag and
 * setDescription change single cells through rowAt, which ignores rows out of range. ValueBatch
 * writes one table's Value cells straight into its vector and emits one valuesChanged over the
 * span that changed.
 */
#include "core/io_tables/io_tables.h"

#include <algorithm>

namespace rigwell::io_tables {

namespace {
// Pads with one zero and keeps the last two characters: "5" gives "05", "1A" stays "1A".
QString lastTwo(const QString &digits)
{
    return (QStringLiteral("0") + digits).right(2);
}
} // namespace

QString tagSection(IoTable table)
{
    switch (table) {
    case IoTable::DI: return QStringLiteral("DITable");
    case IoTable::DO: return QStringLiteral("DOTable");
    case IoTable::AI: return QStringLiteral("AITable");
    case IoTable::AO: return QStringLiteral("AOTable");
    }
    return QString();
}

QString AddressLabel(int offset)
{
    if (offset >= 0) {
        // Written in one go: every rebuild labels every row.
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        // Decimal tens and units, then the two lowest hex nibbles: offset 26 gives "26 [1A]",
        // offset 100 gives "00 [64]".
        const char16_t label[] = {char16_t(u'0' + offset / 10 % 10), char16_t(u'0' + offset % 10), u' ', u'[',
                                  kHex[(offset >> 4) & 0xF], kHex[offset & 0xF], u']'};
        return QString(reinterpret_cast<const QChar *>(label), 7);
    }
    // Negative offsets take the string path, which keeps the last two characters of each number.
    return lastTwo(QString::number(offset)) + QStringLiteral(" [")
           + lastTwo(QString::number(offset, 16).toUpper()) + QLatin1Char(']');
}

QString rangeComment(const catalogue::RangeTextTable &rangeText, int code)
{
    // A code outside the range table, such as -1, gives "[-1] " with no text.
    if (!catalogue::isRangeTextIndex(code))
        return QLatin1Char('[') + QString::number(code) + QStringLiteral("] ");
    // Code 26 gives "[1A] " followed by rangeText[26].
    return QLatin1Char('[') + lastTwo(QString::number(code, 16).toUpper()) + QStringLiteral("] ")
           + rangeText[static_cast<std::size_t>(code)];
}

int IoTables::findRowByOffset(IoTable table, int offset) const
{
    const std::vector<IoTableRow> &list = rows(table);
    // Linear scan. The hasAddress test keeps rows without an address, whose offset is -1, from
    // matching a lookup of -1.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].offset == offset && list[i].hasAddress())
            return int(i);
    return -1;
}

void IoTables::clear()
{
    for (auto &table : m_tables)
        table.clear();
    m_summary.clear();
}

IoTableRow *IoTables::rowAt(IoTable table, int row)
{
    std::vector<IoTableRow> &list = m_tables[index(table)];
    return row >= 0 && row < int(list.size()) ? &list[std::size_t(row)] : nullptr;
}

void IoTables::setValue(IoTable table, int row, const QString &text, std::optional<double> number)
{
    // Unlike ValueBatch::set, this always marks the cell Read and emits valuesChanged for the row,
    // even when nothing changed.
    if (IoTableRow *r = rowAt(table, row)) {
        r->Value = text;
        r->ValueNumber = number;
        r->Mark = ValueMark::Read;
        emit valuesChanged(table, row, row);
    }
}

ValueBatch::ValueBatch(IoTables &tables, IoTable table)
    : m_tables(tables), m_table(table), m_rows(tables.m_tables[IoTables::index(table)])
{
}

ValueBatch::~ValueBatch()
{
    // m_first starts at INT_MAX and m_last at -1, so a batch with no changed row emits nothing. If
    // rows 3 and 7 changed, one signal covers rows 3 to 7, including the unchanged rows between
    // them.
    if (m_last >= m_first)
        emit m_tables.valuesChanged(m_table, m_first, m_last);
}

void ValueBatch::set(int row, QString text, std::optional<double> number, ValueMark mark)
{
    if (row < 0 || row >= rowCount())
        return;
    IoTableRow &r = m_rows[std::size_t(row)];
    // Most cells of a poll cycle hold still; views repaint only what changed.
    if (r.Value == text && r.ValueNumber == number && r.Mark == mark)
        return;
    r.Value = std::move(text);
    r.ValueNumber = number;
    r.Mark = mark;
    m_first = std::min(m_first, row);
    m_last = std::max(m_last, row);
}

void IoTables::setTag(IoTable table, int row, const QString &text)
{
    if (IoTableRow *r = rowAt(table, row)) {
        r->Tag = text;
        emit tagChanged(table, row);
    }
}

void IoTables::setDescription(IoTable table, int row, const QString &text)
{
    if (IoTableRow *r = rowAt(table, row)) {
        r->Description = text;
        // A Description edit is also announced through tagChanged.
        emit tagChanged(table, row);
    }
}

} // namespace rigwell::io_tables
