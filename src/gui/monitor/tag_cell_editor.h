#pragma once

#include "core/io_tables/io_tables.h"

#include <QObject>

#include <optional>

class QEvent;
class QHeaderView;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPoint;
class QTreeView;

namespace rigwell::gui::monitor {

// The cell editor of one I/O table (`txtTableDIEdit` ... `txtTableAOEdit`): a line edit laid
// over a Tag or Description cell.
// - Left button released on the table (`lvwDIMapping_MouseUp` ...): an open edit is committed
//   first; then, on a row's Tag or Description cell that is also the cell the button went down
//   on, the editor opens there with the cell's text and the caret at its end; on another cell
//   than the press's, another column, or beyond the last one, it is closed; on no row nothing
//   more happens. Other buttons do nothing here (the focus loss commits).
// - Enter commits, Esc drops the text; both give the focus back to the table.
// - Losing the focus inside the window commits; a popup (the editor's own context menu, a menu
//   of the menu bar) or another window taking it does not.
// A commit only announces the text (committed); core stores it and the model shows it.
class TagCellEditor : public QObject
{
    Q_OBJECT
public:
    TagCellEditor(QTreeView &view, io_tables::IoTable table, QObject *parent = nullptr);
    // Must run while the view is whole: it unhooks from the view and its line edit, whose
    // focus-out would otherwise reach a half-destroyed view and commit during teardown.
    ~TagCellEditor() override;

    QLineEdit *lineEdit() const { return m_edit; }
    bool isOpen() const;

    // The column under a viewport x: the first one whose left <= x <= left + width, so a pointer
    // on a border belongs to the left-hand column; -1 beyond the last.
    static int columnAt(const QHeaderView &header, int x);

signals:
    // `row` counts from 0 as the view does; `column` is MappingColumns::Tag or ::Description.
    void committed(rigwell::io_tables::IoTable table, int row, int column, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cell
    {
        int row;
        int column;
    };

    // The row and column under a viewport point (column -1 beyond the last); none off the rows.
    std::optional<Cell> cellAt(const QPoint &pos) const;
    void mouseUp(const QMouseEvent &event);
    bool keyPress(const QKeyEvent &event);
    void open(int row, int column);
    void commit();

    QTreeView &m_view;
    io_tables::IoTable m_table;
    QLineEdit *m_edit;
    std::optional<Cell> m_pending;
    std::optional<Cell> m_pressed; // where the left button went down on the view
};

} // namespace rigwell::gui::monitor
