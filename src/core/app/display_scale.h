#pragma once

#include <QString>

#include <optional>

namespace rigwell::app {

// The three ways raw analog values are shown, with everything that differs between them.
enum class DisplayScale { Value, Decimal, Hexadecimal };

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

} // namespace rigwell::app
