#include "core/link_ethernet/console_client.h"

namespace rigwell::link_ethernet {

namespace {
constexpr int kSentKept = 200;
}

ConsoleClient::ConsoleClient(platform::AbortToken &abort, QObject *parent)
    : RequestLink(abort, parent)
{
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

void ConsoleClient::aboutToSend(const QByteArray &bytes)
{
    m_sent.append(QString::fromLatin1(bytes));
    if (m_sent.size() > kSentKept)
        m_sent.removeFirst();
}

void ConsoleClient::bytesArrived(const QByteArray &bytes)
{
    if (pending().isIdle() || !m_handler) {
        idleArrivalSeen();
        return;
    }
    m_handler(QString::fromLatin1(bytes));
}

} // namespace rigwell::link_ethernet
