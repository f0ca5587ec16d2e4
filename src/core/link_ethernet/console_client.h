#pragma once

#include "core/link_ethernet/request_link.h"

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
// How long the line must be quiet before the bytes that came are one whole reply.
inline constexpr int kConsoleSettleMs = 4;

// The console socket `wsk3500`: text requests on TCP port 10000. A request is the bare command
// text (one byte per character, no terminator). A reply is every byte that arrives until the
// line has been quiet for the settle time, so a reply split over reads is whole again; its first
// kConsoleReplyBound bytes are kept, the rest is read and dropped and replyCut() says so once.
// A whole reply goes to the reply handler while a code is pending; one that settles while the
// code is idle is dropped. The wait of a request ends when its reply has settled.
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

    // The settle time; the benchmark compares it with 0.
    void setSettleMs(int ms) { m_settleMs = ms; }
    int settleMs() const { return m_settleMs; }

signals:
    // The reply being gathered went past kConsoleReplyBound; the rest of it is dropped.
    void replyCut();

private:
    void bytesArrived(const QByteArray &bytes) override;
    void aboutToSend(const QByteArray &bytes) override;
    bool gathering() const override { return m_settle.isActive(); }
    void settled();
    qint64 unreadBytes() const;
    void dropGathered();

    ReplyHandler m_handler;
    QStringList m_sent;
    QByteArray m_reply;   // the reply gathered so far, at most kConsoleReplyBound bytes
    QString m_answered;   // the reply handed to the handler for the request last sent
    bool m_taken = true;  // what the handler said of m_answered
    bool m_cut = false;   // bytes of this reply were dropped
    QTimer m_settle;
    int m_settleMs = kConsoleSettleMs;
};

} // namespace rigwell::link_ethernet
