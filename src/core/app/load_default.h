#pragma once

#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// The operations of other subsystems that loading the default settings file runs; the window
// passes its hooks. An empty entry is skipped.
struct LoadDefaultSteps
{
    std::function<void()> cmdDisconnect_Click;
    std::function<void(const QString &)> LoadProjectFile;
    std::function<void(const QString &)> LoadProjectCOMSettings;
    std::function<void()> RebuildAddressMapping;
};

// `LoadDefault`: loads ControllerState::DefaultSettingsFile. A missing file is reported and
// changes nothing. Otherwise the link is closed first; a gateway then loads the file's COM
// settings only. A slot controller goes off-line into off-line file mode (announced with the
// file as the mode's tool tip), loads the project, its COM settings when the Modbus library has
// them, and rebuilds the address map. Last, the first slot that holds a module is chosen
// (ControllerEvents::slotChosen).
void LoadDefault(CoreContext &core, const LoadDefaultSteps &steps);

} // namespace rigwell::app
