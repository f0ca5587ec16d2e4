// Which settings the recovery sends for each module model, and the version a window caption names.
#include "core/files/recovery.h"

#include <string_view>

namespace rigwell::files {

namespace {

// The channel plan, one row per group of models with the same groups of settings.
struct PlanRow
{
    std::initializer_list<std::string_view> models;
    RecoveryPlan plan;
};

// {range code channels, first AO channel, AO channels, DI counter enables, DO channels}
const PlanRow kPlanRows[] = {
    {{"3526"}, {8, 6, 2, 0, 2}},
    {{"34026P"}, {8, 6, 2, 16, 2}},
    {{"34028", "34028C", "34028U", "34028V", "34028V-20"}, {8, 0, 8, 0, 0}},
    {{"34022", "34026"}, {2, 0, 2, 0, 0}},
    {{"3524", "34024", "34024C", "34024U", "3524U"}, {4, 0, 4, 0, 0}},
    {{"34013"}, {4, 0, 0, 0, 0}},
    {{"34017Z", "34018Z", "34019Z"}, {10, 0, 0, 0, 0}},
    {{"34017Z-SE"}, {20, 0, 0, 0, 0}},
    {{"34017D", "3517", "34017", "34018", "34019", "34017RC", "34017R", "34018R", "34019R",
      "34017-A5", "34018P", "3514", "34005", "34H17", "3518", "3515"},
     {8, 0, 0, 0, 0}},
    {{"34017D-SE", "3517-SE", "3514-SE", "3517HS-SE", "3518-16"}, {16, 0, 0, 0, 0}},
    {{"3515-12"}, {12, 0, 0, 0, 0}},
    {{"34015"}, {7, 0, 0, 0, 0}},
    {{"34052", "34058", "34059", "34046", "34051", "34053"}, {0, 0, 0, 16, 0}},
    {{"34040"}, {0, 0, 0, 32, 0}},
    {{"3560"}, {0, 0, 0, 0, 6}},
    {{"3564", "3565", "3566", "3568", "3569", "34064", "34065", "34066", "34068", "34069"},
     {0, 0, 0, 0, 8}},
    {{"3537", "3556", "3557", "34056", "34057", "34061", "34037"}, {0, 0, 0, 0, 16}},
    {{"3541", "34041"}, {0, 0, 0, 0, 32}},
    {{"3554", "3555"}, {0, 0, 0, 0, 8}},
    {{"34054", "34055"}, {0, 0, 0, 16, 8}},
    {{"3563"}, {0, 0, 0, 0, 4}},
    {{"34063"}, {0, 0, 0, 16, 4}},
    {{"3542"}, {0, 0, 0, 0, 16}},
    {{"34042"}, {0, 0, 0, 16, 16}},
};

} // namespace

RecoveryPlan recoveryPlan(const QString &model)
{
    for (const PlanRow &row : kPlanRows) {
        for (std::string_view name : row.models) {
            if (model == QLatin1String(name.data(), qsizetype(name.size())))
                return row.plan;
        }
    }
    return {};
}

std::optional<int> captionVersion(const QString &caption)
{
    int number = 0;
    for (int index : {22, 24, 26}) {
        if (index >= caption.size() || !caption.at(index).isDigit() || caption.at(index).digitValue() < 0)
            return std::nullopt;
        number = number * 10 + caption.at(index).digitValue();
    }
    return number;
}

} // namespace rigwell::files
