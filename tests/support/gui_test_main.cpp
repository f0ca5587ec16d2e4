#include "gui/widgets/app_font.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/wheel_guard.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// The offscreen screen the windows are shown on: RIGWELL_TEST_SCREEN as "<width>x<height>@<dpi>",
// else a desktop screen that holds the main window (Qt's own offscreen screen, 800x600, is lower
// than the window, which then takes the screen's height and scrolls its areas).
QByteArray offscreenPlatform(QTemporaryFile &config)
{
    QString screen = qEnvironmentVariable("RIGWELL_TEST_SCREEN");
    if (screen.isEmpty())
        screen = QStringLiteral("1920x1200@96");
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$")).match(screen);
    if (!m.hasMatch() || !config.open())
        return "offscreen";
    config.write(QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": true, "
                                "\"screens\": [{\"name\": \"OffscreenScreen\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": %3, \"logicalBaseDpi\": 96, "
                                "\"dpr\": 1}]}")
                     .arg(m.captured(1), m.captured(2), m.captured(3))
                     .toUtf8());
    config.close();
    return "offscreen:configfile=" + config.fileName().toLocal8Bit();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryFile screenConfig;
    // On a desktop session (tests/gui/app/desktop_session.sh) the windows go to its X server.
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        qputenv("QT_QPA_PLATFORM", offscreenPlatform(screenConfig));
    rigwell::gui::drawInWholeDevicePixels();
    QApplication app(argc, argv);
    // Windows are measured in the font the program uses; the layout check says when it is missing.
    rigwell::gui::installApplicationFont();
    rigwell::gui::installWindowFitter(app);
    rigwell::gui::installWheelGuard(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
