#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace rigwell::platform {
class AppPaths;
}

namespace rigwell::gui {

// The picture of a slot button.
enum class SlotPicture {
    None,       // empty slot
    Front,      // a slot that holds a module (Module_Front.gif)
    Module39x2, // a two-port communication module (Module_39x2.gif)
    Module39x4, // a four-port communication module (Module_39x4.gif)
    Alarm,      // a module that reports off-line (Module_Alerm.gif)
};

// File name of a slot picture beside the program; empty for None.
QString slotPictureFile(SlotPicture picture);

// The slot picture: the file beside the program when it can be read, else a drawing of our own
// of `size` pixels. None gives a null pixmap.
QPixmap slotPicture(SlotPicture picture, const platform::AppPaths &paths, QSize size);

// The controller body behind the slot buttons (img3431 for 1 or 4 slotCount, img3831 for 8): the
// processor part at the left, then `slotCount` slot openings, drawn at `size` pixels.
QPixmap controllerPicture(int slotCount, QSize size, int processorWidth);

} // namespace rigwell::gui
