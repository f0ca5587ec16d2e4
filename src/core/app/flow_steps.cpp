/*
 * Builds and runs the controller flows. FlowSteps collects named steps, pauses and groups that are
 * declared late, and FlowRunner admits a flow through startFlow, walks its items recursively and
 * records each body's StepEnd in a FlowEnd. The abort token is checked before every item, and a
 * step's settles name marks earlier unknown steps as known. run then composes the single status
 * line.
 */
#include "core/app/flow_steps.h"

#include "core/app/core_context.h"

#include <algorithm>

namespace rigwell::app {

FlowSteps &FlowSteps::step(const QString &name, Body body)
{
    m_items.append({name, std::move(body)});
    return *this;
}

FlowSteps &FlowSteps::pause(int ms)
{
    // A pause item has no body; runSteps recognises it by pauseMs being above zero.
    m_items.append({QStringLiteral("pause"), {}, ms});
    return *this;
}

FlowSteps &FlowSteps::group(const QString &name, std::function<FlowSteps()> declare)
{
    m_items.append({name, {}, 0, std::move(declare)});
    return *this;
}

bool FlowEnd::confirmed() const
{
    // For example, Confirmed plus a settled Unknown gives true, while any Refused or unsettled
    // Unknown step gives false.
    return !cancelled && !stopped
           && std::all_of(steps.begin(), steps.end(),
                          [](const Ran &r) { return r.outcome == StepOutcome::Confirmed || r.settled; });
}

int FlowEnd::count(StepOutcome outcome) const
{
    // Settled steps are not counted under their outcome.
    return int(std::count_if(steps.begin(), steps.end(), [&](const Ran &r) { return r.outcome == outcome && !r.settled; }));
}

namespace {
// A lost answer no read-back settled yet, named before the cancel that leaves it unknown.
QString openUnknown(const FlowEnd &end)
{
    for (const FlowEnd::Ran &r : end.steps) {
        if (r.outcome == StepOutcome::Unknown && !r.settled)
            return r.problem + QStringLiteral("; ");
    }
    return {};
}
} // namespace

// By default the pause waits on the shared abort token; setPause replaces this.
FlowRunner::FlowRunner(CoreContext &ctx)
    : m_ctx(ctx), m_pause([&ctx](int ms) { return platform::pause(ctx.abort, ms); })
{
}

std::optional<BusyFlows::Hold> FlowRunner::admit(const QString &flow)
{
    return startFlow(m_ctx, flow);
}

std::optional<FlowEnd> FlowRunner::start(Flow &flow)
{
    // The hold lives until run returns, so admission covers the whole run.
    const std::optional<BusyFlows::Hold> hold = admit(flow.name);
    if (!hold)
        return std::nullopt;
    return run(flow);
}

FlowEnd FlowRunner::run(Flow &flow)
{
    FlowEnd end;
    runSteps(flow.steps, end);
    // A lost answer no read-back settled leaves the flow unknown: its line names it.
    if (!end.stopped && !end.cancelled) {
        const auto open = std::find_if(end.steps.begin(), end.steps.end(), [](const FlowEnd::Ran &r) {
            return r.outcome != StepOutcome::Confirmed && !r.settled;
        });
        if (open != end.steps.end())
            end.problem = open->problem;
    }
    if (flow.ending)
        flow.ending(end);
    // Picks the ok line, the failed line alone, or the failed line followed by the problem.
    m_ctx.reportStatus(end.confirmed() ? flow.okLine
                       : end.problem.isEmpty() ? flow.failedLine
                                               : flow.failedLine + QLatin1Char(' ') + end.problem);
    if (flow.done)
        flow.done(end);
    return end;
}

bool FlowRunner::cancelledBefore(const QString &step, FlowEnd &end)
{
    if (!m_ctx.abort.isAborted())
        return false;
    end.cancelled = true;
    // An open unknown comes first, as in "<its problem>; the flow was cancelled before <step>…".
    end.problem = openUnknown(end) + QStringLiteral("the flow was cancelled before %1; nothing more was sent").arg(step);
    return true;
}

bool FlowRunner::runSteps(const FlowSteps &steps, FlowEnd &end)
{
    bool endAfterGroup = false;
    for (const FlowSteps::Item &item : steps.m_items) {
        if (cancelledBefore(item.name, end))
            return false;
        if (item.pauseMs > 0) {
            if (!m_pause(item.pauseMs)) {
                end.cancelled = true;
                end.problem = openUnknown(end) + QStringLiteral("the flow was cancelled in a pause; nothing more was sent");
                return false;
            }
            continue;
        }
        if (item.group) {
            // The group is declared only here, so its steps see what earlier steps stored. A false
            // result ends every enclosing level too.
            if (!runSteps(item.group(), end))
                return false;
            continue;
        }
        const StepEnd got = item.body();
        // Settling is applied before this step's own row is added, so a step never settles itself;
        // it marks only Unknown rows with the matching name.
        if (!got.settles.isEmpty()) {
            for (FlowEnd::Ran &r : end.steps)
                r.settled = r.settled || (r.name == got.settles && r.outcome == StepOutcome::Unknown);
        }
        end.steps.append({item.name, got.outcome, got.problem});
        // A ReadBack step goes on without touching the problem or the stop state.
        if (got.outcome == StepOutcome::Confirmed || got.then == StepThen::ReadBack)
            continue;
        // After an EndOfGroup failure, later failures in the group keep the first problem.
        if (!endAfterGroup)
            end.problem = got.problem;
        if (got.then == StepThen::Stop) {
            end.stopped = true;
            return false;
        }
        endAfterGroup = true;
    }
    // The group's remaining steps have run; marking the end as stopped and returning false ends
    // the flow at every level.
    if (endAfterGroup)
        end.stopped = true;
    return !endAfterGroup;
}

} // namespace rigwell::app
