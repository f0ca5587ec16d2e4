#pragma once

#include "core/catalogue/controller_setup.h"

#include <array>

class QComboBox;

namespace rigwell::gui::catalogue {

using CounterChannelCombos = std::array<QComboBox *, rigwell::catalogue::kCounterPageChannels>;

// The counter-module page's per-channel lists, one box of each per channel 0 to 7.
struct CounterPageCombos
{
    CounterChannelCombos cbo3580ChannelMode{};
    CounterChannelCombos cbo3580XOR{};
    CounterChannelCombos cbo3580LPF_Status{};
    CounterChannelCombos cbo3580FreqMode{};
};

// The lists that SetConfig sets for a slot controller. Each box is emptied first, so running the
// set-up again never doubles the items; a box keeps the position it had chosen when the new list
// still has it. No box's handlers are raised. Null boxes are skipped.
void fillCounterPageLists(const CounterPageCombos &combos);

} // namespace rigwell::gui::catalogue
