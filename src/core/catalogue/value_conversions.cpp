/*
 * Turns raw 16-bit register values into engineering-value text, and engineering values back into
 * raw values, using constant tables keyed by range-code strings. Each reading entry point finds
 * its rule with findRule, an exact first-match linear scan, and applies signed or unsigned scaling
 * before formatEngineering renders the result. Temperatures instead match the key, read as a
 * hexadecimal number, against code ranges. Writing clamps the caller's value in place, scales it
 * and rounds halves to even. The fold helpers move values between signed and unsigned 16- and
 * 32-bit ranges and report overflow as an empty optional; nothing here holds state.
 */
#include "core/catalogue/value_conversions.h"

#include "core/catalogue/fixed_text.h"
#include "core/catalogue/value_format.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace rigwell::catalogue {

namespace {

using std::string_view_literals::operator""sv;

constexpr double kSignedFullScale = 32768.0; // reading: -32768 is exactly -FS
// Unsigned rules divide the folded 0..65535 value by this, so 65535 reads as a + b and 0 reads as
// b.
constexpr double kUnsignedSpan = 65535.0;
constexpr double kWriteScale = 32767.0;      // writing: +FS gives 32767, -FS gives -32767
// Unsigned write rules scale to the whole 0..65535 span before the result is folded to a signed
// register value.
constexpr double kUnsignedWriteScale = 65535.0;
// Only the 34H17 conversion divides by this, so its raw 32767 reads as exactly 16 + 4 = 20.
constexpr double kDivisor34H17 = 32767.0;

enum class Rule { Signed, Unsigned, Decimal };

// One reading rule: signed `raw / 32768 * a`, unsigned `u / 65535 * a + b`.
struct ReadRule
{
    std::string_view key;
    // Signed and Unsigned use a and b as in the formulas above; Decimal ignores both and prints
    // the raw integer.
    Rule rule;
    double a = 0;
    double b = 0;
};

// Lookup is by whole string, so one-digit spellings, two-digit spellings and model-qualified keys
// each need their own entry. Key "08" with raw 16384 gives 16384 / 32768 x 10 = 5, shown as
// "5.000"; key "31" with raw -1 folds to 65535 and gives 65535 / 65535 x 16 + 4 = 20.
constexpr std::array kReadRules = std::to_array<ReadRule>({
    {"00"sv, Rule::Signed, 15}, {"0"sv, Rule::Signed, 15},
    {"01"sv, Rule::Signed, 50}, {"1"sv, Rule::Signed, 50}, {"1C"sv, Rule::Signed, 50},
    {"02"sv, Rule::Signed, 100}, {"2"sv, Rule::Signed, 100}, {"20"sv, Rule::Signed, 100},
    {"21"sv, Rule::Signed, 100}, {"24"sv, Rule::Signed, 100}, {"25"sv, Rule::Signed, 100},
    {"28"sv, Rule::Signed, 100}, {"29"sv, Rule::Signed, 100}, {"63"sv, Rule::Signed, 100},
    {"64"sv, Rule::Signed, 100}, {"65"sv, Rule::Signed, 100},
    {"03"sv, Rule::Signed, 500}, {"3"sv, Rule::Signed, 500}, {"0B"sv, Rule::Signed, 500},
    {"B"sv, Rule::Signed, 500},
    {"04"sv, Rule::Signed, 1}, {"4"sv, Rule::Signed, 1}, {"0A"sv, Rule::Signed, 1},
    {"A"sv, Rule::Signed, 1},
    {"05"sv, Rule::Signed, 2.5}, {"5"sv, Rule::Signed, 2.5},
    {"06"sv, Rule::Signed, 20}, {"6"sv, Rule::Signed, 20}, {"0D"sv, Rule::Signed, 20},
    {"D"sv, Rule::Signed, 20}, {"30"sv, Rule::Signed, 20}, {"36"sv, Rule::Signed, 20},
    {"34017_0D"sv, Rule::Signed, 20},
    {"07"sv, Rule::Signed, 1.25}, {"7"sv, Rule::Signed, 1.25},
    {"08"sv, Rule::Signed, 10}, {"8"sv, Rule::Signed, 10}, {"32"sv, Rule::Signed, 10},
    {"33"sv, Rule::Signed, 10},
    {"09"sv, Rule::Signed, 5}, {"9"sv, Rule::Signed, 5}, {"34"sv, Rule::Signed, 5},
    {"35"sv, Rule::Signed, 5},
    {"0C"sv, Rule::Signed, 150}, {"C"sv, Rule::Signed, 150}, {"1B"sv, Rule::Signed, 150},
    {"2B"sv, Rule::Signed, 150}, {"2D"sv, Rule::Signed, 150}, {"61"sv, Rule::Signed, 150},
    {"62"sv, Rule::Signed, 150}, {"66"sv, Rule::Signed, 150}, {"67"sv, Rule::Signed, 150},
    {"68"sv, Rule::Signed, 150}, {"69"sv, Rule::Signed, 150}, {"6A"sv, Rule::Signed, 150},
    {"6B"sv, Rule::Signed, 150}, {"70"sv, Rule::Signed, 150}, {"71"sv, Rule::Signed, 150},
    {"72"sv, Rule::Signed, 150}, {"73"sv, Rule::Signed, 150}, {"74"sv, Rule::Signed, 150},
    {"75"sv, Rule::Signed, 150}, {"76"sv, Rule::Signed, 150}, {"77"sv, Rule::Signed, 150},
    {"0E"sv, Rule::Signed, 760}, {"E"sv, Rule::Signed, 760},
    {"0F"sv, Rule::Signed, 1372}, {"F"sv, Rule::Signed, 1372},
    {"10"sv, Rule::Signed, 400},
    {"11"sv, Rule::Signed, 1000},
    {"12"sv, Rule::Signed, 1768}, {"13"sv, Rule::Signed, 1768},
    {"14"sv, Rule::Signed, 1820},
    {"15"sv, Rule::Signed, 1300},
    {"16"sv, Rule::Signed, 2320},
    {"17"sv, Rule::Signed, 800},
    {"18"sv, Rule::Signed, 200}, {"22"sv, Rule::Signed, 200}, {"26"sv, Rule::Signed, 200},
    {"2C"sv, Rule::Signed, 200}, {"2E"sv, Rule::Signed, 200}, {"2F"sv, Rule::Signed, 200},
    {"6C"sv, Rule::Signed, 200},
    {"19"sv, Rule::Signed, 900},
    {"23"sv, Rule::Signed, 600}, {"27"sv, Rule::Signed, 600}, {"2A"sv, Rule::Signed, 600},
    {"60"sv, Rule::Signed, 240},
    {"1A"sv, Rule::Unsigned, 20, 0}, {"34017_1A"sv, Rule::Unsigned, 20, 0},
    {"34028U_0"sv, Rule::Unsigned, 20, 0}, {"34024U_0"sv, Rule::Unsigned, 20, 0},
    {"31"sv, Rule::Unsigned, 16, 4}, {"34017_07"sv, Rule::Unsigned, 16, 4},
    {"34028U_1"sv, Rule::Unsigned, 16, 4}, {"34024U_1"sv, Rule::Unsigned, 16, 4},
    {"34028U_2"sv, Rule::Unsigned, 10, 0}, {"34024U_2"sv, Rule::Unsigned, 10, 0},
    {"34028U_4"sv, Rule::Unsigned, 5, 0}, {"34024U_4"sv, Rule::Unsigned, 5, 0},
    {"40"sv, Rule::Decimal},
});

// Here 07 is the 4 to 20 mA input range, not +/- 1.25 V.
constexpr std::array kReadRulesExt = std::to_array<ReadRule>({
    {"07"sv, Rule::Unsigned, 16, 4},
    {"08"sv, Rule::Signed, 10},
    {"09"sv, Rule::Signed, 5},
    {"0A"sv, Rule::Signed, 1},
    {"0B"sv, Rule::Signed, 500},
    {"0C"sv, Rule::Signed, 150},
    {"0D"sv, Rule::Signed, 20},
    {"1A"sv, Rule::Unsigned, 20, 0},
});

// Temperatures: `decimals` places, raw / 10^decimals.
struct TemperatureRule
{
    // Inclusive range of codes, compared with the two-digit key read as a hexadecimal number.
    int first;
    int last;
    int decimals;
};
// Ranges are tried in order, and the first that holds the code wins. Key "0E" is code 14, in the
// second range, so raw 2534 shows as "25.34"; key "80" gives one place, so raw 253 shows as
// "25.3".
constexpr std::array kTemperatureRules = std::to_array<TemperatureRule>({
    {0x80, 0x81, 1},
    {0x0E, 0x19, 2},
    {0x20, 0x2F, 2},
    {0x82, 0x87, 2},
});

// One writing rule: clamp to [low, high], then (value - base) / span * scale, rounded.
struct WriteRule
{
    std::string_view key;
    // Clamp limits; low also replaces a NaN input.
    double low;
    double high;
    // Subtracted before dividing by span, so "31" maps 4..20 onto 0..1.
    double base;
    double span;
    bool unsignedRegister = false; // 0..65535 in the register, folded to a signed value
};
// A key absent here, such as "1A", makes ConverValue2BitDec return 0.
constexpr std::array kWriteRules = std::to_array<WriteRule>({
    {"08"sv, -10, 10, 0, 10}, {"8"sv, -10, 10, 0, 10}, {"33"sv, -10, 10, 0, 10},
    {"09"sv, -5, 5, 0, 5}, {"9"sv, -5, 5, 0, 5}, {"35"sv, -5, 5, 0, 5},
    {"05"sv, -2.5, 2.5, 0, 2.5}, {"5"sv, -2.5, 2.5, 0, 2.5},
    {"07"sv, -1.25, 1.25, 0, 1.25}, {"7"sv, -1.25, 1.25, 0, 1.25},
    {"06"sv, -20, 20, 0, 20}, {"6"sv, -20, 20, 0, 20},
    {"30"sv, 0, 20, 0, 20}, {"36"sv, 0, 20, 0, 20},
    {"31"sv, 4, 20, 4, 16},
    {"32"sv, 0, 10, 0, 10},
    {"34"sv, 0, 5, 0, 5},
    {"34028U_0"sv, 0, 20, 0, 20, true}, {"34024U_0"sv, 0, 20, 0, 20, true},
    {"34028U_1"sv, 4, 20, 4, 16, true}, {"34024U_1"sv, 4, 20, 4, 16, true},
    {"34028U_2"sv, 0, 10, 0, 10, true}, {"34024U_2"sv, 0, 10, 0, 10, true},
    {"34028U_4"sv, 0, 5, 0, 5, true}, {"34024U_4"sv, 0, 5, 0, 5, true},
});

// Whole-string, case-sensitive comparison of a runtime key with a table key.
bool sameKey(const QString &key, std::string_view fixed)
{
    return key == latin1View(fixed);
}

// Returns the first entry whose key matches, or nullptr; each caller turns nullptr into its own
// fallback text or 0.
template <typename Table>
const typename Table::value_type *findRule(const Table &table, const QString &key)
{
    for (const auto &rule : table)
        if (sameKey(key, rule.key))
            return &rule;
    return nullptr;
}

QString applyReadRule(const ReadRule &rule, Integer raw)
{
    switch (rule.rule) {
    case Rule::Signed:
        // The Integer is promoted to double, so -32768 gives exactly -a and 32767 gives just under
        // a.
        return formatEngineering(raw / kSignedFullScale * rule.a);
    case Rule::Unsigned:
        // The raw value is folded first, so negative registers read as the top half of the
        // unsigned range.
        return formatEngineering(IntegerToUnsigned(raw) / kUnsignedSpan * rule.a + rule.b);
    case Rule::Decimal:
        break;
    }
    // Decimal rules fall through to here and print the raw value as plain signed decimal, without
    // formatEngineering.
    return QString::number(raw);
}

// Two upper-case hexadecimal digits, as the temperature keys are written.
std::optional<int> hexCode(const QString &key)
{
    // Rejects single-digit and model-qualified keys such as "E" or "34017_0D", and lower-case
    // digits, so those read "N/A" in ConverBitDec2Value_3911.
    if (key.size() != 2)
        return std::nullopt;
    int code = 0;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Key "2F" gives 2 x 16 + 15 = 47.
        code = code * 16 + digit;
    }
    return code;
}

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff < 0.5)
        return down;
    if (diff > 0.5)
        return down + 1;
    // On an exact tie, down is kept when it is even: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3,
    // odd) gives -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1;
}

} // namespace

QString ConverBitDec2Value(Integer raw, const QString &rangeCode)
{
    const ReadRule *rule = findRule(kReadRules, rangeCode);
    // A missing rule gives "N/A" here, while the Ext and 34H17 variants give an empty string.
    return rule ? applyReadRule(*rule, raw) : QStringLiteral("N/A");
}

QString ConverBitDec2ValueExt(Integer raw, const QString &rangeCode)
{
    const ReadRule *rule = findRule(kReadRulesExt, rangeCode);
    return rule ? applyReadRule(*rule, raw) : QString();
}

QString ConverBitDec2Value34H17(Integer raw, const QString &rangeCode)
{
    if (!sameKey(rangeCode, "07"sv))
        return QString();
    // Raw 0 reads 4 and raw 32767 reads 20; a negative raw folds above 32767 and reads above 20.
    return formatEngineering(IntegerToUnsigned(raw) / kDivisor34H17 * 16 + 4);
}

QString ConverBitDec2Value_3911(Integer raw, const QString &rangeCode)
{
    if (const auto code = hexCode(rangeCode)) {
        for (const TemperatureRule &rule : kTemperatureRules) {
            // The raw value is divided by 10 or 100 and shown with that many places.
            if (*code >= rule.first && *code <= rule.last)
                return formatEngineering(raw / std::pow(10.0, rule.decimals), rule.decimals);
        }
    }
    return QStringLiteral("N/A");
}

Integer ConverValue2BitDec(float &value, const QString &rangeCode)
{
    const WriteRule *rule = findRule(kWriteRules, rangeCode);
    if (!rule)
        return 0;
    // NaN fails both tests below; take it as the low limit so the result stays defined.
    if (!(value >= rule->low))
        value = static_cast<float>(rule->low);
    if (value > rule->high)
        value = static_cast<float>(rule->high);
    // After the clamp, scaled lies in -1..1 for the symmetric keys and in 0..1 for the others.
    const double scaled = (value - rule->base) / rule->span;
    // Key "08" with value 5: scaled is 0.5, and 0.5 x 32767 = 16383.5 rounds to the even 16384.
    if (!rule->unsignedRegister)
        return static_cast<Integer>(roundHalfEven(scaled * kWriteScale));
    // Rounded on the 32-bit value first, then folded: 20 mA writes 65535, that is -1.
    const auto folded =
        UnsignedToInteger(static_cast<Long>(roundHalfEven(scaled * kUnsignedWriteScale)));
    // Key "34028U_1" with value 12: (12 - 4) / 16 = 0.5, and 32767.5 rounds to 32768, which folds
    // to -32768.
    return folded.value_or(0); // the clamp keeps it in 0..65535
}

Long IntegerToUnsigned(Integer value)
{
    // -1 gives 65535, and -32768 gives 32768.
    return value < 0 ? Long(value) + 65536 : Long(value);
}

std::optional<Integer> UnsignedToInteger(Long value)
{
    // The range check comes first, so the fold below cannot leave Integer; 40000 gives 40000 -
    // 65536 = -25536.
    if (value < 0 || value > 65535)
        return std::nullopt;
    return static_cast<Integer>(value > 32767 ? value - 65536 : value);
}

double LongToUnsigned(Long value)
{
    // -1 gives 4294967295.
    return value < 0 ? double(value) + 4294967296.0 : double(value);
}

std::optional<Long> UnsignedToLong(double value)
{
    // The negated test also sends NaN to the empty result.
    if (!(value >= 0.0 && value < 4294967296.0))
        return std::nullopt;
    // Folds before rounding: 3000000000 gives -1294967296, while 2147483647.2 folds to
    // -2147483648.8, rounds to -2147483649 and fails the check below.
    const double folded = roundHalfEven(value > 2147483647.0 ? value - 4294967296.0 : value);
    if (folded < std::numeric_limits<Long>::min() || folded > std::numeric_limits<Long>::max())
        return std::nullopt;
    return static_cast<Long>(folded);
}

std::optional<Integer> SingleToInteger(float value)
{
    // NaN fails this test too.
    if (!(value >= 0.0f && value < 65536.0f))
        return std::nullopt;
    const double v = value;
    // 40000 gives -25536; 32767.2 folds to -32768.8, rounds to -32769 and is refused below.
    const double folded = roundHalfEven(v > 32767.0 ? v - 65536.0 : v);
    if (folded < std::numeric_limits<Integer>::min() || folded > std::numeric_limits<Integer>::max())
        return std::nullopt;
    return static_cast<Integer>(folded);
}

} // namespace rigwell::catalogue
