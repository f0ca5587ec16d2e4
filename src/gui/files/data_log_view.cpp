/*
 * Wires the data log to the main window. The constructor fills the window's hooks so the Log menu
 * commands and the stop request run on the data log. It connects the log's signals to the menu
 * check mark, the toolbar's Log picture and the Log button's Open Log entry. It also hands each
 * I/O table's headings to the log once at once and again whenever that table's model reports a
 * header change.
 */
#include "gui/files/data_log_view.h"

#include "core/files/data_log.h"
#include "core/files/mapping_export.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/monitor/io_tables_view.h"

#include <QAction>

namespace rigwell::gui {

using files::DataLog;

namespace {
// Key of the Log button's menu entry that openLogEntryEnabled turns on and off.
const QString kOpenLogKey = QStringLiteral("OpenLog");

} // namespace

DataLogView::DataLogView(DataLog &dataLog, MainWindow &window, const monitor::IoTablesView &tables,
                         QObject *parent)
    : QObject(parent), m_window(window)
{
    // The log's picture numbers go straight into the toolbar's setPicture, so both sides must
    // agree; the build fails if either changes.
    static_assert(DataLog::kPictureStopped == MainToolbar::kPictureLogOff
                  && DataLog::kPictureRunning == MainToolbar::kPictureLogOn);
    MainWindowHooks &hooks = m_window.hooks();
    // The hooks keep a reference to the data log, so it must live as long as the window can call
    // them.
    hooks.mnuDatalogFile_Click = [&dataLog] { dataLog.mnuDatalogFile_Click(); };
    hooks.mnuDatalogStart_Click = [&dataLog] { dataLog.mnuDatalogStart_Click(); };
    hooks.mnuDatalogOpen_Click = [&dataLog] { dataLog.mnuDatalogOpen_Click(); };
    hooks.stopDataLog = [&dataLog] { dataLog.stopLogging(); };

    connect(&dataLog, &DataLog::logChecked, this,
            [this](bool checked) { m_window.menus().mnuDatalogStart()->setChecked(checked); });
    connect(&dataLog, &DataLog::logPictureShown, this,
            [this](int picture) { m_window.toolbar().setPicture(MainToolbar::kLog, picture); });
    connect(&dataLog, &DataLog::openLogEntryEnabled, this, [this](bool enabled) {
        m_window.toolbar().setButtonMenuEntryEnabled(MainToolbar::kLog, kOpenLogKey, enabled);
    });

    // The headings are sent now so the log has them before any change; tables.model must give a
    // model for every table in kIoTables, as it is dereferenced here and in the connection.
    for (io_tables::IoTable table : io_tables::kIoTables) {
        const io_tables::IoTableModel *model = tables.model(table);
        dataLog.setColumnHeaders(table, files::modelHeadings(*model));
        connect(model, &QAbstractItemModel::headerDataChanged, this,
                [&dataLog, table, model] { dataLog.setColumnHeaders(table, files::modelHeadings(*model)); });
    }
}

} // namespace rigwell::gui
