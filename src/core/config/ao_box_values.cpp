/*
 * Converts the text of an AO power-on or safe box to a raw register value and back, under the
 * display scale in force. The Value scale goes through ConverValue2BitDec when reading a box and
 * through pages::aoValueText when showing one, and scaleOfMode maps stored mode numbers to scales.
 */
#include "core/config/ao_box_values.h"

#include "core/catalogue/value_conversions.h"
#include "core/monitor/output_writes.h"
#include "core/pages/analog_rows.h"
#include "core/platform/number_text.h"

#include <limits>

namespace rigwell::config {

QString aoConversionKey(const QString &model, int code)
{
    // The two mixed models never carry the unipolar keys.
    return pages::aoValueKey(model, code, false);
}

std::optional<state::Integer> aoBoxRaw(const QString &text, app::DisplayScale scale,
                                              const QString &key)
{
    switch (scale) {
    case app::DisplayScale::Decimal: {
        const std::optional<double> number = platform::leadingNumberIfAny(text);
        if (!number)
            return std::nullopt;
        const double rounded = platform::roundHalfEven(*number);
        // Checked after rounding, so 32767.5 becomes 32768 and is refused.
        if (rounded < std::numeric_limits<state::Integer>::min()
            || rounded > std::numeric_limits<state::Integer>::max())
            return std::nullopt;
        return state::Integer(rounded);
    }
    case app::DisplayScale::Hexadecimal: {
        const std::optional<double> number = monitor::typedNumber(QStringLiteral("&H") + text.trimmed());
        if (!number || *number > 0xFFFF)
            return std::nullopt;
        // Goes through quint16 first: hexadecimal FFFF is 65535 and becomes -1, and hexadecimal
        // 8000 becomes -32768.
        return state::Integer(quint16(*number));
    }
    case app::DisplayScale::Value: {
        const std::optional<double> number = platform::leadingNumberIfAny(text);
        if (!number)
            return std::nullopt;
        // The clamp acts on this local copy only; the box's text is not changed here.
        float value = float(*number);
        return catalogue::ConverValue2BitDec(value, key);
    }
    }
    // Reached only for a scale value outside the three enumerators.
    return std::nullopt;
}

QString aoBoxText(state::Integer raw, app::DisplayScale scale, const QString &key)
{
    return pages::aoValueText(raw, key, scale);
}

std::optional<app::DisplayScale> scaleOfMode(int scaleMode)
{
    switch (scaleMode) {
    case state::kScaleValue: return app::DisplayScale::Value;
    case state::kScaleDecimal: return app::DisplayScale::Decimal;
    case state::kScaleHex: return app::DisplayScale::Hexadecimal;
    default: return std::nullopt;
    }
}

} // namespace rigwell::config
