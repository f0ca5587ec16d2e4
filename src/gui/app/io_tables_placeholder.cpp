#include "gui/app/io_tables_placeholder.h"

#include <QTreeWidget>

namespace rigwell::gui {

namespace {
QTreeWidget *table(QWidget *parent, const char *name, const QStringList &headers)
{
    auto *view = new QTreeWidget(parent);
    view->setObjectName(QLatin1String(name));
    view->setRootIsDecorated(false);
    view->setHeaderLabels(headers);
    return view;
}
} // namespace

IoTablesPlaceholder::IoTablesPlaceholder(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("sstExport"));
    const QStringList columns{QStringLiteral("Address"), QStringLiteral("Module"),
                              QStringLiteral("Slot"),    QStringLiteral("Channel"),
                              QStringLiteral("Value"),   QStringLiteral("Comment"),
                              QStringLiteral("Tag"),     QStringLiteral("Description")};
    addTab(table(this, "lvwDIMapping", columns), QStringLiteral("DI Mapping"));
    addTab(table(this, "lvwDOMapping", columns), QStringLiteral("DO Mapping"));
    m_ai = table(this, "lvwAIMapping", columns);
    m_ao = table(this, "lvwAOMapping", columns);
    addTab(m_ai, QStringLiteral("AI Mapping"));
    addTab(m_ao, QStringLiteral("AO Mapping"));
    addTab(table(this, "lvwSummary",
                 {QStringLiteral("Slot"), QStringLiteral("Module"),
                  QStringLiteral("DI (1xxxx) address"), QStringLiteral("Points"),
                  QStringLiteral("DO (0xxxx) address"), QStringLiteral("Points"),
                  QStringLiteral("AI (3xxxx) address"), QStringLiteral("Points"),
                  QStringLiteral("AO (4xxxx) address"), QStringLiteral("Points")}),
           QStringLiteral("Summary"));
}

void IoTablesPlaceholder::setValueHeader(const QString &header)
{
    constexpr int valueColumn = 4;
    m_ai->headerItem()->setText(valueColumn, header);
    m_ao->headerItem()->setText(valueColumn, header);
}

} // namespace rigwell::gui
