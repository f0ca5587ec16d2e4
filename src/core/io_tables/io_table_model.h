#pragma once

#include "core/io_tables/io_tables.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace rigwell::io_tables {

// The columns of the four mapping tables (`MappingColumns`), 0-based.
struct MappingColumns
{
    enum Column : int { Address, Module, Slot, Channel, Value, Comment, Tag, Description };
    static constexpr int kCount = 8;
};

// Texts of an I/O table for item views, read from `IoTables` at every call: the model keeps no
// cell, only the column headers (set by the language texts and the display scale) and the row
// count the views were last told of. The tables change their rows first and announce the change
// afterwards, so the views must keep seeing the old count until the announcement arrives.
//
// A rebuild changes the rows in place: the rows both counts share are announced as changed and
// only the difference is inserted or removed, so a view keeps its scroll position and its
// current row across the rebuilds that a refresh or a setting runs.
class IoTextTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Horizontal headers take any text (display or edit role); announced by headerDataChanged.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

protected:
    IoTextTableModel(const IoTables &tables, QStringList headers, QObject *parent);
    // Brings the announced count to `rows` once the tables have been rebuilt.
    void showRebuilt(int rows);
    // One dataChanged over rows first..last (clamped to the announced rows) of columns
    // firstColumn..lastColumn; nothing when no announced row is in the range.
    void announceCells(int first, int last, int firstColumn, int lastColumn, const QList<int> &roles = {});

    const IoTables &m_tables;

private:
    QStringList m_headers;
    int m_rows = 0;
};

// The tool tip of a Value cell that shows no value for a reason (empty for a read value).
QString valueMarkText(ValueMark mark);

// One of the four mapping tables `lvwDIMapping` ... `lvwAOMapping` (columns `MappingColumns`).
// A poll result's batch (`ValueBatch`) reaches the views as one dataChanged over the Value
// column of the rows it wrote; a tag read as one over Tag and Description.
class IoTableModel : public IoTextTableModel
{
    Q_OBJECT
public:
    // On the Value column: the number the cell shows, as a double (the decimal scale's number
    // while it shows hexadecimal); invalid while it shows none.
    // Readers (trend, exports) take this instead of parsing the text.
    static constexpr int kValueNumberRole = Qt::UserRole + 1;

    IoTableModel(const IoTables &tables, IoTable table, QObject *parent = nullptr);

    IoTable table() const { return m_table; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const IoTableRow *rowAt(const QModelIndex &index) const;

    IoTable m_table;
};

// The summary `lvwSummary`: one row per slot, `kSummaryColumnCount` columns.
class IoSummaryModel : public IoTextTableModel
{
    Q_OBJECT
public:
    explicit IoSummaryModel(const IoTables &tables, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace rigwell::io_tables
