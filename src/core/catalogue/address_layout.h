#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace rigwell::catalogue {

// The map's four areas, in the order of the I/O tables.
inline constexpr int kMapAreas = 4;
enum MapArea { kAreaDI = 0, kAreaDO = 1, kAreaAI = 2, kAreaAO = 3 };

// Where an area of the address map stops being known: the layout of `slot` needs a value no
// read confirmed (lost by a read or a write's read-back, or not read by a read-out cut
// part-way), so from offset `from` on the area's points have no address until a read confirms
// it. The starts and totals past it are the layout's guess.
struct LayoutGap
{
    int from = 0;
    int slot = -1;
    QString what;          // "DI/DO split of slot 2"
    bool lost = false;     // else not read
    bool trailing = false; // the slot's DI counters after all slots, not its own points
    // The short reason a row without address shows: "DI/DO split of slot 2 not read back".
    QString reason() const
    {
        return what + (lost ? QStringLiteral(" not read back") : QStringLiteral(" not read"));
    }
};

// Where the points that follow all slots were placed by one layout run.
struct AddressLayout
{
    int doBase = 0;          // DOTotal after the slot pass: first DI-counter clear coil
    int aiBase = 0;          // AITotal after the slot pass: first DI-counter register
    int diCounterTally = 0;  // DI-counter points placed after the slots
    int updateTimeAi = 0;    // first of the three update-time registers
    int resetCoil = 0;       // the update-time reset coil
    bool onlineBits = false; // on-line bits at DITotal + slot (Modbus library 131 on)
    // Per area (DI, DO, AI, AO): where the layout stops being known; nothing when it is known whole.
    std::array<std::optional<LayoutGap>, kMapAreas> unknown{};
    // The first slot whose DI counter enables are not known (from: the counters placed before it).
    std::optional<LayoutGap> unknownDiCounters;
};

// Counts, starts, totals and the digital marker for the modules in the state: every step of an
// address-map rebuild that needs neither tables nor links. Creates the per-slot address tables
// anew; reports nothing and cannot fail on its inputs.
AddressLayout computeAddressLayout(state::ControllerState &s);

// The DI channels of a slot that count pulses and so own a clear coil and a counter register
// after all slots. One rule for the tally and the table rows, so rows never drift from offsets.
std::vector<int> diCounterChannels(const state::ControllerState &s, int slot);

// Counts, starts and totals of a slot whose layout needs a value no read confirmed (a 3550's
// DI/DO split, a 34082's mode, a counter module's channel modes, an encoder's axis enables or the
// modes of its enabled axes, a DI counter enable) are the layout's guess: AddressLayout::unknown
// says, per area, from which offset on no point has an address. A value this controller's
// versions or modules never call for (or one never read, without a read-out cut part-way) is no
// such value: the map lays out as the controller does without it.

// The points a cyclic read of each area (DI, DO, AI, AO) takes from offset 0: DI its channels
// and one on-line bit per slot, the others their totals; an area the values held now do not lay
// out whole only up to its first point without address.
std::array<int, kMapAreas> pollQuantities(const state::ControllerState &s);

// The gap of `area` that `offset` lies in, as the values held now lay the map out (a value may
// have been lost since the tables were built); nothing when the point is known.
std::optional<LayoutGap> gapAt(const state::ControllerState &s, int area, int offset);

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
