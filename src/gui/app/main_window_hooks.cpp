#include "gui/app/main_window_hooks.h"

#include <QCoreApplication>
#include <QDialog>

namespace rigwell::gui {

MainWindowHooks MainWindowHooks::defaults()
{
    MainWindowHooks h;
    h.stopDataLog = [] {}; // nothing logs before the data log is plugged in
    h.isLinkOpen = [] { return false; };
    // Page building runs at every start and scale change; the main window points it at its slot
    // panel.
    h.optSlot_Click = [](int) {};
    h.endProgram = [] { QCoreApplication::exit(0); };
    h.runModal = [](QDialog &dialog) { dialog.exec(); };
    return h;
}

} // namespace rigwell::gui
