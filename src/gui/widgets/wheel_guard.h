#pragma once

class QApplication;
class QDialog;

namespace rigwell::gui {

// The wheel over a combo or spin box that does not have the focus scrolls the nearest scrolled
// area the box stands in (as desktop programs do) instead of changing the box; a box changes by the wheel only
// once the user gave it the focus (click or Tab). Boxes do not take the focus from the wheel.
// Installed once for the whole application, so boxes built later are covered too.
void installWheelGuard(QApplication &app);

// Return in a box of `dialog` presses none of its buttons: no button is the default one, and no
// button becomes it by taking the focus. For the dialogs that talk to the controller, where a
// default button would write what the user did not press.
void noDefaultButtons(QDialog &dialog);

} // namespace rigwell::gui
