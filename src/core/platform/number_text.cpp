#include "core/platform/number_text.h"

#include <QLocale>

#include <cmath>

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

} // namespace rigwell::platform
