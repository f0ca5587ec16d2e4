// The cell editor of the I/O tables: where a mouse release opens, closes or commits it, and what
// Enter, Esc and the loss of focus do with the text.
#include "gui/monitor/io_tables_view.h"
#include "gui/monitor/tag_cell_editor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::MappingColumns;
using gui::monitor::IoTablesView;

namespace {

// One tableEditCommitted signal as the fixture records it. The defaulted == lets a whole vector of
// commits be compared in one EXPECT_EQ, so an extra or missing commit fails as surely as a wrong
// text.
struct Commit
{
    IoTable table;
    int row;
    int column;
    QString text;
    bool operator==(const Commit &) const = default;
};

// Lets gtest print a mismatched Commit: the table as its integer value, then row, column and the
// quoted text, so a failure names the cell that differed.
std::ostream &operator<<(std::ostream &out, const Commit &c)
{
    return out << int(c.table) << " row " << c.row << " col " << c.column << " \"" << c.text.toStdString() << '"';
}

// Rows given to each table. The "below the last row" case clicks 60 pixels under row kRows - 1,
// where the viewport holds no row.
constexpr int kRows = 5;
// Every header section gets this width, and the window is made 200 pixels wider than all columns
// together, so a click beyond the last column lands on empty viewport.
constexpr int kColumnWidth = 80;

class TagCellEditorTest : public ::testing::Test
{
protected:
    // Fills every table with kRows rows whose Tag is "tN" and Description "dN", so each test knows
    // the text an editor must open with; row 2's Tag, for example, opens as "t2". It then builds
    // the view, records every commit and shows and activates the window, since hasFocus only turns
    // true in the active window.
    TagCellEditorTest()
    {
        for (IoTable t : io_tables::kIoTables)
            for (int i = 0; i < kRows; ++i) {
                io_tables::IoTableRow row;
                row.offset = i;
                row.Tag = QStringLiteral("t%1").arg(i);
                row.Description = QStringLiteral("d%1").arg(i);
                tables.addRow(t, row);
            }
        tables.announceRebuilt();
        auto *layout = new QVBoxLayout(&window);
        view = new IoTablesView(tables);
        elsewhere = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(elsewhere);
        for (IoTable t : io_tables::kIoTables) {
            // Narrow columns and no stretch, so there is room beyond the last column.
            QHeaderView *header = view->table(t)->header();
            header->setStretchLastSection(false);
            for (int c = 0; c < MappingColumns::kCount; ++c)
                header->resizeSection(c, kColumnWidth);
        }
        // Each commit is appended here. Tests clear the list before each case and compare all of
        // it afterwards.
        QObject::connect(view, &IoTablesView::tableEditCommitted, view,
                         [this](IoTable t, int row, int column, const QString &text) {
                             commits.push_back({t, row, column, text});
                         });
        window.resize(kColumnWidth * MappingColumns::kCount + 200, 400);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    QTreeView *table(IoTable t) { return view->table(t); }
    QLineEdit *editor(IoTable t) { return view->tagEditor(t)->lineEdit(); }
    QRect cell(IoTable t, int row, int column)
    {
        return table(t)->visualRect(table(t)->model()->index(row, column));
    }
    // Brings the table to the front before clicking, so the events reach a shown viewport. The
    // point is in viewport coordinates, the same ones visualRect returns.
    void click(IoTable t, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        view->setCurrentWidget(table(t));
        QTest::mouseClick(table(t)->viewport(), button, {}, at);
    }
    // A plain left click at the cell's centre, the way every test opens an editor.
    void open(IoTable t, int row, int column) { click(t, cell(t, row, column).center()); }

    io_tables::IoTables tables;
    QWidget window;
    IoTablesView *view = nullptr;
    QLineEdit *elsewhere = nullptr;
    std::vector<Commit> commits;
};

} // namespace

TEST_F(TagCellEditorTest, OpensOverTheCellAndEnterCommitsInEveryTable)
{
    // The expected object name of each table's editor, looked up by the table's integer value.
    const char *names[] = {"txtTableDIEdit", "txtTableDOEdit", "txtTableAIEdit", "txtTableAOEdit"};
    for (IoTable t : io_tables::kIoTables) {
        SCOPED_TRACE(names[int(t)]);
        commits.clear();
        open(t, 2, MappingColumns::Tag);
        QLineEdit *edit = editor(t);
        EXPECT_EQ(edit->objectName(), QLatin1String(names[int(t)]));
        ASSERT_TRUE(view->tagEditor(t)->isOpen());
        // The editor lies exactly over the cell and starts with the stored text. The cursor sits
        // at its end: position 2 for "t2".
        EXPECT_EQ(edit->geometry(), cell(t, 2, MappingColumns::Tag));
        EXPECT_EQ(edit->text(), QStringLiteral("t2"));
        EXPECT_EQ(edit->cursorPosition(), 2);
        EXPECT_TRUE(edit->hasFocus());

        QTest::keyClicks(edit, QStringLiteral(" pump"));
        // Enter commits the whole text, "t2" plus " pump", exactly once, closes the editor and
        // gives the focus back to the table.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(commits, (std::vector<Commit>{{t, 2, MappingColumns::Tag, QStringLiteral("t2 pump")}}));
        EXPECT_FALSE(view->tagEditor(t)->isOpen());
        EXPECT_TRUE(table(t)->hasFocus());
    }
}

// The click acts on the cell it was pressed on: a release on another cell (the table moved under
// the pointer, or the pointer was dragged) opens no editor, and an open one is committed as before.
TEST_F(TagCellEditorTest, AReleaseOnAnotherCellThanThePressOpensNothing)
{
    const struct
    {
        int row;
        int column;
    } releases[] = {{4, MappingColumns::Tag}, {1, MappingColumns::Description}};
    for (const auto &r : releases) {
        SCOPED_TRACE(r.row);
        commits.clear();
        open(IoTable::DI, 0, MappingColumns::Tag);
        QTest::keyClicks(editor(IoTable::DI), QStringLiteral("!"));
        // The press falls on row 1's Tag while the release falls elsewhere. The press takes the
        // focus from the editor, which commits "t0!". The release, on a cell other than the
        // pressed one, opens nothing.
        QTest::mousePress(table(IoTable::DI)->viewport(), Qt::LeftButton, {}, cell(IoTable::DI, 1, MappingColumns::Tag).center());
        QTest::mouseRelease(table(IoTable::DI)->viewport(), Qt::LeftButton, {}, cell(IoTable::DI, r.row, r.column).center());
        EXPECT_FALSE(view->tagEditor(IoTable::DI)->isOpen());
        EXPECT_EQ(commits, (std::vector<Commit>{{IoTable::DI, 0, MappingColumns::Tag, QStringLiteral("t0!")}}));
    }
}

TEST_F(TagCellEditorTest, EscKeepsTheOldTextAndStoresNothing)
{
    open(IoTable::DO, 4, MappingColumns::Description);
    ASSERT_EQ(editor(IoTable::DO)->text(), QStringLiteral("d4"));
    QTest::keyClicks(editor(IoTable::DO), QStringLiteral("xyz"));
    // Esc drops "d4xyz". The editor closes and the focus returns to the table.
    QTest::keyClick(editor(IoTable::DO), Qt::Key_Escape);

    EXPECT_FALSE(view->tagEditor(IoTable::DO)->isOpen());
    EXPECT_TRUE(table(IoTable::DO)->hasFocus());
    // Moving the focus on finds nothing pending either.
    elsewhere->setFocus();
    EXPECT_TRUE(commits.empty());
}

TEST_F(TagCellEditorTest, LosingTheFocusInTheWindowCommitsAPopupDoesNot)
{
    open(IoTable::AI, 1, MappingColumns::Description);
    QLineEdit *edit = editor(IoTable::AI);
    QTest::keyClicks(edit, QStringLiteral("!"));

    // The editor's own context menu takes the focus for a while.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    // The focus-out is sent straight to the editor with the popup reason, as its context menu
    // would cause. The editor must stay open and commit nothing.
    QApplication::sendEvent(edit, &popup);
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(view->tagEditor(IoTable::AI)->isOpen());

    // A real loss of focus to another widget of the same window commits the pending "d1!" and
    // closes the editor.
    elsewhere->setFocus();
    EXPECT_EQ(commits, (std::vector<Commit>{{IoTable::AI, 1, MappingColumns::Description, QStringLiteral("d1!")}}));
    EXPECT_FALSE(view->tagEditor(IoTable::AI)->isOpen());
}

// A click anywhere on the table while the Tag of row 1 is being edited.
TEST_F(TagCellEditorTest, ClickWhileEditingCommitsFirstThenOpensOrCloses)
{
    // `at` is a function, so each point is worked out only after the editor has opened and the
    // header is laid out. openRow -1 means no editor may be open afterwards, and openColumn is
    // then unused.
    struct Case
    {
        const char *name;
        std::function<QPoint()> at;
        Qt::MouseButton button;
        int openRow;      // -1: closed afterwards
        int openColumn;
    };
    const IoTable t = IoTable::AO;
    QHeaderView *header = table(t)->header();
    // The left edge of a column, in viewport coordinates. The two border cases click at exactly
    // this x and expect it to count as the column on its left: at Tag's edge nothing opens, at
    // Description's edge Tag opens.
    auto left = [header](int column) { return header->sectionViewportPosition(column); };
    const Case cases[] = {
        {"Description of another row", [&] { return cell(t, 3, MappingColumns::Description).center(); },
         Qt::LeftButton, 3, MappingColumns::Description},
        {"Value column", [&] { return cell(t, 0, MappingColumns::Value).center(); }, Qt::LeftButton, -1, 0},
        {"below the last row", [&] { return cell(t, kRows - 1, MappingColumns::Tag).center() + QPoint(0, 60); },
         Qt::LeftButton, -1, 0},
        {"beyond the last column",
         [&] { return QPoint(left(MappingColumns::Description) + kColumnWidth + 20, cell(t, 0, 0).center().y()); },
         Qt::LeftButton, -1, 0},
        {"border of Comment and Tag is Comment's",
         [&] { return QPoint(left(MappingColumns::Tag), cell(t, 2, 0).center().y()); }, Qt::LeftButton, -1, 0},
        {"border of Tag and Description is Tag's",
         [&] { return QPoint(left(MappingColumns::Description), cell(t, 2, 0).center().y()); }, Qt::LeftButton, 2,
         MappingColumns::Tag},
        // The release does nothing; the press took the focus, and that committed.
        {"right button on a Tag cell", [&] { return cell(t, 3, MappingColumns::Tag).center(); }, Qt::RightButton, -1,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        commits.clear();
        open(t, 1, MappingColumns::Tag);
        ASSERT_TRUE(view->tagEditor(t)->isOpen());
        QTest::keyClicks(editor(t), QStringLiteral("+"));

        // Whatever the click hits, "t1+" is committed first. Only a left click on a Tag or
        // Description cell then opens a new editor.
        click(t, c.at(), c.button);
        EXPECT_EQ(commits, (std::vector<Commit>{{t, 1, MappingColumns::Tag, QStringLiteral("t1+")}}));
        EXPECT_EQ(view->tagEditor(t)->isOpen(), c.openRow >= 0);
        if (c.openRow >= 0) {
            // The new editor must hold the stored text of the cell it opened on, "t3" or "d3"
            // style, not the just-committed one.
            const QString original = c.openColumn == MappingColumns::Tag ? QStringLiteral("t%1").arg(c.openRow)
                                                                         : QStringLiteral("d%1").arg(c.openRow);
            EXPECT_EQ(editor(t)->text(), original);
            EXPECT_EQ(editor(t)->geometry(), cell(t, c.openRow, c.openColumn));
            // Closes the fresh editor without a commit, so the next case opens on row 1 with
            // nothing pending.
            QTest::keyClick(editor(t), Qt::Key_Escape);
        }
    }
}
