#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <array>
#include <string_view>

namespace rigwell::catalogue {

// RangeText(0 To 256) as the shared state keeps it.
using RangeTextTable = std::array<QString, state::kRangeTextCount>;

struct RangeTextEntry
{
    int code;
    std::string_view text;
};

// The filled codes, ascending. Every other code has the empty text.
extern const std::array<RangeTextEntry, 84> kRangeTextEntries;

// True for a code that can index RangeText (0 to 256).
constexpr bool isRangeTextIndex(int code)
{
    return code >= 0 && code < state::kRangeTextCount;
}

// The fixed text of a code; "" for an unfilled code and for any code outside 0 to 256.
QString fixedRangeText(int code);

// Writes the fixed texts into every entry of the table (unfilled codes become "").
void fillRangeText(RangeTextTable &table);

// The table's text of a code; "" outside 0 to 256, so a bad code never indexes the table.
inline QString rangeTextAt(const RangeTextTable &table, int code)
{
    return isRangeTextIndex(code) ? table[static_cast<std::size_t>(code)] : QString();
}

} // namespace rigwell::catalogue
