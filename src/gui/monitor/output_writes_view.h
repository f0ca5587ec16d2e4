#pragma once

#include <QObject>

namespace rigwell::monitor {
class OutputWrites;
}

namespace rigwell::gui {
class MainWindow;
}

namespace rigwell::gui::monitor {

class IoTablesView;

// Hands the DO and AO tables' double clicks to the core writes, row for row (the views show the
// core's rows in their order), and runs the hidden test items through the window's hooks.
class OutputWritesView : public QObject
{
    Q_OBJECT
public:
    OutputWritesView(rigwell::monitor::OutputWrites &writes, IoTablesView &tables, MainWindow &window,
                     QObject *parent = nullptr);
};

} // namespace rigwell::gui::monitor
