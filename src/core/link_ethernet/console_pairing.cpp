// How the console client pairs replies with requests: the state machines and their transitions.
// The rules themselves are stated in console_client.h; console_tails.cpp tells which bytes belong
// to another reply.
//
// Five machines, one member each; the buffers and the evidence (m_reply, m_firstAnswer,
// m_confirmWhole, m_expectAgain, m_differFirst, m_unfitText, m_firstAsked, m_sameTwice) are their
// data. A voided reply still to ask again (m_voided) and a late reply still to watch for (m_late)
// outlive the request; the caller's mode (m_settling in settle(), m_inReask in reaskVoided()) too.
//
// Request (m_request), the request sent last:
// | state    | event               | condition                  | next     | action                      |
// |----------|---------------------|----------------------------|----------|-----------------------------|
// | any      | sent                | was Awaiting               | Awaiting | old command Late; tail None |
// | any      | sent                | otherwise                  | Awaiting | Asking Once; Judging Plain, |
// |          |                     |                            |          | ConfirmingVoided on a re-ask|
// | Awaiting | reply kept          |                            | Answered | tail Watched; handler       |
// | Awaiting | unfit reply         | Asking Once, only reads,   | Awaiting | Asking AgainAfterUnfit,     |
// |          |                     | connected                  |          | sent once more              |
// | Awaiting | unfit reply         | otherwise                  | Failed   | command Late; tail None     |
// | Awaiting | askings differ      |                            | Failed   | answersDiffer; tail None    |
// | Awaiting | quiet while idle    | pending idle (limit passed)| Idle     | bytes dropped; Late dropped |
// | any      | connected           |                            | Idle     | tail None; Voided, Late gone|
//
// Asking (m_asking), how often and why the command went out; Once at each send:
// | state           | event           | condition                | next              | action          |
// |-----------------|-----------------|--------------------------|-------------------|-----------------|
// | Once            | unfit reply     | only reads, connected    | AgainAfterUnfit   | sent again      |
// | Once            | reply in doubt  | only reads, whole by     | AgainForDoubt     | first answer    |
// |                 |                 | form; no answer may      |                   | held, sent again|
// |                 |                 | follow                   |                   |                 |
// | Once            | quiet (Judging  |                          | AgainForHeldDoubt | the same        |
// |                 | HoldingFirst)   |                          |                   |                 |
// | Once            | reply in doubt  | changes something        | Once              | reply before    |
// |                 |                 |                          |                   | void if its tail|
// |                 |                 |                          |                   | may lead it     |
// | AgainAfterUnfit | reply in doubt  |                          | (Request Failed)  | askings differ  |
// | not Once        | unfit reply     |                          | (Request Failed)  | no third asking |
// A reply is in doubt when it may begin with the tail of the reply before, hold its copy, or be
// free text of a voided read. The doubt is raised once a request (doubtRaised()).
//
// Judging (m_judging), how the bytes for the request are judged; kept after it ends:
// | state            | event         | condition                     | next            | action           |
// |------------------|---------------|-------------------------------|-----------------|------------------|
// | Plain            | reply in doubt| only reads, not whole by form | HoldingFirst    | wait for the gap |
// |                  |               | or an answer may follow       |                 |                  |
// | HoldingFirst     | bytes         |                               | HoldingFirst    | gap restarted    |
// | HoldingFirst     | quiet         |                               | ConfirmingDoubt | asked again      |
// | Confirming*      | bytes         | the known answer again        | Plain           | reply judged     |
// | Confirming*      | bytes         | otherwise                     | same            | gap restarted    |
// | ConfirmingDoubt  | quiet         |                               | Plain           | reply judged     |
// | ConfirmingVoided | quiet         | known answer = reply twice    | Plain           | reply judged     |
// | ConfirmingVoided | quiet         | otherwise                     | Plain           | askings differ   |
// | Confirming*      | voided re-ask |                               | Plain           | answer forgotten |
// |                  | ended         |                               |                 |                  |
// | Plain            | second answer | the first a copy of the reply | ExpectingAgain  | this answer held |
// |                  |               | before, not two answers       |                 |                  |
// | ExpectingAgain   | bytes         | a start of the held answer    | ExpectingAgain  | gap restarted    |
// | ExpectingAgain   | bytes         | the held answer               | Plain           | reply judged     |
// | ExpectingAgain   | bytes         | otherwise                     | Differing       | Gather Draining  |
// | ExpectingAgain   | quiet         |                               | Plain           | unfit reply      |
// | Differing        | quiet         |                               | Plain           | askings differ   |
// | any              | unfit reply,  |                               | Plain           | buffers cleared  |
// |                  | askings differ|                               |                 |                  |
//
// HandedTail (m_handedTail), the reply handed on last:
// | state    | event                          | condition        | next    | action                    |
// |----------|--------------------------------|------------------|---------|---------------------------|
// | any      | reply kept                     |                  | Watched | form, text, command noted |
// | Watched  | its tail or copy dropped       |                  | Seen    | tailDropped               |
// | Watched  | bytes that may be its rest, or | not a set's rest | Seen    | handedVoid; Voided noted, |
// |          | another answer to it           | while settling   |         | asked again later         |
// | Watched  | a set's rest                   | while settling   | Watched | joined, handed on again   |
// | any      | sent while Awaiting, unfit,    |                  | None    |                           |
// |          | askings differ, connected      |                  |         |                           |
//
// Gather (m_gather), what the bytes being read are:
// | state    | event          | condition    | next     | action                              |
// |----------|----------------|--------------|----------|-------------------------------------|
// | any      | bytes          | none awaited | Idle     | read until quiet, then judged       |
// | not Idle | bytes          | awaited      | Reply    | judged (not while Draining)         |
// | Reply    | bytes          | unfit        | Draining | read until quiet for the gap        |
// | Draining | bytes          |              | Draining | gap restarted                       |
// | Reply    | bytes          | only the tail| None     | the reply itself is still to come   |
// |          |                | of the one   |          |                                     |
// |          |                | before       |          |                                     |
// | any      | reply kept,    |              | None     | gatheringEnded                      |
// |          | unfit, sent,   |              |          |                                     |
// |          | closed, quiet  |              |          |                                     |

#include "core/link_ethernet/console_client.h"

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace rigwell::link_ethernet {

namespace {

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

bool ConsoleClient::doubtRaised() const
{
    return m_asking == Asking::AgainForDoubt || m_asking == Asking::AgainForHeldDoubt
           || m_judging == Judging::HoldingFirst;
}

// While an answer is held for the second asking's (ExpectingAgain): that answer handed on when the
// same came again, waited for while only its start has come, and anything else makes both void
// (asked again once the line is quiet). True while it is still held.
bool ConsoleClient::awaitSecondAnswer()
{
    if (m_judging != Judging::ExpectingAgain)
        return false;
    if (m_reply.size() < m_expectAgain.size() && m_expectAgain.startsWith(m_reply)) {
        m_quiet.start(m_gapMs);
        return true;
    }
    if (m_reply == m_expectAgain) {
        m_quiet.stop();
        m_expectAgain.clear();
        m_judging = Judging::Plain;
        m_sameTwice = true;
        deliver();
        return true;
    }
    // Neither is kept, and the command is not sent a third time: the rest is read first.
    m_differFirst = std::exchange(m_expectAgain, {});
    m_judging = Judging::Differing;
    m_gather = Gather::Draining;
    m_quiet.start(m_gapMs);
    return true;
}

// Holds `text` in `buffer` and judges by `state` while it is held; an empty text holds nothing.
void ConsoleClient::holdFor(QByteArray &buffer, QByteArray text, Judging state)
{
    buffer = std::move(text);
    m_judging = buffer.isEmpty() ? Judging::Plain : state;
}

void ConsoleClient::judge()
{
    if (m_judging == Judging::HoldingFirst) {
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
    if (fit == ReplyFit::Wrong && handedWatched()) {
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
        const bool gap = m_gather == Gather::Draining || confirming()
                         || (m_gather == Gather::Idle && tailMayFollow());
        m_quiet.start(gap ? m_gapMs : settleTimerMs());
        return;
    }
    if (m_gather == Gather::Idle || !awaiting()) {
        quietWhileIdle();
        return;
    }
    quietAfterReply();
}

// Bytes while no reply was awaited: the tail of the reply handed on last, or a reply that came
// after its request had given up.
void ConsoleClient::quietWhileIdle()
{
    const QByteArray idle = m_reply;
    const bool tail = handedWatched() && m_request != Request::Awaiting;
    dropGathered();
    // A reply late after its time-out came alone and is dropped.
    m_late.reset();
    if (pending().isIdle() && m_request == Request::Awaiting)
        m_request = Request::Idle;
    if (tail && !m_handed.open && m_handed.answerMayFollow) {
        // The second asking's own answer: the same text again, else neither is sure.
        if (idle == m_handed.text) {
            m_handedTail = HandedTail::Seen;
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
        m_handedTail = HandedTail::Seen;
        emit tailDropped(QString());
    }
    idleArrivalSeen();
}

// The line stayed quiet after (a part of) the awaited reply.
void ConsoleClient::quietAfterReply()
{
    if (m_judging == Judging::Differing) {
        m_judging = Judging::Plain;
        failDiffering(std::exchange(m_differFirst, {}), m_reply);
        return;
    }
    if (m_judging == Judging::ExpectingAgain) {
        // The second asking's answer did not come whole.
        unfit();
        return;
    }
    if (m_judging == Judging::HoldingFirst) {
        // The first answer is whole: asked again, the second must come the same.
        holdFor(m_confirmWhole, m_reply, Judging::ConfirmingDoubt);
        askAgainAfterFirst(Asking::AgainForHeldDoubt);
        return;
    }
    if (confirming()) {
        const bool doubt = m_judging == Judging::ConfirmingDoubt;
        const QByteArray first = std::exchange(m_confirmWhole, {});
        m_judging = Judging::Plain;
        if (doubt) {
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
void ConsoleClient::askAgainAfterFirst(Asking why)
{
    m_firstAnswer = std::exchange(m_reply, {});
    m_firstAsked = m_firstAnswer;
    m_gather = Gather::None;
    m_cut = false;
    m_quietSince.invalidate();
    emit gatheringEnded();
    askAgain(why);
}

// Sends the pending command once more for the same request.
void ConsoleClient::askAgain(Asking why)
{
    m_asking = why;
    noteSent(m_command, true);
    m_sinceSent.start();
    askedAgain();
    m_socket.write(m_command);
}

void ConsoleClient::deliver()
{
    if (lateInFront() || raiseDoubt())
        return;
    bool answerMayFollow = false;
    if (!m_firstAnswer.isEmpty() && !judgeSecondAnswer(answerMayFollow))
        return;
    if (keptAsOne())
        handOn(answerMayFollow);
}

// A reply that may begin with the late reply of a command that timed out before it: both are
// void, this one is asked again and so is that one. True when so.
bool ConsoleClient::lateInFront()
{
    if (m_late && mayBeginWithLate(QByteArrayView(m_reply))) {
        voidLate();
        unfit();
        return true;
    }
    m_late.reset();
    return false;
}

// Whether the reply, which fits, may hold the tail or a copy of the reply before, or needs a
// second asking; the doubt is raised once a request. True when the reply is not handed on now.
bool ConsoleClient::raiseDoubt()
{
    const bool mayHoldTail = mayBeginWithTail(QByteArrayView(m_reply));
    if (doubtRaised() || !isConnected()
        || !(mayHoldTail || mayHoldCopy(QByteArrayView(m_reply)) || needsSecondAsking()))
        return false;
    if (m_asking != Asking::Once && onlyReads(m_command)) {
        // Asked twice already: a third asking could meet the second's answer on the line.
        failDiffering(m_firstAsked, m_reply);
        return true;
    }
    if (!onlyReads(m_command)) {
        // A command that changes something is not sent twice; its own answer is judged by the
        // read-back after it. The reply before is asked again only when its tail may be in front
        // of this answer: a copy of it ("0" after "0", what a sound controller answers to a set
        // after a read of 0) says nothing against it.
        if (mayHoldTail && onlyReads(m_handed.command.toLatin1()))
            voidHanded();
        return false;
    }
    if (fitOf(m_form, QByteArrayView(m_reply)) != ReplyFit::Whole || m_handed.answerMayFollow) {
        // Taken by the quiet time, it may hold the late tail of the reply before: asked once more
        // to tell, once this first answer has come whole (its pieces may pause up to the gap), so
        // that the second asking never goes out while the first is still answered. So too when
        // the reply before may still be answered: this may be that answer, and this command's own
        // would then meet the second asking on the line.
        m_judging = Judging::HoldingFirst;
        const qint64 quietMs = m_quietSince.isValid() ? m_quietSince.elapsed() : 0;
        m_quiet.start(int(std::max<qint64>(0, m_gapMs - quietMs)));
        return true;
    }
    // Whole by its form: asked once more at once. Its own tail may still come in front of the
    // second answer.
    m_unfitText = m_reply;
    askAgainAfterFirst(Asking::AgainForDoubt);
    return true;
}

// The answer to a command asked again for a doubt, told against the first answer held. False when
// it is not handed on now. `answerMayFollow`: the second asking's own answer may still come.
bool ConsoleClient::judgeSecondAnswer(bool &answerMayFollow)
{
    // The second answer came only after the quiet time: a copy of the first may have come in its
    // place, the second asking's own still on its way.
    answerMayFollow = m_sinceSent.isValid() && m_sinceSent.elapsed() > settleTimerMs();
    const QByteArray first = std::exchange(m_firstAnswer, {});
    // The first answer this reply and a copy of it: whether the copy was the first asking's or
    // the reply before's tail, both askings gave this text.
    m_sameTwice = m_sameTwice || first == m_reply || first == m_reply + m_reply;
    // The first answer a copy of the reply before, alone (this command's own reply came as the
    // second answer; the second asking's is still to come) or in front of this one.
    const bool handed = m_handedTail != HandedTail::None;
    const bool copy = handed && (first == m_handed.text || first == m_handed.text + m_reply);
    if (first == m_reply)
        return true;
    if (handed && first == m_handed.text + m_reply) {
        // The copy, then this command's own reply, in the first answer; the second answer the
        // same reply again.
        m_sameTwice = true;
        m_handedTail = HandedTail::Seen;
        emit tailDropped(m_handed.command);
    } else if (!m_firstTail.isEmpty() && m_reply == first + m_firstTail) {
        // The first answer was this reply stopped short: its own rest came in front of the second
        // answer and was dropped (dropEarlierCopy). Nothing of the reply before was in it.
        m_sameTwice = true;
    } else if (copy) {
        m_handedTail = HandedTail::Seen;
        emit tailDropped(m_handed.command);
        if (!keepOneOfTwo()) {
            // This answer is the first asking's; the second asking's must come the same before it
            // counts, within that asking's own limit: a slow controller's answer may come long
            // after the first, and no third asking goes out while it may come.
            holdFor(m_expectAgain, std::exchange(m_reply, {}), Judging::ExpectingAgain);
            return false;
        }
    } else {
        // The first answer held more than this one: the tail of the reply before, proven only
        // when the first is exactly that tail and this answer. Either way the reply before is
        // void; when the two differ otherwise, neither is known to be this command's own reply
        // and it is asked once more.
        const bool proven = beginsWithTail(first, m_reply);
        if (handedWatched())
            voidHanded();
        if (!proven) {
            // Two whole answers that nothing explains are never kept; a first answer cut short by
            // its form is asked once more.
            if (m_asking == Asking::AgainForHeldDoubt)
                failDiffering(first, m_reply);
            else
                unfit();
            return false;
        }
    }
    return true;
}

// Whether the reply may be kept as one answer. False when the request has failed.
bool ConsoleClient::keptAsOne()
{
    // The first, unfit answer ended in an answer of this form behind other text (a copy of the
    // reply before, then this read's own answer): a second answer that is that answer twice may
    // be its copy in front of the second asking's own. Two answers are never kept as one.
    if (m_asking == Asking::AgainAfterUnfit && beginsWithFirstAnswer()) {
        failDiffering(m_firstAsked, m_reply);
        return false;
    }
    // Free text proves nothing by its form (a module name or firmware text ended by the quiet time
    // neither): one that needed a re-ask is kept only when two askings gave the same whole text,
    // or the first was only its start, cut short ("34" of "34017D").
    if (isAnyText(m_form, QByteArrayView(m_reply)) && (m_asking != Asking::Once || m_inReask) && !m_sameTwice
        && m_firstAsked != m_reply && !firstCutShort()) {
        failDiffering(m_firstAsked, m_reply);
        return false;
    }
    return true;
}

// The reply is the request's answer: noted as the reply handed on last and given to the handler.
void ConsoleClient::handOn(bool answerMayFollow)
{
    const QByteArray reply = std::exchange(m_reply, {});
    m_gather = Gather::None;
    m_cut = false;
    m_request = Request::Answered;
    m_quietSince.invalidate();
    m_handed = Handed{m_form, reply, QString::fromLatin1(m_command),
                      fitOf(m_form, QByteArrayView(reply)) != ReplyFit::Whole, pending().code(),
                      m_inReask || m_asking == Asking::AgainAfterUnfit, answerMayFollow};
    m_handedTail = HandedTail::Watched;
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
    m_confirmWhole.clear();
    m_judging = Judging::Plain;
    m_gather = Gather::None;
    m_cut = false;
    m_quietSince.invalidate();
    m_request = Request::Failed;
    m_handedTail = HandedTail::None;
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
    m_confirmWhole.clear();
    m_judging = Judging::Plain;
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
    const bool again = m_asking == Asking::Once && onlyReads(m_command);
    emit gatheringEnded();
    emit replyUnfit(QString::fromLatin1(m_command), reply, again);
    if (again && isConnected()) {
        // Its tail may still come in front of the second reply.
        m_unfitText = first;
        m_firstAsked = first;
        m_handedTail = HandedTail::None;
        askAgain(Asking::AgainAfterUnfit);
        return;
    }
    // Nothing of it is stored; the sender learns it from BadReply. An answer to one of its
    // askings may still come, in front of the next reply: it is late, as after a time-out.
    if (!m_command.isEmpty())
        m_late = Late{m_form, m_code, m_command};
    m_request = Request::Failed;
    m_handedTail = HandedTail::None;
    m_unfitText.clear();
    pending().reset();
}

} // namespace rigwell::link_ethernet
