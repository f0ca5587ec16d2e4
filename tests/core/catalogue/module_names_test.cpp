/*
 * Checks GetModuleName, which joins a module id and a series into a model name. In series 34, ids
 * 171 to 207 have named variants. Any other id gives "34" followed by the last two characters of
 * "0" and the id. Every other series gives "35" followed by the whole id, except that 141 and 177
 * become "14-SE" and "17-SE".
 */
#include "core/catalogue/module_names.h"

#include <gtest/gtest.h>

using namespace rigwell::catalogue;
using rigwell::state::Integer;

TEST(GetModuleName, IdAndSeriesGiveTheModel)
{
    const struct {
        int id;
        int series;
        const char *model;
    } cases[] = {
        // 34 series: named variants.
        {171, 34, "34017Z"}, {172, 34, "34017Z-SE"}, {173, 34, "34017RC"}, {174, 34, "34017D"},
        {175, 34, "34017D-SE"}, {176, 34, "34017-A5"}, {181, 34, "34018Z"}, {182, 34, "34018P"},
        {191, 34, "34019Z"}, {200, 34, "34028C"}, {201, 34, "34028U"}, {202, 34, "34028V"},
        {203, 34, "34028V-20"}, {204, 34, "34024C"}, {205, 34, "34024U"}, {206, 34, "34026P"},
        {207, 34, "34H17"},
        // 34 series: the last two characters of "0" and the id.
        {17, 34, "34017"}, {5, 34, "34005"}, {0, 34, "34000"}, {165, 34, "34065"},
        {1000, 34, "34000"}, {-1, 34, "340-1"}, {177, 34, "34077"}, {180, 34, "34080"},
        {183, 34, "34083"}, {190, 34, "34090"}, {192, 34, "34092"}, {199, 34, "34099"},
        {208, 34, "34008"},
        // Other series: the whole id.
        {141, 35, "3514-SE"}, {177, 0, "3517-SE"}, {171, 35, "35171"}, {17, 35, "3517"},
        {0, 35, "350"}, {-3, 1, "35-3"}, {207, 33, "35207"},
    };
    // Worked cases: id 165 gives "0165", whose last two characters make "34065"; id -1 gives
    // "0-1", so "340-1"; id 1000 gives "34000".
    for (const auto &c : cases)
        EXPECT_EQ(GetModuleName(Integer(c.id), Integer(c.series)), QString::fromLatin1(c.model))
            << c.id << " in series " << c.series;
}
