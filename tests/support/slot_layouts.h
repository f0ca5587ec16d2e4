#pragma once

#include "core/state/controller_state.h"

#include <QLatin1String>

#include <algorithm>

namespace rigwell::testing {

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
