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
    m_silent = ++m_unansweredInRow >= kInRow;
}

bool LinkSilence::skips(const QString &what)
{
    if (!m_silent)
        return false;
    if (!m_abort.inFlow()) {
        heard();
        return false;
    }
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
    return QStringLiteral(" No reply from %1 to %2; not sent: %3.").arg(m_link, m_unanswered, named.join(QStringLiteral(", ")));
}

void LinkSilence::flowEnded()
{
    const QString text = line();
    m_silent = false;
    m_unansweredInRow = 0;
    m_unanswered.clear();
    m_skipped.clear();
    if (!text.isEmpty() && m_report)
        m_report(text);
}

} // namespace rigwell::platform
