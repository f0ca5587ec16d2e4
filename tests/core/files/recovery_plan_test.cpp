/*
 * Checks which settings a recovery restores for each module model, and the version number read
 * from a saved window caption.
 */
#include "core/files/recovery.h"

#include <gtest/gtest.h>

using namespace rigwell;
using files::captionVersion;
using files::recoveryPlan;

TEST(RecoveryPlan, GroupsOfSettingsByExactModel)
{
    const struct
    {
        const char *model;
        int range, firstAo, ao, di, dout;
    } cases[] = {
        {"3526", 8, 6, 2, 0, 2},     {"34026P", 8, 6, 2, 16, 2}, {"34028V-20", 8, 0, 8, 0, 0},
        {"34026", 2, 0, 2, 0, 0},    {"3524U", 4, 0, 4, 0, 0},   {"34013", 4, 0, 0, 0, 0},
        {"34017Z-SE", 20, 0, 0, 0, 0}, {"3515", 8, 0, 0, 0, 0},  {"3518-16", 16, 0, 0, 0, 0},
        {"3515-12", 12, 0, 0, 0, 0}, {"34015", 7, 0, 0, 0, 0},   {"34040", 0, 0, 0, 32, 0},
        {"34042", 0, 0, 0, 16, 16},  {"3542", 0, 0, 0, 0, 16},   {"3563", 0, 0, 0, 0, 4},
        {"3541", 0, 0, 0, 0, 32},    {"3560", 0, 0, 0, 0, 6},    {"34082", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},         {"34017z-se", 0, 0, 0, 0, 0},
    };
    // Models match exactly: the lower-case "34017z-se" and the empty name get an empty plan. AO
    // settings start at firstAoChannel, so 3526 with 8 range channels holds its 2 AO at channels 6
    // and 7.
    for (const auto &c : cases) {
        const files::RecoveryPlan p = recoveryPlan(QLatin1String(c.model));
        EXPECT_EQ(p.rangeChannels, c.range) << c.model;
        EXPECT_EQ(p.firstAoChannel, c.firstAo) << c.model;
        EXPECT_EQ(p.aoChannels, c.ao) << c.model;
        EXPECT_EQ(p.diCounterEnables, c.di) << c.model;
        EXPECT_EQ(p.doChannels, c.dout) << c.model;
        // A plan has settings when any count is above zero; 34013, with only its 4 range channels,
        // still has them.
        EXPECT_EQ(p.hasSettings(), c.range + c.ao + c.di + c.dout > 0) << c.model;
    }
}

TEST(RecoveryPlan, VersionOfTheSavedCaption)
{
    // The three digits after "Ver" join into one number, 1.9.1 giving 191, and a date or blank
    // after them is allowed; a non-digit, only two parts or an empty caption give no version.
    EXPECT_EQ(captionVersion(QStringLiteral("RigwellConsole    Ver 1.9.1  2026/08/28")), 191);
    EXPECT_EQ(captionVersion(QStringLiteral("RigwellConsole    Ver 2.0.0")), 200);
    EXPECT_EQ(captionVersion(QStringLiteral("RigwellConsole    Ver 1.9.0 ")), 190);
    EXPECT_FALSE(captionVersion(QStringLiteral("RigwellConsole    Ver 1.x.0")));
    EXPECT_FALSE(captionVersion(QStringLiteral("RigwellConsole    Ver 1.9")));
    EXPECT_FALSE(captionVersion(QString()));
}
