// The tab strip of the I/O tables shows the core's rows and follows their cell changes.
#include "gui/monitor/io_tables_view.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace rigwell;
using catalogue::IoTable;
using catalogue::IoTableRow;

namespace {

IoTableRow row(int offset, const char *module, const char *comment)
{
    return IoTableRow{offset, catalogue::AddressLabel(offset), QLatin1String(module), QStringLiteral("0"),
                      QString::number(offset), QString(), QLatin1String(comment), QString(), QString()};
}

QStringList texts(QTreeWidgetItem *item)
{
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
        out << item->text(c);
    return out;
}

} // namespace

TEST(IoTablesView, TabsListsAndHeadersAsDesigned)
{
    catalogue::IoTables model;
    gui::monitor::IoTablesView view(model);
    EXPECT_EQ(view.objectName(), QStringLiteral("sstExport"));
    const char *names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping", "lvwSummary"};
    ASSERT_EQ(view.count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.widget(i)->objectName(), QLatin1String(names[i])) << i;
    EXPECT_EQ(view.findChild<QTreeWidget *>(QStringLiteral("lvwAOMapping")), view.table(IoTable::AO));
    EXPECT_EQ(view.tabText(4), QStringLiteral("Summary"));

    QTreeWidget *di = view.table(IoTable::DI);
    ASSERT_EQ(di->columnCount(), 8);
    EXPECT_EQ(di->headerItem()->text(0), QStringLiteral("Address"));
    EXPECT_EQ(di->headerItem()->text(7), QStringLiteral("Description"));
    ASSERT_EQ(view.summary()->columnCount(), 10);
    EXPECT_EQ(view.summary()->headerItem()->text(2), QStringLiteral("DI (1xxxx) address"));
    EXPECT_EQ(view.summary()->headerItem()->text(9), QStringLiteral("Points"));
}

TEST(IoTablesView, ShowsRebuildsAndCellChanges)
{
    catalogue::IoTables model;
    gui::monitor::IoTablesView view(model);
    model.addRow(IoTable::DI, row(0, "Q-3552", "[40]Digital Module"));
    model.addRow(IoTable::DI, row(1, "Q-3552", "[40]Digital Module"));
    model.addRow(IoTable::AO, row(26, "Q-34028", "[32] +0.0 To +10.0 V"));
    model.addSummaryRow({QStringLiteral("0"), QStringLiteral("Q-3552"), QStringLiteral("00 [00]"), QStringLiteral("2"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-")});
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItemCount(), 0); // shown only when announced
    model.announceRebuilt();

    ASSERT_EQ(view.table(IoTable::DI)->topLevelItemCount(), 2);
    EXPECT_EQ(view.table(IoTable::DO)->topLevelItemCount(), 0);
    EXPECT_EQ(texts(view.table(IoTable::AO)->topLevelItem(0)),
              (QStringList{"26 [1A]", "Q-34028", "0", "26", "", "[32] +0.0 To +10.0 V", "", ""}));
    ASSERT_EQ(view.summary()->topLevelItemCount(), 1);
    EXPECT_EQ(view.summary()->topLevelItem(0)->text(3), QStringLiteral("2"));

    model.setValue(IoTable::DI, 1, QStringLiteral("1"));
    model.setTag(IoTable::DI, 0, QStringLiteral("Pump"));
    model.setDescription(IoTable::DI, 0, QStringLiteral("Main pump"));
    model.setValue(IoTable::DI, 5, QStringLiteral("1")); // no such row: ignored
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItem(1)->text(4), QStringLiteral("1"));
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItem(0)->text(6), QStringLiteral("Pump"));
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItem(0)->text(7), QStringLiteral("Main pump"));

    model.readTags([](const QString &section, const QString &key) {
        return section == QLatin1String("DITable") && key == QLatin1String("ROW2_COL7") ? QStringLiteral("Valve")
                                                                                        : QString();
    });
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItem(1)->text(6), QStringLiteral("Valve"));
    EXPECT_TRUE(view.table(IoTable::DI)->topLevelItem(0)->text(6).isEmpty());

    model.clear();
    model.announceRebuilt();
    EXPECT_EQ(view.table(IoTable::DI)->topLevelItemCount(), 0);
    EXPECT_EQ(view.summary()->topLevelItemCount(), 0);
}

TEST(IoTablesView, RebuildUpdatesTheItemsInPlace)
{
    catalogue::IoTables model;
    gui::monitor::IoTablesView view(model);
    auto rebuild = [&model](int rows, const char *comment, const QString &tagPrefix) {
        model.clear();
        for (int i = 0; i < rows; ++i)
            model.addRow(IoTable::DI, row(i, "Q-3552", comment));
        model.addSummaryRow({QStringLiteral("0"), QStringLiteral("Q-3552"), QStringLiteral("00 [00]"),
                             QString::number(rows), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                             QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")});
        model.announceRebuilt();
        model.readTags([&tagPrefix](const QString &, const QString &key) { return tagPrefix + key; });
    };
    QTreeWidget *di = view.table(IoTable::DI);
    auto items = [di] {
        QList<QTreeWidgetItem *> out;
        for (int i = 0; i < di->topLevelItemCount(); ++i)
            out << di->topLevelItem(i);
        return out;
    };

    rebuild(3, "[40]Digital Module", QStringLiteral("a:"));
    const QList<QTreeWidgetItem *> first = items();
    QTreeWidgetItem *summaryItem = view.summary()->topLevelItem(0);
    model.setValue(IoTable::DI, 2, QStringLiteral("1"));

    rebuild(3, "[41]Other", QStringLiteral("b:"));
    EXPECT_EQ(items(), first);
    EXPECT_EQ(view.summary()->topLevelItem(0), summaryItem);
    EXPECT_EQ(texts(di->topLevelItem(2)),
              (QStringList{"02 [02]", "Q-3552", "0", "2", "", "[41]Other", "b:ROW3_COL7", "b:ROW3_COL8"}));

    rebuild(5, "[41]Other", QStringLiteral("c:"));   // more rows: the first ones are kept
    ASSERT_EQ(di->topLevelItemCount(), 5);
    EXPECT_EQ(items().mid(0, 3), first);
    EXPECT_EQ(texts(di->topLevelItem(4)),
              (QStringList{"04 [04]", "Q-3552", "0", "4", "", "[41]Other", "c:ROW5_COL7", "c:ROW5_COL8"}));
    EXPECT_EQ(di->topLevelItem(0)->text(6), QStringLiteral("c:ROW1_COL7"));
    EXPECT_EQ(view.summary()->topLevelItem(0)->text(3), QStringLiteral("5"));

    rebuild(2, "[40]Digital Module", QStringLiteral("d:"));   // fewer: the first ones stay
    EXPECT_EQ(items(), first.mid(0, 2));
    EXPECT_EQ(texts(di->topLevelItem(1)),
              (QStringList{"01 [01]", "Q-3552", "0", "1", "", "[40]Digital Module", "d:ROW2_COL7", "d:ROW2_COL8"}));
}
