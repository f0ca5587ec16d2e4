#pragma once

#include "core/app/slot_picture.h"

#include <QPixmap>
#include <QSize>
#include <QString>

namespace rigwell::platform {
class AppPaths;
}

namespace rigwell::gui {

// The slot picture: the file beside the program when it can be read, else a drawing of our own
// of `size` pixels. None gives a null pixmap.
QPixmap slotPicture(app::SlotPicture picture, const platform::AppPaths &paths, QSize size);

// The controller body behind the slot buttons (img3431 for 1 or 4 slotCount, img3831 for 8): the
// processor part at the left, then `slotCount` slot openings, drawn at `size` pixels.
QPixmap controllerPicture(int slotCount, QSize size, int processorWidth);

} // namespace rigwell::gui
