/*
 * Tests `FlowRunner`, which runs a `Flow` built from a `FlowSteps` recipe. Each test step logs its
 * name and returns a scripted `StepEnd`. After a run, the tests check which steps ran, whether the
 * `FlowEnd` is confirmed, the status line, and that the busy flag is released. The status line is
 * the clock's time-of-day text, then the flow's ok text, or its error text followed by the failing
 * step's reason. Cases cover refused and unsent steps, unknown outcomes settled or not by a
 * read-back, group-ending steps, cancellation and a start refused while another flow is busy.
 */
#include "core/app/flow_steps.h"

#include "core/app/core_context.h"
#include "support/core_fixture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using app::FlowSteps;
using app::StepEnd;
using app::StepOutcome;
using app::StepThen;

namespace {

// A flow of named steps whose ends the case scripts; every step that runs is logged.
struct StepRig
{
    app::Flow flow(const QList<QPair<QString, StepEnd>> &steps)
    {
        FlowSteps recipe;
        for (const auto &step : steps)
            recipe.step(step.first, [this, name = step.first, end = step.second] {
                ran << name;
                return end;
            });
        // Name, ok text and error text. The name appears in the refusal line of the last test.
        return {QStringLiteral("Test flow"), QStringLiteral("all ok!"), QStringLiteral("error!!"), recipe};
    }
    // Every status line the runner writes begins with the clock's time-of-day text.
    QString said(const QString &line) const { return core.platform.clock.timeOfDayText() + line; }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    app::FlowRunner runner{core};
    QStringList ran;
};

const StepEnd kOk = StepEnd::confirmed();

struct OutcomeCase
{
    const char *name;
    QList<QPair<QString, StepEnd>> steps;
    QStringList ran;
    QString line;
    bool confirmed;
};

TEST(FlowRunner, TheLastLineIsMadeFromTheStepsOutcomes)
{
    // A refused or unsent step stops the flow, so "c" never runs after the refused "b". An unknown
    // outcome marked `ReadBack` lets the flow go on. A later step confirmed with the same name
    // ("w") turns it into success. A different name ("v"), or no read-back at all, leaves the
    // error line with the first reason.
    const OutcomeCase cases[] = {
        {"every step confirmed", {{"a", kOk}, {"b", kOk}}, {"a", "b"}, "all ok!", true},
        {"a refused step ends the flow as refused, never ok",
         {{"a", kOk}, {"b", StepEnd::failed(StepOutcome::Refused, "b was refused")}, {"c", kOk}},
         {"a", "b"}, "error!! b was refused", false},
        {"a step that sent nothing",
         {{"a", StepEnd::failed(StepOutcome::NotSent, "a was not sent")}, {"b", kOk}}, {"a"}, "error!! a was not sent", false},
        {"a lost answer that a read-back found written",
         {{"w", StepEnd::failed(StepOutcome::Unknown, "no reply to w", StepThen::ReadBack)}, {"read w", StepEnd::confirmed("w")}},
         {"w", "read w"}, "all ok!", true},
        {"a lost answer no read-back settled stays unknown",
         {{"w", StepEnd::failed(StepOutcome::Unknown, "no reply to w", StepThen::ReadBack)}, {"x", kOk}},
         {"w", "x"}, "error!! no reply to w", false},
        {"a read-back settles only the step it names",
         {{"w", StepEnd::failed(StepOutcome::Unknown, "no reply to w", StepThen::ReadBack)}, {"read v", StepEnd::confirmed("v")}},
         {"w", "read v"}, "error!! no reply to w", false},
    };
    for (const OutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        app::Flow flow = rig.flow(c.steps);
        // `start` gives no value when the flow is refused; every case here is expected to run.
        const std::optional<app::FlowEnd> end = rig.runner.start(flow);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(rig.ran, c.ran);
        EXPECT_EQ(end->confirmed(), c.confirmed);
        EXPECT_EQ(rig.core.status.text(), rig.said(c.line));
        EXPECT_FALSE(rig.core.busy.isBusy());
    }
}

TEST(FlowRunner, AStepThatEndsItsGroupLetsTheGroupRunThenEndsTheFlow)
{
    StepRig rig;
    FlowSteps recipe;
    const auto logged = [&rig](const QString &name, StepEnd end) {
        return [&rig, name, end] {
            rig.ran << name;
            return end;
        };
    };
    recipe.group(QStringLiteral("coils"),
                 [&] {
                     FlowSteps coils;
                     // Failing with `EndOfGroup` still lets "319" run inside the group, but
                     // "after" outside it never runs. The refusal is counted once and sets the
                     // error line.
                     coils.step("318", logged("318", StepEnd::failed(StepOutcome::Refused, "318 was refused", StepThen::EndOfGroup)))
                         .step("319", logged("319", kOk));
                     return coils;
                 })
        .step("after", logged("after", kOk));
    app::Flow flow{QStringLiteral("Test flow"), QStringLiteral("all ok!"), QStringLiteral("error!!"), recipe};
    const app::FlowEnd end = rig.runner.run(flow);
    EXPECT_EQ(rig.ran, (QStringList{"318", "319"}));
    EXPECT_EQ(end.count(StepOutcome::Refused), 1);
    EXPECT_EQ(rig.core.status.text(), rig.said("error!! 318 was refused"));
}

// Disconnect while a step's request is awaited, or while the runner paces the link: the flow
// ends with its line, no later step runs, and the done handler learns it was cancelled.
TEST(FlowRunner, ACancelledFlowEndsWithItsLineAndRunsNoLaterStep)
{
    // In the pause case, the zero-delay timer can only fire once events are processed, which
    // happens inside the runner's long pause. Its abort therefore ends the wait without letting
    // the pause run its length.
    for (const bool inPause : {false, true}) {
        SCOPED_TRACE(inPause ? "in the runner's pause" : "in a step's request");
        StepRig rig;
        FlowSteps recipe;
        recipe.step("a", [&] {
            rig.ran << "a";
            return kOk;
        });
        if (inPause) {
            QTimer::singleShot(0, &rig.core.abort, [&] { rig.core.abort.abortFlow(); });
            recipe.pause(60000);
        } else {
            // The link's wait ended by the Disconnect: its write's answer is lost, and the
            // read-back that would settle it is not sent.
            recipe.step("b", [&] {
                rig.ran << "b";
                // The abort comes during "b", whose write is then unknown. The flow stops before
                // "c" and sends no read-back, and the line names both the lost reply and the
                // cancellation point.
                rig.core.abort.abortFlow();
                return StepEnd::failed(StepOutcome::Unknown, "no reply to b", StepThen::ReadBack);
            });
        }
        recipe.step("c", [&] {
            rig.ran << "c";
            return kOk;
        });
        std::optional<app::FlowEnd> seen;
        app::Flow flow{QStringLiteral("Test flow"), QStringLiteral("all ok!"), QStringLiteral("error!!"), recipe, {},
                       [&](const app::FlowEnd &end) { seen = end; }};
        const std::optional<app::FlowEnd> end = rig.runner.start(flow);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(rig.ran, inPause ? QStringList{"a"} : (QStringList{"a", "b"}));
        EXPECT_FALSE(end->confirmed());
        ASSERT_TRUE(seen.has_value());
        EXPECT_TRUE(seen->cancelled);
        EXPECT_EQ(rig.core.status.text(),
                  rig.said(inPause ? "error!! the flow was cancelled in a pause; nothing more was sent"
                                   : "error!! no reply to b; the flow was cancelled before c; nothing more was sent"));
        // The next flow runs as ever.
        app::Flow next = rig.flow({{"d", kOk}});
        ASSERT_TRUE(rig.runner.start(next).has_value());
        EXPECT_EQ(rig.core.status.text(), rig.said("all ok!"));
    }
}

TEST(FlowRunner, AFlowStartedWhileAnotherRunsIsRefusedAndRunsNoStep)
{
    StepRig rig;
    // Holding the busy state under the Refresh name for the rest of the test makes `start` refuse.
    // No step runs, and the line names both flows.
    const app::BusyFlows::Hold other = rig.core.busy.hold(app::flow_name::kRefresh);
    app::Flow flow = rig.flow({{"a", kOk}});
    EXPECT_FALSE(rig.runner.start(flow).has_value());
    EXPECT_TRUE(rig.ran.isEmpty());
    EXPECT_EQ(rig.core.status.text(),
              rig.said(" Test flow was not started: Refresh is still running; nothing was sent."));
}

} // namespace
