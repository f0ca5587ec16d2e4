#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "core/platform/wait.h"

namespace rigwell::modbus {

class ModbusMaster;

// The ticket rule of the awaited requests of one master. Several users take turns on the same
// handles (the serial link's mailbox write and answer, the probe, the read-backs, the watchdog),
// and a wait that gave up may leave its run on the wire; its late result must neither end nor
// be stored under the request that is awaited now.
//
// A user opens a phase on one handle with begin(); every run it places through attempt() is a
// ticket of that phase, and any of them may end it, a late result of an earlier attempt of the
// same phase included. While a phase is open, every result of the guarded handles that is not a
// ticket of it is stale. Without an open phase nothing is filtered (NotAwaited).
//
//     AwaitedRuns &awaited = ctx.rtuAwaited;
//     awaited.begin(kSingleRead);
//     awaited.attempt();
//     wait.until([&] { return awaited.succeeded(); }, deadline);
//     awaited.clear();
//
// Most users want one result and nothing more; await() is the whole of it:
//
//     const AwaitedRuns::RunEnd end = ctx.tcpAwaited.await(kWriteAO, QStringLiteral("Write AO"));
//     if (!end.ok()) ...   // end.wait tells a time-out, a closed link or the window closing
//
// It connects itself to the master before anyone else can, so the verdict of a result is known
// to every other receiver of that result (classify()).
class AwaitedRuns : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { NotAwaited, Current, Stale };

    // How an awaited run ended: the wait's own result and, when it ended on a result, which one.
    struct RunEnd
    {
        platform::WaitResult wait = platform::WaitResult::Aborted;
        bool succeeded = false;
        // The exception code when the run ended with an exception reply, else 0 (a bad frame,
        // a time-out or a socket error: whether the controller took it is not known).
        int exception = 0;
        bool ok() const { return wait == platform::WaitResult::Replied && succeeded; }
    };

    // `report` writes a status line (the time-out line of await()).
    AwaitedRuns(ModbusMaster &master, QList<int> guardedHandles, platform::AbortToken &abort,
                std::function<void(const QString &)> report, QObject *parent = nullptr);

    // Runs `handle` once as a phase of its own and waits, processing events, for that run's
    // result, at most `limitMs` (below 0: the default limit). Ends at once when the link closes or
    // the window closes. A wait that runs out writes one line, "<what>: no result in time"; a
    // failed result has already been reported by the master's error handler. The phase is closed
    // on return.
    RunEnd await(int handle, const QString &what, int limitMs = platform::kNoLimit);

    // Opens a phase on `handle`: results of runs placed before are stale from now on.
    void begin(int handle);
    // Closes the phase: results are no longer filtered.
    void clear();
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }

    // One attempt of the phase: runs the handle unless a run of this phase has not ended yet, in
    // which case the attempt waits on that run (no second copy goes out). True when it ran.
    bool attempt();
    // One attempt that really sends again: a run of this phase still out is ended first (its
    // result is stale: it neither ends the phase nor counts as its failure), then the handle
    // runs anew as a copy of it (ModbusMaster::RunAgain), so a late reply to the earlier copy
    // still ends the phase and can never answer a later request. Still one run of the handle
    // at a time.
    void resend();
    // A run of this phase has not reported yet.
    bool ticketOutstanding() const;

    // Outcome of the phase so far: a ticket succeeded; the number of tickets that failed.
    bool succeeded() const { return m_succeeded; }
    int failures() const { return m_failures; }
    // A ticket has reported, either way.
    bool ended() const { return m_succeeded || m_failures > 0; }

    // The verdict of the result of `handle` that is being delivered (or was delivered last).
    Verdict classify(int handle) const;

private:
    void onResult(int handle, bool ok);

    ModbusMaster &m_master;
    QList<int> m_guarded;
    platform::AbortToken &m_abort;
    std::function<void(const QString &)> m_report;
    int m_handle = -1;
    quint64 m_firstTicket = 0; // 0: no run placed yet in this phase
    quint64 m_endedByUs = 0;   // runs up to this number were ended by resend()
    bool m_succeeded = false;
    int m_failures = 0;
};

} // namespace rigwell::modbus
