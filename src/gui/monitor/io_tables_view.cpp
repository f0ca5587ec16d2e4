#include "gui/monitor/io_tables_view.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace rigwell::gui::monitor {

using catalogue::IoTable;
using catalogue::IoTableRow;

namespace {

enum Column { Address, Module, Slot, Channel, Value, Comment, Tag, Description };

QTreeWidget *makeList(const QString &name, const QStringList &headers, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(headers);
    list->header()->setStretchLastSection(true);
    return list;
}

QStringList cellsOf(const IoTableRow &row)
{
    return {row.AddressLabel, row.Module, row.Slot, row.Channel, row.Value, row.Comment, row.Tag, row.Description};
}

} // namespace

IoTablesView::IoTablesView(const catalogue::IoTables &tables, QWidget *parent)
    : QTabWidget(parent), m_model(tables)
{
    setObjectName(QStringLiteral("sstExport"));
    const QStringList mappingHeaders{QStringLiteral("Address"), QStringLiteral("Module"), QStringLiteral("Slot"),
                                     QStringLiteral("Channel"), QStringLiteral("Value"), QStringLiteral("Comment"),
                                     QStringLiteral("Tag"),     QStringLiteral("Description")};
    static const char *const names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping"};
    static const char *const captions[] = {"DI Mapping", "DO Mapping", "AI Mapping", "AO Mapping"};
    for (IoTable t : catalogue::kIoTables) {
        const std::size_t i = std::size_t(t);
        m_tables[i] = makeList(QLatin1String(names[i]), mappingHeaders, this);
        addTab(m_tables[i], QLatin1String(captions[i]));
    }
    m_summary = makeList(QStringLiteral("lvwSummary"),
                         {QStringLiteral("Slot"), QStringLiteral("Module"), QStringLiteral("DI (1xxxx) address"),
                          QStringLiteral("Points"), QStringLiteral("DO (0xxxx) address"), QStringLiteral("Points"),
                          QStringLiteral("AI (3xxxx) address"), QStringLiteral("Points"),
                          QStringLiteral("AO (4xxxx) address"), QStringLiteral("Points")},
                         this);
    addTab(m_summary, QStringLiteral("Summary"));

    connect(&m_model, &catalogue::IoTables::rebuilt, this, &IoTablesView::showAll);
    connect(&m_model, &catalogue::IoTables::tagsRead, this, &IoTablesView::showTags);
    connect(&m_model, &catalogue::IoTables::valueChanged, this, &IoTablesView::showValue);
    connect(&m_model, &catalogue::IoTables::tagChanged, this, &IoTablesView::showTag);
    showAll();
}

void IoTablesView::showAll()
{
    for (IoTable t : catalogue::kIoTables) {
        QTreeWidget *list = table(t);
        list->clear();
        QList<QTreeWidgetItem *> items;
        for (const IoTableRow &row : m_model.rows(t))
            items.append(new QTreeWidgetItem(cellsOf(row)));
        list->addTopLevelItems(items);
    }
    m_summary->clear();
    QList<QTreeWidgetItem *> items;
    for (const catalogue::SummaryRow &row : m_model.summary())
        items.append(new QTreeWidgetItem(QStringList(row.begin(), row.end())));
    m_summary->addTopLevelItems(items);
}

void IoTablesView::showTags()
{
    for (IoTable t : catalogue::kIoTables)
        for (int row = 0; row < m_model.rowCount(t); ++row)
            showTag(t, row);
}

void IoTablesView::showValue(IoTable t, int row)
{
    // A row the view does not hold yet comes with the next rebuild.
    if (QTreeWidgetItem *item = table(t)->topLevelItem(row); item && row < m_model.rowCount(t))
        item->setText(Value, m_model.rows(t)[std::size_t(row)].Value);
}

void IoTablesView::showTag(IoTable t, int row)
{
    if (QTreeWidgetItem *item = table(t)->topLevelItem(row); item && row < m_model.rowCount(t)) {
        const IoTableRow &r = m_model.rows(t)[std::size_t(row)];
        item->setText(Tag, r.Tag);
        item->setText(Description, r.Description);
    }
}

} // namespace rigwell::gui::monitor
