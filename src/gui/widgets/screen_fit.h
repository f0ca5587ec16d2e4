#pragma once

class QApplication;
class QScrollArea;
class QWidget;

namespace rigwell::gui {

// A top-level window on the available area of its screen (without task bars), frame included:
// one larger than the area is made as large as the area, one standing partly off it is moved
// onto it. Before the window manager has framed the window its frame is not known yet; the
// fitter below fits it again once it is.
void fitOnScreen(QWidget *window);

// Fits every top-level window and dialog of the application when it is shown, and again when the
// window manager has put its frame around it or placed it (the first moves after the show, and
// any change of the frame's size). A window the user moves later is left where the user put it.
void installWindowFitter(QApplication &app);

// Scrolls `area` to each control inside it that takes the focus, however the focus came there (a
// page brought to the front, a click, the Tab key through any control).
void scrollToFocus(QScrollArea *area);

} // namespace rigwell::gui
