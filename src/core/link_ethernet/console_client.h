#pragma once

#include "core/link_ethernet/console_reply_form.h"
#include "core/link_ethernet/request_link.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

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

inline constexpr quint16 kConsolePort = 10000;
// The longest reply kept; real replies are about 120 bytes at most.
inline constexpr qsizetype kConsoleReplyBound = 4096;
// How long the line must be quiet before a reply whose form cannot tell its end (a number of
// any width, free text) is taken as whole. What it must cover is a peer that writes a reply in
// two sends with Nagle's algorithm on: with our acknowledgement at once, its second part comes
// one round trip later (8 to 33 us measured on loopback; a LAN round trip is a few tenths of a
// millisecond). Every reply takes at least one round trip, so the quiet time is twice the
// shortest time from a command to its reply on this connection, at least the floor (a few
// times the loopback figure) and at most the cap (the first reply, and slow links). It is
// waited on the socket itself, as the event loop's timers are no finer than a millisecond.
inline constexpr int kConsoleSettleFloorUs = 100;
inline constexpr int kConsoleSettleCapUs = 1000;
// setSettleUs(): the quiet time measured on the connection, as above.
inline constexpr int kConsoleMeasuredSettle = -1;
// How long a reply that has begun but is not yet whole by its form may pause, and how long the
// line must be quiet after a reply that does not fit before the command is asked again.
inline constexpr int kConsoleGapMs = 150;

// The console socket `wsk3500`: text requests on TCP port 10000. A request is the bare command
// text (one byte per character, no terminator); the reply has no end marker. The pending code
// says which form its reply has (console_reply_form.h):
// - a reply is handed to the reply handler as soon as its form says it is whole; when the form
//   cannot tell (free text, a number of any width), after the line has been quiet for the
//   settle time (the GUI thread waits that long on the socket, under a millisecond); a reply
//   that has begun but is not whole yet waits up to kConsoleGapMs;
// - a reply that does not fit is never handed on: the link reads until the line has been quiet
//   for kConsoleGapMs, reports it (replyUnfit) and asks the same command once more; a second
//   unfit reply ends the request with BadReply and the pending code reset;
// - bytes after a reply was handed on are its tail: read and dropped (tailDropped), also when
//   they come in front of the next command's reply;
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

    // Whether a command text may be sent.
    static bool isSendable(const QString &command);

    // Commands sent, oldest first (the last 200), for the trace and for tests.
    const QStringList &sentCommands() const { return m_sent; }

    // A fixed settle time in place of the measured one (kConsoleMeasuredSettle); the benchmark
    // compares the measured one with 0, tests stretch it.
    void setSettleUs(int us) { m_fixedSettleUs = us; }
    // The settle time now in use.
    int settleUs() const;
    void setGapMs(int ms) { m_gapMs = ms; }

signals:
    // The reply being gathered went past kConsoleReplyBound; the rest of it is dropped.
    void replyCut();
    // The reply to `command` did not fit its form and was dropped; `askingAgain` false: the
    // request has failed.
    void replyUnfit(const QString &command, const QString &reply, bool askingAgain);
    // More came after the reply to `command` had been handed on (`command` empty: after a
    // reply); it was dropped.
    void tailDropped(const QString &command);

private:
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
        bool open = false;  // its form would have taken more
        bool tailSeen = false;
    };

    void bytesArrived(const QByteArray &bytes) override;
    void aboutToSend(const QByteArray &bytes) override;
    bool gathering() const override { return m_quiet.isActive(); }
    bool awaiting() const { return m_awaiting && !pending().isIdle(); }
    void append(const QByteArray &bytes);
    void judge();
    bool dropTail();
    void quietPassed();
    void deliver();
    void unfit();
    void noteTail();
    void setQuickAck();
    qint64 unreadBytes() const;
    bool staysQuiet();
    int settleTimerMs() const;
    void dropGathered();

    ReplyHandler m_handler;
    QStringList m_sent;
    QByteArray m_command;  // the request awaiting its reply
    ReplyForm m_form = ReplyForm::Free;
    bool m_awaiting = false;
    bool m_askedAgain = false;
    bool m_failed = false;  // no fitting reply, also when asked again
    Handed m_handed;
    bool m_hasHanded = false;
    Gather m_gather = Gather::None;
    QByteArray m_reply;   // the reply gathered so far, at most kConsoleReplyBound bytes
    QString m_answered;   // the reply handed to the handler for the request last sent
    bool m_taken = true;  // what the handler said of m_answered
    bool m_cut = false;   // bytes of this reply were dropped
    QTimer m_quiet;
    int m_fixedSettleUs = kConsoleMeasuredSettle;
    QElapsedTimer m_sinceSent;      // since the request awaiting its reply was written
    qint64 m_shortestReplyNs = 0;   // command to reply on this connection; 0: none yet
    int m_gapMs = kConsoleGapMs;
};

} // namespace rigwell::link_ethernet
