#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <string_view>
#include <vector>

namespace rigwell::catalogue {

// Where the points that follow all slots were placed by one layout run.
struct AddressLayout
{
    int doBase = 0;          // DOTotal after the slot pass: first DI-counter clear coil
    int aiBase = 0;          // AITotal after the slot pass: first DI-counter register
    int diCounterTally = 0;  // DI-counter points placed after the slots
    int updateTimeAi = 0;    // first of the three update-time registers
    int resetCoil = 0;       // the update-time reset coil
    bool onlineBits = false; // on-line bits at DITotal + slot (Modbus library 131 on)
};

// Counts, starts, totals and the digital marker for the modules in the state: every step of an
// address-map rebuild that needs neither tables nor links. Creates the per-slot address tables
// anew; reports nothing and cannot fail on its inputs.
AddressLayout computeAddressLayout(state::ControllerState &s);

// The DI channels of a slot that count pulses and so own a clear coil and a counter register
// after all slots. One rule for the tally and the table rows, so rows never drift from offsets.
std::vector<int> diCounterChannels(const state::ControllerState &s, int slot);

// The first used slot whose layout needs a value a read lost or a read-out cut part-way did not
// read (a 3550's DI/DO split, a counter module's channel modes, an encoder's axis enables, a DI
// counter enable): the map lays its rows and every row after it out as if those were 0, so they
// are not known to be the controller's. -1 when every slot's layout is known. `what` names it.
int firstUnknownLayoutSlot(const state::ControllerState &s, QString *what = nullptr);

// Counters and clear coils of a counter module ("3580", "3584", "34084") from its channel modes.
struct CounterPoints
{
    int counters = 0;
    int coils = 0;
};
CounterPoints countCounterPoints(const QString &model,
                                 const std::array<state::Integer, 9> &channelMode);

// Every model the layout gives points to.
std::vector<QString> layoutModels();

// True for the models that the layout marks as digital (RangeCode(0) = &H40), the split module
// "3550" included.
bool isDigitalModel(const QString &model);
// Whether `model` is one of the blank-separated names of `names` (whole names only).
bool isListedModel(std::string_view names, const QString &model);

// BitMask(i) = 2^i, bit 31 the sign bit alone.
void InitBitMask(state::SessionState &s);
// n for a mask 2^n - 1 (n 0 to 16); any other value gives 0.
int MaskToBitCount(qint64 mask);
// 2^n - 1 as upper-case hexadecimal without leading zeros, n 0 to 16.
QString BitCountToMaskHex(int n);

inline constexpr state::Integer kDigitalMarker = 0x40;
inline constexpr state::Integer kCounterModeCode = 0x50;
inline constexpr state::Integer kFrequencyModeCode = 0x51;

} // namespace rigwell::catalogue
