#pragma once

#include <functional>

class QWidget;

namespace rigwell {

class CoreContext;

// The program on a running QApplication: the splash, the chooser, then the main window with its
// subsystems, until the last window has closed. Everything it made has ended when it returns,
// in the order that owns things: the subsystems (which plug into the window) before the window.
// `mainWindowChanged` is told the main window once it exists and nullptr before it ends (the
// prompter's parent). Returns the event loop's exit code.
int runProgram(CoreContext &ctx, const std::function<void(QWidget *)> &mainWindowChanged = {});

} // namespace rigwell
