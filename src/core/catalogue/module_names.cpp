/*
 * Turns a module id and series code, as the serial controller reports them, into a model name. Two
 * small tables hold the variants whose names cannot be built from the id. namedModel scans a table
 * linearly and gives an empty string when the id is absent. GetModuleName then falls back to a
 * built name: 340 plus the id's last two digits for series 34, or 35 plus the whole id for any
 * other series.
 */
#include "core/catalogue/module_names.h"

#include "core/catalogue/fixed_text.h"

#include <array>
#include <string_view>

namespace rigwell::catalogue {

namespace {

using std::string_view_literals::operator""sv;

struct NamedId
{
    int id;
    std::string_view model;
};

// 34-series variants whose names do not follow from the id.
constexpr std::array kSeries34Names = std::to_array<NamedId>({
    {171, "34017Z"sv},  {172, "34017Z-SE"sv}, {173, "34017RC"sv},   {174, "34017D"sv},
    {175, "34017D-SE"sv}, {176, "34017-A5"sv}, {181, "34018Z"sv},   {182, "34018P"sv},
    {191, "34019Z"sv},  {200, "34028C"sv},    {201, "34028U"sv},    {202, "34028V"sv},
    {203, "34028V-20"sv}, {204, "34024C"sv},  {205, "34024U"sv},    {206, "34026P"sv},
    {207, "34H17"sv},
});

// The same for the other series.
constexpr std::array kOtherSeriesNames = std::to_array<NamedId>({
    {141, "3514-SE"sv},
    {177, "3517-SE"sv},
});

template <std::size_t N>
QString namedModel(const std::array<NamedId, N> &names, int id)
{
    // Linear scan; the first entry with the id wins.
    for (const NamedId &named : names)
        if (named.id == id)
            return toQString(named.model);
    return QString();
}

} // namespace

QString GetModuleName(state::Integer moduleId, state::Integer series)
{
    if (series == kSeries34) {
        const QString named = namedModel(kSeries34Names, moduleId);
        if (!named.isEmpty())
            return named;
        // The last two characters of "0" and the id: 5 gives 34005, 165 gives 34065.
        return QStringLiteral("340") + (QStringLiteral("0") + QString::number(moduleId)).right(2);
    }
    const QString named = namedModel(kOtherSeriesNames, moduleId);
    // Example: id 18 in another series gives 3518, while id 141 gives 3514-SE from the table.
    return named.isEmpty() ? QStringLiteral("35") + QString::number(moduleId) : named;
}

} // namespace rigwell::catalogue
