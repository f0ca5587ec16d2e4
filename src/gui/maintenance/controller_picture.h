#pragma once

#include <QWidget>

namespace rigwell::gui::maintenance {

// The front of a controller as the maintenance window's model tabs show it, drawn by the program:
// the case with its model name and LED display, the serial port COM1 and the LAN port, and the
// means of the initial mode the procedure text names, marked in red: the INIT* and GND pins of the
// 4988E, the INIT* and INIT*COM pins of the Q-3500, the DIP switch with its "Init" position of
// the QN-3500 and the 4986EX. The drawing keeps its proportions and fits the widget.
class ControllerPicture : public QWidget
{
    Q_OBJECT
public:
    enum class Model { M4988E, Q3500, QN3500, M4986EX };

    explicit ControllerPicture(Model model, QWidget *parent = nullptr);
    Model model() const { return m_model; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Model m_model;
};

} // namespace rigwell::gui::maintenance
