/*
 * Admission checks run before a controller flow, a state change or a file action, all read from
 * core.busy. startFlow hands back a Hold that keeps the runner busy. The other two return true
 * when they refuse, after reporting why.
 */
#include "core/app/busy_flows.h"

#include "core/app/core_context.h"

namespace rigwell::app {

namespace {
QString runningText(const BusyFlows &busy)
{
    const QString flow = busy.runningFlow();
    // runningFlow is empty when only a running wait makes the runner busy, or when the holding
    // flow has no name. Either way the generic wording is used.
    return flow.isEmpty() ? QStringLiteral("the controller is still being read or set")
                          : QStringLiteral("%1 is still running").arg(flow);
}
} // namespace

std::optional<BusyFlows::Hold> startFlow(CoreContext &core, const QString &flow)
{
    if (core.busy.isBusy()) {
        core.reportStatus(QStringLiteral(" %1 was not started: %2; nothing was sent.").arg(flow, runningText(core.busy)));
        return std::nullopt;
    }
    // The Hold moves into the optional, so the runner counts as busy until the caller's optional
    // is destroyed.
    return core.busy.hold(flow);
}

bool stateChangeRefused(CoreContext &core, const QString &action)
{
    if (!core.busy.isBusy())
        return false;
    core.reportStatus(QStringLiteral(" %1 was not started: %2; nothing was changed.").arg(action, runningText(core.busy)));
    return true;
}

bool fileActionRefused(CoreContext &core, const QString &action)
{
    if (!core.busy.isBusy())
        return false;
    // File actions refuse with a message box rather than a status line.
    core.platform.prompter.warning(
        QStringLiteral("%1 is not possible now: the controller is still being read or set. Try again when "
                       "that has finished.")
            .arg(action));
    return true;
}

} // namespace rigwell::app
