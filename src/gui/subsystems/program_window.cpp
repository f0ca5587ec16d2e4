/*
 * Builds the session's kind, the window and then the subsystems in that order, and ends them in
 * reverse, with the subsystems first.
 */
#include "gui/subsystems/program_window.h"

#include "core/app/core_context.h"
#include "gui/app/main_window.h"
#include "gui/subsystems/subsystems.h"

namespace rigwell::gui {

ProgramWindow::ProgramWindow(CoreContext &ctx, app::ControllerKind kind, const link_ethernet::LinkPorts &ports)
{
    app::applyKind(ctx.session, kind);
    m_window = std::make_unique<MainWindow>(ctx);
    m_subsystems = std::make_unique<Subsystems>(ctx, *m_window, ports);
}

ProgramWindow::~ProgramWindow()
{
    // The subsystems' destructor clears hooks held by the window, so the window must still exist
    // at this point.
    m_subsystems.reset();
    m_window.reset();
}

bool ProgramWindow::open()
{
    if (!m_window->Form_Load())
        return false;
    m_window->show();
    m_window->showKindControls();
    return true;
}

} // namespace rigwell::gui
