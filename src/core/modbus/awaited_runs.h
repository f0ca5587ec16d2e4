#pragma once

#include <QList>
#include <QObject>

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
// It connects itself to the master before anyone else can, so the verdict of a result is known
// to every other receiver of that result (classify()).
class AwaitedRuns : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { NotAwaited, Current, Stale };

    AwaitedRuns(ModbusMaster &master, QList<int> guardedHandles, QObject *parent = nullptr);

    // Opens a phase on `handle`: results of runs placed before are stale from now on.
    void begin(int handle);
    // Closes the phase: results are no longer filtered.
    void clear();
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }

    // One attempt of the phase: runs the handle unless a run of this phase has not ended yet, in
    // which case the attempt waits on that run (no second copy goes out). True when it ran.
    bool attempt();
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
    int m_handle = -1;
    quint64 m_firstTicket = 0; // 0: no run placed yet in this phase
    bool m_succeeded = false;
    int m_failures = 0;
};

} // namespace rigwell::modbus
