/*
 * Tests the analogue page helpers as pure functions. It covers how many channel rows a module gets
 * and which range tabs show, and which models and library versions get AO boxes. It also covers
 * how an AO code becomes a value key and a value text under each display scale, and which model
 * buttons and captions appear. Finally, it checks which range code and text a row keeps when a
 * page is built from stored codes, using a range table filled from the catalogue and the
 * catalogue's fixed texts as expected values.
 */
#include "core/pages/analog_rows.h"

#include "core/catalogue/range_texts.h"

#include <gtest/gtest.h>

using namespace rigwell;
using catalogue::RangeComboFill;

namespace {
// Fills a range text table from the catalogue for the rangeRowOnBuild cases.
catalogue::RangeTextTable filledTable()
{
    catalogue::RangeTextTable t;
    catalogue::fillRangeText(t);
    return t;
}
// The catalogue's fixed text for a range code, used as the expected shown text.
QString text(int code)
{
    return catalogue::fixedRangeText(code);
}
} // namespace

TEST(AnalogRows, ChannelCountAndTabs)
{
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("34017"), 8, 0), 8);
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("3524"), 0, 4), 4);
    // Given counts are added (6 AI + 2 AO gives 8). 3526 gets 8 rows even with both counts zero.
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("34026P"), 6, 2), 8);
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("3526"), 0, 0), 8);
    // Counts from a controller never index past the twenty rows.
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("34017"), 25, 0), 20);
    EXPECT_EQ(pages::analogChannelCount(QStringLiteral("34017"), -3, 0), 0);

    const struct {
        int rows;
        const char *caption;
        bool tab1, tab2;
    } cases[] = {{4, "Ch0~Ch3", false, false},  {8, "Ch0~Ch7", false, false},
                 {9, "Ch0~Ch7", true, false},   {16, "Ch0~Ch7", true, false},
                 {20, "Ch0~Ch7", true, true},   {0, "Ch0~Ch-1", false, false}};
    for (const auto &c : cases) {
        const pages::RangeTabs tabs = pages::rangeTabsFor(c.rows);
        EXPECT_EQ(tabs.tab0Caption, QLatin1String(c.caption)) << c.rows;
        EXPECT_EQ(tabs.tab1Visible, c.tab1) << c.rows;
        EXPECT_EQ(tabs.tab2Visible, c.tab2) << c.rows;
    }
}

TEST(AnalogRows, AoModuleTestFromIoLibrary155)
{
    for (const char *model : {"3524", "3524U", "34022", "34024", "34024U", "34026", "34028",
                              "34028C", "34028U", "34028V", "34028V-20"}) {
        // Each listed model counts as AO from library 155 on, and not at 154.
        EXPECT_TRUE(pages::isAoModule(QLatin1String(model), 155)) << model;
        EXPECT_FALSE(pages::isAoModule(QLatin1String(model), 154)) << model;
    }
    // Other models, including near names such as 34024C and an empty model, never count, even at
    // 200.
    for (const char *model : {"34024C", "34016", "34017", "34026P", "2", ""})
        EXPECT_FALSE(pages::isAoModule(QLatin1String(model), 200)) << model;

    // The mixed modules have AO boxes on rows 6 and 7 only, from 155 on.
    for (int row = 0; row < pages::kAoRows; ++row) {
        EXPECT_EQ(pages::rowHasAoBoxes(QStringLiteral("34026P"), 155, row), row == 6 || row == 7)
            << row;
        EXPECT_FALSE(pages::rowHasAoBoxes(QStringLiteral("34026P"), 154, row)) << row;
    }
    EXPECT_TRUE(pages::aoHeadingsShown(QStringLiteral("34026P"), 155));
    EXPECT_FALSE(pages::rowHasAoBoxes(QStringLiteral("3524"), 155, 16));
}

TEST(AnalogRows, AoValueKeysAndTexts)
{
    // For the 34028U code 0x31 and the 34024U code 0x34, the key is the model, "_" and the code's
    // last hex digit. Other codes, or the flag set, give the code in upper-case hex without
    // leading zeros. -1 gives FFFF, its low 16 bits.
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("34028U"), 0x31, false), QStringLiteral("34028U_1"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("34028U"), 0x33, false), QStringLiteral("33"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("34024U"), 0x34, false), QStringLiteral("34024U_4"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("34024U"), 0x31, true), QStringLiteral("31"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("3524"), 0x08, false), QStringLiteral("8"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("3524"), 0x0D, false), QStringLiteral("D"));
    EXPECT_EQ(pages::aoValueKey(QStringLiteral("3524"), -1, false), QStringLiteral("FFFF"));

    using app::DisplayScale;
    const struct {
        state::Integer raw;
        const char *key;
        DisplayScale scale;
        const char *text;
    } cases[] = {
        {-1, "33", DisplayScale::Hexadecimal, "FFFF"},
        {32767, "33", DisplayScale::Hexadecimal, "7FFF"},
        {0, "33", DisplayScale::Hexadecimal, "0"},
        {-1, "33", DisplayScale::Decimal, "-1"},
        {-32768, "33", DisplayScale::Decimal, "-32768"},
        {16384, "8", DisplayScale::Value, "5.000"},
        {-1, "34028U_1", DisplayScale::Value, "20.000"},
        {0, "50", DisplayScale::Value, "N/A"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pages::aoValueText(c.raw, QLatin1String(c.key), c.scale), QLatin1String(c.text))
            << c.raw << " " << c.key;
    }
}

TEST(AnalogRows, ButtonsByModel)
{
    EXPECT_FALSE(pages::cjcButtonShown(QStringLiteral("Q-34018")));
    // Q-34018Z and Q-34019R show the CJC button, but Q-34018 and Q-34018ZZ do not, so a prefix
    // alone does not decide.
    EXPECT_TRUE(pages::cjcButtonShown(QStringLiteral("Q-34018Z")));
    EXPECT_TRUE(pages::cjcButtonShown(QStringLiteral("Q-34019R")));
    EXPECT_FALSE(pages::cjcButtonShown(QStringLiteral("Q-34018ZZ")));
    for (const char *model : {"3517", "3517-SE", "3514", "3514-SE", "3526"})
        EXPECT_TRUE(pages::filterButtonShown(QLatin1String(model))) << model;
    EXPECT_FALSE(pages::filterButtonShown(QStringLiteral("34017")));
    EXPECT_FALSE(pages::offsetShown(QStringLiteral("3588")));
    // 34026P row 5 is captioned as an AI channel, 3526 row 7 as AO1, and other models as Ch plus
    // the row.
    EXPECT_EQ(pages::channelCaption(QStringLiteral("34026P"), 5), QStringLiteral("AI5"));
    EXPECT_EQ(pages::channelCaption(QStringLiteral("3526"), 7), QStringLiteral("AO1"));
    EXPECT_EQ(pages::channelCaption(QStringLiteral("34017"), 12), QStringLiteral("Ch12"));
}

// Building a page shows the stored code and keeps it; only "no code" takes the shown default.
TEST(AnalogRows, RangeRowOnBuildKeepsStoredCodes)
{
    const catalogue::RangeTextTable t = filledTable();
    const struct {
        const char *model;
        int channel;
        int stored;
        int kept;
        // kept is the code the row holds after building, and shown is the text the range box
        // shows.
        QString shown; // empty: nothing chosen
    } cases[] = {
        {"34018", 0, 0x00, 0x00, text(0x00)},   // 00 is a range of its own there
        {"34018", 0, 0x05, 0x05, text(0x05)},
        {"34016", 0, 0x00, 0x00, text(0x00)},
        {"3517", 2, 0x00, 0x08, text(0x08)},    // no code: the default +/- 10.0 V
        {"34017", 0, 0x00, 0x08, text(0x08)},
        {"34017", 1, 0x07, 0x07, text(0x31)},
        {"34017Z-SE", 0, 0x07, 0x07, text(0x07)}, // not in its list, still kept
        {"34019", 0, 0x0A, 0x0A, text(0x0A)},
        {"34H17", 0, 0x00, 0x07, text(0x31)},
        {"3599X", 0, 0x23, 0x23, QString()},    // unknown model: nothing shown, code kept
        {"3599X", 0, 0x00, 0x00, QString()},
        {"34026P", 6, 0x00, 0x00, text(0x00)},
        {"34026P", 0, 0x07, 0x07, text(0x31)},
        {"3588", 0, 0, 0, QStringLiteral("Burst Count")},
        {"3588", 0, 2, 2, QString()},
        {"34017", 0, -1, -1, QString()},        // "-1" from the controller: no choice
    };
    for (const auto &c : cases) {
        // The stored code is passed as the controller's integer type. Code 0 is a range of its own
        // on some models, and on others it means "no code" and takes the default. Codes outside a
        // model's list, and -1, are kept unchanged.
        const pages::RangeRow row = pages::rangeRowOnBuild(
            t, QLatin1String(c.model), c.channel, static_cast<state::Integer>(c.stored));
        EXPECT_EQ(row.code, c.kept) << c.model << " code " << c.stored;
        EXPECT_EQ(pages::shownText(row.fill), c.shown) << c.model << " code " << c.stored;
    }
}
