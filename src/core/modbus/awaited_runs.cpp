#include "core/modbus/awaited_runs.h"

#include "core/modbus/modbus_master.h"

namespace rigwell::modbus {

AwaitedRuns::AwaitedRuns(ModbusMaster &master, QList<int> guardedHandles, QObject *parent)
    : QObject(parent), m_master(master), m_guarded(std::move(guardedHandles))
{
    connect(&m_master, &ModbusMaster::ResultOk, this, [this](int handle) { onResult(handle, true); });
    connect(&m_master, &ModbusMaster::ResultError, this,
            [this](int handle, int) { onResult(handle, false); });
}

void AwaitedRuns::begin(int handle)
{
    m_handle = handle;
    m_firstTicket = 0;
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

AwaitedRuns::Verdict AwaitedRuns::classify(int handle) const
{
    if (m_handle < 0 || !m_guarded.contains(handle))
        return Verdict::NotAwaited;
    if (handle == m_handle && m_firstTicket != 0 && m_master.RunsEnded(handle) >= m_firstTicket)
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
