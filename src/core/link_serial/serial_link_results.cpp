/*
 * Turns the serial master's result events into the end of the awaited mailbox request. Cyclic poll
 * handles are forwarded at once. Results of handles 1 and 2 are first checked against the awaited
 * phase. A read answer is then dispatched to the reply branch under the numeric pending code
 * before that code is reset. Actions the replies defer run only after that reset and the clearing
 * of the retry counter.
 */
#include "core/link_serial/serial_link_results.h"

#include "core/app/core_context.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/modbus/request_handles.h"
#include "core/modbus/modbus_result_texts.h"
#include "core/platform/pending_code.h"

#include <limits>

namespace rigwell::link_serial {

using modbus::AwaitedRuns;
using modbus::ModbusMaster;
using modbus::serial_handle::kMailboxWrite;
using modbus::serial_handle::kSingleRead;

SerialLinkResults::SerialLinkResults(CoreContext &ctx, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_replies(ctx)
{
    connect(&m_ctx.mbRTU, &ModbusMaster::ResultOk, this, &SerialLinkResults::mbRTU_ResultOk);
    connect(&m_ctx.mbRTU, &ModbusMaster::ResultError, this, &SerialLinkResults::mbRTU_ResultError);
}

void SerialLinkResults::countRetry()
{
    // Saturates instead of wrapping the 16-bit counter, which the mailbox phases compare with
    // their failure limit.
    if (m_retryCount < std::numeric_limits<qint16>::max())
        ++m_retryCount;
}

bool SerialLinkResults::belongsToAwaited(int handle) const
{
    return m_ctx.rtuAwaited.classify(handle) != AwaitedRuns::Verdict::Stale;
}

void SerialLinkResults::mbRTU_ResultOk(int handle)
{
    if (handle >= modbus::serial_handle::kPollDI && handle <= modbus::serial_handle::kWriteAO) {
        emit pollResult(handle);
        return;
    }
    if (handle != kMailboxWrite && handle != kSingleRead)
        return;
    if (!belongsToAwaited(handle))
        return;
    bool numeric = false;
    const int code = m_ctx.mbRTU.Tag.toInt(&numeric);
    std::vector<SerialReplies::Later> later;
    // A non-numeric pending code stores nothing, yet still ends the wait below.
    if (handle == kSingleRead && numeric) {
        // No phase names the awaited handle: an answer can still not end a request that ends
        // with its write.
        if (!m_ctx.rtuAwaited.isOpen() && endsWithWrite(code))
            return;
        // Records a rejected answer for takeAnswerRejected; the wait still ends as a success.
        if (!m_replies.dispatch(code, later))
            m_answerRejected = true;
    }
    m_ctx.mbRTU.Tag = platform::PendingCode::idleCode();
    m_retryCount = 0;
    // Deferred actions run last, so they run with the link already idle and the counter at 0.
    for (const SerialReplies::Later &action : later)
        action();
}

void SerialLinkResults::mbRTU_ResultError(int handle, int code)
{
    // Only an awaited mailbox write or single read counts; stale and poll failures do not.
    if ((handle == kMailboxWrite || handle == kSingleRead) && belongsToAwaited(handle))
        countRetry();
    // Code 0 empties the status box instead of writing an error line.
    if (code == modbus::NoError)
        m_ctx.status.clear();
    else if (code == modbus::LinkClosedError && m_ctx.session.CommunicationMode != state::kModeOnlineCom)
        // The runs our own Disconnect ended: the line of the flow or Disconnect stays.
        return;
    else
        m_ctx.reportStatus(modbus::modbusResultErrorLine(modbus::serialRequestName(handle), code,
                                                         m_ctx.mbRTU.LastExceptionCode(handle)));
}

} // namespace rigwell::link_serial
