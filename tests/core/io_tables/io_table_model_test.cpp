// The I/O table models read the core's rows and tell views of every change the way a poll cycle
// makes them: one range per batch, rebuilds in place, the tables changing before they announce.
#include "core/io_tables/io_table_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Readable failures for the lists of announcements.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using namespace rigwell;
using io_tables::IoTable;
using io_tables::IoTableModel;
using io_tables::IoTableRow;
using io_tables::MappingColumns;

namespace {

// Builds a row with a fixed module and slot and the channel offset % 8; for example, row(105) has
// channel 1 and, per the first model test, the address label "05 [69]".
IoTableRow row(int offset, const char *comment = "[08] -10V~+10V")
{
    IoTableRow r;
    r.offset = offset;
    r.AddressLabel = io_tables::AddressLabel(offset);
    r.Module = QStringLiteral("Q-34017");
    r.Slot = QStringLiteral("1");
    r.Channel = QString::number(offset % 8);
    r.Comment = QLatin1String(comment);
    return r;
}

// What a model announced, in order: "changed r0,c0-r1,c1", "inserted a-b", "removed a-b", "reset",
// "header c".
class Announcements
{
public:
    // dataChanged keeps only the roles of the most recent emission, which lastRoles() returns.
    explicit Announcements(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                             m_seen.push_back(QStringLiteral("changed %1,%2-%3,%4")
                                                  .arg(tl.row()).arg(tl.column()).arg(br.row()).arg(br.column()));
                             m_roles = roles;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int a, int b) {
            m_seen.push_back(QStringLiteral("inserted %1-%2").arg(a).arg(b));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int a, int b) {
            m_seen.push_back(QStringLiteral("removed %1-%2").arg(a).arg(b));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { m_seen.push_back(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::headerDataChanged, [this](Qt::Orientation, int a, int) {
            m_seen.push_back(QStringLiteral("header %1").arg(a));
        });
    }
    // Returns the announcements collected so far and clears them, so each check sees only what
    // happened since the previous take.
    QStringList take() { return std::exchange(m_seen, {}); }
    const QList<int> &lastRoles() const { return m_roles; }

private:
    // Announcement texts in emission order.
    QStringList m_seen;
    // Roles of the latest dataChanged.
    QList<int> m_roles;
};

// Models are made after the tables they show have been filled, and Announcements is attached
// afterwards, so only later changes are recorded.
class IoTableModelTest : public ::testing::Test
{
protected:
    // Fills one table and announces the rebuild, so a model created afterwards starts with these
    // rows.
    void build(IoTable table, int rows)
    {
        tables.clear();
        for (int i = 0; i < rows; ++i)
            tables.addRow(table, row(i));
        tables.announceRebuilt();
    }
    // Every signal the model sends is checked against Qt's rules for models as it comes.
    std::unique_ptr<IoTableModel> model(IoTable table)
    {
        auto m = std::make_unique<IoTableModel>(tables, table);
        // The tester is parented to the model and deleted with it; Fatal mode aborts the test at
        // the first rule broken.
        new QAbstractItemModelTester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal, m.get());
        return m;
    }
    // Reads the display text of one cell.
    static QString text(const QAbstractItemModel &m, int r, int c) { return m.index(r, c).data().toString(); }
    // Reads the numeric role of the Value column; it is invalid when the row has no number.
    static QVariant number(const QAbstractItemModel &m, int r)
    {
        return m.index(r, MappingColumns::Value).data(IoTableModel::kValueNumberRole);
    }

    // The shared row store that the models in each test read and listen to.
    io_tables::IoTables tables;
};

} // namespace

// Rows added to the tables stay invisible to the models until announceRebuilt, which the AI model
// reports as a single insert of both rows; the AO model shows only its own table's row.
TEST_F(IoTableModelTest, ShowsTheRowsOfItsTableOnceTheRebuildIsAnnounced)
{
    auto ai = model(IoTable::AI);
    auto ao = model(IoTable::AO);
    Announcements seen(*ai);
    tables.addRow(IoTable::AI, row(0));
    tables.addRow(IoTable::AI, row(105, "[80] Counter Mode 3"));
    tables.addRow(IoTable::AO, row(3));
    EXPECT_EQ(ai->rowCount(), 0);

    tables.announceRebuilt();
    EXPECT_EQ(seen.take(), QStringList{"inserted 0-1"});
    ASSERT_EQ(ai->rowCount(), 2);
    EXPECT_EQ(ai->columnCount(), MappingColumns::kCount);
    EXPECT_EQ(ao->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < MappingColumns::kCount; ++c)
        cells << text(*ai, 1, c);
    EXPECT_EQ(cells, (QStringList{"05 [69]", "Q-34017", "1", "1", "", "[80] Counter Mode 3", "", ""}));
}

// On a rebuild, rows present before and after are changed in place by one dataChanged over all
// eight columns, and only the surplus is inserted or removed first. For example, 5 to 2 removes
// rows 2-4 and then changes rows 0-1. A persistent index into row 0 must stay valid and read the
// new comment.
TEST_F(IoTableModelTest, RebuildChangesTheSharedRowsInPlaceAndOnlyAddsOrRemovesTheRest)
{
    const struct
    {
        int from, to;
        QStringList announced;
    } cases[] = {
        {4, 4, {"changed 0,0-3,7"}},
        {2, 5, {"inserted 2-4", "changed 0,0-1,7"}},
        {5, 2, {"removed 2-4", "changed 0,0-1,7"}},
        {3, 0, {"removed 0-2"}},
        {0, 3, {"inserted 0-2"}},
    };
    for (const auto &c : cases) {
        build(IoTable::DI, c.from);
        auto di = model(IoTable::DI);
        const QPersistentModelIndex first = di->index(0, MappingColumns::Comment);
        Announcements seen(*di);
        tables.clear();
        for (int i = 0; i < c.to; ++i)
            tables.addRow(IoTable::DI, row(i, "[41] Other"));
        tables.announceRebuilt();
        EXPECT_EQ(seen.take(), c.announced) << c.from << " to " << c.to;
        EXPECT_EQ(di->rowCount(), c.to);
        if (c.from > 0 && c.to > 0) {
            // A view's current row and scroll position hang on such indexes.
            EXPECT_TRUE(first.isValid());
            EXPECT_EQ(first.data().toString(), QStringLiteral("[41] Other"));
        }
    }
}

// Between clear() and the announcement, the model keeps its old row count but reads invalid data
// for rows the tables no longer hold.
TEST_F(IoTableModelTest, RowsTheTablesDroppedBeforeAnnouncingAreReadAsEmpty)
{
    build(IoTable::AI, 3);
    auto ai = model(IoTable::AI);
    tables.clear();   // the views are told only when the rebuild ends
    EXPECT_EQ(ai->rowCount(), 3);
    EXPECT_FALSE(ai->index(2, MappingColumns::Address).data().isValid());
}

// When a ValueBatch ends, it announces a single change over the Value column, column 4, from the
// lowest to the highest written row the model knows. Rows 4 and 5 were added after the last
// announcement, so {1, 5} reports rows 1-3. Rows out of range, an empty batch and another table's
// batch announce nothing.
TEST_F(IoTableModelTest, ValueBatchIsOneChangeOverTheValueCellsOfItsRows)
{
    // Rows 0-5 in the tables; the model was told of the first 4 only.
    const struct
    {
        IoTable table;
        std::vector<int> written;
        QStringList announced;
    } cases[] = {
        {IoTable::AI, {2}, {"changed 2,4-2,4"}},
        {IoTable::AI, {3, 0, 1}, {"changed 0,4-3,4"}},
        {IoTable::AI, {1, 5}, {"changed 1,4-3,4"}},   // rows not yet announced come with the rebuild
        {IoTable::AI, {4, 5}, {}},
        {IoTable::AI, {-1, 9}, {}},                   // no such rows
        {IoTable::AI, {}, {}},
        {IoTable::AO, {1}, {}},                       // another table's batch
    };
    for (const auto &c : cases) {
        build(IoTable::AI, 4);
        auto ai = model(IoTable::AI);
        tables.addRow(IoTable::AI, row(4));
        tables.addRow(IoTable::AI, row(5));
        tables.addRow(IoTable::AO, row(0));
        tables.addRow(IoTable::AO, row(1));
        Announcements seen(*ai);
        {
            // The announcement is made when the batch is destroyed at the end of this block.
            io_tables::ValueBatch batch(tables, c.table);
            for (int r : c.written)
                batch.set(r, QStringLiteral("1.250"), 1.25);
        }
        EXPECT_EQ(seen.take(), c.announced) << c.written.size();
        if (!c.announced.isEmpty()) {
            EXPECT_TRUE(seen.lastRoles().contains(Qt::DisplayRole));
            EXPECT_TRUE(seen.lastRoles().contains(IoTableModel::kValueNumberRole));
            EXPECT_EQ(text(*ai, c.written.front(), MappingColumns::Value), QStringLiteral("1.250"));
        }
    }
}

// Only rows whose text or number differs from the stored one count, and the range runs from the
// first to the last such row. In the fourth cycle, rows 1 (number only) and 3 change, so row 2 is
// covered by "changed 1,4-3,4" although it held still.
TEST_F(IoTableModelTest, ValueBatchAnnouncesOnlyTheCellsItChanged)
{
    // A poll cycle writes every row again; most hold still, and views repaint what changed.
    const struct
    {
        std::vector<std::pair<QString, std::optional<double>>> values;
        QStringList announced;
    } cycles[] = {
        {{{"1.250", 1.25}, {"N/A", {}}, {"0.500", 0.5}, {"7", 7.0}}, {"changed 0,4-3,4"}},
        {{{"1.250", 1.25}, {"N/A", {}}, {"0.500", 0.5}, {"7", 7.0}}, {}},
        {{{"1.250", 1.25}, {"N/A", {}}, {"0.750", 0.75}, {"7", 7.0}}, {"changed 2,4-2,4"}},
        {{{"1.250", 1.25}, {"N/A", 3.0}, {"0.750", 0.75}, {"8", 8.0}}, {"changed 1,4-3,4"}},   // a number alone
    };
    build(IoTable::AI, 4);
    auto ai = model(IoTable::AI);
    Announcements seen(*ai);
    for (const auto &c : cycles) {
        {
            io_tables::ValueBatch batch(tables, IoTable::AI);
            for (int r = 0; r < int(c.values.size()); ++r)
                batch.set(r, c.values[std::size_t(r)].first, c.values[std::size_t(r)].second);
        }
        EXPECT_EQ(seen.take(), c.announced);
        EXPECT_EQ(text(*ai, 2, MappingColumns::Value), c.values[2].first);
        EXPECT_EQ(number(*ai, 1).isValid(), c.values[1].second.has_value());
    }
}

// The number role holds a double only when setValue was given one; text alone, such as "N/A",
// leaves it invalid, and columns other than Value never give a number.
TEST_F(IoTableModelTest, ValueCellGivesTheNumberItShowsBesideItsText)
{
    build(IoTable::AO, 1);
    auto ao = model(IoTable::AO);
    EXPECT_FALSE(number(*ao, 0).isValid());   // empty until the first poll

    tables.setValue(IoTable::AO, 0, QStringLiteral("-32768"), -32768.0);
    EXPECT_EQ(number(*ao, 0).typeId(), QMetaType::Double);
    EXPECT_EQ(number(*ao, 0).toDouble(), -32768.0);
    EXPECT_FALSE(ao->index(0, MappingColumns::Address).data(IoTableModel::kValueNumberRole).isValid());

    tables.setValue(IoTable::AO, 0, QStringLiteral("N/A"));
    EXPECT_EQ(text(*ao, 0, MappingColumns::Value), QStringLiteral("N/A"));
    EXPECT_FALSE(number(*ao, 0).isValid());
}

// The lookup returns the key for DOTable, so each cell shows the key it was read from; zero-based
// row 2 reads "ROW3_COL7". Loading tags announces one change over columns 6-7 of every row, and a
// tag set in the DI table announces nothing to the DO model.
TEST_F(IoTableModelTest, TagsAreChangesOverTagAndDescription)
{
    build(IoTable::DO, 3);
    auto dout = model(IoTable::DO);
    Announcements seen(*dout);
    tables.readTags([](const QString &section, const QString &key) {
        return section == QLatin1String("DOTable") ? key : QString();
    });
    EXPECT_EQ(seen.take(), QStringList{"changed 0,6-2,7"});
    EXPECT_EQ(text(*dout, 2, MappingColumns::Tag), QStringLiteral("ROW3_COL7"));
    EXPECT_EQ(text(*dout, 2, MappingColumns::Description), QStringLiteral("ROW3_COL8"));

    tables.setDescription(IoTable::DO, 1, QStringLiteral("Horn"));
    tables.setTag(IoTable::DI, 1, QStringLiteral("other table"));
    EXPECT_EQ(seen.take(), QStringList{"changed 1,6-1,7"});
    EXPECT_EQ(text(*dout, 1, MappingColumns::Description), QStringLiteral("Horn"));
}

// Setting the same header text twice succeeds both times but announces once. A column past the
// last one and the vertical orientation are refused.
TEST_F(IoTableModelTest, HeadersTakeTheLanguageAndScaleTexts)
{
    auto ai = model(IoTable::AI);
    Announcements seen(*ai);
    EXPECT_EQ(ai->headerData(MappingColumns::Address, Qt::Horizontal).toString(), QStringLiteral("Address"));
    EXPECT_EQ(ai->headerData(MappingColumns::Description, Qt::Horizontal).toString(), QStringLiteral("Description"));

    EXPECT_TRUE(ai->setHeaderData(MappingColumns::Value, Qt::Horizontal, QStringLiteral("Hex")));
    EXPECT_TRUE(ai->setHeaderData(MappingColumns::Value, Qt::Horizontal, QStringLiteral("Hex")));
    EXPECT_FALSE(ai->setHeaderData(MappingColumns::kCount, Qt::Horizontal, QStringLiteral("x")));
    EXPECT_FALSE(ai->setHeaderData(0, Qt::Vertical, QStringLiteral("x")));
    EXPECT_EQ(seen.take(), QStringList{"header 4"});
    EXPECT_EQ(ai->headerData(MappingColumns::Value, Qt::Horizontal).toString(), QStringLiteral("Hex"));
}

// The summary shows rows only after announceRebuilt, and a later rebuild replaces the earlier rows
// rather than adding to them.
TEST_F(IoTableModelTest, SummaryShowsItsRowsAfterTheRebuild)
{
    io_tables::IoSummaryModel summary(tables);
    QAbstractItemModelTester tester(&summary, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(summary.columnCount(), io_tables::kSummaryColumnCount);
    EXPECT_EQ(summary.headerData(2, Qt::Horizontal).toString(), QStringLiteral("DI (1xxxx) address"));
    EXPECT_EQ(summary.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Points"));

    auto slotRow = [](const char *slot, const char *points) {
        return io_tables::SummaryRow{QLatin1String(slot), QStringLiteral("Q-3552"), QStringLiteral("00 [00]"),
                                     QLatin1String(points), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("-")};
    };
    tables.addSummaryRow(slotRow("0", "8"));
    EXPECT_EQ(summary.rowCount(), 0);
    tables.announceRebuilt();
    ASSERT_EQ(summary.rowCount(), 1);
    EXPECT_EQ(text(summary, 0, 3), QStringLiteral("8"));

    tables.clear();
    tables.addSummaryRow(slotRow("0", "16"));
    tables.addSummaryRow(slotRow("1", "8"));
    tables.announceRebuilt();
    ASSERT_EQ(summary.rowCount(), 2);
    EXPECT_EQ(text(summary, 0, 3), QStringLiteral("16"));
    EXPECT_EQ(text(summary, 1, 0), QStringLiteral("1"));
}
