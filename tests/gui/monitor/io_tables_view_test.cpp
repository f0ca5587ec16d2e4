// The tab strip of the I/O tables shows the core's rows and follows their cell changes.
#include "gui/monitor/io_tables_view.h"
#include "core/catalogue/address_layout.h"
#include "core/catalogue/range_texts.h"
#include "core/io_tables/io_table_rows.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {

// Builds a row whose label comes from AddressLabel and whose fourth column is the offset. The
// value, tag and description start empty, so only the cells a test sets are filled.
IoTableRow row(int offset, const char *module, const char *comment)
{
    return IoTableRow{offset, io_tables::AddressLabel(offset), QLatin1String(module), QStringLiteral("0"),
                      QString::number(offset), QString(), QLatin1String(comment), QString(), QString(), std::nullopt};
}

// Row count of the model behind a list view.
int rows(const QAbstractItemView *view) { return view->model()->rowCount(); }

// Display text of one cell, read through the model rather than the view.
QString text(const QAbstractItemView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

// Every column of a row, left to right, for comparison with a whole expected row.
QStringList texts(const QAbstractItemView *view, int row)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << text(view, row, c);
    return out;
}

// Horizontal header text of a column.
QString header(const QAbstractItemView *view, int column)
{
    return view->model()->headerData(column, Qt::Horizontal).toString();
}

} // namespace

TEST(IoTablesView, TabsListsAndHeadersAsDesigned)
{
    io_tables::IoTables model;
    gui::monitor::IoTablesView view(model);
    EXPECT_EQ(view.objectName(), QStringLiteral("sstExport"));
    // Tab order: DI, DO, AI, AO, then the summary.
    const char *names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping", "lvwSummary"};
    ASSERT_EQ(view.count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.widget(i)->objectName(), QLatin1String(names[i])) << i;
    EXPECT_EQ(view.findChild<QTreeView *>(QStringLiteral("lvwAOMapping")), view.table(IoTable::AO));
    EXPECT_EQ(view.table(IoTable::AO)->model(), view.model(IoTable::AO));
    EXPECT_EQ(view.tabText(4), QStringLiteral("Summary"));

    QTreeView *di = view.table(IoTable::DI);
    // The mapping lists have 8 columns: address label first, value at column 4, tag at 6,
    // description at 7.
    ASSERT_EQ(di->model()->columnCount(), 8);
    EXPECT_EQ(header(di, 0), QStringLiteral("Address"));
    EXPECT_EQ(header(di, 7), QStringLiteral("Description"));
    EXPECT_TRUE(di->uniformRowHeights());
    ASSERT_EQ(view.summary()->model()->columnCount(), 10);
    EXPECT_EQ(header(view.summary(), 2), QStringLiteral("DI (1xxxx) address"));
    EXPECT_EQ(header(view.summary(), 9), QStringLiteral("Points"));

    // Only the analogue lists take the new value header. The DI list keeps "Value".
    view.setValueHeader(QStringLiteral("Hex"));
    EXPECT_EQ(header(view.table(IoTable::AI), 4), QStringLiteral("Hex"));
    EXPECT_EQ(header(view.table(IoTable::AO), 4), QStringLiteral("Hex"));
    EXPECT_EQ(header(di, 4), QStringLiteral("Value"));
    // The header view reads from the same model as the list, which is why the renamed header shows
    // up there.
    EXPECT_EQ(view.table(IoTable::AI)->header()->model(), view.model(IoTable::AI));
}

TEST(IoTablesView, ShowsRebuildsAndCellChanges)
{
    io_tables::IoTables model;
    gui::monitor::IoTablesView view(model);
    model.addRow(IoTable::DI, row(0, "Q-3552", "[40]Digital Module"));
    model.addRow(IoTable::DI, row(1, "Q-3552", "[40]Digital Module"));
    model.addRow(IoTable::AO, row(26, "Q-34028", "[32] +0.0 To +10.0 V"));
    model.addSummaryRow({QStringLiteral("0"), QStringLiteral("Q-3552"), QStringLiteral("00 [00]"), QStringLiteral("2"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-")});
    // Added rows stay hidden until the rebuild is announced.
    EXPECT_EQ(rows(view.table(IoTable::DI)), 0); // shown only when announced
    model.announceRebuilt();

    ASSERT_EQ(rows(view.table(IoTable::DI)), 2);
    EXPECT_EQ(rows(view.table(IoTable::DO)), 0);
    EXPECT_EQ(texts(view.table(IoTable::AO), 0),
              (QStringList{"26 [1A]", "Q-34028", "0", "26", "", "[32] +0.0 To +10.0 V", "", ""}));
    ASSERT_EQ(rows(view.summary()), 1);
    EXPECT_EQ(text(view.summary(), 0, 3), QStringLiteral("2"));

    // Single-cell setters show at once, with no announcement needed.
    model.setValue(IoTable::DI, 1, QStringLiteral("1"));
    model.setTag(IoTable::DI, 0, QStringLiteral("Pump"));
    model.setDescription(IoTable::DI, 0, QStringLiteral("Main pump"));
    model.setValue(IoTable::DI, 5, QStringLiteral("1")); // no such row: ignored
    EXPECT_EQ(text(view.table(IoTable::DI), 1, 4), QStringLiteral("1"));
    EXPECT_EQ(text(view.table(IoTable::DI), 0, 6), QStringLiteral("Pump"));
    EXPECT_EQ(text(view.table(IoTable::DI), 0, 7), QStringLiteral("Main pump"));

    // The callback receives a section and a key and returns the tag. Keys are one-based: row index
    // 1 and column index 6 become "ROW2_COL7".
    model.readTags([](const QString &section, const QString &key) {
        return section == QLatin1String("DITable") && key == QLatin1String("ROW2_COL7") ? QStringLiteral("Valve")
                                                                                        : QString();
    });
    EXPECT_EQ(text(view.table(IoTable::DI), 1, 6), QStringLiteral("Valve"));
    // The tag "Pump" is replaced by the empty string the callback returns for row 1, so reading
    // tags overwrites every row.
    EXPECT_TRUE(text(view.table(IoTable::DI), 0, 6).isEmpty());

    // Clearing also needs an announcement before the lists empty.
    model.clear();
    model.announceRebuilt();
    EXPECT_EQ(rows(view.table(IoTable::DI)), 0);
    EXPECT_EQ(rows(view.summary()), 0);
}

TEST(IoTablesView, RebuildKeepsTheRowsTheListsShow)
{
    io_tables::IoTables model;
    gui::monitor::IoTablesView view(model);
    // The view gets a size and is shown so that 200 rows overflow it and the scroll bar has a
    // range.
    view.resize(600, 240);
    view.show();
    // Each rebuild clears the model, adds the rows and a summary row, announces the rebuild, and
    // then fills tags as prefix + key.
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
    QTreeView *di = view.table(IoTable::DI);

    rebuild(200, "[40]Digital Module", QStringLiteral("a:"));
    // Row 150 is placed at the top of the list, so the scroll value becomes non-zero and is saved
    // for comparison after the rebuild.
    di->setCurrentIndex(di->model()->index(150, 0));
    di->scrollTo(di->currentIndex(), QAbstractItemView::PositionAtTop);
    const int scrolled = di->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    view.summary()->setCurrentIndex(view.summary()->model()->index(0, 3));
    // The value is set before the rebuild and is empty afterwards, because rebuilt rows start
    // without values.
    model.setValue(IoTable::DI, 2, QStringLiteral("1"));

    rebuild(200, "[41]Other", QStringLiteral("b:"));
    // The current row and the scroll position survive a rebuild with the same row count.
    EXPECT_EQ(di->currentIndex().row(), 150);
    EXPECT_EQ(di->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(view.summary()->currentIndex().row(), 0);
    // Row index 2 gives label "02 [02]" and tag keys ROW3_COL7 and ROW3_COL8, carrying the new
    // "b:" prefix.
    EXPECT_EQ(texts(di, 2), (QStringList{"02 [02]", "Q-3552", "0", "2", "", "[41]Other", "b:ROW3_COL7", "b:ROW3_COL8"}));

    rebuild(250, "[41]Other", QStringLiteral("c:"));   // more rows: the first ones are kept
    ASSERT_EQ(rows(di), 250);
    EXPECT_EQ(di->currentIndex().row(), 150);
    // Offset 249 gives label "49 [F9]": the decimal part keeps two digits, and 249 is F9 in
    // hexadecimal.
    EXPECT_EQ(texts(di, 249),
              (QStringList{"49 [F9]", "Q-3552", "0", "249", "", "[41]Other", "c:ROW250_COL7", "c:ROW250_COL8"}));
    EXPECT_EQ(text(di, 0, 6), QStringLiteral("c:ROW1_COL7"));
    EXPECT_EQ(text(view.summary(), 0, 3), QStringLiteral("250"));

    // Row 150 stays current because it is still below the new count of 160.
    rebuild(160, "[40]Digital Module", QStringLiteral("d:"));   // fewer: the first ones stay
    ASSERT_EQ(rows(di), 160);
    EXPECT_EQ(di->currentIndex().row(), 150);
    // Offset 159 gives "59 [9F]", since 159 is 9F in hexadecimal.
    EXPECT_EQ(texts(di, 159), (QStringList{"59 [9F]", "Q-3552", "0", "159", "", "[40]Digital Module", "d:ROW160_COL7",
                                           "d:ROW160_COL8"}));
}

TEST(IoTablesView, LaterWindowsReachRowsThroughTheLists)
{
    io_tables::IoTables model;
    gui::monitor::IoTablesView view(model);
    view.resize(600, 240);
    view.show();
    // Labels keep two digits: offsets 5 and 105 share "05".
    for (int offset : {5, 6, 105})
        model.addRow(IoTable::AI, row(offset, "Q-34017", "[08] -10V~+10V"));
    model.announceRebuilt();
    view.setCurrentIndex(int(IoTable::AI));
    QTreeView *ai = view.table(IoTable::AI);

    // Search by item text: the first row whose label begins with the text.
    const QModelIndexList found = ai->model()->match(ai->model()->index(0, 0), Qt::DisplayRole,
                                                     QStringLiteral("05"), 1, Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    // The match stops at the first hit, row 0, even though row 2 also starts with "05".
    EXPECT_EQ(found.front().row(), 0);
    // Hit test at a point of the list.
    const QModelIndex comment = ai->model()->index(2, 5);
    // The cell found at the centre of a cell's visual rectangle is that same cell.
    EXPECT_EQ(ai->indexAt(ai->visualRect(comment).center()), comment);
    // Column widths are the list's own.
    ai->setColumnWidth(4, 77);
    EXPECT_EQ(ai->header()->sectionSize(4), 77);
}

// Slot 1's DI/DO split was lost: the DO list shows slot 0's coils with their addresses, then one
// row saying why, then the later coils without address, each saying why where its address and
// value would stand; the summary leaves the unknown cells blank.
TEST(IoTablesView, RowsTheMapDoesNotKnowShowNoAddressAndSayWhy)
{
    // Three slots with their module models, so the address layout has three modules to place.
    state::ControllerState s;
    s.ModbusLibVersionNum = 166;
    s.IOLibVersionNum = 176;
    s.TotalSlot = 3;
    const char *models[] = {"3564", "3550", "3556"};
    for (std::size_t i = 0; i < 3; ++i) {
        s.ModuleName[i] = QLatin1String(models[i]);
        s.SlotPresent[i] = true;
    }
    // Losing slot 1's split leaves the map unable to address slot 1 and the slots after it.
    s.DIOConfig[1].lose();
    catalogue::RangeTextTable rangeText;
    catalogue::fillRangeText(rangeText);
    io_tables::IoTables model;
    gui::monitor::IoTablesView view(model);
    // Rows are built from the state, the range texts and the computed layout, then announced so
    // the lists show them.
    io_tables::buildIoTableRows(model, s, rangeText, catalogue::computeAddressLayout(s));
    model.announceRebuilt();

    const QTreeView *dout = view.table(IoTable::DO);
    // The count is written as the sum of its groups: 26 rows in all.
    ASSERT_EQ(rows(dout), 8 + 1 + 16 + 1);
    EXPECT_EQ(text(dout, 7, 0), QStringLiteral("07 [07]"));
    // The row that explains the loss has no label, shows "-" for the offset, and names the slot
    // whose split was lost.
    EXPECT_EQ(texts(dout, 8), (QStringList{"", "Q-3550", "1", "-", "", "DI/DO split of slot 1 not read back", "", ""}));
    // The first coil without an address has a blank label but still shows its offset within its
    // module, 0.
    EXPECT_EQ(texts(dout, 9), (QStringList{"", "Q-3556", "2", "0", "", "[40]Digital module", "", ""}));
    const QString why = QStringLiteral("No address: DI/DO split of slot 1 not read back");
    // The reason appears as a tooltip on both the label cell and the value cell.
    EXPECT_EQ(dout->model()->index(9, 0).data(Qt::ToolTipRole).toString(), why);
    EXPECT_EQ(dout->model()->index(9, 4).data(Qt::ToolTipRole).toString(), why);
    // An addressed row carries no tooltip at all.
    EXPECT_FALSE(dout->model()->index(7, 0).data(Qt::ToolTipRole).isValid());
    // Slot 1's summary row leaves its unknown address and point cells blank.
    EXPECT_EQ(texts(view.summary(), 1), (QStringList{"1", "Q-3550", "", "", "", "", "-", "-", "-", "-"}));
    // Slot 2's summary row still reports 16 points, but with no address.
    EXPECT_EQ(texts(view.summary(), 2), (QStringList{"2", "Q-3556", "-", "-", "", "16", "-", "-", "-", "-"}));
}
