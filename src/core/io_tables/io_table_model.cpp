/*
 * Serves the I/O tables to Qt item views through models that read every cell from the shared
 * IoTables object on each call. IoTextTableModel keeps only the headers and the row count last
 * announced. IoTableModel and IoSummaryModel connect to the tables' signals: a rebuild goes to
 * showRebuilt, and value or tag changes go to announceCells over the columns they touch. Each data
 * call checks the row against both the announced count and the tables' current count, so a view
 * that asks between a rebuild and its signal gets an empty value instead of a row out of range.
 */
#include "core/io_tables/io_table_model.h"

#include <algorithm>
#include <iterator>

namespace rigwell::io_tables {

namespace {

// The row's member shown in each column, in `MappingColumns` order.
constexpr QString IoTableRow::*kCells[] = {&IoTableRow::AddressLabel, &IoTableRow::Module,  &IoTableRow::Slot,
                                           &IoTableRow::Channel,      &IoTableRow::Value,   &IoTableRow::Comment,
                                           &IoTableRow::Tag,          &IoTableRow::Description};
// The assert ties kCells' length to the column count. The entries must also follow the
// MappingColumns enum order, because data() indexes kCells by column number.
static_assert(std::size(kCells) == MappingColumns::kCount);

// These are the starting header texts; setHeaderData can later replace each one.
QStringList mappingHeaders()
{
    return {QStringLiteral("Address"), QStringLiteral("Module"), QStringLiteral("Slot"),
            QStringLiteral("Channel"), QStringLiteral("Value"),  QStringLiteral("Comment"),
            QStringLiteral("Tag"),     QStringLiteral("Description")};
}

QStringList summaryHeaders()
{
    // There are ten headers: Slot, Module, then an address and points pair for each area in DI,
    // DO, AI, AO order. This matches the cells that summaryRow fills at 2 + 2 * table.
    return {QStringLiteral("Slot"),   QStringLiteral("Module"), QStringLiteral("DI (1xxxx) address"),
            QStringLiteral("Points"), QStringLiteral("DO (0xxxx) address"), QStringLiteral("Points"),
            QStringLiteral("AI (3xxxx) address"), QStringLiteral("Points"),
            QStringLiteral("AO (4xxxx) address"), QStringLiteral("Points")};
}

} // namespace

QString valueMarkText(ValueMark mark)
{
    switch (mark) {
    case ValueMark::Read: return QString();
    case ValueMark::NotRead: return QStringLiteral("Not read: the last poll of this table failed");
    case ValueMark::RangeUnknown:
        return QStringLiteral("Not converted: the range code of this channel is not known");
    case ValueMark::NoAddress: return QStringLiteral("No address: the map does not know where this point lies");
    }
    // Reached only for a value outside the four enumerators, which gets no tool tip text.
    return QString();
}

// --- IoTextTableModel -------------------------------------------------------------------------

IoTextTableModel::IoTextTableModel(const IoTables &tables, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_tables(tables), m_headers(std::move(headers))
{
}

int IoTextTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int IoTextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant IoTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers in the display or edit role come from m_headers; vertical headers
    // and other roles fall back to the base class.
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0
        && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool IoTextTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
        || section >= m_headers.size())
        return false;
    const QString text = value.toString();
    // Setting the same text returns true but emits nothing, so reapplying unchanged texts does not
    // repaint the header.
    if (m_headers[section] != text) {
        m_headers[section] = text;
        emit headerDataChanged(Qt::Horizontal, section, section);
    }
    return true;
}

void IoTextTableModel::showRebuilt(int rows)
{
    // Computed before m_rows moves. For example, going from 10 announced rows to 7 removes rows
    // 7..9 and sends one dataChanged over rows 0..6. Going from 10 to 12 inserts rows 10..11 and
    // announces 0..9, since inserted rows need no dataChanged.
    const int kept = std::min(rows, m_rows);
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // With no rows kept, kept - 1 is -1 and announceCells emits nothing.
    announceCells(0, kept - 1, 0, columnCount() - 1);
}

void IoTextTableModel::announceCells(int first, int last, int firstColumn, int lastColumn, const QList<int> &roles)
{
    // Clamping to the announced rows keeps index() inside what the views know. For example, values
    // written up to row 15 while 12 rows are announced go out only for rows up to 11.
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first, firstColumn), index(last, lastColumn), roles);
}

// --- IoTableModel -----------------------------------------------------------------------------

IoTableModel::IoTableModel(const IoTables &tables, IoTable table, QObject *parent)
    : IoTextTableModel(tables, mappingHeaders(), parent), m_table(table)
{
    // Each model follows only its own table; a rebuild resizes it to that table's row count.
    connect(&tables, &IoTables::rebuilt, this, [this] { showRebuilt(m_tables.rowCount(m_table)); });
    // A value batch touches only the Value column, in the display, number and tool tip roles,
    // since the mark and the number change together with the text.
    connect(&tables, &IoTables::valuesChanged, this, [this](IoTable changed, int first, int last) {
        if (changed == m_table)
            announceCells(first, last, MappingColumns::Value, MappingColumns::Value,
                          {Qt::DisplayRole, kValueNumberRole, Qt::ToolTipRole});
    });
    // tagsRead names no table, so the Tag and Description columns of every announced row are
    // refreshed.
    connect(&tables, &IoTables::tagsRead, this, [this] {
        announceCells(0, rowCount() - 1, MappingColumns::Tag, MappingColumns::Description, {Qt::DisplayRole});
    });
    connect(&tables, &IoTables::tagChanged, this, [this](IoTable changed, int row) {
        if (changed == m_table)
            announceCells(row, row, MappingColumns::Tag, MappingColumns::Description, {Qt::DisplayRole});
    });
    // m_rows starts at 0, so the rows present at construction are announced as an insertion.
    showRebuilt(tables.rowCount(table));
}

const IoTableRow *IoTableModel::rowAt(const QModelIndex &index) const
{
    // The tables may hold fewer rows than announced while a rebuild is on its way.
    if (!index.isValid() || index.row() >= rowCount() || index.row() >= m_tables.rowCount(m_table))
        return nullptr;
    // The row is read in place on every call; the model caches nothing.
    return &m_tables.rows(m_table)[std::size_t(index.row())];
}

QVariant IoTableModel::data(const QModelIndex &index, int role) const
{
    const IoTableRow *row = rowAt(index);
    if (!row || index.column() < 0 || index.column() >= MappingColumns::kCount)
        return {};
    // kCells maps the column to a row member; for example, column 4 (Value) reads
    // IoTableRow::Value.
    if (role == Qt::DisplayRole)
        return row->*kCells[index.column()];
    // A row without address says why where its address and value would stand.
    if (role == Qt::ToolTipRole && !row->hasAddress()
        && (index.column() == MappingColumns::Address || index.column() == MappingColumns::Value))
        return QStringLiteral("No address: ") + row->NoAddress;
    // From here on, only the Value column answers further roles.
    if (index.column() != MappingColumns::Value)
        return {};
    // Returns an invalid QVariant when the row has no number, so readers can tell a cell that
    // shows no value.
    if (role == kValueNumberRole && row->ValueNumber)
        return *row->ValueNumber;
    // A ValueMark::Read row gets no tool tip; any other mark explains why the Value cell is empty.
    if (role == Qt::ToolTipRole && row->Mark != ValueMark::Read)
        return valueMarkText(row->Mark);
    return {};
}

// --- IoSummaryModel ---------------------------------------------------------------------------

IoSummaryModel::IoSummaryModel(const IoTables &tables, QObject *parent)
    : IoTextTableModel(tables, summaryHeaders(), parent)
{
    // The summary's size is the row count: one row per present slot plus the trailing rows.
    connect(&tables, &IoTables::rebuilt, this, [this] { showRebuilt(int(m_tables.summary().size())); });
    showRebuilt(int(tables.summary().size()));
}

QVariant IoSummaryModel::data(const QModelIndex &index, int role) const
{
    const std::vector<SummaryRow> &rows = m_tables.summary();
    // Only the display role has text in the summary; every other role returns an invalid QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || index.row() >= int(rows.size())
        || index.column() < 0 || index.column() >= kSummaryColumnCount)
        return {};
    return rows[std::size_t(index.row())][std::size_t(index.column())];
}

} // namespace rigwell::io_tables
