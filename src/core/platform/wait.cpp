/*
 * Ends a nested event loop when a condition holds, a watched object closes, a timer runs out or
 * the abort token fires. until() sets m_loop and m_condition only while it runs, so wake(),
 * recheck() and finish() do nothing between calls, and m_context owns every connection, so none
 * outlives the Wait. finish() stores the first result and exits the loop; until() then returns
 * that result or runs the loop again for the time left.
 */
#include "core/platform/wait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace rigwell::platform {

void AbortToken::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    emit aborted();
}

void AbortToken::abortFlow()
{
    // Outside a flow only the waits running now end.
    m_flowAborted = inFlow();
    emit flowAborted();
}

// Only releasing the outermost hold clears the flow abort; a release at depth 0 is ignored, so the
// depth never goes negative.
void AbortToken::leaveFlow()
{
    if (m_flowDepth > 0 && --m_flowDepth == 0) {
        m_flowAborted = false;
        emit flowEnded();
    }
}

Wait::Wait(AbortToken &abort)
    : m_abort(abort)
{
    QObject::connect(&m_abort, &AbortToken::aborted, &m_context,
                     [this] { finish(WaitResult::Aborted); });
    QObject::connect(&m_abort, &AbortToken::flowAborted, &m_context,
                     [this] { finish(WaitResult::Aborted); });
}

void Wait::watch(const QObject *object)
{
    QObject::connect(object, &QObject::destroyed, &m_context, [this] {
        m_watchedGone = true;   // the condition may refer to it: never check it again
        finish(WaitResult::LinkClosed);
    });
}

void Wait::wake()
{
    if (!m_loop || m_result)
        return;
    if ((*m_condition)()) {
        finish(WaitResult::Replied);
        return;
    }
    if (!m_recheckQueued) {
        m_recheckQueued = true;
        QMetaObject::invokeMethod(&m_context, [this] { recheck(); }, Qt::QueuedConnection);
    }
}

void Wait::recheck()
{
    m_recheckQueued = false;
    if (m_loop && !m_result && !m_watchedGone && (*m_condition)())
        finish(WaitResult::Replied);
}

void Wait::finish(WaitResult result)
{
    if (!m_loop || m_result)
        return;
    m_result = result;
    m_loop->exit();
}

WaitResult Wait::until(const std::function<bool()> &condition, int limitMs)
{
    Q_ASSERT(!m_loop);   // one Wait does not wait inside itself
    if (m_abort.isAborted())
        return WaitResult::Aborted;
    if (m_watchedGone)
        return WaitResult::LinkClosed;
    if (condition())
        return WaitResult::Replied;

    // Example: -1 with the default gives 30000 ms; 0 still enters the loop once, and the zero
    // timer ends it with TimedOut unless an event queued earlier ends it first.
    const qint64 limit = limitMs < 0 ? m_abort.defaultLimitMs() : limitMs;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &m_context, [this] { finish(WaitResult::TimedOut); });

    m_loop = &loop;
    m_condition = &condition;
    ++m_abort.m_runningWaits;
    WaitResult result = WaitResult::Aborted;
    for (;;) {
        if (m_abort.isAborted()) {
            result = WaitResult::Aborted;
            break;
        }
        if (m_watchedGone) {
            result = WaitResult::LinkClosed;
            break;
        }
        m_result.reset();
        // The limit spans every pass: after 1200 ms of a 3000 ms limit the timer restarts at 1800
        // ms, and once the limit is spent it restarts at 0.
        timer.start(int(std::max<qint64>(0, limit - elapsed.elapsed())));
        loop.exec();
        timer.stop();
        // No result: the application quit, which ends every event loop.
        result = m_result.value_or(WaitResult::Aborted);
        if (result != WaitResult::Replied || m_watchedGone || condition())
            break;
    }
    --m_abort.m_runningWaits;
    m_loop = nullptr;
    m_condition = nullptr;
    m_result.reset();
    return result;
}

bool pause(AbortToken &abort, int ms)
{
    Wait wait(abort);
    // Negative ms become 0 rather than the default limit, and the condition never holds, so only
    // the timer yields true.
    return wait.until([] { return false; }, std::max(ms, 0)) == WaitResult::TimedOut;
}

} // namespace rigwell::platform
