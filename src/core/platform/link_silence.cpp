#include "core/platform/link_silence.h"

namespace rigwell::platform {

namespace {
// Requests named in the line; the rest are counted.
constexpr qsizetype kNamed = 6;
// Requests left unanswered in a row that show the link silent: one is a lost reply.
constexpr int kInRow = 2;
} // namespace

LinkSilence::LinkSilence(AbortToken &abort, QString link)
    : m_abort(abort), m_link(std::move(link))
{
    QObject::connect(&m_abort, &AbortToken::flowEnded, &m_context, [this] { flowEnded(); });
}

void LinkSilence::unanswered(const QString &what)
{
    if (!m_abort.inFlow() || m_attempting > 0)
        return;
    if (m_unansweredInRow == 0)
        m_unanswered = what;
    const bool wasSilent = m_silent;
    m_silent = ++m_unansweredInRow >= kInRow;
    if (m_silent && !wasSilent && m_onSilent)
        m_onSilent();
}

// Each link named takes exactly the others as its group: a link whose peers go away (the Ethernet
// link's own, with it) is given a group without them.
void LinkSilence::group(std::initializer_list<LinkSilence *> links)
{
    for (LinkSilence *link : links) {
        link->m_group.clear();
        for (const LinkSilence *peer : links) {
            if (peer != link)
                link->m_group << peer;
        }
    }
}

const LinkSilence *LinkSilence::silentPeer() const
{
    for (const LinkSilence *peer : m_group) {
        if (peer->m_silent)
            return peer;
    }
    return nullptr;
}

bool LinkSilence::skips(const QString &what)
{
    const LinkSilence *peer = m_silent ? nullptr : silentPeer();
    if (!m_silent && !peer)
        return false;
    if (!m_abort.inFlow()) {
        heard();
        return false;
    }
    if (peer && m_skipped.isEmpty() && m_unanswered.isEmpty())
        m_silentPeer = peer->m_link;
    m_skipped << what;
    return true;
}

QString LinkSilence::line() const
{
    if (m_skipped.isEmpty())
        return QString();
    QStringList named = m_skipped.mid(0, kNamed);
    if (m_skipped.size() > kNamed)
        named << QStringLiteral("%1 more").arg(m_skipped.size() - kNamed);
    if (m_unanswered.isEmpty())
        return QStringLiteral(" %1 fell silent; not sent to %2: %3.").arg(m_silentPeer, m_link, named.join(QStringLiteral(", ")));
    return QStringLiteral(" No reply from %1 to %2; not sent: %3.").arg(m_link, m_unanswered, named.join(QStringLiteral(", ")));
}

void LinkSilence::flowEnded()
{
    const QString text = line();
    m_silent = false;
    m_unansweredInRow = 0;
    m_unanswered.clear();
    m_skipped.clear();
    m_silentPeer.clear();
    if (!text.isEmpty() && m_report)
        m_report(text);
}

} // namespace rigwell::platform
