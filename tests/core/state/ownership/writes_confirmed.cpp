// Must not compile: view code that stores a pick in the controller state, directly or through
// the writer.
#include "core/app/core_context.h"

namespace rigwell::gui {

void storePick(CoreContext &ctx)
{
    ctx.state.SlotRec[1].RangeCode[0] = 8;
}

void storePickThroughWriter(CoreContext &ctx)
{
    ctx.stateWriter({}).SlotRec[1].RangeCode[0] = 8;
}

} // namespace rigwell::gui
