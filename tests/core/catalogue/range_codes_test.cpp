/*
 * Tests the three range-code readers over a table that fillRangeText has filled. RangeTextToCode
 * turns a shown text back into the code to store for a model and channel. rangeComboContent builds
 * a model's list and says how to select the current code. mixedRangeComboContent does the same for
 * modules whose list depends on the channel. Text matches are exact. Four texts belong to two
 * codes each, so the model decides which code a text gives. 0 is both a real code and the result
 * for "not found".
 */
#include "core/catalogue/range_codes.h"

#include <gtest/gtest.h>

using namespace rigwell::catalogue;

namespace {

// Table filled the way the set-up fills it. Without it, every text lookup fails (see
// ReadsTheStateTable).
RangeTextTable filledTable()
{
    RangeTextTable t;
    fillRangeText(t);
    return t;
}

// Gives a code's text without a table, so the cases name texts by code rather than by spelling
// them out.
QString text(int code)
{
    return fixedRangeText(code);
}

} // namespace

TEST(RangeTextToCode, ModelTextAndChannelGiveTheCode)
{
    // Pairs worth noting: "+/- 1.0 V" is the text of both 0x04 and 0x0A, so 34019 gets 0x04 and
    // 34017 gets 0x0A. The 4 to 20 mA text (0x31) is stored as 0x07 by the 34017 and 34019
    // families, whatever the channel, even 99. 3588 gives 0 only for the exact text "Burst Count"
    // and 1 for anything else. 34H17, 34028V and 34028V-20 return a fixed code without reading the
    // text. 34026P uses its first list for channels below 6, including negative ones, and its
    // second list from 6 up.
    const struct {
        const char *model;
        QString text;
        int channel;
        int code;
    } cases[] = {
        // Shared texts: the model's order decides.
        {"34019", text(0x04), 0, 0x04},
        {"34017", text(0x04), 0, 0x0A},
        {"34019", text(0x0B), 0, 0x03},
        {"34019", text(0x0D), 0, 0x06},
        {"34017", text(0x0B), 0, 0x0B},
        {"34017", text(0x0D), 0, 0x0D},
        {"34005", text(0x62), 0, 0x61},
        // 4 to 20 mA inputs store 07.
        {"34017", text(0x31), 0, 0x07},
        {"34017Z-SE", text(0x31), 3, 0x07},
        {"34017Z-SE", text(0x31), 99, 0x07},
        {"34017RC", text(0x31), 0, 0x07},
        {"34019", text(0x31), 0, 0x07},
        {"34019", text(0x07), 0, 0x07}, // "+/- 1.25 V" gives 07 as well
        {"34019R", text(0x1A), 0, 0x1A},
        {"34017", text(0x07), 0, 0},    // not offered to the 34017 family
        // 00 is both a range and the refusal.
        {"34018", text(0x00), 0, 0x00},
        {"34018", text(0x0E), 0, 0x0E},
        {"34018P", text(0x1A), 0, 0},
        // Fixed results.
        {"3588", QStringLiteral("Burst Count"), 0, 0},
        {"3588", QStringLiteral("Continous"), 0, 1},
        {"3588", QString(), 0, 1},
        {"3588", QStringLiteral("burst count"), 0, 1},
        {"34H17", QStringLiteral("anything"), 0, 0x07},
        {"34028V", QString(), 4, 0x32},
        {"34028V-20", text(0x30), 0, 0x36},
        // 34026P picks its list by channel; 3526 uses one list.
        {"34026P", text(0x08), 5, 0x08},
        {"34026P", text(0x08), 6, 0},
        {"34026P", text(0x32), 6, 0x32},
        {"34026P", text(0x32), 5, 0},
        {"34026P", text(0x32), -1, 0},
        {"34026P", text(0x31), -3, 0x07},
        {"34026P", text(0x31), 7, 0x31},
        {"3526", text(0x30), 0, 0x30},
        {"3526", text(0x30), 5, 0x30},
        {"3526", text(0x30), 9, 0x30},
        {"3526", text(0x05), 7, 0x05},
        // Other groups.
        {"34013", text(0x2F), 0, 0x2F},
        {"34013", text(0x2B), 0, 0},
        {"34015", text(0x2B), 0, 0x2B},
        {"3515-12", text(0x87), 0, 0x87},
        {"34015", text(0x87), 0, 0},
        {"34016", text(0x06), 0, 0x06},
        {"3517HS-SE", text(0x08), 0, 0x08},
        {"34017-A5", text(0x1C), 0, 0x1C},
        {"3518-16", text(0x19), 0, 0x19},
        {"34028U", text(0x35), 0, 0x35},
        {"3524", text(0x33), 0, 0x33},
        {"3524", text(0x32), 0, 0},
        {"34026", text(0x32), 0, 0x32},
        {"34024C", text(0x31), 0, 0x31},
        // Exact, case-sensitive comparisons; unlisted models.
        {"34017", QStringLiteral("+/- 10.0 v"), 0, 0},
        {"34017", QStringLiteral("+/- 10.0 V "), 0, 0},
        {"34017", QStringLiteral("+/-  10.0 V"), 0, 0},
        {"Q-34017", text(0x08), 0, 0},
        {"", text(0x08), 0, 0},
        {"3516", text(0x40), 0, 0},
        {"3580", text(0x50), 0, 0},
    };
    // Built once and shared by every case. The function reads the table and must not change it.
    const RangeTextTable table = filledTable();
    for (const auto &c : cases)
        EXPECT_EQ(RangeTextToCode(table, QString::fromLatin1(c.model), c.text, c.channel), c.code)
            << c.model << " / " << c.text.toStdString() << " / ch " << c.channel;
}

// An empty table makes a text lookup return 0. 34H17 still gives 0x07, because its fixed result
// does not depend on the table.
TEST(RangeTextToCode, ReadsTheStateTable)
{
    // Before the set-up every text is empty, so a text cannot be found.
    RangeTextTable empty;
    EXPECT_EQ(RangeTextToCode(empty, QStringLiteral("34017"), text(0x08), 0), 0);
    EXPECT_EQ(RangeTextToCode(empty, QStringLiteral("34H17"), text(0x08), 0), 0x07);
}

namespace {
using Select = RangeComboFill::Select;
}

TEST(RangeComboContent, ItemsPerModel)
{
    const RangeTextTable table = filledTable();
    // Items do not depend on the code, so 0x30 is passed to every model. Only the count and the
    // first and last texts are checked, for example 21 items from 0x60 to 0x77 for 34005.
    const struct {
        const char *model;
        int count;
        int firstCode;
        int lastCode;
    } cases[] = {
        {"34005", 21, 0x60, 0x77},  {"34013", 16, 0x20, 0x82},   {"34015", 19, 0x20, 0x82},
        {"3515", 24, 0x20, 0x87},   {"3515-12", 24, 0x20, 0x87}, {"34016", 7, 0x00, 0x06},
        {"3514-SE", 5, 0x05, 0x09}, {"34017-A5", 2, 0x1B, 0x1C}, {"34017D-SE", 8, 0x08, 0x31},
        {"34017Z-SE", 5, 0x08, 0x0C}, {"34017RC", 3, 0x0D, 0x31}, {"34H17", 1, 0x31, 0x31},
        {"34018R", 19, 0x00, 0x19}, {"3518", 12, 0x0E, 0x19},    {"34019Z", 25, 0x00, 0x1A},
        {"3524U", 6, 0x30, 0x35},   {"3524", 2, 0x30, 0x33},     {"34024", 6, 0x30, 0x35},
        {"34022", 3, 0x30, 0x32},   {"34024C", 2, 0x30, 0x31},   {"34024U", 6, 0x30, 0x35},
        {"34028V", 1, 0x32, 0x32},  {"34028V-20", 1, 0x36, 0x36},
    };
    for (const auto &c : cases) {
        // A fresh fill per model, so no model's items can carry over into the next.
        const RangeComboFill fill = rangeComboContent(table, QString::fromLatin1(c.model), 0x30);
        ASSERT_EQ(fill.items.size(), c.count) << c.model;
        EXPECT_EQ(fill.items.first(), text(c.firstCode)) << c.model;
        EXPECT_EQ(fill.items.last(), text(c.lastCode)) << c.model;
    }
}

TEST(RangeComboContent, The34019ListHasTwentyFiveItemsWithTwoAt5And11)
{
    // The 34019 list holds "+/- 2.5 V" twice, at positions 5 and 11. Code 0x05 is therefore
    // selected by text, not by position.
    const RangeComboFill fill = rangeComboContent(filledTable(), QStringLiteral("34019"), 0x05);
    ASSERT_EQ(fill.items.size(), 25);
    EXPECT_EQ(fill.items.at(5), QStringLiteral("+/- 2.5 V"));
    EXPECT_EQ(fill.items.at(11), QStringLiteral("+/- 2.5 V"));
    EXPECT_EQ(fill.items.at(7), text(0x31));
    EXPECT_FALSE(fill.items.contains(text(0x07))); // "+/- 1.25 V" is not offered
    EXPECT_EQ(fill.select, Select::Text);
    EXPECT_EQ(fill.text, QStringLiteral("+/- 2.5 V"));
}

TEST(RangeComboContent, ChoiceForTheCode)
{
    // Code 0 is ambiguous, so several models select a position for it: 34018 selects row 5, "+/-
    // 2.5 V", not the text of code 00. A code from 0 to 0x100 selects by text, which is empty for
    // a code without a text. 0x101 and -1 select nothing. Single-item lists always select position
    // 0. 3588 takes codes 0 and 1 as positions. 34017Z-SE shows code 0x07 as "+/- 1.25 V", while
    // 34017 shows it as the 4 to 20 mA text.
    const struct {
        const char *model;
        int code;
        Select select;
        int position;
        const char *text;
    } cases[] = {
        {"34018", 0, Select::Position, 5, ""},     // "+/- 2.5 V", not code 00
        {"3517", 0, Select::Position, 3, ""},      // "+/- 10.0 V"
        {"3518-16", 0, Select::Position, 1, ""},
        {"3524U", 0, Select::Position, 1, ""},
        {"3524", 0, Select::Position, 1, ""},
        {"34024", 0, Select::Position, 2, ""},
        {"34017", 0x07, Select::Text, -1, "+4.0 To +20.0 mA"},
        {"34019", 0x07, Select::Text, -1, "+4.0 To +20.0 mA"},
        {"34017RC", 0x07, Select::Text, -1, "+4.0 To +20.0 mA"},
        {"34017Z-SE", 0x07, Select::Text, -1, "+/- 1.25 V"},
        {"34017", 0x0A, Select::Text, -1, "+/- 1.0 V"},
        {"34017", 0x1D, Select::Text, -1, ""},     // code without text
        {"34017", 0x100, Select::Text, -1, ""},
        {"34017", 0x101, Select::Nothing, -1, ""}, // outside the table
        {"34017", -1, Select::Nothing, -1, ""},    // unreadable
        {"34H17", 0x08, Select::Position, 0, ""},
        {"34H17", -1, Select::Position, 0, ""},
        {"34028V", 0x30, Select::Position, 0, ""},
        {"34028V-20", 999, Select::Position, 0, ""},
        {"3588", 0, Select::Position, 0, ""},
        {"3588", 1, Select::Position, 1, ""},
        {"3588", 2, Select::Nothing, -1, ""},
        {"3588", -1, Select::Nothing, -1, ""},
        {"3516", 0x40, Select::Nothing, -1, ""},
        {"", 0, Select::Nothing, -1, ""},
    };
    const RangeTextTable table = filledTable();
    for (const auto &c : cases) {
        const RangeComboFill fill = rangeComboContent(table, QString::fromLatin1(c.model), c.code);
        EXPECT_EQ(fill.select, c.select) << c.model << " code " << c.code;
        // position is checked only for Position and text only for Text, because the other field is
        // not part of the expectation in that case.
        if (c.select == Select::Position) {
            EXPECT_EQ(fill.position, c.position) << c.model << " code " << c.code;
        }
        if (c.select == Select::Text) {
            EXPECT_EQ(fill.text, QString::fromLatin1(c.text)) << c.model << " code " << c.code;
        }
    }
}

TEST(RangeComboContent, SpecialListsAndUnlistedModels)
{
    const RangeTextTable table = filledTable();
    // 3588 gets its two fixed items, with "Continous" spelt as the lookup expects.
    EXPECT_EQ(rangeComboContent(table, QStringLiteral("3588"), 1).items,
              QStringList({QStringLiteral("Burst Count"), QStringLiteral("Continous")}));
    // A model with no list, or an unknown name such as "Q-34017", gets no items. 34026P and 3526
    // also get none here, because only the channel-aware reader fills them.
    EXPECT_TRUE(rangeComboContent(table, QStringLiteral("3516"), 0x40).items.isEmpty());
    EXPECT_TRUE(rangeComboContent(table, QStringLiteral("Q-34017"), 0x08).items.isEmpty());
    // The mixed modules are filled only by channel.
    EXPECT_TRUE(rangeComboContent(table, QStringLiteral("34026P"), 0x08).items.isEmpty());
    EXPECT_TRUE(rangeComboContent(table, QStringLiteral("3526"), 0x08).items.isEmpty());
}

TEST(MixedRangeComboContent, ItemsAndChoiceByChannel)
{
    // 34026P gives channels below 6, including -2, an eight-item list led by 0x31, and channels 6
    // and 7 the six codes 0x30 to 0x35. In that second list, code 0 still selects the text of 0x00
    // and code 0x07 the text "+/- 1.25 V". Code 300 lies outside the table and selects nothing.
    // 3526 gives channel 6 three items and channels 0 and 5 five items.
    const struct {
        const char *model;
        int channel;
        int code;
        QList<int> items;
        Select select;
        const char *text;
    } cases[] = {
        {"34026P", 0, 0x08, {0x31, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A}, Select::Text,
         "+/- 10.0 V"},
        {"34026P", -2, 0x07, {0x31, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A}, Select::Text,
         "+4.0 To +20.0 mA"},
        {"34026P", 7, 0, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, Select::Text, "+/- 15.0 mV"},
        {"34026P", 6, 0x07, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, Select::Text, "+/- 1.25 V"},
        {"34026P", 6, 300, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, Select::Nothing, ""},
        {"3526", 0, 0x07, {0x08, 0x09, 0x05, 0x07, 0x06}, Select::Text, "+/- 1.25 V"},
        {"3526", 6, 0x30, {0x08, 0x09, 0x30}, Select::Text, "+0.0 To +20.0 mA"},
        {"3526", 5, -1, {0x08, 0x09, 0x05, 0x07, 0x06}, Select::Nothing, ""},
        {"34017", 0, 0x08, {}, Select::Nothing, ""},
    };
    const RangeTextTable table = filledTable();
    for (const auto &c : cases) {
        const RangeComboFill fill =
            mixedRangeComboContent(table, QString::fromLatin1(c.model), c.channel, c.code);
        QStringList expected;
        for (int code : c.items)
            expected << text(code);
        EXPECT_EQ(fill.items, expected) << c.model << " ch " << c.channel;
        EXPECT_EQ(fill.select, c.select) << c.model << " ch " << c.channel;
        // text is compared in every case, so Nothing must also leave it empty.
        EXPECT_EQ(fill.text, QString::fromLatin1(c.text)) << c.model << " ch " << c.channel;
    }
}
