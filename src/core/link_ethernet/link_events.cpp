/*
 * Maps a slot picture to its image file name, and sets the communication mode: the key is stored,
 * any mode file is cleared, and the mode box gets the key with its Controller text.
 */
#include "core/link_ethernet/link_events.h"

#include "core/app/core_context.h"

namespace rigwell::link_ethernet {

QString slotPictureFile(SlotPicture picture)
{
    switch (picture) {
    case SlotPicture::None: return {};
    case SlotPicture::Front: return QStringLiteral("Module_Front.gif");
    case SlotPicture::Module39x2: return QStringLiteral("Module_39x2.gif");
    case SlotPicture::Module39x4: return QStringLiteral("Module_39x4.gif");
    }
    // Reached only for a value outside the listed enumerators; it gets no file.
    return {};
}

void setCommunicationMode(CoreContext &core, LinkEvents &events, const QString &key)
{
    core.state.CommunicationMode = key;
    core.state.CommunicationModeFile.clear();
    emit events.modeBoxChanged(key, core.Lng_Getkey(QStringLiteral("Controller"), key), QString());
}

} // namespace rigwell::link_ethernet
