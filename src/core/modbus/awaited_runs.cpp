#include "core/modbus/awaited_runs.h"

#include "core/modbus/modbus_master.h"

#include <optional>

namespace rigwell::modbus {

AwaitedRuns::AwaitedRuns(ModbusMaster &master, QList<int> guardedHandles, platform::AbortToken &abort,
                         std::function<void(const QString &)> report, QObject *parent)
    : QObject(parent), m_master(master), m_guarded(std::move(guardedHandles)), m_abort(abort),
      m_report(std::move(report))
{
    connect(&m_master, &ModbusMaster::ResultOk, this, [this](int handle) { onResult(handle, true); });
    connect(&m_master, &ModbusMaster::ResultError, this,
            [this](int handle, int) { onResult(handle, false); });
}

void AwaitedRuns::begin(int handle)
{
    m_handle = handle;
    m_firstTicket = 0;
    m_endedByUs = 0;
    m_succeeded = false;
    m_failures = 0;
}

void AwaitedRuns::clear() { begin(-1); }

bool AwaitedRuns::ticketOutstanding() const
{
    // Runs of the phase's handle are placed only by the phase while it is open, so the latest
    // run is ours when it was placed after the first ticket.
    return m_firstTicket != 0 && m_master.RunsQueued(m_handle) >= m_firstTicket
           && m_master.RunsEnded(m_handle) < m_master.RunsQueued(m_handle);
}

bool AwaitedRuns::attempt()
{
    if (m_handle < 0 || ticketOutstanding())
        return false;
    m_master.RunRequest(m_handle);
    if (m_firstTicket == 0)
        m_firstTicket = m_master.RunsQueued(m_handle);
    return true;
}

void AwaitedRuns::resend()
{
    if (m_handle < 0)
        return;
    if (!ticketOutstanding()) {
        attempt();
        return;
    }
    // The ended run counts as ended only once its event is out: run anew without attempt().
    m_endedByUs = m_master.RunsQueued(m_handle);
    m_master.RunAgain(m_handle);
}

AwaitedRuns::RunEnd AwaitedRuns::await(int handle, const QString &what, int limitMs)
{
    // A guarded handle opens its phase, so every other receiver tells our result from a stale
    // one; the others need no phase, and an await nested in this one's wait stays apart.
    const bool guarded = m_guarded.contains(handle);
    if (guarded) {
        begin(handle);
        attempt();
    } else {
        m_master.RunRequest(handle);
    }
    const quint64 run = m_master.RunsQueued(handle);
    std::optional<bool> outcome;
    int exception = 0;
    QObject context;
    const auto take = [&](int h, bool ok) {
        if (h != handle || m_master.RunsEnded(h) != run)
            return false;
        outcome = ok;
        return true;
    };
    connect(&m_master, &ModbusMaster::ResultOk, &context, [&](int h) { take(h, true); });
    connect(&m_master, &ModbusMaster::ResultError, &context, [&](int h, int) {
        if (take(h, false))
            exception = m_master.LastExceptionCode(h);
    });

    platform::Wait wait(m_abort);
    wait.wakeOn(&m_master, &ModbusMaster::ResultOk)
        .wakeOn(&m_master, &ModbusMaster::ResultError)
        .closeOn(&m_master, &ModbusMaster::linkClosed);
    RunEnd end;
    end.wait = wait.until([&] { return outcome.has_value(); }, limitMs);
    end.succeeded = outcome.value_or(false);
    end.exception = end.succeeded ? 0 : exception;
    if (guarded)
        clear();
    if (end.wait == platform::WaitResult::TimedOut && m_report)
        m_report(what + QStringLiteral(": no result in time"));
    return end;
}

AwaitedRuns::Verdict AwaitedRuns::classify(int handle) const
{
    if (m_handle < 0 || !m_guarded.contains(handle))
        return Verdict::NotAwaited;
    const quint64 run = m_master.RunsEnded(handle);
    if (handle == m_handle && m_firstTicket != 0 && run >= m_firstTicket && run > m_endedByUs)
        return Verdict::Current;
    return Verdict::Stale;
}

void AwaitedRuns::onResult(int handle, bool ok)
{
    if (classify(handle) != Verdict::Current)
        return;
    if (ok)
        m_succeeded = true;
    else
        ++m_failures;
}

} // namespace rigwell::modbus
