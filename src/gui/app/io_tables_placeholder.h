#pragma once

#include "core/io_tables/io_tables.h"

#include <QTabWidget>

namespace rigwell::io_tables {
class IoTableModel;
}

namespace rigwell::gui {

// Stands in for the I/O tables `sstExport` until the address map brings its own widget: the tab
// strip with lvwDIMapping, lvwDOMapping, lvwAIMapping, lvwAOMapping (eight columns each) and
// lvwSummary, list views over empty tables with their design-time headers. The main window
// reaches the tables by these names only, so either widget serves.
class IoTablesPlaceholder : public QTabWidget
{
    Q_OBJECT
public:
    explicit IoTablesPlaceholder(QWidget *parent = nullptr);

    // The Value column's header of the AI and AO tables (the display scale's text).
    void setValueHeader(const QString &header);

private:
    io_tables::IoTables m_none;
    io_tables::IoTableModel *m_ai = nullptr;
    io_tables::IoTableModel *m_ao = nullptr;
};

} // namespace rigwell::gui
