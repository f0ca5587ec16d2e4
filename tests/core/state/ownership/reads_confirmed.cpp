// Compiled by the suite: view code reads the controller state and writes the session.
#include "core/app/core_context.h"

namespace rigwell::gui {

int shownRangeCode(CoreContext &ctx)
{
    ctx.session.CurrentSlot = 1;
    return ctx.state.SlotRec[1].RangeCode[0].valueOr(-1);
}

} // namespace rigwell::gui
