/*
 * Holds the per-scale table and carries out a scale choice. chooseDisplayScale stores the choice
 * in the session, emits the events for the check marks, column header and AO captions, rebuilds a
 * slot page and saves the choice to config.ini. chooseConfiguredScale replays that saved text at
 * load.
 */
#include "core/app/display_scale.h"

#include "core/app/app_settings.h"
#include "core/app/core_context.h"

#include <array>

namespace rigwell::app {

namespace {
// The rows are in enum order because scaleRow indexes by the enum's value. Their pictures 9, 7 and
// 8 are the ones nextScaleForPicture steps from.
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

// Walks a cycle: picture 7 (the Decimal row) gives Hexadecimal, whose 8 gives Value, whose 9 gives
// Decimal again.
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

AoCaptions aoValueCaptions(const CoreContext &core)
{
    // Below kIoWatchdogAndPowerOnSafe the chosen scale is ignored and the Decimal keys are used;
    // with no choice made yet, Decimal too.
    const bool scaled = core.state.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe;
    const ScaleRow &row = scaleRow(scaled ? core.session.ScaleChosen.value_or(DisplayScale::Decimal) : DisplayScale::Decimal);
    const QString section = QStringLiteral("ModuleSettings");
    return {core.Lng_Getkey(section, QLatin1String(row.powerOnKey)), core.Lng_Getkey(section, QLatin1String(row.safeKey))};
}

void showAoValueCaptions(CoreContext &core)
{
    const AoCaptions captions = aoValueCaptions(core);
    emit core.events.aoValueCaptionsShown(captions.powerOn, captions.safe);
}

void chooseDisplayScale(CoreContext &core, DisplayScale scale)
{
    const ScaleRow &row = scaleRow(scale);
    // Set before the events, since showAoValueCaptions reads ScaleChosen to pick its keys.
    core.session.ScaleChosen = scale;
    core.session.ScaleMode = state::Integer(row.scaleMode);
    emit core.events.displayScaleShown(scale, row.picture);
    emit core.events.valueHeaderShown(QLatin1String(row.header));
    showAoValueCaptions(core);
    // The page shows its values in the scale: built again.
    if (core.session.ControllerType == state::kTypeSlotController)
        emit core.events.slotChosen(core.session.CurrentSlot);
    // Written after every redraw; this text, such as "Hex", is what scaleFromConfigText matches at
    // the next load.
    core.iniConfig.WriteKey(kSectionMain, kKeyScale, QLatin1String(row.configText));
}

void chooseConfiguredScale(CoreContext &core)
{
    // Text that names no scale leaves the session untouched, emits nothing and writes nothing
    // back.
    if (const std::optional<DisplayScale> scale = scaleFromConfigText(configuredScale(core.iniConfig)))
        chooseDisplayScale(core, *scale);
}

} // namespace rigwell::app
