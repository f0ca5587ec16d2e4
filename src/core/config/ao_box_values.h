#pragma once

#include "core/app/display_scale.h"
#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::config {

// The AO power-on and safe boxes of the analog page: typed text to raw register value and back,
// in the display scale in force.

// The conversion key of AO channel `channel` of a slot holding `model` with range code `code`:
// the code in upper-case hexadecimal, or "34028U_<n>" / "34024U_<n>" for the unipolar codes
// 30, 31, 32 and 34 of those two models.
QString aoConversionKey(const QString &model, int code);

// The raw value of a box's text:
//   Decimal      the number at the start of the text, rounded, halves to the even neighbour;
//   Hexadecimal  the text read as a hexadecimal number ("&H" put in front); up to four digits
//                give that 16-bit pattern (FFFF is -1);
//   Value        ConverValue2BitDec of the number at the start of the text under `key`, which
//                clamps it to the key's range (a key without a rule gives 0).
// Nothing for a text that holds no number or a value outside the 16 bits.
std::optional<state::Integer> aoBoxRaw(const QString &text, app::DisplayScale scale,
                                              const QString &key);

// The text a box shows for a raw value: the engineering value under `key`, the signed decimal
// number, or the 16-bit pattern in upper-case hexadecimal without leading zeros.
QString aoBoxText(state::Integer raw, app::DisplayScale scale, const QString &key);

// The scale a ScaleMode value names (0 value, 10 decimal, 16 hexadecimal); nothing otherwise.
std::optional<app::DisplayScale> scaleOfMode(int scaleMode);

} // namespace rigwell::config
