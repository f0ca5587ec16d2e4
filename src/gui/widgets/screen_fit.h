#pragma once

#include <QRect>
#include <QtCore/qnamespace.h>

#include <functional>

class QApplication;
class QScrollArea;
class QWidget;

namespace rigwell::gui {

// A top-level window on the available area of its screen (without task bars), frame included:
// one larger than the area is made as large as the area, one standing partly off it is moved
// onto it. Before the window manager has framed the window its frame is not known yet; the
// fitter below fits it again once it is.
void fitOnScreen(QWidget *window);

// Where a window's client goes so that its frame stands in `area`: `client` and `frame` as the
// window system reports them now (the same rectangle while no frame is known). A frame larger
// than the area is made as large as the area; one standing partly off it is moved onto it.
QRect fitClient(const QRect &client, const QRect &frame, const QRect &area);

// How the fitter reads a window's frame: the window system's frameGeometry unless set (a test
// gives a frame that comes late, with no event).
using FrameReader = std::function<QRect(const QWidget *)>;
void setFrameReader(FrameReader reader);

// Fits every top-level window and dialog of the application when it is shown, and again when the
// window manager has put its frame around it or placed it (the first moves after the show, and
// any change of the frame's size, looked at on a short timer for two seconds after the show,
// since not every window manager tells when it has framed a window). A window the user moves
// later is left where the user put it.
void installWindowFitter(QApplication &app);

// Scrolls `area` to each control inside it that takes the focus from the keyboard or the program
// (the Tab key through any control, a page brought to the front, a shortcut); a focus taken by a
// mouse press, given back by a closing popup or by the window's return leaves the page still.
void scrollToFocus(QScrollArea *area);
// Whether a focus that came for `reason` scrolls the page to its control.
bool followsFocus(Qt::FocusReason reason);

} // namespace rigwell::gui
