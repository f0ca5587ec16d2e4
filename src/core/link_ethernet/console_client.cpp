#include "core/link_ethernet/console_client.h"

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace rigwell::link_ethernet {

namespace {
constexpr int kSentKept = 200;
}

ConsoleClient::ConsoleClient(platform::AbortToken &abort, QObject *parent)
    : RequestLink(abort, parent)
{
    m_settle.setSingleShot(true);
    m_settle.setTimerType(Qt::PreciseTimer);
    connect(&m_settle, &QTimer::timeout, this, &ConsoleClient::settled);
    connect(this, &RequestLink::closed, this, &ConsoleClient::dropGathered);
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
    return exchange(code, command.toLatin1(), limitMs, idleFirst);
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
    m_sent.append(QString::fromLatin1(bytes));
    if (m_sent.size() > kSentKept)
        m_sent.removeFirst();
}

void ConsoleClient::bytesArrived(const QByteArray &bytes)
{
    const qsizetype room = kConsoleReplyBound - m_reply.size();
    if (bytes.size() <= room) {
        m_reply.append(bytes);
    } else {
        m_reply.append(bytes.first(room));
        if (!m_cut) {
            m_cut = true;
            emit replyCut();
        }
    }
    m_settle.start(m_settleMs);
}

void ConsoleClient::settled()
{
    // A UI thread that was held up is no quiet line: bytes the system has received but the
    // event loop has not read yet still belong to this reply.
    if (unreadBytes() > 0) {
        m_settle.start(m_settleMs);
        return;
    }
    const QByteArray reply = std::exchange(m_reply, {});
    m_cut = false;
    emit gatheringEnded();
    if (pending().isIdle() || !m_handler) {
        idleArrivalSeen();
        return;
    }
    m_answered = QString::fromLatin1(reply);
    m_taken = m_handler(m_answered);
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
    const bool wasGathering = m_settle.isActive();
    m_settle.stop();
    m_reply.clear();
    m_cut = false;
    if (wasGathering)
        emit gatheringEnded();
}

} // namespace rigwell::link_ethernet
