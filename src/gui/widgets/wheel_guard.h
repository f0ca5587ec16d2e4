#pragma once

class QApplication;
class QDialog;

namespace rigwell::gui {

// The wheel scrolls what it was scrolling. A gesture (turns without a pause) that began anywhere
// but over the focused combo or spin box scrolls the nearest scrolled area the pointer is in,
// whatever boxes come under the pointer as the page moves, focused or not; only a gesture begun
// with the pointer over the focused box changes that box (as desktop programs do). Boxes do not
// take the focus from the wheel. Installed once for the whole application, so boxes built later
// are covered too.
void installWheelGuard(QApplication &app);
// Ends the wheel's gesture as a pause of the hand does: the next turn begins a new one.
void pauseWheel();

// Return in a box of `dialog` presses none of its buttons: no button is the default one, and no
// button becomes it by taking the focus. For the dialogs that talk to the controller, where a
// default button would write what the user did not press.
void noDefaultButtons(QDialog &dialog);

} // namespace rigwell::gui
