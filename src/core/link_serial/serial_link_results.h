#pragma once

#include <utility>

#include "core/link_serial/serial_replies.h"

#include <QObject>

#include <functional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::watchdog {
class WatchdogResults;
}

namespace rigwell::link_serial {

// The result events of the serial master `mbRTU` (`mbRTU_ResultOk`, `mbRTU_ResultError`).
//
// Handles 1 and 2 are the awaited requests (the mailbox write and answer, the probe, the
// read-backs, the watchdog): their success ends the wait of the request awaited now. It sets the
// pending code back to "-1" and RtuRetryCount to 0, after handle 2 has stored its answer through
// the reply branch (SerialReplies) under the pending code. A result that belongs to no ticket of
// the phase awaited now (CoreContext::rtuAwaited) is stale and dropped: it neither stores, nor
// ends, nor counts. Without an open phase, an answer of handle 2 under the code of a request that
// ends with its write is dropped as well.
//
// The cyclic reads (11 to 14) and the table writes (15, 16) are handed on through pollResult and
// change neither the pending code nor the counter. One instance per context: it connects itself to the master's events.
class SerialLinkResults : public QObject
{
    Q_OBJECT
public:
    explicit SerialLinkResults(CoreContext &ctx, QObject *parent = nullptr);

    // The cyclic reads (11 to 14) and the table writes (15, 16) are handed on through pollResult.
    void mbRTU_ResultOk(int handle);
    // "<time> ModBus ResultError <name><suffix>" (the name only for 11 to 14), or an empty status
    // box for code 0. A failure of handle 1 or 2 counts one retry (up to 32767); the pending code
    // stays: the waiting requester decides.
    void mbRTU_ResultError(int handle, int code);

    // RtuRetryCount: failed attempts of the mailbox phase under way; the transactions set it to 0
    // at each phase's start.
    qint16 RtuRetryCount() const { return m_retryCount; }
    void setRtuRetryCount(qint16 count) { m_retryCount = count; }
    // One more, saturating at the largest 16-bit value.
    void countRetry();

    // Whether an answer handed to the replies since the last call could not be stored; clears it.
    bool takeAnswerRejected() { return std::exchange(m_answerRejected, false); }

    SerialReplies &replies() { return m_replies; }
    void setWatchdog(watchdog::WatchdogResults *watchdog) { m_replies.setWatchdog(watchdog); }
    void setCloseLink(std::function<void()> close) { m_replies.setCloseLink(std::move(close)); }

signals:
    // A cyclic read (11 to 14) succeeded, its values in the master's buffers, or a table write
    // (15, 16) did.
    void pollResult(int handle);

private:
    // The result being delivered for `handle` is one the awaited request may take.
    bool belongsToAwaited(int handle) const;

    CoreContext &m_ctx;
    SerialReplies m_replies;
    bool m_answerRejected = false;
    qint16 m_retryCount = 0;
};

} // namespace rigwell::link_serial
