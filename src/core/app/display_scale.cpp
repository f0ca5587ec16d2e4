#include "core/app/display_scale.h"

#include "core/state/controller_state.h"

#include <array>

namespace rigwell::app {

namespace {
constexpr std::array<ScaleRow, 3> kRows{{
    {DisplayScale::Value, state::kScaleValue, 9, "Value", "PowerOnValue", "SafeValue", "Val"},
    {DisplayScale::Decimal, state::kScaleDecimal, 7, "Dec", "PowerOnDec", "SafeDec", "Dec"},
    {DisplayScale::Hexadecimal, state::kScaleHex, 8, "Hex", "PowerOnHex", "SafeHex", "Hex"},
}};
} // namespace

const ScaleRow &scaleRow(DisplayScale scale) { return kRows[static_cast<int>(scale)]; }

std::optional<DisplayScale> scaleFromConfigText(const QString &text)
{
    for (const ScaleRow &row : kRows) {
        if (text == QLatin1String(row.configText))
            return row.scale;
    }
    return std::nullopt;
}

DisplayScale nextScaleForPicture(int picture)
{
    switch (picture) {
    case 7:
        return DisplayScale::Hexadecimal;
    case 8:
        return DisplayScale::Value;
    case 9:
        return DisplayScale::Decimal;
    default:
        return DisplayScale::Value;
    }
}

} // namespace rigwell::app
