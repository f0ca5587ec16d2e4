#pragma once

#include "core/app/core_context.h"

// The suite sets up a state as a read-out or a load would leave it; product code cannot.
namespace rigwell::state {
struct TestStateAccess
{
    static ControllerState &of(CoreContext &ctx) { return ctx.stateWriter(WriterKey()); }
};
} // namespace rigwell::state

namespace rigwell::testing {
inline state::ControllerState &writable(CoreContext &ctx)
{
    return state::TestStateAccess::of(ctx);
}
} // namespace rigwell::testing
