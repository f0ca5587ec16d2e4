/*
 * Tracks one configuration run. Each setting written or read is kept once, by name, with a
 * confirmed flag and the notes of writes that got no answer. Writes and read-back comparisons may
 * fail the run, and only the first failure's text is kept. touch() clears the confirmed flag each
 * time a setting is touched again; confirm(), confirmAll() and refresh() set it. finish() re-reads
 * what is still unconfirmed plus untouched shown settings and collects the names that could not be
 * read, so outcome() and problem() are complete only after it.
 */
#include "core/platform/confirmed_write.h"

#include <algorithm>

namespace rigwell::platform {

// Keyed by name: a second write of the same name reuses the first entry, with its Setting and
// notes, and clears confirmed so the new write is checked again. The returned reference is only
// good until the next push_back.
ConfirmedWrite::Touched &ConfirmedWrite::touch(const Setting &setting)
{
    const auto it = std::find_if(m_touched.begin(), m_touched.end(),
                                 [&](const Touched &t) { return t.setting.name == setting.name; });
    if (it != m_touched.end()) {
        it->confirmed = false;
        return *it;
    }
    m_touched.push_back({setting, false});
    return m_touched.back();
}

bool ConfirmedWrite::written(const Setting &setting, bool taken, const QString &problem)
{
    touch(setting);
    // The setting is touched before the result is known; fail() runs only when `taken` is false,
    // and its false becomes the result.
    return taken || fail(problem);
}

QString ConfirmedWrite::refusedText(const QString &what, int exception)
{
    return exception > 0 ? QStringLiteral("%1 was refused (exception %2)").arg(what).arg(exception)
                         : QStringLiteral("%1 was refused").arg(what);
}

QString ConfirmedWrite::noReplyText(const QString &what)
{
    return QStringLiteral("no reply to %1").arg(what);
}

QString ConfirmedWrite::notSentText(const QString &what)
{
    return QStringLiteral("%1 was not sent").arg(what);
}

bool ConfirmedWrite::written(const Setting &setting, Sent end, const QString &what, int exception)
{
    // Nothing went out, so nothing of the controller changed: no read-back, no mark.
    if (end == Sent::NotSent)
        return fail(notSentText(what));
    Touched &t = touch(setting);
    // A setting written in several requests (two blocks of one read-back) keeps the note of each
    // that got no answer, until the same request is answered.
    t.noReplyTo.removeAll(what);
    // Taken and Refused return here. NoReply falls out of the switch into the read-back check
    // below, and NotSent already returned above.
    switch (end) {
    case Sent::Taken:
        return true;
    case Sent::Refused:
        return fail(refusedText(what, exception));
    case Sent::NoReply:
    case Sent::NotSent:
        break;
    }
    // The controller may have applied it: its read-back decides. Without one nothing can.
    if (!setting.read) {
        // Set only when this is the run's first failure, so outcome() tells an unknown result from
        // a run that was first refused.
        if (m_failed.isEmpty())
            m_failedOnRead = true;
        return fail(noReplyText(what) + QStringLiteral(", which cannot be read back: whether it was taken is not known"));
    }
    // The note stays until a later write with the same `what` gets an answer, and noReplyNote()
    // puts it at the front of a mismatch or read failure line.
    t.noReplyTo << what;
    return true;
}

ConfirmedWrite::Outcome ConfirmedWrite::outcome() const
{
    if (ok())
        return Outcome::Confirmed;
    return !m_unread.isEmpty() || m_failedOnRead ? Outcome::Unknown : Outcome::Refused;
}

QString ConfirmedWrite::noReplyNote(const QString &settingName) const
{
    for (const Touched &t : m_touched) {
        if (t.setting.name == settingName && !t.noReplyTo.isEmpty())
            return noReplyText(t.noReplyTo.join(QStringLiteral(", "))) + QStringLiteral("; ");
    }
    return QString();
}

bool ConfirmedWrite::confirm(const Setting &setting, const QString &wanted)
{
    touch(setting);
    // A setting without a read function is handled like a read that got no whole answer.
    const std::optional<QString> read = setting.read ? setting.read() : std::nullopt;
    if (!read)
        return failRead(setting);
    if (*read != wanted)
        return fail(noReplyNote(setting.name)
                    + QStringLiteral("%1: the controller holds %2, not %3").arg(setting.name, *read, wanted));
    confirmed(setting);
    return true;
}

bool ConfirmedWrite::confirmAll(const Setting &setting, int count, const std::function<QString(int)> &wanted,
                                const std::function<QString(int)> &got, const std::function<QString(int)> &itemName)
{
    touch(setting);
    // Only whether the read answered counts here; the values are then taken item by item through
    // `got`, and the first differing item fails the run.
    if (!setting.read || !setting.read())
        return failRead(setting);
    for (int i = 0; i < count; ++i) {
        if (got(i) != wanted(i))
            return fail(noReplyNote(setting.name) + QStringLiteral("%1: the controller holds %2, not %3").arg(itemName(i), got(i), wanted(i)));
    }
    confirmed(setting);
    return true;
}

// Marks every entry of that name, so finish() does not read it again.
void ConfirmedWrite::confirmed(const Setting &setting)
{
    // A failed run's re-read skips it.
    for (Touched &t : m_touched) {
        if (t.setting.name == setting.name)
            t.confirmed = true;
    }
}

bool ConfirmedWrite::refresh(const Setting &setting)
{
    // A failed read of an untouched setting records nothing. A successful one touches and confirms
    // the setting, so finish() skips it.
    if (!setting.read || !setting.read())
        return false;
    touch(setting);
    confirmed(setting);
    return true;
}

bool ConfirmedWrite::failRead(const Setting &setting)
{
    if (m_failed.isEmpty())
        m_failedOnRead = true;
    return fail(noReplyNote(setting.name) + QStringLiteral("%1 could not be read back").arg(setting.name));
}

bool ConfirmedWrite::fail(const QString &problem)
{
    // Only the first failure is stored, and an empty text becomes a generic one. Later calls still
    // return false.
    if (m_failed.isEmpty())
        m_failed = problem.isEmpty() ? QStringLiteral("a request failed") : problem;
    return false;
}

bool ConfirmedWrite::finish(const std::vector<Setting> &shown)
{
    if (ok())
        return true;
    // True when the setting's value is known after it.
    const auto reread = [this](const Setting &setting) {
        // A setting with no read-back counts as known and is never named among the unread.
        if (!setting.read)
            return true;
        if (setting.read())
            return true;
        m_unread << setting.name;
        return false;
    };
    // Copies: a read-back may not add to the list it walks.
    const std::vector<Touched> touched = m_touched;
    for (const Touched &t : touched) {
        if (t.confirmed)
            continue;
        // lost() is called only for a touched setting whose read-back failed, not for one that has
        // no read function.
        if (!reread(t.setting) && t.setting.lost)
            t.setting.lost();
    }
    for (const Setting &setting : shown) {
        // Touched ones are confirmed or were just read again.
        const bool done = std::any_of(touched.begin(), touched.end(),
                                      [&](const Touched &t) { return t.setting.name == setting.name; });
        // A shown setting that was touched is skipped even if it was confirmed. An untouched one
        // is read again, but its lost() is never called.
        if (!done)
            reread(setting);
    }
    // After a failure the run always ends false, even when every re-read succeeds.
    return false;
}

QString ConfirmedWrite::problem() const
{
    QString out = m_failed;
    // For example: "x was refused; not read back, may differ from the controller: a, b".
    if (!m_unread.isEmpty())
        out += QStringLiteral("; not read back, may differ from the controller: ") + m_unread.join(QStringLiteral(", "));
    return out;
}

} // namespace rigwell::platform
