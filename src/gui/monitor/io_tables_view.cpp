#include "gui/monitor/io_tables_view.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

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

// The row's member shown in each column.
constexpr QString IoTableRow::*kColumns[] = {&IoTableRow::AddressLabel, &IoTableRow::Module,  &IoTableRow::Slot,
                                             &IoTableRow::Channel,      &IoTableRow::Value,   &IoTableRow::Comment,
                                             &IoTableRow::Tag,          &IoTableRow::Description};
constexpr int kColumnCount = int(std::size(kColumns));

// Sets the texts that differ on a list's existing items. Item by item, every change would make
// the view work out the cell's place on the screen (a walk over the rows for each); so the list's
// model is held quiet meanwhile and the list repainted once when anything changed.
class CellUpdates
{
public:
    explicit CellUpdates(QTreeWidget *list) : m_list(list), m_quiet(list->model()) {}
    ~CellUpdates()
    {
        m_quiet.unblock();
        if (m_changed)
            m_list->viewport()->update();
    }
    CellUpdates(const CellUpdates &) = delete;
    CellUpdates &operator=(const CellUpdates &) = delete;

    void set(QTreeWidgetItem *item, int column, const QString &text)
    {
        if (item->text(column) == text)
            return;
        item->setText(column, text);
        m_changed = true;
    }

private:
    QTreeWidget *m_list;
    QSignalBlocker m_quiet;
    bool m_changed = false;
};

// Brings a list to `rows` rows of `columns` cells (cell(row, column)) in place: a rebuild mostly
// gives the same texts again, so existing items only get the texts that differ, and items are
// added or removed only for the difference in count.
template <typename Cell>
void showRows(QTreeWidget *list, int rows, int columns, Cell cell)
{
    int shown = list->topLevelItemCount();
    if (rows == 0 && shown > 0) {
        list->clear();
        shown = 0;
    }
    while (shown > rows)
        delete list->takeTopLevelItem(--shown);
    {
        CellUpdates updates(list);
        for (int row = 0; row < shown; ++row) {
            QTreeWidgetItem *item = list->topLevelItem(row);
            for (int column = 0; column < columns; ++column)
                updates.set(item, column, cell(row, column));
        }
    }
    if (shown == rows)
        return;
    QList<QTreeWidgetItem *> added;
    added.reserve(rows - shown);
    for (int row = shown; row < rows; ++row) {
        QStringList texts;
        texts.reserve(columns);
        for (int column = 0; column < columns; ++column)
            texts.append(cell(row, column));
        added.append(new QTreeWidgetItem(texts));
    }
    list->addTopLevelItems(added);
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
    connect(&m_model, &catalogue::IoTables::valuesChanged, this,
            [this](catalogue::IoTable table, int first, int last) {
                for (int row = first; row <= last; ++row)
                    showValue(table, row);
            });
    connect(&m_model, &catalogue::IoTables::tagChanged, this, &IoTablesView::showTag);
    showAll();
}

void IoTablesView::setValueHeader(const QString &header)
{
    for (catalogue::IoTable t : {catalogue::IoTable::AI, catalogue::IoTable::AO})
        table(t)->headerItem()->setText(Value, header);
}

void IoTablesView::showAll()
{
    for (IoTable t : catalogue::kIoTables) {
        const std::vector<IoTableRow> &rows = m_model.rows(t);
        showRows(table(t), int(rows.size()), kColumnCount,
                 [&rows](int row, int column) -> const QString & { return rows[std::size_t(row)].*kColumns[column]; });
    }
    const std::vector<catalogue::SummaryRow> &summary = m_model.summary();
    showRows(m_summary, int(summary.size()), catalogue::kSummaryColumnCount,
             [&summary](int row, int column) -> const QString & {
                 return summary[std::size_t(row)][std::size_t(column)];
             });
}

void IoTablesView::showTags()
{
    for (IoTable t : catalogue::kIoTables) {
        QTreeWidget *list = table(t);
        const std::vector<IoTableRow> &rows = m_model.rows(t);
        const int count = std::min(int(rows.size()), list->topLevelItemCount());
        CellUpdates updates(list);
        for (int row = 0; row < count; ++row) {
            QTreeWidgetItem *item = list->topLevelItem(row);
            updates.set(item, Tag, rows[std::size_t(row)].Tag);
            updates.set(item, Description, rows[std::size_t(row)].Description);
        }
    }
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
        if (item->text(Tag) != r.Tag)
            item->setText(Tag, r.Tag);
        if (item->text(Description) != r.Description)
            item->setText(Description, r.Description);
    }
}

} // namespace rigwell::gui::monitor
