/*
 * Derives the application font and the picture scale from the primary screen's logical DPI, using
 * 96 when there is no screen or it reports none.
 */
#include "gui/widgets/app_font.h"

#include <QApplication>
#include <QFontInfo>
#include <QScreen>

#include <cmath>

namespace rigwell::gui {

namespace {
double logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}
} // namespace

QFont applicationFont()
{
    const double dpi = logicalDpi();
    // At 120 DPI, 7.5 × 120 / 72 = 12.5 px floors to 12 px, set as 12 × 72 / 120 = 7.2 pt; the
    // 1e-6 keeps a product that lands just under a whole pixel by rounding from losing it.
    const double pixels = std::floor(kAppFontPointSize * dpi / 72.0 + 1e-6);
    QFont font(QString::fromLatin1(kAppFontFamily));
    font.setPointSizeF(pixels * 72.0 / dpi);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

double displayScale() { return logicalDpi() / 96.0; }

void drawInWholeDevicePixels()
{
    // The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING") && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

bool installApplicationFont()
{
    const QFont font = applicationFont();
    // QFontInfo names the face actually resolved, so a missing face shows up as another family.
    if (QFontInfo(font).family() != QLatin1String(kAppFontFamily))
        return false;
    QApplication::setFont(font);
    return true;
}

} // namespace rigwell::gui
