#include "core/link_ethernet/console_client.h"

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace rigwell::link_ethernet {

namespace {
constexpr int kSentKept = 200;
}

ConsoleClient::ConsoleClient(platform::AbortToken &abort, QObject *parent)
    : RequestLink(abort, parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ConsoleClient::quietPassed);
    connect(this, &RequestLink::closed, this, &ConsoleClient::dropGathered);
    connect(this, &RequestLink::connected, this, [this] {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setQuickAck();
        m_shortestReplyNs = 0;   // another peer, another round trip
    });
}

bool ConsoleClient::isSendable(const QString &command)
{
    if (command.isEmpty())
        return false;
    for (const QChar c : command) {
        if (c == u'\r' || c == u'\n' || c.unicode() > 0xFF)
            return false;
    }
    return true;
}

ExchangeResult ConsoleClient::transact(const QString &code, const QString &command, int limitMs,
                                       bool idleFirst)
{
    if (!isSendable(command))
        return ExchangeResult::NotSent;
    if (!isConnected())
        return ExchangeResult::NotSent;
    const ExchangeResult result = exchange(code, command.toLatin1(), limitMs, idleFirst);
    return result == ExchangeResult::Replied && m_failed ? ExchangeResult::BadReply : result;
}

ConsoleAnswer ConsoleClient::ask(const QString &code, const QString &command, int limitMs,
                                 bool idleFirst)
{
    ConsoleAnswer answer;
    answer.result = transact(code, command, limitMs, idleFirst);
    if (answer.result == ExchangeResult::Replied) {
        answer.reply = m_answered;
        answer.taken = m_taken;
    }
    return answer;
}

void ConsoleClient::aboutToSend(const QByteArray &bytes)
{
    m_answered.clear();
    m_taken = true;
    // Whatever is still being gathered came before this request and is not its reply.
    dropGathered();
    // A request that ended without a reply leaves no reply whose tail could follow.
    if (m_awaiting)
        m_hasHanded = false;
    m_command = bytes;
    m_form = replyFormOf(pending().code());
    m_awaiting = true;
    m_askedAgain = false;
    m_failed = false;
    m_sinceSent.start();
    m_sent.append(QString::fromLatin1(bytes));
    if (m_sent.size() > kSentKept)
        m_sent.removeFirst();
}

void ConsoleClient::append(const QByteArray &bytes)
{
    const qsizetype room = kConsoleReplyBound - m_reply.size();
    if (bytes.size() <= room) {
        m_reply.append(bytes);
        return;
    }
    m_reply.append(bytes.first(room));
    if (!m_cut) {
        m_cut = true;
        emit replyCut();
    }
}

void ConsoleClient::bytesArrived(const QByteArray &bytes)
{
    // The kernel leaves quick-acknowledge mode on its own; a peer that holds its next segment
    // until our acknowledgement must not wait for a delayed one.
    setQuickAck();
    if (!awaiting()) {
        if (m_gather != Gather::Idle)
            dropGathered();
        m_gather = Gather::Idle;
        append(bytes);
        m_quiet.start(settleTimerMs());
        return;
    }
    const bool replyStarts = m_gather == Gather::None && m_reply.isEmpty() && m_sinceSent.isValid();
    const qint64 replyNs = replyStarts ? m_sinceSent.nsecsElapsed() : 0;
    append(bytes);
    // The round trip, from replies only: a tail of the last reply may come at any time.
    if (replyStarts && fitOf(m_form, QByteArrayView(m_reply)) != ReplyFit::Wrong
        && (m_shortestReplyNs == 0 || replyNs < m_shortestReplyNs))
        m_shortestReplyNs = replyNs;
    if (m_gather == Gather::Draining) {
        m_quiet.start(m_gapMs);
        return;
    }
    m_gather = Gather::Reply;
    judge();
}

void ConsoleClient::judge()
{
    ReplyFit fit = fitOf(m_form, QByteArrayView(m_reply));
    if (fit == ReplyFit::Wrong && dropTail()) {
        if (m_reply.isEmpty()) {
            // Only the tail came so far: the reply itself is still to come.
            m_quiet.stop();
            m_gather = Gather::None;
            return;
        }
        fit = fitOf(m_form, QByteArrayView(m_reply));
    }
    switch (fit) {
    case ReplyFit::Whole:
        m_quiet.stop();
        deliver();
        return;
    case ReplyFit::Open:
        if (staysQuiet()) {
            m_quiet.stop();
            deliver();
            return;
        }
        // More is on its way: it comes through the event loop; the timer only backs that up.
        m_quiet.start(settleTimerMs());
        return;
    case ReplyFit::Pending:
    case ReplyFit::Partial:
        m_quiet.start(m_gapMs);
        return;
    case ReplyFit::Wrong:
        m_gather = Gather::Draining;
        m_quiet.start(m_gapMs);
        return;
    }
}

// Bytes in front of this reply that belong to the reply handed on last: what its form would
// still have taken, or the line ends and blanks a whole reply leaves uncounted. The shortest
// such start after which the rest fits is dropped; all of it when nothing of this reply came yet.
bool ConsoleClient::dropTail()
{
    if (!m_hasHanded || m_handed.tailSeen)
        return false;
    const auto isTail = [this](QByteArrayView start) {
        if (!m_handed.open)
            return std::all_of(start.begin(), start.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        const ReplyFit fit = fitOf(m_handed.form, QByteArrayView(m_handed.text + start.toByteArray()));
        return fit != ReplyFit::Partial && fit != ReplyFit::Wrong;
    };
    qsizetype dropped = 0;
    for (qsizetype k = 1; k <= m_reply.size(); ++k) {
        const QByteArrayView start = QByteArrayView(m_reply).first(k);
        if (!isTail(start))
            continue;
        const QByteArrayView rest = QByteArrayView(m_reply).sliced(k);
        const ReplyFit fit = rest.isEmpty() ? ReplyFit::Partial : fitOf(m_form, rest);
        if (fit == ReplyFit::Whole || fit == ReplyFit::Open || fit == ReplyFit::Pending) {
            dropped = k;
            break;
        }
        if (fit == ReplyFit::Partial && dropped == 0)
            dropped = k;
    }
    if (dropped == 0)
        return false;
    m_reply.remove(0, dropped);
    noteTail();
    return true;
}

void ConsoleClient::noteTail()
{
    if (!m_hasHanded || m_handed.tailSeen)
        return;
    m_handed.tailSeen = true;
    emit tailDropped(m_handed.command);
}

void ConsoleClient::quietPassed()
{
    // A UI thread that was held up is no quiet line: bytes the system has received but the
    // event loop has not read yet still belong to this reply.
    if (unreadBytes() > 0) {
        m_quiet.start(m_gather == Gather::Idle ? settleTimerMs() : m_gapMs);
        return;
    }
    if (m_gather == Gather::Idle || !awaiting()) {
        // Bytes while no reply was awaited: the tail of the reply handed on last, or a reply
        // that came after its request had given up.
        const bool tail = m_hasHanded && !m_awaiting && !m_handed.tailSeen;
        dropGathered();
        if (tail) {
            // Which reply it follows is not known: the next may have been handed on already.
            m_handed.tailSeen = true;
            emit tailDropped(QString());
        }
        idleArrivalSeen();
        return;
    }
    const ReplyFit fit = fitOf(m_form, QByteArrayView(m_reply));
    if (m_gather == Gather::Reply && (fit == ReplyFit::Open || fit == ReplyFit::Pending)) {
        deliver();
        return;
    }
    unfit();
}

void ConsoleClient::deliver()
{
    const QByteArray reply = std::exchange(m_reply, {});
    m_gather = Gather::None;
    m_cut = false;
    m_awaiting = false;
    m_handed = Handed{m_form, reply, QString::fromLatin1(m_command),
                      fitOf(m_form, QByteArrayView(reply)) != ReplyFit::Whole, false};
    m_hasHanded = true;
    emit gatheringEnded();
    m_answered = QString::fromLatin1(reply);
    m_taken = m_handler ? m_handler(m_answered) : true;
}

void ConsoleClient::unfit()
{
    const QString reply = QString::fromLatin1(std::exchange(m_reply, {}));
    m_gather = Gather::None;
    m_cut = false;
    const bool again = !m_askedAgain;
    emit gatheringEnded();
    emit replyUnfit(QString::fromLatin1(m_command), reply, again);
    if (again && isConnected()) {
        m_askedAgain = true;
        m_sent.append(QString::fromLatin1(m_command));
        if (m_sent.size() > kSentKept)
            m_sent.removeFirst();
        m_sinceSent.start();
        m_socket.write(m_command);
        return;
    }
    // Nothing of it is stored; the sender learns it from BadReply.
    m_awaiting = false;
    m_failed = true;
    m_hasHanded = false;
    pending().reset();
}

void ConsoleClient::setQuickAck()
{
#ifdef Q_OS_LINUX
    const qintptr fd = m_socket.socketDescriptor();
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

int ConsoleClient::settleUs() const
{
    if (m_fixedSettleUs >= 0)
        return m_fixedSettleUs;
    if (m_shortestReplyNs == 0)
        return kConsoleSettleCapUs;
    return int(std::clamp<qint64>(2 * m_shortestReplyNs / 1000, kConsoleSettleFloorUs, kConsoleSettleCapUs));
}

int ConsoleClient::settleTimerMs() const
{
    return (settleUs() + 999) / 1000;
}

// Whether nothing more arrives within the settle time. A settle time of a millisecond or less
// is waited on the socket's descriptor (the GUI thread is held that long at most); a longer one,
// or a system without poll, is left to the timer and answers false.
bool ConsoleClient::staysQuiet()
{
    const int us = settleUs();
    if (m_socket.bytesAvailable() > 0)
        return false;
#ifdef Q_OS_UNIX
    const qintptr fd = m_socket.socketDescriptor();
    if (fd < 0 || us > kConsoleSettleCapUs)
        return false;
    pollfd readable{int(fd), POLLIN, 0};
    const timespec limit{0, long(us) * 1000};
    // Data, a closed or failed connection: the event loop handles it.
    return ::ppoll(&readable, 1, &limit, nullptr) == 0;
#else
    Q_UNUSED(us);
    return false;
#endif
}

qint64 ConsoleClient::unreadBytes() const
{
    qint64 unread = m_socket.bytesAvailable();
#ifdef Q_OS_UNIX
    int waiting = 0;
    const qintptr fd = m_socket.socketDescriptor();
    if (fd >= 0 && ::ioctl(int(fd), FIONREAD, &waiting) == 0)
        unread += waiting;
#endif
    return unread;
}

void ConsoleClient::dropGathered()
{
    const bool wasGathering = m_quiet.isActive();
    m_quiet.stop();
    m_reply.clear();
    m_cut = false;
    m_gather = Gather::None;
    if (wasGathering)
        emit gatheringEnded();
}

} // namespace rigwell::link_ethernet
