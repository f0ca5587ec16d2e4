/*
 * Maps each slot picture to the file name of its image. None, and any value outside the enum,
 * leaves the switch and gets an empty name.
 */
#include "core/app/slot_picture.h"

namespace rigwell::app {

QString slotPictureFile(SlotPicture picture)
{
    switch (picture) {
    case SlotPicture::Front:
        return QStringLiteral("Module_Front.gif");
    case SlotPicture::Module39x2:
        return QStringLiteral("Module_39x2.gif");
    case SlotPicture::Module39x4:
        return QStringLiteral("Module_39x4.gif");
    case SlotPicture::Alarm:
        return QStringLiteral("Module_Alerm.gif");
    case SlotPicture::None:
        break;
    }
    return {};
}

} // namespace rigwell::app
