/*
 * Tests the range-text table: fillRangeText writes each entry of kRangeTextEntries into a table
 * indexed by code and clears every other slot. fixedRangeText reads a code's text straight from
 * the entries, and rangeTextAt reads it from a filled table. Both give an empty text for a code
 * without an entry or outside the table.
 */
#include "core/catalogue/range_texts.h"

#include <gtest/gtest.h>

#include <QList>

#include <map>

using namespace rigwell::catalogue;

TEST(RangeText, FillsExactlyTheEightyFourCodes)
{
    RangeTextTable table;
    // Every slot is pre-filled with "stale", so the count of 84 shows that fillRangeText also
    // empties the slots it has no entry for.
    table.fill(QStringLiteral("stale"));
    fillRangeText(table);
    int filled = 0;
    for (const QString &text : table)
        filled += text.isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 84);
    // 257 slots hold the codes 0 through 0x100.
    EXPECT_EQ(table.size(), 257u);
    for (const RangeTextEntry &e : kRangeTextEntries)
        EXPECT_EQ(table[e.code], QString::fromLatin1(e.text.data(), qsizetype(e.text.size())));
}

// Exactly four texts belong to two codes each. These are the pairs RangeTextToCode must settle by
// model.
TEST(RangeText, FourPairsShareATextAndNoOthers)
{
    std::map<QString, QList<int>> codesByText;
    for (const RangeTextEntry &e : kRangeTextEntries)
        codesByText[fixedRangeText(e.code)] << e.code;
    // Keeps only the texts with more than one code, so a new duplicate or a lost one fails the
    // comparison.
    std::map<QString, QList<int>> shared;
    for (const auto &[text, codes] : codesByText)
        if (codes.size() > 1)
            shared[text] = codes;
    const std::map<QString, QList<int>> expected{
        {QStringLiteral("+/- 1.0 V"), {0x04, 0x0A}},
        {QStringLiteral("+/- 500.0 mV"), {0x03, 0x0B}},
        {QStringLiteral("+/- 20.0 mA"), {0x06, 0x0D}},
        {QStringLiteral("Type u Fenwell (-50 to 150 degree Celsius)"), {0x61, 0x62}},
    };
    EXPECT_EQ(shared, expected);
}

TEST(RangeText, SampleCodesAndGaps)
{
    // Codes in the gaps of the table give an empty text, and so do codes outside it (-1, 257,
    // 0x7FFF), without failing.
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {0x00, "+/- 15.0 mV"},
        {0x07, "+/- 1.25 V"},
        {0x19, "T/C L-type(DIN43710) (+900.0 ~ -200.0 C)"},
        {0x1C, "+/- 50V"},
        {0x28, "-80.0 To +100.0 C(Nickel 120)"},
        {0x2F, "-200.0 To +200.0 C (platinum 100 a=0.003916)"},
        {0x31, "+4.0 To +20.0 mA"},
        {0x40, "Digital module"},
        {0x50, "34K Counter"},
        {0x51, "34K Frequency"},
        {0x77, "User defined(0x77, -50 ~ +150 C)"},
        {0x87, "-100.0 To +300.0 C (platinum 100 a=0.003916)"},
        // codes without a text
        {0x1D, ""}, {0x1F, ""}, {0x37, ""}, {0x3F, ""}, {0x41, ""}, {0x4F, ""}, {0x52, ""},
        {0x5F, ""}, {0x6D, ""}, {0x78, ""}, {0x7F, ""}, {0x88, ""}, {0x100, ""},
        // outside the table
        {-1, ""}, {257, ""}, {0x7FFF, ""},
    };
    RangeTextTable table;
    fillRangeText(table);
    for (const auto &c : cases) {
        EXPECT_EQ(fixedRangeText(c.code), QString::fromLatin1(c.text)) << c.code;
        // Checks that the table reader and the entry reader agree code by code.
        EXPECT_EQ(rangeTextAt(table, c.code), QString::fromLatin1(c.text)) << c.code;
    }
}
