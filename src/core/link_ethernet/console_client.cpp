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
constexpr int kSentKept = 1000;

// The end of a quiet time waited on the socket rather than on a timer.
constexpr int kQuietOnSocketMs = 2;

// Whether nothing arrives on the socket `fd` within `ns` (at most kQuietOnSocketMs: the GUI
// thread is held that long). Data, a closed or a failed connection: false, and the event loop
// handles it.
bool staysQuiet(qintptr fd, qint64 ns)
{
#ifdef Q_OS_UNIX
    if (fd < 0)
        return true;
    pollfd readable{int(fd), POLLIN, 0};
    const timespec limit{0, long(std::min<qint64>(ns, kQuietOnSocketMs * 1'000'000LL))};
    return ::ppoll(&readable, 1, &limit, nullptr) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(ns);
    return true;
#endif
}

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
        m_hasHanded = false;
        m_voided.reset();
        m_late.reset();
        m_awaiting = false;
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
    const bool failed = m_failed;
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
    if (!m_hasHanded || !(m_handed.open || m_handed.answerMayFollow) || m_handed.tailSeen || m_awaiting
        || !isConnected())
        return;
    const qint64 leftMs = settleTimerMs() - m_handedAt.elapsed();
    if (leftMs > 0) {
        QElapsedTimer waited;
        waited.start();
        platform::Wait wait(abortToken());
        wait.closeOn(this, &RequestLink::closed);
        // Its end is the normal one: the line stayed quiet, or what came is judged below.
        wait.until([this] { return m_handed.tailSeen; }, int(leftMs));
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
        voidUnsettledDoubt();
        if (result != ExchangeResult::Replied || m_failed)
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
    if (m_awaiting) {
        m_hasHanded = false;
        if (!m_command.isEmpty())
            m_late = Late{m_form, m_code, m_command};
    }
    m_lateChecked = false;
    m_command = bytes;
    m_code = pending().code();
    m_form = replyFormOf(pending().code());
    m_awaiting = true;
    m_askedAgain = false;
    m_failed = false;
    m_unfitText.clear();
    m_firstAnswer.clear();
    m_firstTail.clear();
    m_expectAgain.clear();
    m_confirmAsked = false;
    m_reaskSent = false;
    m_firstAsked.clear();
    m_sameTwice = false;
    m_differFirst.clear();
    m_confirmWhole = m_inReask ? m_reaskWhole : QByteArray();
    m_holdingFirst = false;
    m_doubtConfirm = false;
    m_heldFirst = false;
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

// While an answer is held for the second asking's (m_expectAgain): that answer handed on when the
// same came again, waited for while only its start has come, and anything else makes both void
// (asked again once the line is quiet). True while it is still held.
bool ConsoleClient::awaitSecondAnswer()
{
    if (m_expectAgain.isEmpty())
        return false;
    if (m_reply.size() < m_expectAgain.size() && m_expectAgain.startsWith(m_reply)) {
        m_quiet.start(m_gapMs);
        return true;
    }
    if (m_reply == m_expectAgain) {
        m_quiet.stop();
        m_expectAgain.clear();
        m_sameTwice = true;
        deliver();
        return true;
    }
    // Neither is kept, and the command is not sent a third time: the rest is read first.
    m_differFirst = std::exchange(m_expectAgain, {});
    m_gather = Gather::Draining;
    m_quiet.start(m_gapMs);
    return true;
}

void ConsoleClient::judge()
{
    if (m_holdingFirst) {
        m_quiet.start(m_gapMs);
        return;
    }
    if (confirmWhole() || awaitSecondAnswer())
        return;
    const bool voidedBefore = m_voided.has_value();
    if (!dropEarlierCopy())
        dropCompletingTail();
    bool voided = !voidedBefore && m_voided.has_value();
    ReplyFit fit = fitOf(m_form, QByteArrayView(m_reply));
    // Another answer of the read before in front of this reply: that read got two answers.
    if (fit == ReplyFit::Wrong && holdsOtherAnswer(QByteArrayView(m_reply))) {
        voidHanded();
        voided = true;
    }
    if (fit == ReplyFit::Wrong && m_hasHanded && !m_handed.tailSeen) {
        const bool wasVoided = m_voided.has_value();
        const bool dropped = dropTail();
        if (!wasVoided && m_voided)
            voided = true;
        if (dropped) {
            if (m_reply.isEmpty()) {
                // Only the tail came so far: the reply itself is still to come.
                m_quiet.stop();
                m_gather = Gather::None;
                return;
            }
            fit = fitOf(m_form, QByteArrayView(m_reply));
        }
    }
    // A reply glued to the tail of one taken by the quiet time is split only where its own form
    // shows it whole; else it is asked again too.
    if (voided && fit != ReplyFit::Whole) {
        m_gather = Gather::Draining;
        m_quiet.start(m_gapMs);
        return;
    }
    // A byte or two, whole as this reply, that would also have gone on with a reply taken by
    // the quiet time (a unit id "1", then "3" "8"): it may be that reply's tail with this one
    // still to come, so the line must be quiet for the quiet time first.
    if (fit == ReplyFit::Whole && m_reply.size() <= 2 && continuesHanded(QByteArrayView(m_reply)))
        fit = ReplyFit::Open;
    // After a command was asked again, the rest of its first, unfit reply may come in front of
    // the second reply, in any pieces: only the whole text tells the two apart (dropEarlierCopy
    // on each arrival), so it is gathered until the gap passes before it counts as unfit.
    if (fit == ReplyFit::Wrong && !m_unfitText.isEmpty()) {
        m_quiet.start(m_gapMs);
        return;
    }
    switch (fit) {
    case ReplyFit::Whole:
        m_quiet.stop();
        deliver();
        return;
    case ReplyFit::Open:
        // The event loop's timers count whole milliseconds and fire late rather than early: the
        // last of it is waited on the socket (quietPassed), so no reply waits longer than it must.
        m_quietSince.start();
        m_quiet.start(std::max(0, settleTimerMs() - kQuietOnSocketMs));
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

void ConsoleClient::quietPassed()
{
    // A UI thread that was held up is no quiet line: bytes the system has received but the
    // event loop has not read yet still belong to this reply.
    if (unreadBytes() > 0) {
        const bool gap = m_gather == Gather::Draining || !m_confirmWhole.isEmpty()
                         || (m_gather == Gather::Idle && tailMayFollow());
        m_quiet.start(gap ? m_gapMs : settleTimerMs());
        return;
    }
    if (m_gather == Gather::Idle || !awaiting()) {
        // Bytes while no reply was awaited: the tail of the reply handed on last, or a reply
        // that came after its request had given up.
        const QByteArray idle = m_reply;
        const bool tail = m_hasHanded && !m_awaiting && !m_handed.tailSeen;
        dropGathered();
        // A reply late after its time-out came alone and is dropped.
        m_late.reset();
        if (pending().isIdle())
            m_awaiting = false;
        if (tail && !m_handed.open && m_handed.answerMayFollow) {
            // The second asking's own answer: the same text again, else neither is sure.
            if (idle == m_handed.text) {
                m_handed.tailSeen = true;
                emit tailDropped(m_handed.command);
            } else {
                voidHanded();
            }
        } else if (tail && continuesHanded(QByteArrayView(idle))) {
            if (m_settling && !onlyReads(m_handed.command.toLatin1()))
                rejoinHanded(idle);
            else if (idle == m_handed.text)
                // The same text again: the reply's rest or its copy, which its form cannot tell.
                // No whole first answer is known, so only a second asking's own can be kept.
                voidHanded();
            else
                voidHanded(m_handed.text + idle);
        } else if (tail && holdsOtherAnswer(QByteArrayView(idle))) {
            // The read handed on last got two answers: the one it kept may have been an earlier
            // reply's copy that came while it was asked. It is asked again.
            voidHanded();
        } else if (tail) {
            // Which reply it follows is not known: the next may have been handed on already.
            m_handed.tailSeen = true;
            emit tailDropped(QString());
        }
        idleArrivalSeen();
        return;
    }
    if (!m_differFirst.isEmpty()) {
        failDiffering(std::exchange(m_differFirst, {}), m_reply);
        return;
    }
    if (!m_expectAgain.isEmpty()) {
        // The second asking's answer did not come whole.
        unfit();
        return;
    }
    if (m_holdingFirst) {
        // The first answer is whole: asked again, the second must come the same.
        m_holdingFirst = false;
        m_confirmWhole = m_reply;
        m_doubtConfirm = true;
        m_heldFirst = true;
        askAgainAfterFirst();
        return;
    }
    if (!m_confirmWhole.isEmpty()) {
        const QByteArray first = std::exchange(m_confirmWhole, {});
        if (std::exchange(m_doubtConfirm, false)) {
            // Otherwise than the first answer: told apart there (a copy or a tail in front).
            deliver();
            return;
        }
        if (!m_reply.isEmpty() && first == m_reply + m_reply) {
            // The first answer was this one and a copy of it: the same text both times.
            m_sameTwice = true;
            emit tailDropped(QString::fromLatin1(m_command));
            deliver();
            return;
        }
        // Asked again, the command answered otherwise than the first time: neither is sure.
        failDiffering(first, m_reply);
        return;
    }
    const ReplyFit fit = fitOf(m_form, QByteArrayView(m_reply));
    const bool held = fit == ReplyFit::Whole && m_quietSince.isValid();
    // Still only the start of a longer known reply ("35" of "3554") after the gap: cut short, not
    // whole. It is asked once more (its rest may come in front of the second reply); cut again,
    // nothing of it is stored.
    if (m_gather == Gather::Reply && (fit == ReplyFit::Open || held)) {
        if ((fit == ReplyFit::Open || held) && m_quietSince.isValid()) {
            const qint64 leftNs = qint64(settleUs()) * 1000 - m_quietSince.nsecsElapsed();
            if (leftNs > 0 && !staysQuiet(m_socket.socketDescriptor(), leftNs)) {
                // More has come: its arrival goes on with the reply; the timer backs that up.
                m_quiet.start(settleTimerMs());
                return;
            }
            m_quietWaitedNs += m_quietSince.nsecsElapsed();
            ++m_quietReplies;
        }
        deliver();
        return;
    }
    unfit();
}

// The answer gathered so far is held as the first one; the command is asked once more for the
// second.
void ConsoleClient::askAgainAfterFirst()
{
    m_firstAnswer = std::exchange(m_reply, {});
    m_firstAsked = m_firstAnswer;
    m_gather = Gather::None;
    m_cut = false;
    m_quietSince.invalidate();
    emit gatheringEnded();
    askAgain();
}

// Sends the pending command once more for the same request.
void ConsoleClient::askAgain()
{
    m_reaskSent = true;
    noteSent(m_command, true);
    m_sinceSent.start();
    askedAgain();
    m_socket.write(m_command);
}

void ConsoleClient::deliver()
{
    // A reply that may begin with the late reply of a command that timed out before it: both
    // are void, this one is asked again and so is that one.
    if (m_late && !m_lateChecked) {
        m_lateChecked = true;
        if (mayBeginWithLate(QByteArrayView(m_reply))) {
            voidLate();
            unfit();
            return;
        }
    }
    m_late.reset();
    const bool mayHoldTail = mayBeginWithTail(QByteArrayView(m_reply));
    if (!m_confirmAsked && isConnected()
        && (mayHoldTail || mayHoldCopy(QByteArrayView(m_reply)) || needsSecondAsking())) {
        m_confirmAsked = true;
        if (m_reaskSent && onlyReads(m_command)) {
            // Asked twice already: a third asking could meet the second's answer on the line.
            failDiffering(m_firstAsked, m_reply);
            return;
        }
        if (!onlyReads(m_command)) {
            // A command that changes something is not sent twice; its own answer is judged by
            // the read-back after it. The reply before is asked again only when its tail may be
            // in front of this answer: a copy of it ("0" after "0", what a sound controller
            // answers to a set after a read of 0) says nothing against it.
            if (mayHoldTail && onlyReads(m_handed.command.toLatin1()))
                voidHanded();
        } else if (fitOf(m_form, QByteArrayView(m_reply)) != ReplyFit::Whole || m_handed.answerMayFollow) {
            // Taken by the quiet time, it may hold the late tail of the reply before: asked once
            // more to tell, once this first answer has come whole (its pieces may pause up to the
            // gap), so that the second asking never goes out while the first is still answered.
            // So too when the reply before may still be answered: this may be that answer, and
            // this command's own would then meet the second asking on the line.
            m_holdingFirst = true;
            const qint64 quietMs = m_quietSince.isValid() ? m_quietSince.elapsed() : 0;
            m_quiet.start(int(std::max<qint64>(0, m_gapMs - quietMs)));
            return;
        } else {
            // Whole by its form: asked once more at once. Its own tail may still come in front
            // of the second answer.
            m_unfitText = m_reply;
            askAgainAfterFirst();
            return;
        }
    }
    bool answerMayFollow = false;
    if (m_confirmAsked && !m_firstAnswer.isEmpty()) {
        // The second answer came only after the quiet time: a copy of the first may have come
        // in its place, the second asking's own still on its way.
        answerMayFollow = m_sinceSent.isValid() && m_sinceSent.elapsed() > settleTimerMs();
        const QByteArray first = std::exchange(m_firstAnswer, {});
        // The first answer this reply and a copy of it: whether the copy was the first asking's
        // or the reply before's tail, both askings gave this text.
        m_sameTwice = m_sameTwice || first == m_reply || first == m_reply + m_reply;
        // The first answer a copy of the reply before, alone (this command's own reply came as
        // the second answer; the second asking's is still to come) or in front of this one.
        const bool copy = m_hasHanded && (first == m_handed.text || first == m_handed.text + m_reply);
        if (first != m_reply && m_hasHanded && first == m_handed.text + m_reply) {
            // The copy, then this command's own reply, in the first answer; the second answer the
            // same reply again.
            m_sameTwice = true;
            m_handed.tailSeen = true;
            emit tailDropped(m_handed.command);
        } else if (first != m_reply && !m_firstTail.isEmpty() && m_reply == first + m_firstTail) {
            // The first answer was this reply stopped short: its own rest came in front of the
            // second answer and was dropped (dropEarlierCopy). Nothing of the reply before was in
            // it.
            m_sameTwice = true;
        } else if (first != m_reply && copy) {
            m_handed.tailSeen = true;
            emit tailDropped(m_handed.command);
            if (!keepOneOfTwo()) {
                // This answer is the first asking's; the second asking's must come the same
                // before it counts, within that asking's own limit: a slow controller's answer
                // may come long after the first, and no third asking goes out while it may come.
                m_expectAgain = std::exchange(m_reply, {});
                return;
            }
        } else if (first != m_reply) {
            // The first answer held more than this one: the tail of the reply before, proven
            // only when the first is exactly that tail and this answer. Either way the reply
            // before is void; when the two differ otherwise, neither is known to be this
            // command's own reply and it is asked once more.
            const bool proven = beginsWithTail(first, m_reply);
            if (m_hasHanded && !m_handed.tailSeen)
                voidHanded();
            if (!proven) {
                // Two whole answers that nothing explains are never kept; a first answer cut
                // short by its form is asked once more.
                if (std::exchange(m_heldFirst, false))
                    failDiffering(first, m_reply);
                else
                    unfit();
                return;
            }
        }
    }
    // The first, unfit answer ended in an answer of this form behind other text (a copy of the
    // reply before, then this read's own answer): a second answer that is that answer twice may
    // be its copy in front of the second asking's own. Two answers are never kept as one.
    if (m_askedAgain && beginsWithFirstAnswer()) {
        failDiffering(m_firstAsked, m_reply);
        return;
    }
    // Free text proves nothing by its form (a module name or firmware text ended by the quiet time
    // neither): one that needed a re-ask is kept only when two askings gave the same whole text,
    // or the first was only its start, cut short ("34" of "34017D").
    if (isAnyText(m_form, QByteArrayView(m_reply)) && (m_reaskSent || m_inReask) && !m_sameTwice
        && m_firstAsked != m_reply && !firstCutShort()) {
        failDiffering(m_firstAsked, m_reply);
        return;
    }
    const QByteArray reply = std::exchange(m_reply, {});
    m_gather = Gather::None;
    m_cut = false;
    m_awaiting = false;
    m_quietSince.invalidate();
    m_handed = Handed{m_form, reply, QString::fromLatin1(m_command),
                      fitOf(m_form, QByteArrayView(reply)) != ReplyFit::Whole, false,
                      pending().code(), m_inReask || m_askedAgain, answerMayFollow};
    m_hasHanded = true;
    m_handedAt.start();
    m_unfitText.clear();
    emit gatheringEnded();
    m_answered = QString::fromLatin1(reply);
    m_taken = m_handler ? m_handler(m_answered) : true;
}

// Two askings of a command that only reads gave two texts that nothing explains: neither is
// stored and the request fails.
void ConsoleClient::failDiffering(const QByteArray &first, const QByteArray &second)
{
    const QString a = QString::fromLatin1(first), b = QString::fromLatin1(second);
    m_quiet.stop();
    m_reply.clear();
    m_firstAnswer.clear();
    m_expectAgain.clear();
    m_differFirst.clear();
    m_holdingFirst = false;
    m_confirmWhole.clear();
    m_doubtConfirm = false;
    m_gather = Gather::None;
    m_cut = false;
    m_quietSince.invalidate();
    m_awaiting = false;
    m_failed = true;
    m_hasHanded = false;
    m_unfitText.clear();
    emit gatheringEnded();
    emit answersDiffer(QString::fromLatin1(m_command), a, b);
    pending().reset();
}

// The reply gathered is one text twice, fitting its form: both askings' answers, come together.
// One of them is kept; true when so.
bool ConsoleClient::keepOneOfTwo()
{
    const qsizetype half = m_reply.size() / 2;
    if (half == 0 || m_reply.size() % 2 != 0 || m_reply.first(half) != m_reply.sliced(half)
        || !canStand(fitOf(m_form, QByteArrayView(m_reply).first(half))))
        return false;
    m_reply.truncate(half);
    m_sameTwice = true;
    emit tailDropped(QString::fromLatin1(m_command));
    return true;
}

void ConsoleClient::unfit()
{
    m_expectAgain.clear();
    m_holdingFirst = false;
    m_confirmWhole.clear();
    m_doubtConfirm = false;
    // The reply before is forgotten below: a doubt about its tail can no longer be settled, and
    // this unfit reply may be that tail.
    voidUnsettledDoubt(continuesHanded(QByteArrayView(m_reply)), true);
    if (m_late && mayBeginWithLate(QByteArrayView(m_reply)))
        voidLate();
    const QByteArray first = std::exchange(m_reply, {});
    const QString reply = QString::fromLatin1(first);
    m_gather = Gather::None;
    m_cut = false;
    m_quietSince.invalidate();
    // A command that changes something is never sent twice.
    const bool again = !m_askedAgain && !m_reaskSent && onlyReads(m_command);
    emit gatheringEnded();
    emit replyUnfit(QString::fromLatin1(m_command), reply, again);
    if (again && isConnected()) {
        m_askedAgain = true;
        // Its tail may still come in front of the second reply.
        m_unfitText = first;
        m_firstAsked = first;
        m_hasHanded = false;
        askAgain();
        return;
    }
    // Nothing of it is stored; the sender learns it from BadReply. An answer to one of its
    // askings may still come, in front of the next reply: it is late, as after a time-out.
    if (!m_command.isEmpty())
        m_late = Late{m_form, m_code, m_command};
    m_awaiting = false;
    m_failed = true;
    m_hasHanded = false;
    m_unfitText.clear();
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
