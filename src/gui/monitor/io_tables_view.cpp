#include "gui/monitor/io_tables_view.h"

#include "core/app/core_context.h"
#include "core/io_tables/tag_file.h"

#include "gui/monitor/plain_text_delegate.h"
#include "gui/monitor/tag_cell_editor.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

namespace rigwell::gui::monitor {

using io_tables::IoTable;

namespace {

// A table of rows: making a cell current (a click on a Tag cell) brings its row into view but
// leaves the columns where the user scrolled them.
class RowTableView : public QTreeView
{
public:
    using QTreeView::QTreeView;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        const int left = horizontalScrollBar()->value();
        QTreeView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(left);
    }
};

QTreeView *makeList(const char *name, QAbstractItemModel *model, QWidget *parent)
{
    auto *list = new RowTableView(parent);
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // A poll result changes hundreds of rows several times a second: with one row height and
    // columns sized by hand, an update only repaints, it measures nothing.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    list->header()->setStretchLastSection(true);
    list->setModel(model);
    list->setItemDelegate(new PlainTextDelegate(list));
    return list;
}

} // namespace

IoTablesView::IoTablesView(const io_tables::IoTables &tables, QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("sstExport"));
    static const char *const names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping"};
    static const char *const captions[] = {"DI Mapping", "DO Mapping", "AI Mapping", "AO Mapping"};
    for (IoTable t : io_tables::kIoTables) {
        const std::size_t i = std::size_t(t);
        m_models[i] = new io_tables::IoTableModel(tables, t, this);
        m_views[i] = makeList(names[i], m_models[i], this);
        addTab(m_views[i], QLatin1String(captions[i]));
        m_tagEditors[i] = new TagCellEditor(*m_views[i], t, this);
        connect(m_tagEditors[i], &TagCellEditor::committed, this, &IoTablesView::tableEditCommitted);
    }
    m_summaryModel = new io_tables::IoSummaryModel(tables, this);
    m_summary = makeList("lvwSummary", m_summaryModel, this);
    addTab(m_summary, QStringLiteral("Summary"));
}

IoTablesView::IoTablesView(CoreContext &ctx, io_tables::IoTables &tables, QWidget *parent)
    : IoTablesView(static_cast<const io_tables::IoTables &>(tables), parent)
{
    connect(&ctx.events, &app::ControllerEvents::valueHeaderShown, this, &IoTablesView::setValueHeader);
    connect(this, &IoTablesView::tableEditCommitted, this,
            [&ctx, &tables](IoTable table, int row, int column, const QString &text) {
                io_tables::TagFile(ctx).commitTableEdit(tables, table, row, column, text);
            });
}

IoTablesView::~IoTablesView()
{
    // The editors go first, while the views they watch are still whole.
    for (TagCellEditor *&editor : m_tagEditors) {
        delete editor;
        editor = nullptr;
    }
}

void IoTablesView::setValueHeader(const QString &header)
{
    for (IoTable t : {IoTable::AI, IoTable::AO})
        model(t)->setHeaderData(io_tables::MappingColumns::Value, Qt::Horizontal, header);
}

} // namespace rigwell::gui::monitor
