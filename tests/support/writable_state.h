#pragma once

#include "core/app/core_context.h"
#include "core/state/state_replacement.h"

// The suite sets up a state as a read-out or a load would leave it; product code cannot.
namespace rigwell::state {
struct TestStateAccess
{
    static ControllerState &of(CoreContext &ctx) { return ctx.stateWriter(WriterKey()); }
};
} // namespace rigwell::state

namespace rigwell::testing {
// A state set up here counts as one a controller gave, unless a load or a Connect said where it
// came from: a save then writes it.
inline state::ControllerState &writable(CoreContext &ctx)
{
    if (ctx.session.ShownFrom == state::SessionState::Source::Nothing)
        ctx.session.ShownFrom = state::SessionState::Source::Controller;
    return state::TestStateAccess::of(ctx);
}

// A state whose every per-value field was read as 0, as a whole read-out of a controller that
// holds zeros leaves it; the set-ups then store the values that differ.
inline void readAsZero(state::ControllerState &s)
{
    s.AIFilterFIFO = 0;
    for (auto *table : {&s.DOPowerOnValue, &s.DOSafeValue})
        for (auto &slot : *table)
            for (auto &value : slot)
                value = 0;
    for (auto *table : {&s.AOPowerOnValue, &s.AOSafeValue})
        for (auto &slot : *table)
            for (auto &value : slot)
                value = 0;
    for (auto &slot : s.AIOffset)
        for (auto &value : slot)
            value = 0;
    for (auto &slot : s.ChannelEnable)
        slot.fill(0);
    for (auto &slot : s.AxisMode)
        slot.fill(0);
    for (auto *table : {&s.ChannelMode, &s.ChannelXOR, &s.LPFStatus, &s.LPFUs, &s.FreqMode})
        for (auto &slot : *table)
            slot.fill(0);
    s.DIOConfig.fill(0);
    for (auto &rec : s.SlotRec)
        rec.RangeCode.fill(0);
}

// For rigs that Connect without the handshake: the controller's first reply, after which the
// link has replaced the state shown; the rig then sets up what a whole read-out leaves.
inline void controllerAnswered(CoreContext &ctx)
{
    state::takeAnswer(writable(ctx), ctx.session);
    writable(ctx).Unread.clear();
    readAsZero(writable(ctx));
}
} // namespace rigwell::testing
