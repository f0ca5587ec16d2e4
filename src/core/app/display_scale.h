#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// The three ways raw analog values are shown, with everything that differs between them.
using DisplayScale = state::DisplayScale;

struct ScaleRow
{
    DisplayScale scale;
    int scaleMode;          // ScaleMode
    int picture;            // picture of the toolbar's Scale button
    const char *header;     // header of the Value column of the AI and AO tables
    const char *powerOnKey; // ModuleSettings key of the AO power-on captions
    const char *safeKey;    // ModuleSettings key of the AO safe captions
    const char *configText; // config.ini Main/Scale
};

const ScaleRow &scaleRow(DisplayScale scale);

// "Val", "Dec" or "Hex" exactly; any other text chooses no scale.
std::optional<DisplayScale> scaleFromConfigText(const QString &text);

// The Scale button steps by the picture it shows: decimal to hexadecimal, hexadecimal to value,
// value to decimal, anything else to value.
DisplayScale nextScaleForPicture(int picture);

// The texts of the AO power-on and safe headings, in one place for every redraw (a scale choice,
// a language switch, a page build): those of the scale the AO boxes are shown and read in
// (decimal before one is chosen, as the boxes are read then); before IO library 155, which shows
// no such boxes, the decimal ones.
struct AoCaptions
{
    QString powerOn;
    QString safe;
};
AoCaptions aoValueCaptions(const CoreContext &core);
// The headings drawn again with them (aoValueCaptionsShown).
void showAoValueCaptions(CoreContext &core);

// The three scale handlers (mnuScaleValue_Click, mnuScaleDecimal_Click,
// mnuScaleHexadecimal_Click), in this order: ScaleChosen and ScaleMode; displayScaleShown (the
// check marks and the Scale button's picture); the Value column's header of the AI and AO tables;
// the AO power-on and safe captions (showAoValueCaptions); the slot controller's current
// page built again (slotChosen); config.ini Main/Scale.
void chooseDisplayScale(CoreContext &core, DisplayScale scale);
// The load step: the scale config.ini names, chosen as above; any other text chooses none.
void chooseConfiguredScale(CoreContext &core);

} // namespace rigwell::app
