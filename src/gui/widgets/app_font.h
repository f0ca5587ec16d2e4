#pragma once

#include <QFont>

namespace rigwell::gui {

// The one font of every window. The window geometry is kept in twips drawn for an 8 pt bitmap
// sans (13 px cell at 96 DPI). DejaVu Sans Condensed (Debian's fonts-dejavu-extra) at 7.5 pt has
// that face's cap and x-height (8 and 6 px at 96 DPI) and stays within its widths (measured on
// the program's captions: 0.94 of them on average), is drawn from outlines at any size, and has
// bold and oblique faces, so the same twips hold at every DPI.
inline constexpr const char *kAppFontFamily = "DejaVu Sans Condensed";
inline constexpr double kAppFontPointSize = 7.5;

// Called before the QApplication is made. One scaling path: the program sizes windows in twips
// at the screen's logical DPI (the X server's DPI or Xft.dpi, as a desktop sets it) and the font,
// given in points, follows the same DPI. A user who turns on Qt's own scaling
// (QT_ENABLE_HIGHDPI_SCALING, QT_SCALE_FACTOR) gets Qt's path for text and controls alike.
void drawInWholeDevicePixels();

// The screen's scale against 96 DPI on the program's path (1 under Qt's own scaling, which scales
// pictures itself): pictures drawn for 96 DPI are scaled by it.
double displayScale();

// Makes the font the application's font. Returns false when the face is not installed; the
// application then keeps Qt's default font.
bool installApplicationFont();

// The application font: kAppFontPointSize, lowered to the next whole pixel at the screen's DPI so
// that no DPI draws it wider than its share of the twips (12.5 px at 120 DPI would be drawn 13).
QFont applicationFont();

} // namespace rigwell::gui
