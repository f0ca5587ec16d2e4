/*
 * Builds a tab widget of five list views whose models all read the same IoTables member m_none.
 * The DI, DO and Summary models are held only by Qt parenting. The AI and AO models are also kept
 * as members, so that setValueHeader can retitle their Value column later.
 */
#include "gui/app/io_tables_placeholder.h"

#include "core/io_tables/io_table_model.h"

#include <QTreeView>

namespace rigwell::gui {

using io_tables::IoTable;

namespace {
// The view is parented and has root decoration turned off, so flat rows get no indent for expand
// markers.
QTreeView *table(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setRootIsDecorated(false);
    view->setModel(model);
    return view;
}
} // namespace

IoTablesPlaceholder::IoTablesPlaceholder(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("sstExport"));
    addTab(table(this, "lvwDIMapping", new io_tables::IoTableModel(m_none, IoTable::DI, this)),
           QStringLiteral("DI Mapping"));
    addTab(table(this, "lvwDOMapping", new io_tables::IoTableModel(m_none, IoTable::DO, this)),
           QStringLiteral("DO Mapping"));
    m_ai = new io_tables::IoTableModel(m_none, IoTable::AI, this);
    m_ao = new io_tables::IoTableModel(m_none, IoTable::AO, this);
    addTab(table(this, "lvwAIMapping", m_ai), QStringLiteral("AI Mapping"));
    addTab(table(this, "lvwAOMapping", m_ao), QStringLiteral("AO Mapping"));
    addTab(table(this, "lvwSummary", new io_tables::IoSummaryModel(m_none, this)), QStringLiteral("Summary"));
}

void IoTablesPlaceholder::setValueHeader(const QString &header)
{
    // Both pointers are set in the constructor, so neither is null here.
    for (io_tables::IoTableModel *model : {m_ai, m_ao})
        model->setHeaderData(io_tables::MappingColumns::Value, Qt::Horizontal, header);
}

} // namespace rigwell::gui
