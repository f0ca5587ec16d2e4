#pragma once

#include <QEventLoop>
#include <QObject>

#include <functional>
#include <optional>

namespace rigwell::platform {

// How a wait ended.
enum class WaitResult { Replied, TimedOut, LinkClosed, Aborted };

// What a wait gets when its caller sets no limit.
inline constexpr int kDefaultWaitLimitMs = 30000;
inline constexpr int kNoLimit = -1;

// One per application, passed by reference to everything that waits. abort() (the main window
// calls it when it closes) ends every running wait, nested ones included, with Aborted; waits
// started afterwards end at once with Aborted. abortFlow() (Disconnect, a session that ends
// under a flow) does the same for the flow that runs: its waits end, and so does every wait it
// starts until its last hold is released; the next flow waits as ever.
class AbortToken : public QObject
{
    Q_OBJECT
public:
    explicit AbortToken(QObject *parent = nullptr) : QObject(parent) {}

    void abort();
    void abortFlow();
    bool isAborted() const { return m_aborted || m_flowAborted; }

    // The limit of a wait left without one; tests shorten it.
    int defaultLimitMs() const { return m_defaultLimitMs; }
    void setDefaultLimitMs(int ms) { m_defaultLimitMs = ms; }

    // Waits on this token running now, nested ones each counted.
    int runningWaits() const { return m_runningWaits; }

    // The span of a flow (app::BusyFlows holds it, nested holds counted): what a link learns
    // about its peer during a flow (LinkSilence) holds until the flow has ended.
    void enterFlow() { ++m_flowDepth; }
    void leaveFlow();
    bool inFlow() const { return m_flowDepth > 0; }

signals:
    void aborted();
    // abortFlow() was called: the running waits end.
    void flowAborted();
    // The last hold of a flow was released.
    void flowEnded();

private:
    friend class Wait;
    bool m_aborted = false;
    bool m_flowAborted = false;
    int m_defaultLimitMs = kDefaultWaitLimitMs;
    int m_runningWaits = 0;
    int m_flowDepth = 0;
};

// Waits, processing events on a local event loop, until a condition holds. The condition is
// checked at the start and again whenever one of the wake-up signals fires (and once more after
// the event that raised it is handled, so slots connected after the wait have run); nothing
// polls. A close signal, or the destruction of any watched object, ends the wait with
// LinkClosed; the limit with TimedOut; the abort token with Aborted.
//
//     Wait wait(abort);
//     wait.wakeOn(&pending, &PendingCode::changed)
//         .closeOn(socket, &QAbstractSocket::disconnected)
//         .closeOn(socket, &QAbstractSocket::errorOccurred);
//     if (wait.until([&] { return pending.isIdle(); }, 3000) != WaitResult::Replied) ...
//
// Replied means the condition holds when until() returns: when a handler that ran during the
// wait changed it back (a nested wait took the pending code), the wait goes on. Handlers that
// run during a wait may wait themselves, with their own Wait. One Wait may serve several
// until() calls one after the other, but not one inside the other.
class Wait
{
public:
    explicit Wait(AbortToken &abort);
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;

    template <typename Sender, typename Signal>
    Wait &wakeOn(const Sender *sender, Signal signal)
    {
        watch(sender);
        QObject::connect(sender, signal, &m_context, [this] { wake(); });
        return *this;
    }

    template <typename Sender, typename Signal>
    Wait &closeOn(const Sender *sender, Signal signal)
    {
        watch(sender);
        QObject::connect(sender, signal, &m_context, [this] { finish(WaitResult::LinkClosed); });
        return *this;
    }

    // `limitMs` below 0: the abort token's default limit (30 s).
    WaitResult until(const std::function<bool()> &condition, int limitMs = kNoLimit);

private:
    void watch(const QObject *object);
    void wake();
    void recheck();
    void finish(WaitResult result);

    AbortToken &m_abort;
    QObject m_context;   // owns every connection; they end with the Wait
    QEventLoop *m_loop = nullptr;
    const std::function<bool()> *m_condition = nullptr;
    std::optional<WaitResult> m_result;
    bool m_recheckQueued = false;
    bool m_watchedGone = false;
};

// Lets `ms` milliseconds pass while events are processed. False when the abort token ended it.
bool pause(AbortToken &abort, int ms);

} // namespace rigwell::platform
