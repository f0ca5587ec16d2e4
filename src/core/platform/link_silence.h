#pragma once

#include "core/platform/wait.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace rigwell::platform {

// What a flow has learnt of one link: once two requests on it in a row went unanswered for their
// whole limit, the peer is taken to have fallen silent, and the flow's remaining requests on that
// link end at once as unanswered (they look to the flow exactly like a request that timed out)
// instead of each waiting its own limit. One lost reply is no silence: the request after it (most
// often the read-back that judges a write whose answer was lost) is still sent. The mark ends when the link delivers bytes again or when the flow
// ends (the next flow, a Connect included, tries the link afresh). Outside a flow nothing is
// marked: a poll that goes unanswered is asked again as ever.
//
// The link that owns it calls unanswered() after a request waited its whole limit, heard() for
// every arrival of bytes, and asks skips() before it sends; the flow's end writes one line that
// names the request left unanswered and the ones not sent after it.
//
//     if (m_silence.skips(name))
//         return ExchangeResult::TimedOut;   // not sent
//     ...
//     if (result == ExchangeResult::TimedOut)
//         m_silence.unanswered(name);
class LinkSilence
{
public:
    // `link` names the link in the line ("Controller(10000)").
    LinkSilence(AbortToken &abort, QString link);
    LinkSilence(const LinkSilence &) = delete;
    LinkSilence &operator=(const LinkSilence &) = delete;

    // Where the flow's line goes: it is added to the status, after the flow's own end line.
    void setReport(std::function<void(const QString &)> report) { m_report = std::move(report); }
    // Called once when the rule finds the link silent in a flow (the session's owner takes it off
    // line once the flow has ended).
    void setOnSilent(std::function<void()> onSilent) { m_onSilent = std::move(onSilent); }

    // The request `what` went unanswered for its whole limit.
    void unanswered(const QString &what);
    // Bytes came on the link: its peer is answering again.
    void heard()
    {
        m_silent = false;
        m_unansweredInRow = 0;
    }
    bool isSilent() const { return m_silent; }
    // Whether the request `what` ends at once, unsent, as unanswered: while the link is silent,
    // or another link of its group is.
    bool skips(const QString &what);

    // The links to one controller: a pulled cable silences them all, so once the rule finds one
    // silent, the flow's requests on the others end at once too, until that one hears again.
    static void group(std::initializer_list<LinkSilence *> links);

    // The line of the flow so far ("" when nothing was left unanswered).
    QString line() const;

    // While it lives, the request makes attempts of its own (the serial mailbox): an attempt left
    // unanswered marks nothing, as the request asks again and its own end decides.
    class OwnAttempts
    {
    public:
        explicit OwnAttempts(LinkSilence &silence) : m_silence(silence) { ++m_silence.m_attempting; }
        ~OwnAttempts() { --m_silence.m_attempting; }
        OwnAttempts(const OwnAttempts &) = delete;
        OwnAttempts &operator=(const OwnAttempts &) = delete;

    private:
        LinkSilence &m_silence;
    };

private:
    void flowEnded();
    // The link of the group found silent, null when none is.
    const LinkSilence *silentPeer() const;

    AbortToken &m_abort;
    QString m_link;
    std::function<void(const QString &)> m_report;
    std::function<void()> m_onSilent;
    QObject m_context;   // owns the connection to the token
    bool m_silent = false;
    int m_unansweredInRow = 0;
    int m_attempting = 0;
    QString m_unanswered;   // the first request that waited its whole limit in this flow
    QStringList m_skipped;
    QString m_silentPeer;   // the link of the group whose silence ended the requests skipped here
    QList<const LinkSilence *> m_group;
};

} // namespace rigwell::platform
