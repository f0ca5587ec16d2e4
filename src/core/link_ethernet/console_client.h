#pragma once

#include "core/link_ethernet/console_reply_form.h"
#include "core/link_ethernet/request_link.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>

namespace rigwell::link_ethernet {

// How a console command ended, with the reply it got.
struct ConsoleAnswer
{
    ExchangeResult result = ExchangeResult::NotSent;
    QString reply;   // the whole reply text; empty unless result is Replied
    bool taken = true;   // false: the reply handler could not read the reply and stored nothing

    // The controller refuses a command by answering "-1".
    bool refused() const { return result == ExchangeResult::Replied && reply.trimmed() == QLatin1String("-1"); }
    // Answered, not with "-1", and the reply was read whole.
    bool accepted() const { return result == ExchangeResult::Replied && !refused() && taken; }
};

// What follows a void reply.
enum class VoidThen {
    AskingAgain,  // its command only reads and is asked again
    VoidAgain,    // it was void when asked again too
    NotSentAgain, // its command changes something and is never sent twice
};

inline constexpr quint16 kConsolePort = 10000;
// The longest reply kept; real replies are about 120 bytes at most.
inline constexpr qsizetype kConsoleReplyBound = 4096;
// How long the line must be quiet before a reply whose form cannot tell its end (a number of
// any width, a name, free text) is taken as whole. A controller may pause inside a reply (a busy
// CPU, a reply written in parts); pauses of up to 50 ms are joined whatever the reply's form,
// and the 30 ms above that are the margin for a loaded PC or controller. Correctness sets it,
// not speed: every such reply costs it twice (settle()). A reply sent twice within it cannot be
// told from a longer one by its form.
inline constexpr int kConsoleQuietMs = 80;
// setSettleUs(): back to kConsoleQuietMs.
inline constexpr int kConsoleDefaultQuiet = -1;
// How long a reply that has begun but is not yet whole by its form may pause, and how long the
// line must be quiet after a reply that does not fit before the command is asked again.
inline constexpr int kConsoleGapMs = 150;
static_assert(kConsoleGapMs >= kConsoleQuietMs);

// The console socket `wsk3500`: text requests on TCP port 10000. A request is the bare command
// text (one byte per character, no terminator); the reply has no end marker. The pending code
// says which form its reply has (console_reply_form.h):
// - a reply is handed to the reply handler as soon as its form says it is whole; when the form
//   cannot tell (free text, a number of any width), after the line has been quiet for
//   kConsoleQuietMs; a reply that has begun but is not whole yet waits up to kConsoleGapMs;
// - a reply that does not fit is never handed on: the link reads until the line has been quiet
//   for kConsoleGapMs, reports it (replyUnfit) and asks the same command once more when it only
//   reads; a second unfit reply, or the first of a command that changes something, ends the
//   request with BadReply and the pending code reset. What still comes of the first reply (its
//   tail, or a copy) in front of the second is dropped;
// - bytes after a reply that was taken by the quiet time, which would have gone on with it, void
//   it (replyVoided): what its handler stored is taken back at once (handedVoid), a command that
//   only reads is asked again as soon as the link is free, and a second void, or the void of a
//   command that changes something (never sent twice), fails the request that finds it
//   (BadReply), so that the flow ends with a line and reads back what it set. The rest of a
//   set's answer that comes while its request waits for the line to stay quiet, with nothing
//   else asked, is joined to it instead and the whole answer handed on again. Bytes after a reply
//   whole by its form are read and dropped (tailDropped), also in front of the next reply;
// - a reply taken by the quiet time is handed back by transact() only once the line has stayed
//   quiet for one more quiet time after it (settle()): a tail glued in front of the next reply
//   could fit that reply's form (free text, a number) and go unseen. So such a reply costs two
//   quiet times. A tail later than that comes in front of the next reply, sent in turn: when
//   that reply could begin with it and fit as well, a command that only reads is asked once
//   more; the same answer again shows it held no tail, the answer with the tail in front shows
//   it did (the reply before is void, the second answer is the one handed on). A command that
//   changes something is never sent twice for that doubt: the reply before is void instead when
//   its command only read, and the set's own answer is left to the read-back after it;
// - a reply that may hold a copy of the reply before (equal to it and whole, or beginning with
//   it) is asked once more the same way; when the first answer was the copy, the answer counts
//   only once the second asking's answer has come the same (awaited within that asking's own
//   limit), else the request fails;
// - a request is asked at most twice, so no second re-ask meets the first's answer on the line:
//   what would need a third asking fails it. A free-text reply that needed a second asking (a
//   voided one asked again included) is handed on only when two askings gave the same whole
//   text, else the request fails (answersDiffer);
// - a reply that may begin with the whole reply of a request that gave up before it (late) is
//   void with it and asked again; the late reply is stored nowhere;
// - only the first kConsoleReplyBound bytes are kept, the rest is read and dropped and
//   replyCut() says so once; bytes that come while no reply is awaited are read and dropped.
// The socket acknowledges every arrival at once and sends each command without delay, so a
// peer with Nagle's algorithm on is never kept waiting for our acknowledgement.
class ConsoleClient final : public RequestLink
{
    Q_OBJECT
public:
    // Returns false when the reply could not be read (it stored nothing).
    using ReplyHandler = std::function<bool(const QString &reply)>;

    explicit ConsoleClient(platform::AbortToken &abort, QObject *parent = nullptr);

    // The one reply handler (`wsk3500_DataArrival`); it sets the pending code back to idle.
    void setReplyHandler(ReplyHandler handler) { m_handler = std::move(handler); }

    // Sends `command` with the pending code `code` and waits for its reply. `limitMs` below 0:
    // the abort token's default limit (30 s). With `idleFirst` it first waits until no other
    // request is pending. A command holding CR or LF, or a character outside Latin-1, is
    // refused (NotSent); so is any command while the link is not connected.
    ExchangeResult transact(const QString &code, const QString &command,
                            int limitMs = platform::kNoLimit, bool idleFirst = true);
    ExchangeResult transact(int code, const QString &command, int limitMs = platform::kNoLimit,
                            bool idleFirst = true)
    {
        return transact(QString::number(code), command, limitMs, idleFirst);
    }

    // transact() that also hands back the reply, so a sender can tell a refusal ("-1") from
    // an acceptance.
    ConsoleAnswer ask(const QString &code, const QString &command,
                      int limitMs = platform::kNoLimit, bool idleFirst = true);
    ConsoleAnswer ask(int code, const QString &command, int limitMs = platform::kNoLimit,
                      bool idleFirst = true)
    {
        return ask(QString::number(code), command, limitMs, idleFirst);
    }

    // Waits until the reply handed on last can no longer be voided by bytes that follow it: after
    // a reply taken by the quiet time, until the line has stayed quiet for one more quiet time.
    // A reply voided meanwhile (or before) is asked again. False when one was void again or its
    // re-ask failed: the read must not go on from it (a line has said so).
    bool settle(int limitMs = platform::kNoLimit);

    // Whether a command text may be sent.
    static bool isSendable(const QString &command);

    // Commands sent, oldest first (the last 1000), for the trace and for tests.
    const QStringList &sentCommands() const { return m_sent; }
    // Beside each of sentCommands(): true when the link sent it on its own, to confirm a reply
    // that may be a copy or a tail, after an unfit reply, or to ask a voided reply again.
    const QList<bool> &sentAgain() const { return m_sentAgain; }

    // Another quiet time in place of kConsoleQuietMs (kConsoleDefaultQuiet); tests stretch it.
    void setSettleUs(int us) { m_fixedSettleUs = us; }
    // The quiet time now in use.
    int settleUs() const;
    void setGapMs(int ms) { m_gapMs = ms; }
    // Time spent waiting for the quiet time of replies whose form could not show their end, since
    // the link connected (the benchmark prints it), and how many replies it took.
    qint64 quietWaitedNs() const { return m_quietWaitedNs; }
    int quietReplies() const { return m_quietReplies; }

signals:
    // Bytes of the awaited reply came: the controller is answering.
    void replyBytesCame();
    // The reply being gathered went past kConsoleReplyBound; the rest of it is dropped.
    void replyCut();
    // The reply to `command` did not fit its form and was dropped; `askingAgain` false: the
    // request has failed.
    void replyUnfit(const QString &command, const QString &reply, bool askingAgain);
    // More came after the reply to `command` had been handed on (`command` empty: after a
    // reply); it was dropped.
    void tailDropped(const QString &command);
    // More came after the reply to `command`, which it would have gone on with: that reply is
    // void; `then` says what follows (the request that found it fails unless it is asked again).
    void replyVoided(const QString &command, rigwell::link_ethernet::VoidThen then);
    // The reply handed on last has just become void: what its handler stored must not be kept.
    void handedVoid();
    // The read after the reply to `command` (taken by the quiet time) got no whole answer, or one
    // that may be that reply's rest, so nothing showed that reply whole: it is void.
    void replyUnsettled(const QString &command);
    // A reply that came in pieces past the quiet time was asked again and answered otherwise:
    // neither answer is kept and the request has failed.
    void answersDiffer(const QString &command, const QString &first, const QString &second);

private:
    // Whether `command` only reads (asking it again changes nothing on the controller).
    static bool onlyReads(QByteArrayView command);

    // The pairing is five small state machines (Gather below too); console_pairing.cpp holds
    // their table of transitions.
    // The request sent last.
    enum class Request {
        Idle,      // none, or one given up without a reply (its reply is late if it comes)
        Awaiting,  // sent, its reply not yet handed on (past its limit too, until given up)
        Answered,  // its reply was handed on
        Failed,    // no fitting reply, also when asked again
    };
    // How many times the request's command went out, and why the second time.
    enum class Asking {
        Once,
        AgainAfterUnfit,    // its first reply did not fit
        AgainForDoubt,      // its reply, whole by its form, may hold a tail or a copy
        AgainForHeldDoubt,  // the same, its first answer gathered until the line was quiet
    };
    // How the bytes for the request are judged. It is kept when the request ends, as the buffers
    // it names are: only a new request sets it back.
    enum class Judging {
        Plain,             // by the reply's form
        HoldingFirst,      // a reply in doubt, gathered until the line is quiet for the gap
        ConfirmingVoided,  // a voided reply asked again: its known whole answer must come again
        ConfirmingDoubt,   // asked again for a doubt: the first answer (m_confirmWhole) again
        ExpectingAgain,    // the first asking's answer came; the second asking's must be the same
        Differing,         // the second asking's answer came otherwise: read until quiet, then fail
    };
    // The reply handed on last, whose tail or copy may come after it.
    enum class HandedTail {
        None,     // none handed on, or it is forgotten
        Watched,  // what comes next may be its tail or copy
        Seen,     // its tail was dropped, or it was voided
    };
    enum class Gather {
        None,
        Reply,     // the reply of the pending request
        Draining,  // an unfit reply, read until the line is quiet
        Idle,      // bytes while no reply is awaited
    };
    // The reply last handed on, to recognise its tail in front of the next reply.
    struct Handed
    {
        ReplyForm form = ReplyForm::Free;
        QByteArray text;
        QString command;
        bool open = false;  // its form would have taken more: taken by the quiet time
        QString code;
        bool reasked = false;   // the answer to a command asked again
        // Confirmed by an answer that came only after the quiet time: it may have been a copy
        // of the first, with the second asking's own answer still to come.
        bool answerMayFollow = false;
    };
    struct Voided
    {
        QString code;
        QByteArray command;
        bool reasked = false;
        // The whole first answer, its rest gathered until the line was quiet for the gap; the
        // answer to the asking again counts only when it is the same. Empty: not known.
        QByteArray whole;
        // Void because the request after it got no answer (nothing more came of it).
        bool unsettled = false;
    };
    // A command that ended without a reply (time-out): its reply may still come.
    struct Late
    {
        ReplyForm form = ReplyForm::Free;
        QString code;
        QByteArray command;
    };

    void bytesArrived(const QByteArray &bytes) override;
    void aboutToSend(const QByteArray &bytes) override;
    QString requestName(const QString &, const QByteArray &bytes) const override { return QString::fromLatin1(bytes); }
    bool gathering() const override { return m_quiet.isActive(); }
    bool awaiting() const { return m_request == Request::Awaiting && !pending().isIdle(); }
    bool confirming() const
    {
        return m_judging == Judging::ConfirmingVoided || m_judging == Judging::ConfirmingDoubt;
    }
    // The doubt whether the reply holds a tail or a copy was raised for this request already.
    bool doubtRaised() const;
    bool handedWatched() const { return m_handedTail == HandedTail::Watched; }
    void append(const QByteArray &bytes);
    void judge();
    void holdFor(QByteArray &buffer, QByteArray text, Judging state);
    bool dropTail();
    void quietPassed();
    void quietWhileIdle();
    void quietAfterReply();
    void deliver();
    bool lateInFront();
    bool raiseDoubt();
    bool judgeSecondAnswer(bool &answerMayFollow);
    bool keptAsOne();
    void handOn(bool answerMayFollow);
    void unfit();
    void noteTail();
    void setQuickAck();
    qint64 unreadBytes() const;
    int settleTimerMs() const;
    void dropGathered();
    bool continuesHanded(QByteArrayView tail) const;
    void voidHanded(const QByteArray &whole = {});
    bool confirmWhole();
    void failDiffering(const QByteArray &first, const QByteArray &second);
    bool tailMayFollow() const;
    bool dropEarlierCopy();
    bool awaitSecondAnswer();
    bool dropCompletingTail();
    bool reaskVoided(int limitMs);
    void waitQuietAfterHanded();
    bool mayBeginWithTail(QByteArrayView reply) const;
    void rejoinHanded(const QByteArray &tail);
    bool beginsWithTail(const QByteArray &first, const QByteArray &again) const;
    bool beginsWithFirstAnswer() const;
    bool firstCutShort() const;
    void voidUnsettledDoubt(bool readFailed = false, bool bytesCame = false);
    bool mayBeginWithLate(QByteArrayView reply) const;
    bool mayHoldCopy(QByteArrayView reply) const;
    bool holdsOtherAnswer(QByteArrayView bytes) const;
    void voidLate();
    void askAgain(Asking why);
    void askAgainAfterFirst(Asking why);
    bool needsSecondAsking() const;
    bool keepOneOfTwo();
    void noteSent(const QByteArray &bytes, bool again);

    ReplyHandler m_handler;
    QStringList m_sent;
    QList<bool> m_sentAgain;
    QByteArray m_command;  // the request awaiting its reply
    QString m_code;        // its pending code
    ReplyForm m_form = ReplyForm::Free;
    Request m_request = Request::Idle;
    Asking m_asking = Asking::Once;
    Judging m_judging = Judging::Plain;
    HandedTail m_handedTail = HandedTail::None;
    Handed m_handed;  // kept when it is forgotten (HandedTail::None)
    Gather m_gather = Gather::None;
    QByteArray m_reply;   // the reply gathered so far, at most kConsoleReplyBound bytes
    QString m_answered;   // the reply handed to the handler for the request last sent
    bool m_taken = true;  // what the handler said of m_answered
    bool m_cut = false;   // bytes of this reply were dropped
    QTimer m_quiet;
    int m_fixedSettleUs = kConsoleDefaultQuiet;
    QElapsedTimer m_sinceSent;      // since the request awaiting its reply was written
    int m_gapMs = kConsoleGapMs;
    QByteArray m_unfitText;         // the first, unfit reply of a command asked again
    // The first answer of a command asked again because it may begin with the late tail of the
    // reply before (mayBeginWithTail); null while none is held.
    QByteArray m_firstAnswer;
    QByteArray m_firstTail;         // the first answer's own rest, dropped in front of the second
    // The first answer was a copy of the reply before: the answer to the first asking, held
    // until the second asking's answer has come the same.
    QByteArray m_expectAgain;
    // The first asking's answer, for the line when the two differ. A command that went out a
    // second time is never sent a third time, so that no second re-ask meets the first's answer.
    QByteArray m_firstAsked;
    // Two askings of this request gave the same whole text: a free-text reply that needed a
    // re-ask is stored only so.
    bool m_sameTwice = false;
    // The second asking's answer, after the first asking's own had come (m_expectAgain), came
    // otherwise: it is read until the line is quiet for the gap, then neither is kept.
    QByteArray m_differFirst;
    bool m_settling = false;        // waiting for the line to stay quiet after a reply (settle())
    int m_rejoins = 0;              // replies of sets joined with their rest (rejoinHanded)
    bool m_inReask = false;         // a voided command is being asked again
    // The whole first answer of the voided command being asked again (Voided::whole): until the
    // answer is the same, it is gathered until the line is quiet for the gap.
    QByteArray m_confirmWhole;
    QByteArray m_reaskWhole;        // Voided::whole of the command handed to exchange() next
    // Obligations that outlive the request: a voided reply to ask again, a late reply to watch for.
    std::optional<Voided> m_voided;
    std::optional<Late> m_late;
    QElapsedTimer m_quietSince;     // since the last byte of a reply waiting for the quiet time
    QElapsedTimer m_handedAt;       // since the reply handed on last
    qint64 m_quietWaitedNs = 0;
    int m_quietReplies = 0;
};

} // namespace rigwell::link_ethernet
