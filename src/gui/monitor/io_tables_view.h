#pragma once

#include "core/io_tables/io_table_model.h"

#include <QTabWidget>

#include <array>

class QTreeView;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui::monitor {

class TagCellEditor;

// The tab strip `sstExport` with the I/O tables `lvwDIMapping`, `lvwDOMapping`, `lvwAIMapping`,
// `lvwAOMapping` and the summary `lvwSummary`, in that tab order: list views over the core's
// table models, which follow the tables' rebuilds and cell changes. The views hold no cell; row
// count, item texts and hit tests go through a view and its model, and the headers' texts are
// the models' header data (the language texts reach them by the views' names).
class IoTablesView : public QTabWidget
{
    Q_OBJECT
public:
    explicit IoTablesView(const io_tables::IoTables &tables, QWidget *parent = nullptr);
    // The main window's tables: the display scale names the Value column of the AI and AO tables,
    // and a Tag or Description edited in a table is stored in the tag file (and its cell).
    IoTablesView(CoreContext &ctx, io_tables::IoTables &tables, QWidget *parent = nullptr);
    ~IoTablesView() override;

    QTreeView *table(io_tables::IoTable table) const { return m_views[std::size_t(table)]; }
    QTreeView *summary() const { return m_summary; }
    io_tables::IoTableModel *model(io_tables::IoTable table) const { return m_models[std::size_t(table)]; }
    io_tables::IoSummaryModel *summaryModel() const { return m_summaryModel; }
    // The Value column's header of the AI and AO tables (the display scale's text).
    void setValueHeader(const QString &header);
    // The Tag and Description cell editor of a table.
    TagCellEditor *tagEditor(io_tables::IoTable table) const { return m_tagEditors[std::size_t(table)]; }

signals:
    // A Tag or Description cell edited in a table (TagCellEditor::committed).
    void tableEditCommitted(rigwell::io_tables::IoTable table, int row, int column, const QString &text);

private:
    std::array<io_tables::IoTableModel *, io_tables::kIoTableCount> m_models{};
    std::array<QTreeView *, io_tables::kIoTableCount> m_views{};
    std::array<TagCellEditor *, io_tables::kIoTableCount> m_tagEditors{};
    io_tables::IoSummaryModel *m_summaryModel = nullptr;
    QTreeView *m_summary = nullptr;
};

} // namespace rigwell::gui::monitor
