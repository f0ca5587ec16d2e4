#pragma once

#include <QFont>

namespace rigwell::gui {

// The one font of every window. The window geometry is kept in twips drawn for a small Windows UI
// font at 96 DPI; the bitmap "MS Sans Serif" of Debian's fonts-wine has its metrics (13 px cell at
// 8 pt), so captions fit the controls they were measured for. It is read from where the package
// puts it, not bundled.
inline constexpr const char *kAppFontFamily = "MS Sans Serif";
inline constexpr int kAppFontPointSize = 8;
inline constexpr const char *kAppFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Called before the QApplication is made: windows are drawn in whole device pixels, the program
// sizing them itself at the screen's resolution (twips). The font is a set of bitmaps with no
// outlines; on a screen Qt would scale by 1.25 or 1.5 (120 or 144 DPI) its letters are drawn
// unscaled at scaled places, standing apart ("C o n n e c t").
void drawInWholeDevicePixels();

// Loads the font file and makes it the application's font. Returns false when the font is not
// there (the package is missing); the application then keeps Qt's default font.
bool installApplicationFont();

// The application font as set by installApplicationFont.
QFont applicationFont();

} // namespace rigwell::gui
