#pragma once

#include "core/catalogue/range_texts.h"

#include <QObject>
#include <QString>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace rigwell::io_tables {

// The four I/O tables in the order the program shows, builds and stores them.
enum class IoTable { DI = 0, DO = 1, AI = 2, AO = 3 };
inline constexpr int kIoTableCount = 4;
inline constexpr std::array<IoTable, kIoTableCount> kIoTables{IoTable::DI, IoTable::DO, IoTable::AI,
                                                             IoTable::AO};

// Section of the tag file that keeps a table's tags and descriptions ("DITable" ...).
QString tagSection(IoTable table);

// Why a Value cell shows no value although the row has a point.
enum class ValueMark : std::uint8_t {
    Read,         // the cell shows what the last poll read (or is empty before the first)
    NotRead,      // the last poll of its table failed: the number before is no longer the point's
    RangeUnknown, // read, but the channel's range code is not known, so it is not converted
    NoAddress     // the row has no address (IoTableRow::NoAddress): no poll reads it
};

// One row of an I/O table (`MappingColumns`). `offset` is the point's full 0-based Modbus
// offset; the label keeps only two digits of each form, so every lookup goes by the offset.
struct IoTableRow
{
    int offset = 0;
    QString AddressLabel;  // column 1
    QString Module;        // column 2
    QString Slot;          // column 3
    QString Channel;       // column 4
    QString Value;         // column 5: written by the poll results
    QString Comment;       // column 6
    QString Tag;           // column 7: from the tag file
    QString Description;   // column 8: from the tag file
    // The number Value shows (in the hexadecimal scale the one the decimal scale would show),
    // kept beside the text so readers (trend, exports) never parse the text back; empty while
    // the cell is empty or shows no number ("N/A").
    std::optional<double> ValueNumber;
    ValueMark Mark = ValueMark::Read;
    // The slot and range-code channel the Value is converted with; -1 for a row whose display
    // needs no range code.
    int RangeSlot = -1;
    int RangeChannel = -1;
    // Why the row has no address, empty when it has one: the map lays it out at or after a
    // slot whose layout needs a value no read confirmed ("DI/DO split of slot 2 not read back").
    // Its offset is then -1 and its AddressLabel empty; nothing reads or writes it.
    QString NoAddress{};

    bool hasAddress() const { return NoAddress.isEmpty(); }
};

// The cells of a row that come from the tag file.
struct TagCells
{
    QString Tag;
    QString Description;
};

// One row of the summary (`SummaryColumns`): Slot, Module, then address and points of DI, DO,
// AI and AO.
inline constexpr int kSummaryColumnCount = 10;
using SummaryRow = std::array<QString, kSummaryColumnCount>;

// Label of an offset: the last two decimal digits, a blank and the last two upper-case
// hexadecimal digits in brackets ("05 [05]", "26 [1A]", "00 [64]" for 100).
QString AddressLabel(int offset);

// "[1A] " and the range text of a code; a code outside the table (a controller reports -1 for a
// code it cannot read) shows its decimal number and no text.
QString rangeComment(const catalogue::RangeTextTable &rangeText, int code);

// The I/O tables and the summary as the address mapping builds them: core keeps the rows, the
// window shows them. Rows are only added by a rebuild; afterwards only the Value, Tag and
// Description cells change.
class IoTables : public QObject
{
    Q_OBJECT
public:
    explicit IoTables(QObject *parent = nullptr) : QObject(parent) {}

    const std::vector<IoTableRow> &rows(IoTable table) const { return m_tables[index(table)]; }
    const std::vector<SummaryRow> &summary() const { return m_summary; }
    int rowCount(IoTable table) const { return int(rows(table).size()); }

    // Position of the first row at a Modbus offset, -1 when the table has none (a row without
    // address is at none).
    int findRowByOffset(IoTable table, int offset) const;

    // Building (the address mapping only).
    void clear();
    void addRow(IoTable table, IoTableRow row) { m_tables[index(table)].push_back(std::move(row)); }
    void addSummaryRow(SummaryRow row) { m_summary.push_back(std::move(row)); }
    // Tag and Description of every row from their cells in a tag file (getKey(section, key)),
    // announced once by tagsRead.
    template <typename GetKey>
    void readTags(GetKey getKey);
    // The same from a reader of whole tables: readTable(table, rowCount) gives the cells of the
    // table's first rows (rows it leaves out are empty); announced once by tagsRead.
    template <typename ReadTable>
    void readTableTags(ReadTable readTable);
    // Tells the views that the tables were built anew.
    void announceRebuilt() { emit rebuilt(); }

    // Cell updates after a build; a row outside the table is ignored.
    void setValue(IoTable table, int row, const QString &text, std::optional<double> number = {});
    void setTag(IoTable table, int row, const QString &text);
    void setDescription(IoTable table, int row, const QString &text);

signals:
    void rebuilt();
    void tagsRead();
    // Value cells of rows firstRow to lastRow changed (one signal per batch).
    void valuesChanged(rigwell::io_tables::IoTable table, int firstRow, int lastRow);
    void tagChanged(rigwell::io_tables::IoTable table, int row);

private:
    friend class ValueBatch;
    static std::size_t index(IoTable table) { return static_cast<std::size_t>(table); }
    IoTableRow *rowAt(IoTable table, int row);

    std::array<std::vector<IoTableRow>, kIoTableCount> m_tables;
    std::vector<SummaryRow> m_summary;
};

// Writes the Value cells of one table (a poll result) and announces the rows it changed in one
// valuesChanged when it ends (from the first to the last row whose text or number changed; none
// when nothing did), also when the writer stops early: rows already written keep their new
// values and are shown. A row outside the table is ignored.
//
//     {
//         io_tables::ValueBatch batch(tables, IoTable::DO);
//         for (int i = 0; i < batch.rowCount(); ++i)
//             batch.set(i, QStringLiteral("1"), 1.0);
//     } // one valuesChanged over the rows that did not show "1" before, if any
class ValueBatch
{
public:
    ValueBatch(IoTables &tables, IoTable table);
    ~ValueBatch();
    ValueBatch(const ValueBatch &) = delete;
    ValueBatch &operator=(const ValueBatch &) = delete;

    int rowCount() const { return int(m_rows.size()); }
    const IoTableRow &row(int i) const { return m_rows[std::size_t(i)]; }
    void set(int row, QString text, std::optional<double> number, ValueMark mark = ValueMark::Read);

private:
    IoTables &m_tables;
    IoTable m_table;
    std::vector<IoTableRow> &m_rows;
    int m_first = INT_MAX;
    int m_last = -1;
};

template <typename GetKey>
void IoTables::readTags(GetKey getKey)
{
    for (IoTable table : kIoTables) {
        const QString section = tagSection(table);
        std::vector<IoTableRow> &rows = m_tables[index(table)];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString row = QStringLiteral("ROW") + QString::number(i + 1);
            rows[i].Tag = getKey(section, row + QStringLiteral("_COL7"));
            rows[i].Description = getKey(section, row + QStringLiteral("_COL8"));
        }
    }
    emit tagsRead();
}

template <typename ReadTable>
void IoTables::readTableTags(ReadTable readTable)
{
    for (IoTable table : kIoTables) {
        std::vector<IoTableRow> &rows = m_tables[index(table)];
        std::vector<TagCells> cells = readTable(table, int(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i < cells.size()) {
                rows[i].Tag = std::move(cells[i].Tag);
                rows[i].Description = std::move(cells[i].Description);
            } else {
                rows[i].Tag.clear();
                rows[i].Description.clear();
            }
        }
    }
    emit tagsRead();
}

} // namespace rigwell::io_tables
