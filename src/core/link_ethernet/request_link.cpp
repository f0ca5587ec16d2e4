/*
 * Implements the link that sends one request at a time: the constructor wires the socket's
 * connect, state, error and read signals so that each end of a connection passes through endLink,
 * which emits closed() once per connection, and each non-empty arrival marks the peer as heard
 * before going to the subclass's bytesArrived. exchange runs one request in order: an optional
 * wait for the idle pending code, a grace wait for a late reply or an arrival still being
 * gathered, the silence check, then the write and a wait until the reply handler resets the code.
 * A request that times out leaves m_lateExpected set, so the next exchange waits for that late
 * reply first.
 */
#include "core/link_ethernet/request_link.h"

#include <QHostAddress>

namespace rigwell::link_ethernet {

// Maps a platform wait outcome onto the link's result; the return after the switch covers a value
// outside the four enumerators and treats it as aborted.
ExchangeResult toExchangeResult(platform::WaitResult result)
{
    switch (result) {
    case platform::WaitResult::Replied: return ExchangeResult::Replied;
    case platform::WaitResult::TimedOut: return ExchangeResult::TimedOut;
    case platform::WaitResult::LinkClosed: return ExchangeResult::LinkClosed;
    case platform::WaitResult::Aborted: return ExchangeResult::Aborted;
    }
    return ExchangeResult::Aborted;
}

RequestLink::RequestLink(platform::AbortToken &abort, const QString &name, QObject *parent)
    : QObject(parent)
    , m_abort(abort)
    , m_silence(abort, name)
{
    connect(&m_socket, &QTcpSocket::connected, this, &RequestLink::connected);
    connect(&m_socket, &QTcpSocket::stateChanged, this, &RequestLink::onStateChanged);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &RequestLink::onError);
    // Each read drains the socket buffer; an empty read neither counts as hearing the peer nor
    // reaches the subclass.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket.readAll();
        if (bytes.isEmpty())
            return;
        // Records bytes after the last send, which exchange checks before it marks the flow
        // silent, and tells the silence tracker that the link answers.
        m_heardSinceSend = true;
        m_silence.heard();
        bytesArrived(bytes);
    });
}

RequestLink::~RequestLink()
{
    // Disconnecting this object's slots first keeps abort() from running onStateChanged and
    // emitting closed() into an object being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void RequestLink::connectTo(const platform::IpAddress &host, quint16 port)
{
    // Ends the previous connection first, so its waits end with closed() before m_open is set for
    // the new attempt; a late reply on the old socket is no longer awaited.
    close();
    m_lateExpected = false;
    m_open = true;
    m_socket.connectToHost(host.toHostAddress(), port);
}

void RequestLink::close()
{
    // m_closing makes the state and error handlers that abort() may run ignore this intended end,
    // so failed() is not emitted; endLink then emits closed() at most once.
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    endLink();
}

void RequestLink::endLink()
{
    // m_open keeps closed() to one emission per connection when both the error handler and the
    // state change reach this point.
    if (!m_open)
        return;
    m_open = false;
    emit closed();
}

void RequestLink::onStateChanged(QAbstractSocket::SocketState state)
{
    // A drop to unconnected that close() or onError did not cause, such as a refused connect, ends
    // the link here.
    if (state == QAbstractSocket::UnconnectedState && !m_closing)
        endLink();
}

void RequestLink::onError(QAbstractSocket::SocketError)
{
    // An error raised by abort() inside close() or inside this handler belongs to an intended end,
    // not a new failure.
    if (m_closing)
        return;
    const QString description = m_socket.errorString();
    // A peer that closes leaves the socket connected until it is aborted here; a failed
    // connect is unconnected already.
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    endLink();
    // failed() comes after closed(), so every wait has ended before the failure is reported.
    emit failed(description);
}

ExchangeResult RequestLink::waitIdle(int limitMs)
{
    // A connect attempt still under way counts as closed here, not as busy.
    if (!isConnected())
        return ExchangeResult::LinkClosed;
    platform::Wait wait(m_abort);
    // The predicate is checked again each time the pending code changes; closed() ends the wait
    // with LinkClosed.
    wait.wakeOn(&m_pending, &platform::PendingCode::changed)
        .closeOn(this, &RequestLink::closed);
    return toExchangeResult(wait.until([this] { return m_pending.isIdle(); }, limitMs));
}

ExchangeResult RequestLink::waitConnected(int limitMs)
{
    if (isConnected())
        return ExchangeResult::Replied;
    // With no attempt under way nothing can become connected, so waiting would only run to the
    // limit.
    if (!m_open)
        return ExchangeResult::LinkClosed;
    platform::Wait wait(m_abort);
    wait.wakeOn(this, &RequestLink::connected).closeOn(this, &RequestLink::closed);
    return toExchangeResult(wait.until([this] { return isConnected(); }, limitMs));
}

void RequestLink::idleArrivalSeen()
{
    // Only the first idle arrival after a timeout is taken as the late reply; later ones change
    // nothing.
    if (!m_lateExpected)
        return;
    m_lateExpected = false;
    emit lateReplyPassed();
}

void RequestLink::letLateReplyPass()
{
    // Sending is held while a timed-out request's reply is still expected or the subclass is still
    // gathering bytes.
    const auto passed = [this] { return !m_lateExpected && !gathering(); };
    if (passed())
        return;
    platform::Wait wait(m_abort);
    wait.wakeOn(this, &RequestLink::lateReplyPassed)
        .wakeOn(this, &RequestLink::gatheringEnded)
        .closeOn(this, &RequestLink::closed);
    // The wait's result is ignored: after m_lateGraceMs (500 by default) the request goes anyway,
    // and clearing the flag keeps the next exchange from waiting again.
    wait.until(passed, m_lateGraceMs);
    m_lateExpected = false;
}

ExchangeResult RequestLink::exchange(const QString &code, const QByteArray &bytes, int limitMs,
                                     bool idleFirst)
{
    if (!isConnected())
        return ExchangeResult::NotSent;
    const QString name = requestName(code, bytes);
    if (idleFirst) {
        const ExchangeResult idle = waitIdle(limitMs);
        if (idle != ExchangeResult::Replied)
            return idle;
    }
    // Runs after the idle wait, because only an arrival while the code is idle can be the late
    // reply.
    letLateReplyPass();
    if (!isConnected())
        return ExchangeResult::LinkClosed;
    if (m_abort.isAborted())
        return ExchangeResult::Aborted;
    // After the late reply's grace: a reply that came late shows the link answering again.
    if (m_silence.skips(name))
        return ExchangeResult::TimedOut;

    // The code must be pending before the write so that the reply handler matches the answer to
    // this request.
    m_pending.setCode(code);
    aboutToSend(bytes);
    m_askedAt.start();
    m_heardSinceSend = false;
    m_socket.write(bytes);

    platform::Wait wait(m_abort);
    wait.wakeOn(&m_pending, &platform::PendingCode::changed)
        .closeOn(this, &RequestLink::closed);
    // Each asking has the whole limit: one sent again meanwhile (askedAgain()) waits on.
    const qint64 limit = limitMs < 0 ? m_abort.defaultLimitMs() : limitMs;
    ExchangeResult result = ExchangeResult::TimedOut;
    // A wait that timed out is retried with the time left since m_askedAt, which askedAgain() may
    // restart. Example: limit 3000 ms, resend at 2000 ms; at the first timeout elapsed is 1000, so
    // the wait goes on for 2000 ms more.
    for (qint64 left = limit;;) {
        result = toExchangeResult(wait.until([this] { return m_pending.isIdle(); }, int(left)));
        left = limit - m_askedAt.elapsed();
        if (result != ExchangeResult::TimedOut || left <= 0)
            break;
    }
    // Resetting the code lets later senders go on; any reply that still comes is handled as the
    // late one.
    if (result == ExchangeResult::TimedOut) {
        m_lateExpected = true;
        m_pending.reset();
        // Bytes that came and made no reply show a peer that is not silent.
        if (limitMs < 0 && !m_heardSinceSend)
            m_silence.unanswered(name);
    }
    return result;
}

QString RequestLink::requestName(const QString &code, const QByteArray &) const
{
    // Base naming used by the silence tracker and the lines; subclasses may add details of the
    // frame.
    return QStringLiteral("code ") + code;
}

QString RequestLink::localAddress() const
{
    if (!isConnected())
        return QString();
    const QHostAddress address = m_socket.localAddress();
    bool isIpv4 = false;
    // An IPv4 address mapped into IPv6 converts with isIpv4 true, so it is shown in dotted form
    // without the IPv6 prefix.
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace rigwell::link_ethernet
