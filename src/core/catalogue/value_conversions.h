#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::catalogue {

using state::Integer;
using state::Long;

// ---- Raw register value to engineering-value text --------------------------------------------
// The range key is the channel's range code in upper-case hexadecimal ("08", "1A"; one digit
// where a table takes it) or a model-qualified key such as "34017_07" or "34028U_1". Keys are
// compared whole and with case.

// General conversion; "N/A" for a key without a rule, the decimal raw value for "40".
QString ConverBitDec2Value(Integer raw, const QString &rangeCode);
// Codes 07 to 0D and 1A, with 07 read as 4 to 20 mA; "" for any other key.
QString ConverBitDec2ValueExt(Integer raw, const QString &rangeCode);
// The 4 to 20 mA module 34H17, key "07" only (divisor 32767); "" for any other key.
QString ConverBitDec2Value34H17(Integer raw, const QString &rangeCode);
// Temperatures in tenths ("80", "81") or hundredths of a degree; "N/A" for any other key.
QString ConverBitDec2Value_3911(Integer raw, const QString &rangeCode);

// Engineering value to raw value. Clamps `value` in place to the key's limits; a key without a
// rule returns 0 and leaves `value` alone. Rounds to the nearest integer, halves to even.
Integer ConverValue2BitDec(float &value, const QString &rangeCode);

// ---- Signed and unsigned folds ---------------------------------------------------------------
// An empty result is the overflow failure; the caller decides what to do with it.

// -32768..32767 to 0..65535.
Long IntegerToUnsigned(Integer value);
// 0..65535 to -32768..32767; overflow outside 0..65535.
std::optional<Integer> UnsignedToInteger(Long value);
// -2147483648..2147483647 to 0..4294967295.
double LongToUnsigned(Long value);
// 0..4294967295 to a signed 32-bit value, rounded halves to even; overflow outside
// [0, 4294967296) or when the rounded result does not fit.
std::optional<Long> UnsignedToLong(double value);
// 0..65535 as a real number to a signed 16-bit value, rounded halves to even; overflow outside
// [0, 65536) or for a result below -32768.
std::optional<Integer> SingleToInteger(float value);

} // namespace rigwell::catalogue
