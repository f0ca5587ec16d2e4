#pragma once

#include "core/modbus/request_handles.h"
#include "core/state/controller_state.h"

#include <QString>

#include <array>
#include <string_view>

namespace rigwell::modbus {
class ModbusMaster;
}

namespace rigwell::catalogue {

enum class ReadBackTarget { DOPowerOnValue, DOSafeValue, AOPowerOnValue, AOSafeValue };

// One block of power-on or safe values: all slots at once, slot s from first + s x perSlot.
struct ReadBackBlock
{
    ReadBackTarget target;
    int tcpHandle;                // request handle on `Modbus`; on `mbRTU` all use kSingleRead
    std::string_view serialCode;  // pending code of `mbRTU` while the block is read
    bool coils;                   // read coils, else holding registers
    int firstAddress;
    int perSlot;                  // 32 coils or 8 registers per slot
};

// The four blocks in the order they are read.
inline constexpr std::array<ReadBackBlock, 4> kReadBackBlocks{{
    {ReadBackTarget::DOPowerOnValue, modbus::tcp_handle::kReadBackDOPowerOn, "-5", true, 320, 32},
    {ReadBackTarget::DOSafeValue, modbus::tcp_handle::kReadBackDOSafe, "-2", true, 576, 32},
    {ReadBackTarget::AOPowerOnValue, modbus::tcp_handle::kReadBackAOPowerOn, "-3", false, 320, 8},
    {ReadBackTarget::AOSafeValue, modbus::tcp_handle::kReadBackAOSafe, "-4", false, 384, 8},
}};

// Every read-back runs once; its period only matters to the master.
inline constexpr int kReadBackPeriodMs = 700;
// The fixed blocks hold eight slots.

const ReadBackBlock *readBackBlockOfHandle(int tcpHandle);
const ReadBackBlock *readBackBlockOfPendingCode(const QString &code);

// Items of a block for the current slot count (0 when there is nothing to read).
int readBackQuantity(const state::ControllerState &s, const ReadBackBlock &block);

// Stores a successful reply of `block`, read with `handle` on `master`, into its target: per slot
// the DO channels 0 to DOCount - 1, or the AO channels 0 to AOCount - 1; on "3526" and "34026P"
// (whose outputs sit at positions 6 and 7) only AO channels 6 and 7.
void storeReadBack(state::ControllerState &s, const ReadBackBlock &block,
                   const modbus::ModbusMaster &master, int handle);

} // namespace rigwell::catalogue
