/*
 * Matches a finished read of output power-on or safe values to its ReadBackBlock and copies the
 * reply into the controller state. A block is found by its TCP handle or by its serial pending
 * code. A read covers perSlot values for each used slot, so the reply entries for slot n start at
 * n times perSlot. storeReadBack writes coil blocks into the digital-output arrays and register
 * blocks into the analog-output arrays, then marks each slot as stored whole.
 */
#include "core/catalogue/read_back_blocks.h"

#include "core/catalogue/fixed_text.h"
#include "core/modbus/modbus_master.h"
#include "core/state/controller_state.h"
#include "core/state/lost_values.h"

#include <algorithm>

namespace rigwell::catalogue {

using modbus::ModbusMaster;
using state::ControllerState;

namespace {

int usedSlots(const ControllerState &s)
{
    // Clamped to 0..kMaxSlots, so a bad TotalSlot can neither overrun the per-slot arrays nor go
    // negative.
    return std::clamp<int>(s.TotalSlot, 0, state::kMaxSlots);
}

bool isMixedModule(const QString &model)
{
    return model == QLatin1String("3526") || model == QLatin1String("34026P");
}

} // namespace

// Linear scan over kReadBackBlocks; nullptr when no block has the handle.
const ReadBackBlock *readBackBlockOfHandle(int tcpHandle)
{
    for (const ReadBackBlock &block : kReadBackBlocks)
        if (block.tcpHandle == tcpHandle)
            return &block;
    return nullptr;
}

const ReadBackBlock *readBackBlockOfPendingCode(const QString &code)
{
    for (const ReadBackBlock &block : kReadBackBlocks)
        if (code == latin1View(block.serialCode))
            return &block;
    return nullptr;
}

int readBackQuantity(const ControllerState &s, const ReadBackBlock &block)
{
    return usedSlots(s) * block.perSlot;
}

void storeReadBack(ControllerState &s, const ReadBackBlock &block, const ModbusMaster &master, int handle)
{
    for (int slot = 0; slot < usedSlots(s); ++slot) {
        const std::size_t i = std::size_t(slot);
        const int first = slot * block.perSlot;
        if (block.coils) {
            auto &target = block.target == ReadBackTarget::DOPowerOnValue ? s.DOPowerOnValue : s.DOSafeValue;
            // Copies only the channels the module has, capped at perSlot, so the next slot's reply
            // entries are never read as this slot's.
            const int channels = std::min<int>(s.DOCount[i], block.perSlot);
            for (int ch = 0; ch < channels; ++ch)
                target[i][std::size_t(ch)] = master.CoilValue(handle, first + ch) ? 1 : 0;
            state::storedWhole(s, block.target == ReadBackTarget::DOPowerOnValue ? state::ValueKind::DOPowerOn
                                                                                 : state::ValueKind::DOSafe, slot);
            continue;
        }
        auto &target = block.target == ReadBackTarget::AOPowerOnValue ? s.AOPowerOnValue : s.AOSafeValue;
        // The mixed modules' outputs are their channels 6 and 7; the entries of their inputs are
        // stored too, as the block's whole reply, since a Set All writes them back as held.
        const bool mixed = isMixedModule(s.ModuleName[i]);
        const int from = 0;
        // Mixed modules always copy eight entries, whatever their AOCount says.
        const int to = mixed ? 8 : std::min<int>(s.AOCount[i], block.perSlot);
        for (int ch = from; ch < to; ++ch)
            target[i][std::size_t(ch)] = master.RegisterValue(handle, first + ch);
        state::storedWhole(s, block.target == ReadBackTarget::AOPowerOnValue ? state::ValueKind::AOPowerOn
                                                                             : state::ValueKind::AOSafe, slot);
    }
}

} // namespace rigwell::catalogue
