/*
 * Routes each successful cyclic read or table write of the serial master by its handle. The four
 * read handles run the shared poll-result steps on the serial master's buffers, and the two write
 * handles mark their request done. Any other handle is ignored.
 */
#include "core/link_serial/serial_poll_results.h"

#include "core/app/core_context.h"
#include "core/modbus/request_handles.h"
#include "core/monitor/poll_results.h"

#include <QTime>

namespace rigwell::link_serial {

namespace serial = modbus::serial_handle;

SerialPollResults::SerialPollResults(CoreContext &ctx, monitor::PollResults &results, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_results(results)
{
}

void SerialPollResults::pollResult(int handle)
{
    const QTime time; // read when a line is written
    const modbus::ModbusMaster &master = m_ctx.mbRTU;
    // A step's failure is dropped on purpose: this link reports none.
    switch (handle) {
    case serial::kPollDI: (void)m_results.diResult(master, handle, time); break;
    case serial::kPollDO: (void)m_results.doResult(master, handle, time); break;
    case serial::kPollAI: (void)m_results.aiResult(master, handle, time); break;
    case serial::kPollAO: (void)m_results.aoResult(master, handle, time); break;
    case serial::kWriteDO:
    // The handle number itself indexes RequestDone, so each of the two write handles has its own
    // done flag.
    case serial::kWriteAO: m_ctx.session.RequestDone[std::size_t(handle)] = true; break;
    default: break;
    }
}

} // namespace rigwell::link_serial
