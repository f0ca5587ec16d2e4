// Which bytes around a reply belong to another one: the tail of the reply handed on before, a
// copy of it, or the late reply of a request that gave up. What is proven is dropped; what is
// only possible makes the replies concerned void, to be asked again.

#include "core/link_ethernet/console_client.h"

#include <algorithm>

namespace rigwell::link_ethernet {

namespace {

bool isBlankOrLineEnd(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

// Whether `tail` would have gone on with the reply taken by the quiet time last.
bool ConsoleClient::continuesHanded(QByteArrayView tail) const
{
    if (!handedWatched() || !m_handed.open || tail.isEmpty())
        return false;
    const ReplyFit fit = fitOf(m_handed.form, QByteArrayView(m_handed.text + tail.toByteArray()));
    return fit != ReplyFit::Wrong;
}

void ConsoleClient::voidHanded(const QByteArray &whole)
{
    m_handedTail = HandedTail::Seen;
    emit handedVoid();
    // Asked again once the request now pending has ended (or by the next one).
    m_voided = Voided{m_handed.code, m_handed.command.toLatin1(), m_handed.reasked, whole, false};
}

// Whether bytes that come while no reply is awaited may be the rest of the reply taken by the
// quiet time last: they are gathered until the line is quiet for the gap, so that its whole text
// is known before it is asked again (and no second asking goes out while the first still answers).
bool ConsoleClient::tailMayFollow() const
{
    return handedWatched() && m_handed.open && m_request != Request::Awaiting;
}

// The answer to a voided command asked again, while its first whole answer is known: it counts
// once it is the same, and is gathered until the line is quiet for the gap meanwhile (it may
// pause as the first did). True while it is judged here.
bool ConsoleClient::confirmWhole()
{
    if (!confirming())
        return false;
    // The first answer's own rest, come after the gap, in front of the second answer ("11.0.5" +
    // "011.0.5" after "0") or behind it: both askings gave the same whole text.
    const qsizetype extra = m_reply.size() - m_confirmWhole.size();
    if (extra > 0 && extra % 2 == 0) {
        const qsizetype k = extra / 2;
        const bool before = m_reply.sliced(k) == m_confirmWhole + m_reply.first(k);
        const bool after = !before && m_reply.chopped(k) == m_confirmWhole + m_reply.last(k);
        if (before || after) {
            if (before)
                m_reply.remove(0, k);
            else
                m_reply.chop(k);
            emit tailDropped(QString::fromLatin1(m_command));
            m_confirmWhole = m_reply;
            if (!m_firstAnswer.isEmpty())
                m_firstAnswer = m_reply;
        }
    }
    // The first answer again, twice: a copy of it in front of the second asking's own answer.
    if (m_reply == m_confirmWhole + m_confirmWhole)
        keepOneOfTwo();
    if (m_reply == m_confirmWhole) {
        m_quiet.stop();
        m_confirmWhole.clear();
        m_sameTwice = true;
        m_judging = Judging::Plain;
        deliver();
        return true;
    }
    m_quiet.start(m_gapMs);
    return true;
}

// A voided free-text reply asked again whose first whole answer is not known: its answer proves
// nothing alone and is asked once more, to be kept only when the two are the same.
bool ConsoleClient::needsSecondAsking() const
{
    // Asked twice in this request already with the same text both times: the two agree.
    const bool agreed = m_asking != Asking::Once && m_firstAsked == m_reply;
    return m_inReask && isAnyText(m_form, QByteArrayView(m_reply)) && !m_sameTwice && !agreed;
}

// After a command was asked again, what still comes of an earlier answer in front of the new
// one: the rest of the first, unfit reply followed by the whole reply, or a second copy of the
// reply just handed on. Dropped; true when something was.
bool ConsoleClient::dropEarlierCopy()
{
    if (!m_unfitText.isEmpty()) {
        // "4" + "10Q3KE8 4": the tail that completes "10Q3KE8 ", then the reply itself.
        // Or the other way round, the second reply first: "1.7.6" + "7.6" after "1.".
        // Only where what is left is a reply by its form: a text that repeats itself (a row of
        // equal fields) also splits so in the middle, before the second reply has come whole.
        for (qsizetype k = 1; k < m_reply.size(); ++k) {
            const QByteArray tail = m_reply.first(k);
            const QByteArray late = m_reply.last(k);
            const bool before = m_reply.sliced(k) == m_unfitText + tail
                                && canStand(fitOf(m_form, QByteArrayView(m_reply).sliced(k)));
            const bool after = m_reply.chopped(k) == m_unfitText + late
                               && canStand(fitOf(m_form, QByteArrayView(m_reply).chopped(k)));
            if (before || after) {
                m_firstTail = before ? tail : late;
                // The first answer with its rest is this one: both askings gave the same text.
                m_sameTwice = true;
                if (before)
                    m_reply.remove(0, k);
                else
                    m_reply.chop(k);
                m_unfitText.clear();
                emit tailDropped(QString::fromLatin1(m_command));
                return true;
            }
        }
    }
    // A copy of the reply handed on last, glued to this one: after a re-ask when this reply does
    // not fit as it stands, else only when the rest is whole by its form and the whole is not.
    if (handedWatched() && m_reply.size() > m_handed.text.size()
        && m_reply.startsWith(m_handed.text)) {
        const QByteArrayView rest = QByteArrayView(m_reply).sliced(m_handed.text.size());
        const ReplyFit whole = fitOf(m_form, QByteArrayView(m_reply));
        const ReplyFit restFit = fitOf(m_form, rest);
        const bool copy = m_handed.reasked ? whole == ReplyFit::Wrong && restFit != ReplyFit::Wrong
                                           : whole != ReplyFit::Whole && restFit == ReplyFit::Whole;
        if (copy) {
            m_reply.remove(0, m_handed.text.size());
            // A reply taken by the quiet time may as well have gone on with these bytes.
            if (m_handed.open) {
                voidHanded();
                return true;
            }
            m_handedTail = HandedTail::Seen;
            emit tailDropped(m_handed.command);
            return true;
        }
    }
    return false;
}

// The start of this reply completes the reply taken by the quiet time last, and the rest fits:
// that start is its tail.
bool ConsoleClient::dropCompletingTail()
{
    if (!handedWatched() || !m_handed.open)
        return false;
    for (qsizetype k = 1; k < m_reply.size(); ++k) {
        const QByteArray completed = m_handed.text + m_reply.first(k);
        if (fitOf(m_handed.form, QByteArrayView(completed)) != ReplyFit::Whole)
            continue;
        if (fitOf(m_form, QByteArrayView(m_reply).sliced(k)) == ReplyFit::Wrong)
            return false;
        m_reply.remove(0, k);
        voidHanded();
        return true;
    }
    return false;
}

// Bytes in front of this reply, which does not fit as it stands, that belong to the reply handed
// on last. After a reply whole by its form only the line ends and blanks it leaves uncounted are
// its tail: the shortest such start after which the rest fits is dropped, all of it when nothing
// of this reply came yet. After a reply taken by the quiet time nothing is cut off: where its
// tail ends cannot be proven (a start "1" of "11.0.5" fits as well as "11.0.5"), so when any start
// could go on with it, that reply is void (asked again) and this one is drained and asked again
// too; false then, and nothing is dropped.
bool ConsoleClient::dropTail()
{
    if (!handedWatched())
        return false;
    if (m_handed.open) {
        for (qsizetype k = 1; k <= m_reply.size(); ++k) {
            const QByteArray start = m_reply.first(k);
            const ReplyFit fit = fitOf(m_handed.form, QByteArrayView(m_handed.text + start));
            if (fit != ReplyFit::Partial && fit != ReplyFit::Wrong) {
                voidHanded();
                return false;
            }
        }
        return false;
    }
    qsizetype dropped = 0;
    for (qsizetype k = 1; k <= m_reply.size(); ++k) {
        const QByteArrayView start = QByteArrayView(m_reply).first(k);
        if (!std::all_of(start.begin(), start.end(), isBlankOrLineEnd))
            break;
        const QByteArrayView rest = QByteArrayView(m_reply).sliced(k);
        const ReplyFit fit = rest.isEmpty() ? ReplyFit::Partial : fitOf(m_form, rest);
        if (canStand(fit)) {
            dropped = k;
            break;
        }
        if (fit == ReplyFit::Partial && dropped == 0)
            dropped = k;
    }
    if (dropped == 0)
        return false;
    m_reply.remove(0, dropped);
    noteTail();
    return true;
}

void ConsoleClient::noteTail()
{
    if (!handedWatched())
        return;
    m_handedTail = HandedTail::Seen;
    emit tailDropped(m_handed.command);
}

// Whether `reply`, fitting its own form, may also begin with the tail of the reply taken by the
// quiet time last: a start that would have gone on with that reply, the rest still fitting, or,
// for a command that only reads, all of it (this command's own reply still to come). A set's
// answer is not doubted so: its read before would be asked again after every set.
bool ConsoleClient::mayBeginWithTail(QByteArrayView reply) const
{
    if (!handedWatched() || !m_handed.open)
        return false;
    const qsizetype longest = onlyReads(m_command) ? reply.size() : reply.size() - 1;
    for (qsizetype k = 1; k <= longest; ++k) {
        if (canStand(fitOf(m_handed.form, QByteArrayView(m_handed.text + reply.first(k).toByteArray())))
            && (k == reply.size() || canStand(fitOf(m_form, reply.sliced(k)))))
            return true;
    }
    return false;
}

// Whether `reply` may be, or begin with, a copy of the reply handed on last, sent in turn in front
// of this one's: equal to it (this command's own reply may come long after it), or that reply's
// text with a rest that fits.
bool ConsoleClient::mayHoldCopy(QByteArrayView reply) const
{
    // The same command asked again in a row: a copy would hold the same value.
    if (!handedWatched() || m_handed.text.isEmpty() || !reply.startsWith(m_handed.text)
        || m_handed.command.toLatin1() == m_command)
        return false;
    return reply.size() == m_handed.text.size()
           || canStand(fitOf(m_form, reply.sliced(m_handed.text.size())));
}

// Whether `bytes` begin with an answer of the form of the read handed on last, whole by that form
// and other than the one handed on: the read got two answers, and the one it kept, which came
// first, may have been an earlier reply's copy (of the same form) that came while it was asked.
// A copy of the handed answer itself says nothing against it.
bool ConsoleClient::holdsOtherAnswer(QByteArrayView bytes) const
{
    if (!handedWatched() || m_handed.open || !onlyReads(m_handed.command.toLatin1()))
        return false;
    for (qsizetype k = 1; k <= bytes.size(); ++k) {
        if (fitOf(m_handed.form, bytes.first(k)) == ReplyFit::Whole)
            return bytes.first(k) != QByteArrayView(m_handed.text);
    }
    return false;
}

// Whether `reply` may begin with the whole reply of the command that timed out before it: a start
// that fits that command's form, the rest fitting this one's.
bool ConsoleClient::mayBeginWithLate(QByteArrayView reply) const
{
    if (!m_late)
        return false;
    for (qsizetype k = 1; k < reply.size(); ++k) {
        if (canStand(fitOf(m_late->form, reply.first(k))) && fitOf(m_form, reply.sliced(k)) != ReplyFit::Wrong)
            return true;
    }
    return false;
}

// The late reply of the command that timed out is dropped with the reply it may be glued to; that
// command's caller has already ended it as having no reply (and said so), so it is not asked
// again here.
void ConsoleClient::voidLate()
{
    m_late.reset();
}

// Whether the reply gathered is twice an answer that ends the first, unfit answer of this read:
// that answer's copy in front of the second asking's own. Not when the longest such end (the
// whole first answer included) is the reply itself: both askings gave it.
bool ConsoleClient::beginsWithFirstAnswer() const
{
    bool longest = true;
    for (qsizetype k = m_firstAsked.size(); k >= 1; --k) {
        const QByteArray end = m_firstAsked.last(k);
        if (!canStand(fitOf(m_form, QByteArrayView(end))))
            continue;
        if (longest && end == m_reply)
            return false;
        longest = false;
        if (m_reply == end + end)
            return true;
    }
    return false;
}

// Whether the first, unfit answer of this read was only the start of a reply of its form, cut
// short, and the reply gathered goes on from it: the same answer, whole the second time.
bool ConsoleClient::firstCutShort() const
{
    if (m_asking != Asking::AgainAfterUnfit || m_firstAsked.isEmpty() || m_reply.size() <= m_firstAsked.size()
        || !m_reply.startsWith(m_firstAsked))
        return false;
    const ReplyFit fit = fitOf(m_form, QByteArrayView(m_firstAsked));
    return fit == ReplyFit::Pending || fit == ReplyFit::Partial;
}

// Whether `first` is `again` with the tail of the reply taken by the quiet time last in front.
bool ConsoleClient::beginsWithTail(const QByteArray &first, const QByteArray &again) const
{
    if (!handedWatched() || !m_handed.open || first.size() <= again.size()
        || !first.endsWith(again))
        return false;
    const QByteArray tail = first.first(first.size() - again.size());
    return canStand(fitOf(m_handed.form, QByteArrayView(m_handed.text + tail)));
}

// A request that ends while its first answer is still held for the doubt that it began with the
// tail of the reply before (timed out, failed, or that reply forgotten): the doubt was never
// settled, and what came may have been that reply's rest, so that reply is void. So is a read's
// free-text reply taken by the quiet time when the read after it got no whole answer, or one that
// could be its rest (`readFailed`): only that answer could have shown the reply had no late tail.
// A module name or firmware text so taken is void only when bytes came that did not fit
// (`bytesCame`): a read that stayed silent showed that nothing followed it.
void ConsoleClient::voidUnsettledDoubt(bool readFailed, bool bytesCame)
{
    if (!handedWatched() || !m_handed.open)
        return;
    const QByteArrayView handed(m_handed.text);
    const bool inDoubt = takesAnyText(m_handed.form) || (bytesCame && isAnyText(m_handed.form, handed));
    if (!m_firstAnswer.isEmpty() || m_judging == Judging::HoldingFirst) {
        voidHanded();
    } else if (readFailed && inDoubt && onlyReads(m_handed.command.toLatin1())) {
        voidHanded();
        m_voided->unsettled = true;
        emit replyUnsettled(m_handed.command);
    }
}

// The rest of a set's answer taken by the quiet time, come while its request waited for the line
// to stay quiet and nothing else was asked: what the short answer stored is taken back and the
// whole answer handed on in its place, so that the set is never sent twice.
void ConsoleClient::rejoinHanded(const QByteArray &tail)
{
    emit handedVoid();
    m_handed.text += tail;
    m_handed.open = fitOf(m_handed.form, QByteArrayView(m_handed.text)) != ReplyFit::Whole;
    m_handedAt.start();
    ++m_rejoins;
    m_answered = QString::fromLatin1(m_handed.text);
    pending().setCode(m_handed.code);
    m_taken = m_handler ? m_handler(m_answered) : true;
    if (!pending().isIdle())
        pending().reset();
}

} // namespace rigwell::link_ethernet
