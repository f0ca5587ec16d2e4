#pragma once

#include <QObject>

namespace rigwell::files {
class DataLog;
}

namespace rigwell::gui {

class MainWindow;
namespace monitor {
class IoTablesView;
}

// The window's side of the Log menu: File, Enable and Open (menu items, the toolbar's Log button
// and its "Open Log" entry) run the core commands; the check mark of `mnuDatalogStart`, the Log
// button's picture and the "Open Log" entry follow what the data log announces. The tables'
// headings, as the window shows them, are handed to the data log whenever they change.
class DataLogView : public QObject
{
    Q_OBJECT
public:
    DataLogView(files::DataLog &dataLog, MainWindow &window, const monitor::IoTablesView &tables,
                QObject *parent = nullptr);

private:
    MainWindow &m_window;
};

} // namespace rigwell::gui
