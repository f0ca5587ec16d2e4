#pragma once

#include "core/app/busy_flows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// How one step of a flow ended.
enum class StepOutcome {
    Confirmed, // the controller took or reported what the step asked, or the step needed none
    Refused,   // the controller refused it, or holds another value than was written
    Unknown,   // no whole answer: the controller may have applied it
    NotSent,   // nothing of it went out: the controller is untouched
};

// What the runner does after a step that was not confirmed (a confirmed one always goes on).
enum class StepThen {
    Stop,       // the flow ends here
    EndOfGroup, // the rest of its group runs, then the flow ends
    ReadBack,   // goes on: a later read-back settles it (StepEnd::settles), else it stays unknown
};

struct StepEnd
{
    StepOutcome outcome = StepOutcome::Confirmed;
    QString problem; // what failed, for the flow's line
    StepThen then = StepThen::Stop;
    // The name of earlier steps whose unknown end this step made known (a read-back that found
    // what they wrote).
    QString settles = {};

    static StepEnd confirmed(const QString &settles = {}) { return {StepOutcome::Confirmed, {}, StepThen::Stop, settles}; }
    static StepEnd failed(StepOutcome outcome, const QString &problem, StepThen then = StepThen::Stop)
    {
        return {outcome, problem, then};
    }
};

// A flow's recipe: its steps in order, declared once. A step sends (through a link's request
// call, whose wait is the runner's platform::Wait on the one abort token), checks, stores or
// says, and tells how it ended; it never waits on its own.
class FlowSteps
{
public:
    using Body = std::function<StepEnd()>;

    FlowSteps &step(const QString &name, Body body);
    // The runner lets `ms` pass first (a link's pacing); Disconnect or a closed window ends it.
    FlowSteps &pause(int ms);
    // Steps declared only when the runner reaches them, from what earlier steps found (one per
    // channel of the slot checked before). A step of theirs that ends with EndOfGroup ends the
    // flow once the group has run.
    FlowSteps &group(const QString &name, std::function<FlowSteps()> declare);

    bool isEmpty() const { return m_items.isEmpty(); }

private:
    friend class FlowRunner;
    struct Item
    {
        QString name;
        Body body;
        int pauseMs = 0;
        std::function<FlowSteps()> group;
    };
    QList<Item> m_items;
};

// How a flow ended: every step that ran, with its outcome.
struct FlowEnd
{
    struct Ran
    {
        QString name;
        StepOutcome outcome;
        QString problem;
        bool settled = false; // unknown when it ran, made known by a later read-back
    };
    QList<Ran> steps;
    bool stopped = false;   // a step that was not confirmed ended it before its last step
    bool cancelled = false; // Disconnect, a closed window or a dead link ended it between steps
    QString problem;        // what the line says after the flow's failure text

    // Every declared step ran and ended confirmed (a lost answer only once a read-back settled it).
    bool confirmed() const;
    int count(StepOutcome outcome) const;
};

// A flow: its recipe and its lines.
struct Flow
{
    QString name;       // for the admission line
    QString okLine;     // said only when every step was confirmed
    QString failedLine; // said otherwise, followed by the problem
    FlowSteps steps;
    // After the steps, before the line (a failed flow reads back what it touched): may change
    // the problem the line names.
    std::function<void(FlowEnd &)> ending = {};
    // After the line, with the outcome.
    std::function<void(const FlowEnd &)> done = {};
};

// The one runner of the flows that talk to the controller: it admits a flow (BusyFlows), runs
// its steps in order, ends it on the first step not confirmed (as the step says) or when the
// flow is cancelled (the abort token: Disconnect, window close, a dead link), and says the one
// line the flow ends with, made from the steps' outcomes: the ok line only when every step was
// confirmed.
//
//     Flow flow{flow_name::kSetAll, kSetAllOk, kSetAllError, steps};
//     if (const std::optional<FlowEnd> end = runner.start(flow)) ...
class FlowRunner
{
public:
    explicit FlowRunner(CoreContext &ctx);

    // The pause of FlowSteps::pause(); false ends the flow as cancelled. Tests record it.
    using Pause = std::function<bool(int ms)>;
    void setPause(Pause pause) { m_pause = std::move(pause); }

    // Admission: refused with its line while another flow runs (then nothing runs or is sent).
    std::optional<BusyFlows::Hold> admit(const QString &flow);
    // Admits and runs; empty when refused.
    std::optional<FlowEnd> start(Flow &flow);
    // Runs a flow its caller has admitted.
    FlowEnd run(Flow &flow);

private:
    // Runs `steps`; false once the flow has ended.
    bool runSteps(const FlowSteps &steps, FlowEnd &end);
    bool cancelledBefore(const QString &step, FlowEnd &end);

    CoreContext &m_ctx;
    Pause m_pause;
};

} // namespace rigwell::app
