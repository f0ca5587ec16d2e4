#pragma once

#include "core/state/controller_state.h"
#include "core/state/writer_key.h"

#include <functional>
#include <vector>

namespace rigwell::state {

// Marks values unknown after a write whose read-back got no whole answer: the one thing a flow
// may do to the controller's values without reading them, since it only takes confidence away.
// Only a read that stores a whole reply marks them known again.
//
//     const ConfirmedWrite::Setting code{name, read, LostValues::hook(ctx, {{ValueKind::RangeCode, 0, 3}})};
// A read stored a slot's block whole (power-on or safe values, offsets): the block carries only
// the module's channels, so the other channels of the row are no longer lost, only never read.
inline void storedWhole(ControllerState &s, ValueKind kind, int slot)
{
    if (!ControllerState::isSlotIndex(slot))
        return;
    const auto i = std::size_t(slot);
    const auto settle = [](auto &row) {
        for (auto &value : row)
            if (value.lost())
                value.forget();
    };
    switch (kind) {
    case ValueKind::DOPowerOn: settle(s.DOPowerOnValue[i]); break;
    case ValueKind::DOSafe: settle(s.DOSafeValue[i]); break;
    case ValueKind::AOPowerOn: settle(s.AOPowerOnValue[i]); break;
    case ValueKind::AOSafe: settle(s.AOSafeValue[i]); break;
    case ValueKind::AIOffsets: settle(s.AIOffset[i]); break;
    default: break;
    }
}

class LostValues
{
public:
    template <typename Context>
    static std::function<void()> hook(Context &ctx, std::vector<ValueId> ids)
    {
        return [&ctx, ids = std::move(ids)] { ctx.stateWriter(WriterKey{}).lose(ids); };
    }
    // The values of `count` channels of one slot from `first` (a word of enables, the axes).
    static std::vector<ValueId> channels(ValueKind kind, int slot, int first, int count)
    {
        std::vector<ValueId> ids;
        for (int ch = first; ch < first + count; ++ch)
            ids.push_back({kind, slot, ch});
        return ids;
    }
};

} // namespace rigwell::state
