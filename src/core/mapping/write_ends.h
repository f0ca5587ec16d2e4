#pragma once

#include "core/link_ethernet/console_client.h"
#include "core/modbus/awaited_runs.h"
#include "core/platform/confirmed_write.h"

namespace rigwell::mapping {

// How a write's request ended, for ConfirmedWrite. Only the console's "-1" and a Modbus exception
// reply are refusals; any other end without a whole answer (a bad frame, a time-out) leaves open
// whether the controller applied it, so its read-back decides.
inline platform::ConfirmedWrite::Sent sentOf(const link_ethernet::ConsoleAnswer &answer)
{
    using Sent = platform::ConfirmedWrite::Sent;
    if (answer.accepted())
        return Sent::Taken;
    return answer.refused() ? Sent::Refused : Sent::NoReply;
}

inline platform::ConfirmedWrite::Sent sentOf(const modbus::AwaitedRuns::RunEnd &end)
{
    using Sent = platform::ConfirmedWrite::Sent;
    if (end.ok())
        return Sent::Taken;
    return end.exception > 0 ? Sent::Refused : Sent::NoReply;
}

// A write of a flow that stops at its first write without a whole answer: the run fails with
// "<what> was refused" for a refusal, "no reply to <what>" otherwise (never "not taken": the
// controller may have applied it), and the run's re-read tells what it holds.
inline bool writtenOrStop(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                          platform::ConfirmedWrite::Sent end, const QString &what)
{
    using Sent = platform::ConfirmedWrite::Sent;
    if (end == Sent::Taken)
        return run.written(setting, true, {});
    using platform::ConfirmedWrite;
    return run.written(setting, false,
                       end == Sent::Refused ? ConfirmedWrite::refusedText(what) : ConfirmedWrite::noReplyText(what));
}

// The same for a Modbus write: a refusal names its exception.
inline bool writtenOrStop(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                          const modbus::AwaitedRuns::RunEnd &end, const QString &what)
{
    if (end.exception > 0 && !end.ok())
        return run.written(setting, false, platform::ConfirmedWrite::refusedText(what, end.exception));
    return writtenOrStop(run, setting, sentOf(end), what);
}

// A Modbus write of a flow that goes on after a lost answer: refused names its exception; a
// write without a whole answer is judged by the setting's read-back (ConfirmedWrite::written).
inline bool written(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                    const modbus::AwaitedRuns::RunEnd &end, const QString &what)
{
    return run.written(setting, sentOf(end), what, end.exception);
}

} // namespace rigwell::mapping
