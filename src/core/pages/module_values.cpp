/*
 * Maps stored module values to list positions for the counter, encoder and 34082 pages. A value
 * with no matching item yields an empty result instead of a clamped position.
 */
#include "core/pages/module_values.h"

#include "core/catalogue/controller_setup.h"
#include "core/catalogue/fixed_text.h"
#include "core/pages/page_choice.h"

namespace rigwell::pages {

namespace {

// v / d rounded to the nearest whole number, halves to the even neighbour (d > 0).
int divideRoundHalfEven(int v, int d)
{
    int q = v / d;
    int r = v % d;
    // C++ division truncates toward zero, so q and r are shifted to put r in [0, d). For example,
    // -8/16 first gives q 0, r -8, which becomes q -1, r 8.
    if (r < 0) {
        --q;
        r += d;
    }
    // For example, 40/16 gives q 2, r 8; the tie is kept at 2 because q is even. 24/16 gives q 1,
    // r 8; the tie rounds up to 2 because q is odd.
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        ++q;
    return q;
}

constexpr int k3590ModeStep = 16;

} // namespace

std::optional<int> listPosition(int value, int count)
{
    if (value < 0 || value >= count)
        return std::nullopt;
    return value;
}

QStringList counterChannelModeItems(const QString &model)
{
    QStringList items;
    for (const std::string_view item : catalogue::kCounterChannelModeItems)
        items << catalogue::toQString(item);
    if (model == QLatin1String("3584") || model == QLatin1String("34084"))
        items << QStringLiteral("A/B Phase");
    return items;
}

std::optional<int> axisModePosition(const QString &model, int axisMode)
{
    if (model == QLatin1String("3590"))
        return listPosition(divideRoundHalfEven(axisMode, k3590ModeStep), kAxisModeItems);
    if (model == QLatin1String("3593")) {
        switch (axisMode) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            // The 3593 codes are out of list order: code 3 is position 0.
            return 0;
        default:
            break;
        }
    }
    return std::nullopt;
}

int inputMode34082(int firstRangeCode)
{
    return firstRangeCode == kCounterChannelCode ? 0 : 1;
}

std::optional<ConnectModes> connectModes34082(int connectionCode)
{
    switch (connectionCode) {
    case 0:
        return ConnectModes{0, 0};
    case 1:
        return ConnectModes{1, 1};
    case 2:
        return ConnectModes{0, 1};
    case 3:
        return ConnectModes{1, 0};
    default:
        break;
    }
    return std::nullopt;
}

} // namespace rigwell::pages
