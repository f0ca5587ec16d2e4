/*
 * Turns console reply text into numbers and names: each converter returns a Converted that holds
 * either a value or the status-line reason it failed, and no converter throws. Hexadecimal readers
 * share one digit loop, decimal readers round half to even and check the range before casting, and
 * the controller name rules read single characters of the reply through chars().
 */
#include "core/link_ethernet/console_text.h"

#include "core/platform/number_text.h"
#include "core/state/controller_state.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace rigwell::link_ethernet {

namespace {


template <typename T>
Converted<T> failed(const QString &error)
{
    Converted<T> result;
    result.error = error;
    return result;
}

// Hexadecimal digits with blanks around them, at most `maxValue`.
Converted<std::uint32_t> hexValue(const QString &text, std::uint64_t maxValue)
{
    // Blanks are trimmed only around the digits, so "1 2" fails on the inner blank.
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return failed<std::uint32_t>(kTypeMismatch);
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - '0';
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - 'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - 'A' + 10;
        if (d < 0)
            return failed<std::uint32_t>(kTypeMismatch);
        value = value * 16 + std::uint64_t(d);
        // Checked after every digit, and maxValue is at most 0xFFFFFFFF, so value * 16 + 15 cannot
        // overflow 64 bits; "10000" against 0xFFFF fails on its fifth digit (65536).
        if (value > maxValue)
            return failed<std::uint32_t>(kOverflow);
    }
    return {std::uint32_t(value), {}};
}

} // namespace

Converted<std::int16_t> integerOf(const QString &text)
{
    const std::optional<double> number = platform::parseNumber(text);
    if (!number)
        return failed<std::int16_t>(kTypeMismatch);
    // The range is checked on the rounded value before the cast, so 32767.5 rounds to 32768 and
    // gives Overflow instead of an out-of-range conversion.
    const double rounded = roundHalfEven(*number);
    if (rounded < std::numeric_limits<std::int16_t>::min()
        || rounded > std::numeric_limits<std::int16_t>::max())
        return failed<std::int16_t>(kOverflow);
    return {std::int16_t(rounded), {}};
}

Converted<std::int16_t> hexInteger16(const QString &text)
{
    const Converted<std::uint32_t> v = hexValue(text, 0xFFFFu);
    if (!v.ok())
        return failed<std::int16_t>(v.error);
    // Going through uint16 first makes 0xFFFF become -1 and 0x8000 become -32768.
    return {std::int16_t(std::uint16_t(v.value)), {}};
}

Converted<std::int32_t> hexInteger32(const QString &text)
{
    const Converted<std::uint32_t> v = hexValue(text, 0xFFFFFFFFu);
    if (!v.ok())
        return failed<std::int32_t>(v.error);
    return {std::int32_t(v.value), {}};
}

Converted<std::int64_t> leadingInteger(const QString &text, std::int64_t low, std::int64_t high)
{
    const double rounded = roundHalfEven(leadingNumber(text));
    // Written as a negated test so that a NaN, which compares false both ways, is also rejected.
    if (!(rounded >= double(low) && rounded <= double(high)))
        return failed<std::int64_t>(kOverflow);
    return {std::int64_t(rounded), {}};
}

QString chars(const QString &text, int first, int count)
{
    if (first < 1 || count <= 0 || first > text.size())
        return {};
    // mid stops at the end of the text, so chars("abc", 3, 5) gives "c".
    return text.mid(first - 1, count);
}

Converted<int> strictVersionNumber(const QString &versionText)
{
    int number = 0;
    // "v1.7.6" gives the digits 1, 7 and 6, and so 176.
    for (const int position : {2, 4, 6}) {
        const Converted<std::int16_t> digit = integerOf(chars(versionText, position));
        if (!digit.ok())
            return failed<int>(digit.error);
        number = number * 10 + digit.value;
    }
    return {number, {}};
}

void applyControllerNameRules(const QString &reply, QString &name, bool &com2Available)
{
    const QString r = reply;
    if (r.startsWith(QLatin1String("10Q3KE"))) {
        // Characters 7 and 9 are read as numbers; a k other than 4 or 1 leaves both outputs
        // unchanged.
        const auto n = qint64(roundHalfEven(leadingNumber(chars(r, 7))));
        const auto k = qint64(roundHalfEven(leadingNumber(chars(r, 9))));
        if (k == 4)
            name = QStringLiteral("Q-3") + QString::number(n) + QStringLiteral("31");
        else if (k == 1)
            name = QStringLiteral("Q-3KE") + QString::number(n);
    } else if (r.startsWith(QLatin1String("10qKRT3K"))) {
        name = QStringLiteral("qKRT3K");
        com2Available = true;
    } else if (r.startsWith(QLatin1String("10qN-3"))) {
        QString n = r;
        // Every "10" in the reply is removed, not only the leading one, and blanks go as well.
        n.remove(QStringLiteral("10"));
        n.remove(QLatin1Char('\r'));
        n.remove(QLatin1Char(' '));
        name = n;
        com2Available = true;
    } else if (r.startsWith(QLatin1String("10ZT-3KP")) || r.startsWith(QLatin1String("10ZT-34P"))) {
        name = QString(r).replace(QStringLiteral("10ZT"), QStringLiteral("ZT"));
        com2Available = true;
    } else if (r.startsWith(QLatin1String("4986"))) {
        name = QStringLiteral("vKRT-4986EX-MTCP");
        com2Available = false;
    } else {
        name = QStringLiteral("Q-") + r;
        com2Available = false;
    }
    name.remove(QLatin1Char('\r'));
}

QString controllerTypeOfName(const QString &name)
{
    // The fallback "Q-" plus the reply counts as a gateway when the reply starts with "4".
    if (name.startsWith(QLatin1String("Q-4")) || name.startsWith(QLatin1String("vKRT")))
        return state::kTypeGateway;
    return state::kTypeSlotController;
}

} // namespace rigwell::link_ethernet
