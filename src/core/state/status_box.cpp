/*
 * Copies the text character by character, writing CR, LF and tab as \r, \n, \t and any other C0 or
 * C1 control as \x with two upper-case hex digits (0x07 gives \x07).
 */
#include "core/state/status_box.h"

namespace rigwell::state {

QString shownStatusText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace rigwell::state
