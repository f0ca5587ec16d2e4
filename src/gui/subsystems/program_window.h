#pragma once

#include "core/app/controller_kind.h"
#include "core/link_ethernet/ethernet_link.h"

#include <memory>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;
class Subsystems;

// The main window with its subsystems, built and ended as the program does it: the kind applied,
// the window, then the subsystems that plug into it; at the end the subsystems first (they clear
// the window's hooks as they end), then the window. The program and everything else that wants
// the whole window (benchmarks, tools) take it from here, so that no caller can end the window
// under its subsystems. The Ethernet link takes `ports` (the controller's defaults unless a
// caller gives its own).
//
//     ProgramWindow program(ctx, kind);
//     program.window().hooks().endProgram = ...;   // what a caller changes, before open()
//     if (!program.open()) ...                      // the load step ended the program
class ProgramWindow
{
public:
    ProgramWindow(CoreContext &ctx, app::ControllerKind kind, const link_ethernet::LinkPorts &ports = {});
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    MainWindow &window() const { return *m_window; }
    Subsystems &subsystems() const { return *m_subsystems; }

    // The chooser's last step: the load step, then the window shown with its kind's controls.
    // False when the load step ended the program; the window is then not shown.
    bool open();

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Subsystems> m_subsystems;
};

} // namespace rigwell::gui
