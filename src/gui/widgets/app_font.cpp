#include "gui/widgets/app_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace rigwell::gui {

QFont applicationFont()
{
    QFont font(QString::fromLatin1(kAppFontFamily), kAppFontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void drawInWholeDevicePixels()
{
    // The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING") && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

bool installApplicationFont()
{
    static const bool loaded =
        QFontDatabase::addApplicationFont(QString::fromLatin1(kAppFontFile)) >= 0;
    if (!loaded)
        return false;
    const QFont font = applicationFont();
    if (QFontInfo(font).family() != QLatin1String(kAppFontFamily))
        return false;
    QApplication::setFont(font);
    return true;
}

} // namespace rigwell::gui
