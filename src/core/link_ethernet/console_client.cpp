#include "core/link_ethernet/console_client.h"

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace rigwell::link_ethernet {

namespace {
constexpr int kSentKept = 1000;
} // namespace

// Whether `command` only reads, so that asking it again changes nothing on the controller. A
// command not known to read is taken to change something and is never sent twice for a doubt.
bool ConsoleClient::onlyReads(QByteArrayView command)
{
    if (command == "10" || command == "22" || command == "01")
        return true;
    if (!command.startsWith("19!"))
        return false;
    QByteArrayView word = command.sliced(3);
    if (const qsizetype blank = word.indexOf(' '); blank >= 0)
        word = word.first(blank);
    const QByteArray lower = word.toByteArray().toLower();
    if (lower.startsWith("get") || lower.startsWith("read"))
        return true;
    static const char *const kReads[] = {"IDName",     "idname_real", "fwver",         "NetID",
                                         "TotalSlot",  "IOLibDate",   "IOLibVersion",  "ModbusLibDate",
                                         "ModbusLibVersion", "TCPIPLibDate", "TCPIPLibVersion"};
    return std::any_of(std::begin(kReads), std::end(kReads), [&](const char *read) { return word == read; });
}

ConsoleClient::ConsoleClient(platform::AbortToken &abort, QObject *parent)
    : RequestLink(abort, QStringLiteral("Controller(10000)"), parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ConsoleClient::quietPassed);
    connect(this, &RequestLink::closed, this, &ConsoleClient::dropGathered);
    connect(this, &RequestLink::connected, this, [this] {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setQuickAck();
        // Another connection: nothing of the last one is asked again.
        m_handedTail = HandedTail::None;
        m_voided.reset();
        m_late.reset();
        m_request = Request::Idle;
        m_unfitText.clear();
        m_quietWaitedNs = 0;
        m_quietReplies = 0;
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
    // A reply voided while the link was idle is asked again first.
    if (!settle(limitMs))
        return ExchangeResult::BadReply;
    const ExchangeResult result = exchange(code, command.toLatin1(), limitMs, idleFirst);
    voidUnsettledDoubt(result != ExchangeResult::Replied && onlyReads(command.toLatin1()),
                       result == ExchangeResult::BadReply);
    const bool failed = m_request == Request::Failed;
    const QString answered = m_answered;
    const bool taken = m_taken;
    // The tail of the reply before came in front of this one: that reply is asked again now. A
    // read whose limit passed leaves the free text it voided unknown: asking on a link that just
    // stayed silent would only wait out another limit.
    if (result == ExchangeResult::TimedOut && m_voided && m_voided->unsettled)
        m_voided.reset();
    const bool reasked = reaskVoided(limitMs);
    m_answered = answered;
    m_taken = taken;
    if (result != ExchangeResult::Replied)
        return result;
    if (failed || !reasked)
        return ExchangeResult::BadReply;
    // A reply taken by the quiet time is kept once the line has stayed quiet after it as well:
    // a tail glued in front of the next reply could fit that reply's form and go unseen. What
    // comes meanwhile voids it, and it is asked again (its answer is the one handed back).
    if (!settle(limitMs))
        return ExchangeResult::BadReply;
    return result;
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

bool ConsoleClient::settle(int limitMs)
{
    for (;;) {
        const int rejoins = m_rejoins;
        m_settling = true;
        waitQuietAfterHanded();
        m_settling = false;
        // A set's answer joined with its rest must stay quiet as well.
        if (m_rejoins != rejoins && !m_voided)
            continue;
        if (!m_voided)
            return true;
        if (!isConnected() || abortToken().isAborted())
            return false;
        // The answer to the command asked again must stay quiet as well.
        if (!reaskVoided(limitMs))
            return false;
    }
}

void ConsoleClient::waitQuietAfterHanded()
{
    // After a reply confirmed only by an answer that came late, the second asking's own answer
    // may still come: the next command must not meet it on the line.
    if (!handedWatched() || !(m_handed.open || m_handed.answerMayFollow) || m_request == Request::Awaiting
        || !isConnected())
        return;
    const qint64 leftMs = settleTimerMs() - m_handedAt.elapsed();
    if (leftMs > 0) {
        QElapsedTimer waited;
        waited.start();
        platform::Wait wait(abortToken());
        wait.closeOn(this, &RequestLink::closed);
        // Its end is the normal one: the line stayed quiet, or what came is judged below.
        wait.until([this] { return m_handedTail == HandedTail::Seen; }, int(leftMs));
        m_quietWaitedNs += waited.nsecsElapsed();
        ++m_quietReplies;
    }
    // Bytes that came meanwhile are judged once the line is quiet again.
    if (isConnected() && (gathering() || unreadBytes() > 0)) {
        platform::Wait wait(abortToken());
        wait.wakeOn(this, &RequestLink::gatheringEnded).closeOn(this, &RequestLink::closed);
        wait.until([this] { return !gathering() && unreadBytes() == 0; }, m_gapMs + 2 * settleTimerMs());
    }
}

// Asks every voided command again (its reply is stored as ever). False when one was void again:
// it has been reported and the read must not go on from it.
bool ConsoleClient::reaskVoided(int limitMs)
{
    bool ok = true;
    while (m_voided && isConnected() && !abortToken().isAborted()) {
        const Voided voided = *std::exchange(m_voided, std::nullopt);
        const VoidThen then = voided.reasked             ? VoidThen::VoidAgain
                              : !onlyReads(voided.command) ? VoidThen::NotSentAgain
                                                           : VoidThen::AskingAgain;
        if (!voided.unsettled)
            emit replyVoided(QString::fromLatin1(voided.command), then);
        if (then != VoidThen::AskingAgain) {
            ok = false;
            continue;
        }
        m_inReask = true;
        m_reaskWhole = voided.whole;
        const ExchangeResult result = exchange(voided.code, voided.command, limitMs, true);
        m_inReask = false;
        m_reaskWhole.clear();
        m_confirmWhole.clear();
        if (confirming())
            m_judging = Judging::Plain;
        voidUnsettledDoubt();
        if (result != ExchangeResult::Replied || m_request == Request::Failed)
            ok = false;
    }
    return ok;
}

void ConsoleClient::aboutToSend(const QByteArray &bytes)
{
    m_answered.clear();
    m_taken = true;
    // Whatever is still being gathered came before this request and is not its reply.
    dropGathered();
    // A request that ended without a reply leaves no reply whose tail could follow, but its own
    // reply may still come, in front of this one.
    if (m_request == Request::Awaiting) {
        m_handedTail = HandedTail::None;
        if (!m_command.isEmpty())
            m_late = Late{m_form, m_code, m_command};
    }
    m_command = bytes;
    m_code = pending().code();
    m_form = replyFormOf(pending().code());
    m_request = Request::Awaiting;
    m_asking = Asking::Once;
    m_unfitText.clear();
    m_firstAnswer.clear();
    m_firstTail.clear();
    m_expectAgain.clear();
    m_firstAsked.clear();
    m_sameTwice = false;
    m_differFirst.clear();
    holdFor(m_confirmWhole, m_inReask ? m_reaskWhole : QByteArray(), Judging::ConfirmingVoided);
    m_sinceSent.start();
    // A voided reply's command asked again is the link's own asking, not the flow's.
    noteSent(bytes, m_inReask);
}

void ConsoleClient::noteSent(const QByteArray &bytes, bool again)
{
    m_sent.append(QString::fromLatin1(bytes));
    m_sentAgain.append(again);
    if (m_sent.size() > kSentKept) {
        m_sent.removeFirst();
        m_sentAgain.removeFirst();
    }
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
        m_quiet.start(tailMayFollow() ? m_gapMs : settleTimerMs());
        return;
    }
    append(bytes);
    emit replyBytesCame();
    if (m_gather == Gather::Draining) {
        m_quiet.start(m_gapMs);
        return;
    }
    m_gather = Gather::Reply;
    judge();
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
    return m_fixedSettleUs >= 0 ? m_fixedSettleUs : kConsoleQuietMs * 1000;
}

int ConsoleClient::settleTimerMs() const
{
    return (settleUs() + 999) / 1000;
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
    m_quietSince.invalidate();
    if (wasGathering)
        emit gatheringEnded();
}

} // namespace rigwell::link_ethernet
