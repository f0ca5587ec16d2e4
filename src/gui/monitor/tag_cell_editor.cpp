/*
 * Turns clicks on a tree view's Tag and Description cells into an in-place line edit, and reports
 * the typed text through the committed signal. One event filter watches two objects. On the view's
 * viewport, a left press records the cell in m_pressed, and the release compares that cell with
 * the one under the pointer before open() runs. On the line edit, key presses and focus loss lead
 * to commit(). m_pending holds the cell being edited from open() until commit() or Esc clears it,
 * and commit() only emits while the editor is visible and a cell is pending.
 */
#include "gui/monitor/tag_cell_editor.h"

#include "core/io_tables/io_table_model.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeView>

#include <utility>

namespace rigwell::gui::monitor {

using io_tables::MappingColumns;

TagCellEditor::TagCellEditor(QTreeView &view, io_tables::IoTable table, QObject *parent)
    : QObject(parent), m_view(view), m_table(table), m_edit(new QLineEdit(view.viewport()))
{
    // Indexed by the table's value, so the IoTable passed in must convert to 0..3.
    static const char *const names[] = {"txtTableDIEdit", "txtTableDOEdit", "txtTableAIEdit", "txtTableAOEdit"};
    m_edit->setObjectName(QLatin1String(names[int(table)]));
    // The cell's own height leaves no room for a frame.
    m_edit->setFrame(false);
    // Hidden means closed: isOpen() reads nothing but this visibility.
    m_edit->hide();
    m_edit->installEventFilter(this);
    // Both filters are removed again in the destructor.
    m_view.viewport()->installEventFilter(this);
}

TagCellEditor::~TagCellEditor()
{
    m_edit->removeEventFilter(this);
    m_view.viewport()->removeEventFilter(this);
}

bool TagCellEditor::isOpen() const
{
    return !m_edit->isHidden();
}

int TagCellEditor::columnAt(const QHeaderView &header, int x)
{
    // Sections are scanned in logical order and hidden ones are skipped. With column 0 at x 0 and
    // width 100, and column 1 at x 100 and width 50, x = 100 gives 0, x = 150 gives 1 and x = 151
    // gives -1.
    for (int column = 0; column < header.count(); ++column) {
        if (header.isSectionHidden(column))
            continue;
        const int left = header.sectionViewportPosition(column);
        if (left <= x && x <= left + header.sectionSize(column))
            return column;
    }
    return -1;
}

bool TagCellEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.viewport()) {
        // The second press of a double click arrives as a double-click event, so it must also
        // record the press or the following release would open nothing.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto &press = *static_cast<QMouseEvent *>(event);
            if (press.button() == Qt::LeftButton)
                m_pressed = cellAt(press.position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            mouseUp(*static_cast<QMouseEvent *>(event));
        }
        // Viewport events are always passed on, so the view still selects rows itself.
        return false;
    }
    if (watched == m_edit) {
        // keyPress() consumes only Enter and Esc; all other keys reach the line edit.
        if (event->type() == QEvent::KeyPress)
            return keyPress(*static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // For these two reasons the editor stays open with its cell still pending.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                commit();
        }
    }
    return false;
}

void TagCellEditor::mouseUp(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton)
        return;
    // The open cell is committed before the new cell is examined, so its signal comes first.
    if (isOpen())
        commit();
    // The click acts on the cell it was pressed on: a release elsewhere (the table or the page
    // moved under the pointer, or the pointer was dragged) opens nothing.
    const std::optional<Cell> pressed = std::exchange(m_pressed, std::nullopt);
    const std::optional<Cell> hit = cellAt(event.position().toPoint());
    if (!hit)
        return;
    // A column of -1 (beyond the last column) fails the Tag/Description test and closes the
    // editor.
    if (!pressed || pressed->row != hit->row || pressed->column != hit->column
        || (hit->column != MappingColumns::Tag && hit->column != MappingColumns::Description)) {
        m_edit->hide();
        return;
    }
    open(hit->row, hit->column);
}

std::optional<TagCellEditor::Cell> TagCellEditor::cellAt(const QPoint &pos) const
{
    const QHeaderView &header = *m_view.header();
    // The row from y alone: the view's own hit test fails beyond the last column.
    const QModelIndex hit = m_view.indexAt(QPoint(header.sectionViewportPosition(header.logicalIndex(0)), pos.y()));
    if (!hit.isValid())
        return std::nullopt;
    return Cell{hit.row(), columnAt(header, pos.x())};
}

bool TagCellEditor::keyPress(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // commit() hides the editor, so the focus loss that follows finds it closed and emits
        // nothing more.
        commit();
        m_view.setFocus();
        return true;
    case Qt::Key_Escape:
        // Cleared before the editor loses the focus, so that loss finds nothing to store.
        m_pending.reset();
        m_edit->hide();
        m_view.setFocus();
        return true;
    default:
        return false;
    }
}

void TagCellEditor::open(int row, int column)
{
    const QModelIndex index = m_view.model()->index(row, column);
    const QString text = index.data().toString();
    // Marks the cell that commit() will report; the geometry makes the edit cover exactly that
    // cell.
    m_pending = Cell{row, column};
    m_edit->setText(text);
    m_edit->setGeometry(m_view.visualRect(index));
    m_edit->show();
    m_edit->raise();
    m_edit->setFocus();
    m_edit->setCursorPosition(int(text.size()));
}

void TagCellEditor::commit()
{
    if (!isOpen() || !m_pending)
        return;
    const Cell cell = *m_pending;
    // Cleared before emitting, so a re-entrant commit() reached from a connected slot finds
    // nothing pending and cannot emit twice.
    m_pending.reset();
    emit committed(m_table, cell.row, cell.column, m_edit->text());
    // Hidden only after the emit, so the text is read while the edit still holds it.
    m_edit->hide();
}

} // namespace rigwell::gui::monitor
