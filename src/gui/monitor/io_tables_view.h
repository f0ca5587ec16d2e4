#pragma once

#include "core/catalogue/io_tables.h"

#include <QTabWidget>

#include <array>

class QTreeWidget;

namespace rigwell::gui::monitor {

// The tab strip `sstExport` with the I/O tables `lvwDIMapping`, `lvwDOMapping`, `lvwAIMapping`,
// `lvwAOMapping` and the summary `lvwSummary`, in that tab order. It shows the core's tables:
// the lists are brought in line with the model when it is rebuilt (in place: only texts that
// differ are set, items are created or removed only for a change in count), and single cells
// follow their changes.
class IoTablesView : public QTabWidget
{
    Q_OBJECT
public:
    explicit IoTablesView(const catalogue::IoTables &tables, QWidget *parent = nullptr);

    QTreeWidget *table(catalogue::IoTable table) const { return m_tables[std::size_t(table)]; }
    QTreeWidget *summary() const { return m_summary; }
    // The Value column's header of the AI and AO tables (the display scale's text).
    void setValueHeader(const QString &header);

private:
    void showAll();
    void showTags();
    void showValue(catalogue::IoTable table, int row);
    void showTag(catalogue::IoTable table, int row);

    const catalogue::IoTables &m_model;
    std::array<QTreeWidget *, catalogue::kIoTableCount> m_tables{};
    QTreeWidget *m_summary = nullptr;
};

} // namespace rigwell::gui::monitor
