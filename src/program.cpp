#include "program.h"

#include "core/app/core_context.h"
#include "gui/app/main_window.h"
#include "gui/app/start_windows.h"
#include "gui/subsystems/subsystems.h"

#include <QApplication>

#include <memory>

namespace rigwell {

int runProgram(CoreContext &ctx, const std::function<void(QWidget *)> &mainWindowChanged)
{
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
                             app::applyKind(ctx.session, kind);
                             window = std::make_unique<gui::MainWindow>(ctx);
                             subsystems = std::make_unique<gui::Subsystems>(ctx, *window);
                             if (mainWindowChanged)
                                 mainWindowChanged(window.get());
                             if (!window->Form_Load())
                                 return;
                             window->show();
                             window->showKindControls();
                             chooser->close();
                         });
        chooser->show();
    });
    splash.show();
    const int result = QApplication::exec();
    // The subsystems plug into the window and show their models in it: they end first, while
    // the window they write to still lives; both end before the context.
    if (mainWindowChanged)
        mainWindowChanged(nullptr);
    subsystems.reset();
    window.reset();
    return result;
}

} // namespace rigwell
