#pragma once

class QWidget;

namespace rigwell::gui {

// A top-level window on the available area of its screen (without task bars), frame included:
// one larger than the area is made as large as the area, one standing partly off it is moved
// onto it. Before the window is first shown its frame is not known yet; call again once shown.
void fitOnScreen(QWidget *window);

} // namespace rigwell::gui
