#pragma once

#include "support/writable_state.h"
#include "core/app/core_context.h"
#include "core/catalogue/range_texts.h"
#include "core/state/controller_state.h"

#include <QLatin1String>

#include <algorithm>

namespace rigwell::testing {

// An off-line context as a recent controller would leave it: range texts filled, Modbus and I/O
// libraries 176.
inline void prepareOfflineContext(CoreContext &ctx)
{
    catalogue::fillRangeText(ctx.session.RangeText);
    rigwell::testing::writable(ctx).ModbusLibVersionNum = 176;
    rigwell::testing::writable(ctx).IOLibVersionNum = 176;
    ctx.session.CommunicationMode = state::kModeOffline;
}

// Eight slots, each holding `model`.
inline void fillEightSlots(state::ControllerState &s, const char *model)
{
    s.TotalSlot = 8;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        s.ModuleName[slot] = QLatin1String(model);
        s.SlotPresent[slot] = true;
    }
}

// Every slot's 32 DI counters enabled (the largest tables of a digital layout).
inline void enableAllDiCounters(state::ControllerState &s)
{
    for (auto &slot : s.ChannelEnable)
        std::fill(slot.begin(), slot.begin() + 32, state::Integer(1));
}

} // namespace rigwell::testing
