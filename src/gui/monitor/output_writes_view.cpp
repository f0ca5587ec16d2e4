/*
 * Connects the window to the core output writes. A double click on a DO or AO table row hands that
 * row's index to the writes. The Scale Value menu mark is copied once and then followed on each
 * toggle. The three hidden test items reach the writes' test commands through the window's hooks.
 */
#include "gui/monitor/output_writes_view.h"

#include "core/monitor/output_writes.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/monitor/io_tables_view.h"

#include <QAction>
#include <QTreeView>

namespace rigwell::gui::monitor {

using io_tables::IoTable;
using rigwell::monitor::OutputWrites;

OutputWritesView::OutputWritesView(OutputWrites &writes, IoTablesView &tables, MainWindow &window,
                                   QObject *parent)
    : QObject(parent)
{
    connect(tables.table(IoTable::DO), &QTreeView::doubleClicked, this,
            [&writes](const QModelIndex &index) { writes.lvwDOMapping_DblClick(index.row()); });
    connect(tables.table(IoTable::AO), &QTreeView::doubleClicked, this,
            [&writes](const QModelIndex &index) { writes.lvwAOMapping_DblClick(index.row()); });
    QAction *scaleValue = window.menus().mnuScaleValue();
    // The writes take the mark's current state before the connection is made, so they start in
    // step even if the mark is never toggled.
    writes.setValueScaleChecked(scaleValue->isChecked());
    connect(scaleValue, &QAction::toggled, this, [&writes](bool checked) { writes.setValueScaleChecked(checked); });
    MainWindowHooks &hooks = window.hooks();
    hooks.mnuTest_Click = [&writes] { writes.mnuTest_Click(); };
    hooks.mnuTestAll_Click = [&writes] { writes.mnuTestAll_Click(); };
    hooks.mnuTestStop_Click = [&writes] { writes.mnuTestStop_Click(); };
}

} // namespace rigwell::gui::monitor
