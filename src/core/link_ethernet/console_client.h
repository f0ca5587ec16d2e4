#pragma once

#include "core/link_ethernet/request_link.h"

#include <functional>

namespace rigwell::link_ethernet {

inline constexpr quint16 kConsolePort = 10000;

// The console socket `wsk3500`: text requests on TCP port 10000. A request is the bare command
// text (one byte per character, no terminator); one arrival of data is one reply. Replies go to
// the reply handler while a code is pending; data that arrives while the code is idle is read
// and dropped.
class ConsoleClient final : public RequestLink
{
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const QString &reply)>;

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

    // Whether a command text may be sent.
    static bool isSendable(const QString &command);

    // Commands sent, oldest first (the last 200), for the trace and for tests.
    const QStringList &sentCommands() const { return m_sent; }

private:
    void bytesArrived(const QByteArray &bytes) override;
    void aboutToSend(const QByteArray &bytes) override;

    ReplyHandler m_handler;
    QStringList m_sent;
};

} // namespace rigwell::link_ethernet
