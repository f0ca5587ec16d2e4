#pragma once

// The one ordinary fault a journey meets: which, on which link, from which step and at which of
// that link's requests; and the checks on what the window said and sent around it.
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace rigwell::testing {

enum class FaultKind {
    Lost,     // one reply never comes (the request may or may not have been carried out)
    Late,     // one reply comes after the request's limit; the request was carried out
    Refused,  // one request answered with the controller's refusal (exception, "-1", failure frame)
    Silent,   // the link falls quiet for good: no request on it is answered any more
    Closed,   // the connection closes in place of one reply (serial: the adapter is unplugged)
};
enum class FaultLink { Console, SettingsFrames, ModbusTcp, Serial };

inline const char *faultKindName(FaultKind kind)
{
    static const char *const names[] = {"lost reply", "late reply", "refusal", "silent link", "closed link"};
    return names[int(kind)];
}
inline const char *faultLinkName(FaultLink link)
{
    static const char *const names[] = {"console", "port 502 settings frames", "Modbus TCP", "serial line"};
    return names[int(link)];
}

struct FaultPlan
{
    FaultKind kind = FaultKind::Lost;
    FaultLink link = FaultLink::Console;
    int fromStep = 0;   // armed before this step of the walk, and kept until a request meets it
    int skip = 0;       // requests on the link served normally before it
    QString name() const
    {
        return QStringLiteral("%1 on the %2").arg(QLatin1String(faultKindName(kind)), QLatin1String(faultLinkName(link)));
    }
};

// The fault of journey `seed`, drawn apart from the walk's own draws so that the walk of a seed
// stays the same with or without it. It comes early enough to leave steps after it.
inline FaultPlan planFault(quint32 seed, const QList<FaultLink> &links, int steps)
{
    QRandomGenerator random(seed ^ 0x5eed7a17u);
    FaultPlan plan;
    plan.kind = FaultKind(random.bounded(5));
    plan.link = links.at(int(random.bounded(int(links.size()))));
    plan.fromStep = int(random.bounded(std::max(1, steps - 5)));
    plan.skip = int(random.bounded(8));
    return plan;
}

// Lines that say a value was not taken: only the controller's refusal, or a write the controller
// never got, may end so.
inline QStringList notTakenLines(const QStringList &lines)
{
    static const QRegularExpression notTaken(QStringLiteral("not taken"), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &line : lines) {
        if (notTaken.match(line).hasMatch())
            found << line;
    }
    return found;
}

// A flow may wait out two requests on a link that fell silent: the one the silence met and the
// read-back that judges it (one lost reply alone must not end that read-back). On the serial line
// a request is a mailbox command, which the line sees as up to three attempts.
inline constexpr qsizetype kRequestsASilentLinkHolds = 2;
inline constexpr qsizetype kMailboxAttempts = 3;

// The flows that waited out more requests on a link that fell silent than the rule lets them:
// `requests` are the flow names that held the runner when each request arrived after the
// silence (the first is the request the silence met).
inline QStringList flowsWaitingOnADeadLink(const QStringList &requests, qsizetype sentPerRequest = 1)
{
    QStringList found;
    for (const QString &flow : requests) {
        if (!flow.isEmpty() && requests.count(flow) > kRequestsASilentLinkHolds * sentPerRequest && !found.contains(flow))
            found << flow;
    }
    return found;
}

} // namespace rigwell::testing
