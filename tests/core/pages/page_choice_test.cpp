/*
 * Pins down how the page for a connected module is chosen and gated. matchesPattern compares model
 * text against wildcard rows, and choosePageFamily picks a family from the model and the first
 * range code. That family then decides which page buttons pageButtonsFor sets.
 * counterPageSupported decides from the model and the two library version numbers of a
 * ControllerState.
 */
#include "core/pages/page_choice.h"

#include <gtest/gtest.h>

using namespace rigwell;
using pages::PageFamily;

TEST(PagePattern, QuestionMarkIsOneCharacterStarAnyRunAndTheWholeTextMustMatch)
{
    const struct {
        const char *text;
        const char *pattern;
        bool matches;
    } cases[] = {
        {"3912", "39??", true},   {"39xx", "39??", true},  {"391", "39??", false},
        {"39123", "39??", false}, {"Q-34018Z", "Q-34018?", true},
        {"Q-34018", "Q-34018?", false}, {"Q-34018ZZ", "Q-34018?", false},
        {"3517", "3517*", true},  {"3517HS-SE", "3517*", true}, {"3518", "3517*", false},
        {"34028U", "*28?", true}, {"", "*", true},         {"", "?", false},
        {"3a12", "3A??", false}, // case-sensitive
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pages::matchesPattern(QLatin1String(c.text), QLatin1String(c.pattern)), c.matches)
            << c.text << " ~ " << c.pattern;
    }
}

TEST(PageFamilyChoice, FirstMatchingRowOfModelAndFirstRangeCode)
{
    const struct {
        const char *model;
        int code0;
        PageFamily family;
    } cases[] = {
        {"34017", 0x08, PageFamily::Analog},
        {"3599X", 0, PageFamily::Analog},      // unknown to every family
        {"391", 0, PageFamily::Analog},        // three characters are no "39??"
        {"3580", 0, PageFamily::Counter},
        {"3584", 0x40, PageFamily::Counter},   // the model wins over the digital code
        {"34084", 0, PageFamily::Counter},
        {"3590", 0, PageFamily::Encoder},
        {"3593", 0, PageFamily::Encoder},
        {"34082", 0x50, PageFamily::Module34082},
        {"34051", 0x40, PageFamily::Digital},
        {"34017", 0x40, PageFamily::Digital},  // the code alone decides
        {"", 0x40, PageFamily::Digital},
        {"3550", 0x40, PageFamily::Digital},
        {"3550", 0, PageFamily::NoModule},     // a 3550 without the digital marker
        {"", 0, PageFamily::NoModule},
        {"3912", 0, PageFamily::NoModule},
        {"39xx", 0, PageFamily::NoModule},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pages::choosePageFamily(QLatin1String(c.model), c.code0), c.family)
            << c.model << " code " << c.code0;
    }
}

// Each model is gated by one version: "3580" needs the Modbus library at 131 or more even when the
// IO library is high. "3584" needs the IO library at 160 and "34084" at 170, and "34082" is
// refused whatever the versions.
TEST(PageFamilyChoice, CounterPageVersionGates)
{
    const struct {
        const char *model;
        int modbusLib;
        int ioLib;
        bool supported;
    } cases[] = {
        {"3580", 130, 999, false}, {"3580", 131, 0, true},
        {"3584", 999, 159, false}, {"3584", 0, 160, true},
        {"34084", 999, 169, false}, {"34084", 0, 170, true},
        {"34082", 999, 999, false},
    };
    for (const auto &c : cases) {
        // Only the two version fields are set on a default-built state; the cast is needed because
        // they have the type state::Integer.
        state::ControllerState s;
        s.ModbusLibVersionNum = static_cast<state::Integer>(c.modbusLib);
        s.IOLibVersionNum = static_cast<state::Integer>(c.ioLib);
        EXPECT_EQ(pages::counterPageSupported(QLatin1String(c.model), s), c.supported)
            << c.model << " " << c.modbusLib << "/" << c.ioLib;
    }
}

// A button that stays nullopt is left unset by the family, which is not the same as being set to
// false. NoModule leaves all three unset.
TEST(PageFamilyChoice, PageButtonsByFamily)
{
    using B = std::optional<bool>;
    const struct {
        PageFamily family;
        const char *model;
        B doPage, aiPage, diPage;
    } cases[] = {
        {PageFamily::Analog, "34005", true, true, false},
        {PageFamily::Analog, "34026P", false, true, true},
        {PageFamily::Analog, "3526", false, true, true},
        {PageFamily::Analog, "34017", false, false, false},
        {PageFamily::Counter, "3580", false, false, std::nullopt},
        {PageFamily::Encoder, "3590", false, false, std::nullopt},
        {PageFamily::Module34082, "34082", false, false, std::nullopt},
        {PageFamily::Digital, "34051", false, false, std::nullopt},
        {PageFamily::NoModule, "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const pages::PageButtons b = pages::pageButtonsFor(c.family, QLatin1String(c.model));
        EXPECT_EQ(b.cmdDOPage, c.doPage) << c.model;
        EXPECT_EQ(b.cmdAIPage, c.aiPage) << c.model;
        EXPECT_EQ(b.cmd34KDIOPage, c.diPage) << c.model;
    }
}
