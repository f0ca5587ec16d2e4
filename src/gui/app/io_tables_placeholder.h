#pragma once

#include "core/catalogue/io_tables.h"

#include <QTabWidget>

namespace rigwell::catalogue {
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
    catalogue::IoTables m_none;
    catalogue::IoTableModel *m_ai = nullptr;
    catalogue::IoTableModel *m_ao = nullptr;
};

} // namespace rigwell::gui
