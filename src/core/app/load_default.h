#pragma once

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// `LoadDefault`: loads ControllerState::DefaultSettingsFile through the context's operations.
// A missing file is reported and changes nothing. Otherwise the link is closed first; a gateway then loads the file's COM
// settings only. A slot controller goes off-line into off-line file mode (announced with the
// file as the mode's tool tip), loads the project, its COM settings when the Modbus library has
// them, and rebuilds the address map. Last, the first slot that holds a module is chosen
// (ControllerEvents::slotChosen).
void LoadDefault(CoreContext &core);

} // namespace rigwell::app
