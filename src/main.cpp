#include "core/app/core_context.h"
#include "core/platform/clock.h"
#include "core/platform/program_launcher.h"
#include "core/platform/serial_ports.h"
#include "core/platform/writability_probe.h"
#include "gui/app/main_window.h"
#include "gui/app/start_windows.h"
#include "gui/subsystems/subsystems.h"
#include "gui/platform/desktop_document_opener.h"
#include "gui/platform/qt_prompter.h"
#include "gui/resources/resources.h"
#include "gui/widgets/app_font.h"

#include <QApplication>

#include <memory>

using namespace rigwell;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RigwellConsole"));
    gui::initResources();
    if (!gui::installApplicationFont())
        qWarning("The font \"%s\" is missing (Debian package fonts-wine); texts may not fit their controls.",
                 gui::kAppFontFamily);

    // The real platform services; the main window and every subsystem take them from the context.
    const platform::AppPaths programPaths;
    platform::QtPrompter prompter;
    platform::SystemClock clock;
    platform::DesktopDocumentOpener documents;
    platform::CompanionLauncher programs(programPaths);
    platform::SystemSerialPorts serialPorts;
    platform::FolderWritabilityProbe writability;
    CoreContext ctx(programPaths.programFolder(),
                    Platform{prompter, clock, documents, programs, serialPorts, writability});

    std::unique_ptr<gui::MainWindow> window;
    std::unique_ptr<gui::Subsystems> subsystems;
    gui::frmSplash splash;
    QObject::connect(&splash, &gui::frmSplash::chooserRequested, [&] {
        auto *chooser = new gui::frmChooseController;
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(chooser, &gui::frmChooseController::kindChosen, chooser,
                         [&, chooser](app::ControllerKind kind) {
                             if (window)
                                 return;
                             app::applyKind(ctx.state, kind);
                             window = std::make_unique<gui::MainWindow>(ctx);
                             subsystems = std::make_unique<gui::Subsystems>(ctx, *window);
                             prompter.setParentWidget(window.get());
                             if (!window->Form_Load())
                                 return;
                             window->show();
                             window->showKindControls();
                             chooser->close();
                         });
        chooser->show();
    });
    splash.show();
    const int result = app.exec();
    // Windows go before the subsystems whose models they show, and both before the context.
    window.reset();
    subsystems.reset();
    return result;
}
