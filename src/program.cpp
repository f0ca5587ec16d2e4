/*
 * Shows the splash, which can open a chooser that builds one ProgramWindow for the chosen
 * controller kind, and then runs the event loop. The window is owned by a local here, so it is
 * destroyed after the loop ends and while ctx still lives.
 */
#include "program.h"

#include "core/app/core_context.h"
#include "gui/app/main_window.h"
#include "gui/app/start_windows.h"
#include "gui/subsystems/program_window.h"

#include <QApplication>

#include <memory>

namespace rigwell {

int runProgram(CoreContext &ctx, const std::function<void(QWidget *)> &mainWindowChanged)
{
    std::unique_ptr<gui::ProgramWindow> program;
    gui::frmSplash splash;
    QObject::connect(&splash, &gui::frmSplash::chooserRequested, [&] {
        auto *chooser = new gui::frmChooseController;
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(chooser, &gui::frmChooseController::kindChosen, chooser,
                         [&, chooser](app::ControllerKind kind) {
                             // A choice made while a window already exists is ignored, so at most
                             // one ProgramWindow is made.
                             if (program)
                                 return;
                             program = std::make_unique<gui::ProgramWindow>(ctx, kind);
                             if (mainWindowChanged)
                                 mainWindowChanged(&program->window());
                             // If open() fails, the chooser stays open, but the window object is
                             // kept, so later choices return at the check above.
                             if (program->open())
                                 chooser->close();
                         });
        chooser->show();
    });
    splash.show();
    const int result = QApplication::exec();
    // The window and its subsystems end before the context, in their own order.
    if (mainWindowChanged)
        mainWindowChanged(nullptr);
    program.reset();
    return result;
}

} // namespace rigwell
