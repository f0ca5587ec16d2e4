#include "core/app/busy_flows.h"

#include "core/app/core_context.h"

namespace rigwell::app {

bool fileActionRefused(CoreContext &core, const QString &action)
{
    if (!core.busy.isBusy())
        return false;
    core.platform.prompter.warning(
        QStringLiteral("%1 is not possible now: the controller is still being read or set. Try again when "
                       "that has finished.")
            .arg(action));
    return true;
}

} // namespace rigwell::app
