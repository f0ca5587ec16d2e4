/*
 * Checks the fixed caption and About texts character for character, and that each controller kind
 * writes a controller type and serial flag that `kindOf` maps back to the same kind.
 */
#include "core/app/app_texts.h"
#include "core/app/controller_kind.h"

#include <gtest/gtest.h>

using namespace rigwell;

TEST(AppTexts, CaptionHasFourBlanksBeforeVerAndTwoBeforeTheDate)
{
    EXPECT_EQ(app::mainWindowCaption(), QStringLiteral("RigwellConsole    Ver 2.0.0  2026/08/28"));
}

TEST(AppTexts, AboutLabels)
{
    EXPECT_EQ(app::aboutVersionText(), QStringLiteral("Version:  2.0.0   "));
    EXPECT_EQ(app::aboutDateText(), QStringLiteral(" 2026/08/28"));
}

TEST(ControllerKinds, EachKindSetsTypeAndSerialFlagAndIsFoundAgain)
{
    const struct
    {
        app::ControllerKind kind;
        const char *type;
        bool serial;
    } cases[] = {{app::ControllerKind::Gateway, "MBTCP_4E", false},
                 {app::ControllerKind::EthernetSlot, "MBTCP_3E", false},
                 {app::ControllerKind::SerialSlot, "MBTCP_3E", true}};
    for (const auto &c : cases) {
        state::SessionState s;
        // The serial flag starts at the opposite of the expected value, so the check below proves
        // that `applyKind` wrote it.
        s.MBRTUMode = !c.serial;
        app::applyKind(s, c.kind);
        EXPECT_EQ(s.ControllerType, QLatin1String(c.type));
        EXPECT_EQ(s.MBRTUMode, c.serial);
        EXPECT_EQ(app::kindOf(s), c.kind);
    }
    state::SessionState unknown;
    // A fresh session names no known controller type, so no kind is found.
    EXPECT_EQ(app::kindOf(unknown), std::nullopt);
}
