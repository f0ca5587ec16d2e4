#include "core/app/replaced_state.h"

#include "core/app/core_context.h"

namespace rigwell::app {

void showReplacedState(CoreContext &core, bool droppedPicks)
{
    ControllerEvents &e = core.events;
    emit e.aliasShown(core.state.ControllerAlias);
    for (int slot = 0; slot < state::kMaxSlots; ++slot)
        emit e.slotButtonChanged(slot, SlotPicture::None, QString());
    if (!droppedPicks)
        return;
    for (int slot = 0; slot < state::kSlotCount; ++slot)
        emit e.rangeEditsEnded(slot);
    core.reportStatus(QStringLiteral(" The unsaved edits of the file shown were dropped: another controller answered "
                                     "the Connect."));
}

} // namespace rigwell::app
