/*
 * Checks the page-editing rules and module value mappings against tables of expected results. The
 * rules cover which model and channel pairs spread, how a counter channel's partner mode follows a
 * pick, and which channels share a low-pass group. They also cover how a DI count becomes 3550
 * labels, where AO focus moves, which tab shows first, and how stored encoder, 34082 and counter
 * values map to list positions. Every function takes plain values and keeps no state between
 * calls, so the tests can run in any order.
 */
#include "core/pages/edit_rules.h"
#include "core/pages/module_values.h"

#include <gtest/gtest.h>

using namespace rigwell;

// The rule depends on both model and channel: "3517" spreads on channel 0 but not 3, and "3599X"
// on 0 but not 1. It is not a prefix rule either, since "34018" spreads and "34018Z" does not.
TEST(EditRules, WhichPicksSpread)
{
    const struct {
        const char *model;
        int channel;
        bool spreads;
    } cases[] = {
        {"34017", 3, true},     {"34017", 0, true},     {"34018", 5, true},
        {"34019", 3, false},    {"34019", 0, false},    {"34024U", 3, false},
        {"34017Z-SE", 4, false}, {"34018Z", 0, false},  {"3517", 3, false},
        {"3517", 0, true},      {"3599X", 0, true},     {"3599X", 1, false},
        {"34026P", 0, false},   {"34026P", 7, false},   {"3526", 0, false},
        {"3588", 0, false},     {"3515-12", 0, false},  {"3518-16", 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pages::pickSpreads(QLatin1String(c.model), c.channel), c.spreads)
            << c.model << " channel " << c.channel;
    }
}

TEST(EditRules, CounterPairRule)
{
    using namespace pages;
    // Channels pair as neighbours in an even/odd couple, so 2 and 3 name each other and 7 names 6.
    EXPECT_EQ(counterPartner(2), 3);
    EXPECT_EQ(counterPartner(3), 2);
    EXPECT_EQ(counterPartner(7), 6);
    const struct {
        int picked;
        int partner;
        std::optional<int> result;
    } cases[] = {
        {UpDown, PulseDir, UpDown}, {PulseDir, ABPhase, PulseDir}, {ABPhase, Freq, ABPhase},
        {Freq, UpDown, Freq},       {Up, PulseDir, Up},            {Freq, ABPhase, std::nullopt},
        {Freq, Up, std::nullopt},   {UpDown, UpDown, std::nullopt}, {Up, -1, std::nullopt},
        {UpDown, -1, UpDown},
    };
    // The result is either the picked mode or nullopt. Picking the partner's own mode gives
    // nullopt, and so do Freq against ABPhase or Up. A partner of -1 lets UpDown through but not
    // Up.
    for (const auto &c : cases)
        EXPECT_EQ(partnerModeAfterPick(c.picked, c.partner), c.result) << c.picked << "/" << c.partner;

    // The result holds the other members of a channel's group without the channel itself: {0,1},
    // {2,3} and {4,5,6,7}. Channel 8 belongs to no group, so its list is empty.
    EXPECT_EQ(lpfGroupOthers(0), (QList<int>{1}));
    EXPECT_EQ(lpfGroupOthers(3), (QList<int>{2}));
    EXPECT_EQ(lpfGroupOthers(5), (QList<int>{4, 6, 7}));
    EXPECT_TRUE(lpfGroupOthers(8).isEmpty());
}

TEST(EditRules, SplitLabelsAoEnterAndTabs)
{
    using pages::split3550Labels;
    // A DI count of N gives DI ch0 to ch(N-1) and DO the rest of the 16, so 5 gives DI ch0~ch4 and
    // DO ch5~ch15. The ends 0 and 16 give a "No ... channel" line, and any count outside 0 to 16
    // gives nullopt.
    EXPECT_EQ(split3550Labels(5)->diChannels, QStringLiteral("DI ch0~ch4"));
    EXPECT_EQ(split3550Labels(5)->doChannels, QStringLiteral("DO ch5~ch15"));
    EXPECT_EQ(split3550Labels(0)->diChannels, QStringLiteral("No DI channel"));
    EXPECT_EQ(split3550Labels(0)->doChannels, QStringLiteral("DO ch0~ch15"));
    EXPECT_EQ(split3550Labels(16)->diChannels, QStringLiteral("DI ch0~ch15"));
    EXPECT_EQ(split3550Labels(16)->doChannels, QStringLiteral("No DO channel"));
    EXPECT_FALSE(split3550Labels(17));
    EXPECT_FALSE(split3550Labels(-1));

    // The next box wraps from the last index to 0, so 3 of 4 moves to 0 and 1 of 4 moves to 2. An
    // index at or beyond the count, or a count of 0, gives nullopt.
    EXPECT_EQ(pages::nextAoBox(3, 4), 0);
    EXPECT_EQ(pages::nextAoBox(1, 4), 2);
    EXPECT_FALSE(pages::nextAoBox(4, 4));
    EXPECT_FALSE(pages::nextAoBox(6, 2)); // a mixed module's AO rows lie beyond AOCount
    EXPECT_FALSE(pages::nextAoBox(0, 0));

    // The result is the lowest visible index whatever the current tab is, so all visible with
    // current 2 still gives 0. When no tab is visible, the given index comes back unchanged.
    EXPECT_EQ(pages::firstVisibleTab({false, true, true}, 0), 1);
    EXPECT_EQ(pages::firstVisibleTab({true, true, true}, 2), 0);
    EXPECT_EQ(pages::firstVisibleTab({false, false, true}, 0), 2);
    EXPECT_EQ(pages::firstVisibleTab({false, false, false}, 1), 1);
}

TEST(ModuleValues, EncoderAxisModes)
{
    // For "3590" every stored value below 16, negatives included, gives position 0; 16 gives 1, 24
    // to 40 give 2 and 48 gives none. "3593" maps 3, 1 and 2 onto 0, 1 and 2 and rejects others,
    // and an unknown model has no position.
    const struct {
        const char *model;
        int stored;
        std::optional<int> position;
    } cases[] = {
        {"3590", 0, 0},  {"3590", 16, 1}, {"3590", 32, 2}, {"3590", 8, 0},  {"3590", 24, 2},
        {"3590", 40, 2}, {"3590", 48, std::nullopt},      {"3590", -8, 0},
        {"3593", 3, 0},  {"3593", 1, 1},  {"3593", 2, 2},  {"3593", 0, std::nullopt},
        {"3593", 16, std::nullopt},       {"3580", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pages::axisModePosition(QLatin1String(c.model), c.stored), c.position)
            << c.model << " " << c.stored;
    }
}

TEST(ModuleValues, Module34082AndCounterLists)
{
    // The two input codes differ only in the lowest bit and map to modes 0 and 1.
    EXPECT_EQ(pages::inputMode34082(0x50), 0);
    EXPECT_EQ(pages::inputMode34082(0x51), 1);
    const struct {
        int code;
        int ch0, ch1;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}, {3, 1, 0}};
    for (const auto &c : cases) {
        const auto modes = pages::connectModes34082(c.code);
        ASSERT_TRUE(modes) << c.code;
        EXPECT_EQ(modes->channel0, c.ch0) << c.code;
        EXPECT_EQ(modes->channel1, c.ch1) << c.code;
    }
    EXPECT_FALSE(pages::connectModes34082(7));
    EXPECT_FALSE(pages::connectModes34082(-1));

    // "3580" offers four counter modes and "34084" five, and the fifth item of "3584" is "A/B
    // Phase". listPosition keeps an index only within 0 to count-1.
    EXPECT_EQ(pages::counterChannelModeItems(QStringLiteral("3580")).size(), 4);
    EXPECT_EQ(pages::counterChannelModeItems(QStringLiteral("3584")).value(4), QStringLiteral("A/B Phase"));
    EXPECT_EQ(pages::counterChannelModeItems(QStringLiteral("34084")).size(), 5);
    EXPECT_EQ(pages::listPosition(3, 4), 3);
    EXPECT_FALSE(pages::listPosition(4, 4));
    EXPECT_FALSE(pages::listPosition(-1, 4));
}
