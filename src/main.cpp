/*
 * Starts the application: switches drawing to whole device pixels before the QApplication exists,
 * then gives the application its resources, window fitter, wheel guard and font. The platform
 * services are built on the stack and handed to a CoreContext, which runProgram uses until the
 * event loop ends.
 */
#include "core/app/core_context.h"
#include "core/platform/clock.h"
#include "core/platform/program_launcher.h"
#include "core/platform/serial_ports.h"
#include "core/platform/writability_probe.h"
#include "gui/platform/desktop_document_opener.h"
#include "gui/platform/qt_prompter.h"
#include "gui/resources/resources.h"
#include "gui/widgets/app_font.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/wheel_guard.h"
#include "program.h"

#include <QApplication>

using namespace rigwell;

int main(int argc, char *argv[])
{
    // Runs before the QApplication is constructed.
    gui::drawInWholeDevicePixels();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RigwellConsole"));
    gui::initResources();
    gui::installWindowFitter(app);
    gui::installWheelGuard(app);
    if (!gui::installApplicationFont())
        qWarning("The font \"%s\" is missing (Debian package fonts-dejavu-extra); texts may not fit their controls.",
                 gui::kAppFontFamily);

    // The real platform services; the main window and every subsystem take them from the context.
    const platform::AppPaths programPaths;
    // These live until main returns, so they outlast runProgram, which ends the window and the
    // subsystems that reach them through the context.
    platform::QtPrompter prompter;
    platform::SystemClock clock;
    platform::DesktopDocumentOpener documents;
    platform::CompanionLauncher programs(programPaths);
    platform::SystemSerialPorts serialPorts;
    platform::FolderWritabilityProbe writability;
    CoreContext ctx(programPaths.programFolder(),
                    Platform{prompter, clock, documents, programs, serialPorts, writability});
    // The prompter's dialogs take the main window as parent once it exists, and no parent after it
    // ends.
    return runProgram(ctx, [&prompter](QWidget *window) { prompter.setParentWidget(window); });
}
