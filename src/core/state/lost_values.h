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
class LostValues
{
public:
    template <typename Context>
    static std::function<void()> hook(Context &ctx, std::vector<ValueId> ids)
    {
        return [&ctx, ids = std::move(ids)] { ctx.stateWriter(WriterKey{}).Unknown.mark(ids); };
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
