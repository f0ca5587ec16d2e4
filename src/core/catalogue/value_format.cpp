#include "core/catalogue/value_format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace rigwell::catalogue {

namespace {
constexpr int kSingleDigits = 7; // significant digits of a single-precision value

// Adds one unit in the last place of a string of decimal digits; returns true on a carry out.
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}
} // namespace

QString formatEngineering(double value, int decimals)
{
    const float single = static_cast<float>(value);
    if (!std::isfinite(single))
        return QString::number(single); // not reached by the conversions' rules
    if (decimals < 0)
        decimals = 0;

    // Seven significant digits, locale-independent: "d.dddddde+XX".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(std::fabs(single)),
                                   std::chars_format::scientific, kSingleDigits - 1);
    const std::string sci(buf, res.ptr);
    const std::size_t ePos = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    const int exponent = std::stoi(sci.substr(ePos + 1));

    // Split into integer and fraction digits around the decimal point.
    const int pointAt = exponent + 1; // digits before the point
    std::string whole;
    std::string fraction;
    if (pointAt <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(pointAt));
        fraction = digits.substr(static_cast<std::size_t>(pointAt));
    }
    fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');

    // Round half away from zero on the magnitude.
    const bool roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction.resize(static_cast<std::size_t>(decimals));
    std::string kept = whole + fraction;
    if (roundUp && incrementDigits(kept))
        kept.insert(kept.begin(), '1');
    std::string shownWhole = kept.substr(0, kept.size() - fraction.size());
    const std::string shownFraction = kept.substr(shownWhole.size());
    const auto firstSignificant = shownWhole.find_first_not_of('0');
    shownWhole = firstSignificant == std::string::npos ? "0" : shownWhole.substr(firstSignificant);

    std::string text = std::signbit(single) && single != 0.0f ? "-" : "";
    text += shownWhole;
    if (decimals > 0)
        text += "." + shownFraction;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace rigwell::catalogue
