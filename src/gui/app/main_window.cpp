#include "gui/app/main_window.h"

namespace rigwell::gui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("RigwellConsole"));
    resize(1024, 720);
}

} // namespace rigwell::gui
