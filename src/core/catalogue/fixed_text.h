#pragma once

#include <QLatin1String>
#include <QString>

#include <string_view>

namespace rigwell::catalogue {

// The catalogue's fixed tables hold ASCII texts as string views; these compare and copy them.
inline QLatin1String latin1View(std::string_view text)
{
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString toQString(std::string_view text)
{
    return latin1View(text).toString();
}

} // namespace rigwell::catalogue
