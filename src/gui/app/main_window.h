#pragma once

#include <QMainWindow>

namespace rigwell::gui {

// Placeholder frame until the start-up sequence lands.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace rigwell::gui
