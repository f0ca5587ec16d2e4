#pragma once

#include "core/platform/ip_address.h"
#include "core/platform/link_silence.h"
#include "core/platform/pending_code.h"
#include "core/platform/wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>

namespace rigwell::link_ethernet {

// How one request of a link ended.
enum class ExchangeResult {
    Replied,     // the reply handler set the pending code back to idle
    TimedOut,    // the limit passed; the pending code was set back to idle
    LinkClosed,  // the link closed or failed meanwhile
    Aborted,     // the main window closed
    NotSent,     // nothing was sent (link not connected, or the request was refused)
    BadReply,    // the reply did not fit its request, also when asked again; nothing stored
};

// A TCP client link whose requests are serialised by a pending reply code (the socket's `Tag`):
// a sender waits until the code is idle, sets its code, sends, and waits until the link's reply
// handler sets it back. Every wait also ends at its limit, when the link closes or fails, and
// when the abort token fires.
//
// A reply that comes after its limit arrives while the code is idle: it is read and dropped, and
// the next request waits for it (or a short grace period) before it is sent, so that it is never
// taken as the answer to that request. It waits the same way while an arrival is still being
// gathered.
//
// Once a request of a flow has waited its whole limit (the abort token's default) without a
// byte coming, the flow's later requests on the link end at once with TimedOut, unsent, until bytes
// come again or the flow ends (platform::LinkSilence). A request given a limit of its own
// (silence is an answer for it: an older module that does not know the command) does not mark
// the link.
class RequestLink : public QObject
{
    Q_OBJECT
public:
    // `name` names the link in the lines ("Controller(10000)").
    RequestLink(platform::AbortToken &abort, const QString &name, QObject *parent = nullptr);
    ~RequestLink() override;

    // Drops any earlier connection and connects anew in the background; connected() or
    // failed() tells how it went.
    void connectTo(const platform::IpAddress &host, quint16 port);
    // Closes at once and ends every wait on the link. The pending code keeps its value.
    void close();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QAbstractSocket::SocketState socketState() const { return m_socket.state(); }
    // This end's address while connected, dotted for IPv4 (also when mapped into IPv6); ""
    // otherwise. The whitelist check takes the PC's address from here.
    QString localAddress() const;

    platform::PendingCode &pending() { return m_pending; }
    const platform::PendingCode &pending() const { return m_pending; }

    // Waits until the pending code is idle. Ends with LinkClosed when the link is not
    // connected or closes meanwhile.
    ExchangeResult waitIdle(int limitMs = platform::kNoLimit);
    // Waits until the link is connected (or fails, or the limit passes).
    ExchangeResult waitConnected(int limitMs = platform::kNoLimit);

    // How long a request waits for a late reply before it is sent anyway.
    void setLateGraceMs(int ms) { m_lateGraceMs = ms; }
    int lateGraceMs() const { return m_lateGraceMs; }
    bool lateReplyExpected() const { return m_lateExpected; }

    platform::AbortToken &abortToken() { return m_abort; }
    platform::LinkSilence &silence() { return m_silence; }

signals:
    void connected();
    // The socket failed or the peer closed the connection (not after close()).
    void failed(const QString &description);
    // The link ended for any reason; ends every wait on it.
    void closed();
    // The late reply a request waits for has come (or is no longer awaited).
    void lateReplyPassed();
    // The subclass has stopped gathering an arrival (see gathering()).
    void gatheringEnded();

protected:
    // One request: optionally waits for the idle code first, lets a late reply pass, sets
    // `code`, calls aboutToSend(bytes), writes `bytes` and waits until the code is idle again.
    // `limitMs` below 0 means the abort token's default limit.
    ExchangeResult exchange(const QString &code, const QByteArray &bytes, int limitMs,
                            bool idleFirst);

    // Every arrival of bytes; the subclass reads them as its protocol says.
    virtual void bytesArrived(const QByteArray &bytes) = 0;
    virtual void aboutToSend(const QByteArray &bytes) { Q_UNUSED(bytes); }
    // How the lines name a request.
    virtual QString requestName(const QString &code, const QByteArray &bytes) const;
    // An arrival while the code is idle: the late reply, if one was expected, has now come.
    void idleArrivalSeen();
    // Whether bytes that have come are still being gathered into one arrival. A request is not
    // sent meanwhile (at most the late grace period), so that they are not taken for its
    // reply; the subclass emits gatheringEnded() when it stops.
    virtual bool gathering() const { return false; }
    // The pending request was sent once more: its limit counts from now, and only bytes that come
    // after it show the link answering (the first asking's answer was held, not taken).
    void askedAgain()
    {
        m_askedAt.start();
        m_heardSinceSend = false;
    }

    QTcpSocket m_socket;

private:
    void onStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void endLink();
    void letLateReplyPass();

    platform::AbortToken &m_abort;
    platform::LinkSilence m_silence;
    platform::PendingCode m_pending;
    bool m_open = false;        // a connection attempt or connection is under way
    bool m_closing = false;     // close() is running: not a failure
    bool m_lateExpected = false;
    int m_lateGraceMs = 500;
    QElapsedTimer m_askedAt;   // since the pending request was last sent
    bool m_heardSinceSend = false;
};

ExchangeResult toExchangeResult(platform::WaitResult result);

} // namespace rigwell::link_ethernet
