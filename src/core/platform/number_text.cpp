/*
 * Converts between doubles and text with "." as the decimal point whatever the system locale.
 * formatNumber and parseNumber are the two ends, and the rest build on parseNumber. parseInteger16
 * rounds its result half to even and range-checks it. leadingNumberIfAny gathers a number's
 * characters itself, then hands the gathered text to parseNumber, so both paths share the check
 * for finite values.
 */
#include "core/platform/number_text.h"

#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace rigwell::platform {

QString formatNumber(double value, int decimals)
{
    // A negative `decimals` is treated as 0.
    QString text = QString::number(value, 'f', decimals < 0 ? 0 : decimals);
    // Drops the sign when every other character is '0' or '.': formatNumber(-0.0004, 3) gives
    // "-0.000", where 4 zeros plus 1 point equal the size 6 minus 1, so it becomes "0.000".
    if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1)
        text.remove(0, 1);   // "-0.000" after rounding
    return text;
}

std::optional<double> parseNumber(const QString &text)
{
    QLocale c = QLocale::c();
    // The C locale fixes "." as the decimal point.
    c.setNumberOptions(QLocale::RejectGroupSeparator);   // "1,5" is a typo, not fifteen
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // Infinite or NaN results are refused, so callers only ever get finite numbers.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value)
{
    // Saves the caller's rounding mode, forces round-to-nearest (ties to even) for nearbyint, then
    // restores it: 2.5 gives 2, 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    return rounded;
}

std::optional<qint16> parseInteger16(const QString &text)
{
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return std::nullopt;
    const double rounded = roundHalfEven(*value);
    // Checked after rounding: 32767.4 gives 32767 and is accepted, while 32767.5 rounds to the
    // even 32768 and is refused.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

double leadingNumber(const QString &text)
{
    return leadingNumberIfAny(text).value_or(0);
}

std::optional<double> leadingNumberIfAny(const QString &text)
{
    // Collect sign, digits, one point and an exponent, skipping blanks as the console's
    // number reading does; stop at the first other character.
    QString number;
    bool digitSeen = false;
    bool pointSeen = false;
    bool exponentSeen = false;
    bool exponentDigits = false;
    for (const QChar c : text) {
        // Blanks are skipped even inside the number, so "1 2" reads as 12.
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        // Only ASCII digits: QChar::isDigit also accepts digits of other scripts.
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            (exponentSeen ? exponentDigits : digitSeen) = true;
        } else if ((c == u'+' || c == u'-') && (number.isEmpty() || number.back() == u'e')) {
            // A sign is taken only at the start or right after the exponent marker.
            number += c;
        } else if (c == u'.' && !pointSeen && !exponentSeen) {
            number += c;
            pointSeen = true;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digitSeen && !exponentSeen) {
            // 'd' and 'D' are stored as 'e' so parseNumber can read them: "1.5d3" gives 1500. A
            // marker counts only after a digit.
            number += u'e';
            exponentSeen = true;
        } else {
            // Any other character ends the scan: "12abc" gives 12, "1.2.3" gives 1.2, "5-3" gives
            // 5.
            break;
        }
    }
    if (!digitSeen)
        return std::nullopt;
    // A dangling exponent ("12e", "12e-") counts as none.
    while (!number.isEmpty() && !number.back().isDigit() && number.back() != u'.')
        number.chop(1);
    // A gathered value too large to be finite still yields nothing, and leadingNumber then returns
    // 0.
    return parseNumber(number);
}

std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    // Base 10 only: "12.0" and "1e3" are refused, and a value beyond qint64 fails the conversion.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace rigwell::platform
