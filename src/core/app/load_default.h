#pragma once

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// `LoadDefault`: loads ControllerState::DefaultSettingsFile through the context's operations.
// A missing file is reported, and a refused one shown in one box by the loader; either changes
// nothing (the controller stays on line, the file shown stays). Once the file is known to load
// the link is closed; a gateway then loads the file's COM settings only. A slot controller goes
// off-line into off-line file mode (announced with the file as the mode's tool tip), loads the
// project, its COM settings when the Modbus library has them, and rebuilds the address map.
// Last, the first slot that holds a module is chosen (ControllerEvents::slotChosen).
// Edits a load dropped are said in the status box after the page.
void LoadDefault(CoreContext &core);

// The line that says a load dropped the edits: unsent ones of the controller on line, or
// unsaved ones of the file shown.
QString droppedEditsLine(bool online, const QString &loadedPath);

} // namespace rigwell::app
