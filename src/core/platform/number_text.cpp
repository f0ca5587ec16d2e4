#include "core/platform/number_text.h"

#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace rigwell::platform {

QString formatNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals < 0 ? 0 : decimals);
    if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1)
        text.remove(0, 1);   // "-0.000" after rounding
    return text;
}

std::optional<double> parseNumber(const QString &text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);   // "1,5" is a typo, not fifteen
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint16> parseInteger16(const QString &text)
{
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return std::nullopt;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST); // halves to the even neighbour, whatever mode is set
    const double rounded = std::nearbyint(*value);
    std::fesetround(mode);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace rigwell::platform
