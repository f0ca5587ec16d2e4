/*
 * Checks how FillRangeCombo and FillMixedRangeCombo fill a range combo box from a RangeTextTable,
 * a model name, a range code and, for the mixed form, a channel. Before each call, the fixture
 * clears its records of index changes and edit texts, so every expectation sees only what that one
 * call raised. The cases cover a listed code that selects its item, and an unlisted code whose
 * text is shown with nothing chosen. They also cover bad codes and unknown models that leave
 * nothing, refills that never double the items, per-channel lists, and a table that is still
 * empty.
 */
#include "gui/catalogue/range_combo.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace rigwell::gui::catalogue;
using rigwell::catalogue::fillRangeText;

namespace {

// A range combo box as a module page holds it, counting what its handlers would see.
class RangeComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared table is filled once before each test, and every fill call reads its texts
        // from it.
        fillRangeText(m_texts);
        QObject::connect(&m_combo, &QComboBox::currentIndexChanged,
                         [this](int index) { m_indexChanges << index; });
        QObject::connect(&m_combo, &QComboBox::editTextChanged,
                         [this](const QString &text) { m_editTexts << text; });
    }

    void fill(const char *model, int code)
    {
        // Cleared first, so that signals from an earlier fill in the same test never reach the
        // next expectation.
        m_indexChanges.clear();
        m_editTexts.clear();
        FillRangeCombo(m_texts, QString::fromLatin1(model), &m_combo, code);
    }

    void fillMixed(const char *model, int channel, int code)
    {
        m_indexChanges.clear();
        m_editTexts.clear();
        FillMixedRangeCombo(m_texts, QString::fromLatin1(model), channel, &m_combo, code);
    }

    // Filled by fillRangeText in SetUp. TableNotYetFilledGivesEmptyItems uses its own empty table
    // instead.
    RangeTextTable m_texts;
    QComboBox m_combo;
    QList<int> m_indexChanges;
    QStringList m_editTexts;
};

} // namespace

// For each model and code: count is the number of items, index is the one chosen, and shown is its
// text. For example, model 34017 with code 0x0A gives 8 items with index 2, "+/- 1.0 V".
TEST_F(RangeComboTest, ChoosesTheItemForTheCode)
{
    const struct {
        const char *model;
        int code;
        int count;
        int index;
        const char *shown;
    } cases[] = {
        {"34018", 0, 19, 5, "+/- 2.5 V"},
        {"3517", 0, 5, 3, "+/- 10.0 V"},
        {"34017", 0x07, 8, 7, "+4.0 To +20.0 mA"},   // 07 shown as 31
        {"34017RC", 0x07, 3, 2, "+4.0 To +20.0 mA"},
        {"34019", 0x07, 25, 7, "+4.0 To +20.0 mA"},
        {"34019", 0x05, 25, 5, "+/- 2.5 V"},          // the first of its two places
        {"34017", 0x0A, 8, 2, "+/- 1.0 V"},
        {"34H17", 0x08, 1, 0, "+4.0 To +20.0 mA"},
        {"34028V", 0x36, 1, 0, "+0.0 To +10.0 V"},
        {"34028V-20", 0, 1, 0, "+0.0 To +20.0 V"},
        {"3588", 1, 2, 1, "Continous"},
        {"3588", 0, 2, 0, "Burst Count"},
        {"34024", 0, 6, 2, "+0.0 To +10.0 V"},
    };
    // Every fill replaces the previous case's items, and the single recorded index change must be
    // the chosen index.
    for (const auto &c : cases) {
        fill(c.model, c.code);
        EXPECT_EQ(m_combo.count(), c.count) << c.model;
        EXPECT_EQ(m_combo.currentIndex(), c.index) << c.model << " code " << c.code;
        EXPECT_EQ(m_combo.currentText(), QString::fromLatin1(c.shown)) << c.model;
        // Only the choice raised the handler, once.
        EXPECT_EQ(m_indexChanges, QList<int>({c.index})) << c.model << " code " << c.code;
    }
}

TEST_F(RangeComboTest, CodeNotListedShowsItsTextWithNothingChosen)
{
    const struct {
        const char *model;
        int code;
        const char *shown;
    } cases[] = {
        {"34017Z-SE", 0x07, "+/- 1.25 V"}, // no 4 to 20 mA item: 07 keeps its own text
        {"34019", 0x0A, "+/- 1.0 V"},      // shared text of 04, not offered: 04 is found
        {"34017", 0x30, "+0.0 To +20.0 mA"},
        {"3517", 0x40, "Digital module"},
    };
    for (const auto &c : cases) {
        // Something is chosen first, so each case also proves that the earlier choice is cleared.
        fill("34016", 3); // something chosen before
        fill(c.model, c.code);
        // findText returns -1 when the text is not an item, so a case with an unlisted text
        // expects index -1 and the text only in the line edit. The 34019 case instead finds its
        // item.
        const int found = m_combo.findText(QString::fromLatin1(c.shown));
        EXPECT_EQ(m_combo.currentIndex(), found) << c.model;
        EXPECT_EQ(m_combo.currentText(), QString::fromLatin1(c.shown)) << c.model;
        EXPECT_EQ(m_combo.lineEdit()->text(), QString::fromLatin1(c.shown)) << c.model;
    }
    fill("34017Z-SE", 0x07);
    EXPECT_EQ(m_combo.currentIndex(), -1);
    // Showing the text without choosing an item raises no index change. Only the edit text signal
    // carries it.
    EXPECT_TRUE(m_indexChanges.isEmpty());
    EXPECT_EQ(m_editTexts.last(), QStringLiteral("+/- 1.25 V"));
    EXPECT_TRUE(m_combo.lineEdit()->isReadOnly());
}

TEST_F(RangeComboTest, NothingChosenForBadCodesAndUnlistedModels)
{
    const struct {
        const char *model;
        int code;
        int count;
    } cases[] = {
        {"34017", -1, 8},   // unreadable range code
        {"34017", 257, 8},
        {"34017", 0x1D, 8}, // code without text: empty edit field
        {"3588", 2, 2},
        {"3516", 0x40, 0},  // digital module
        {"", 0, 0},
        {"Q-34017", 0x08, 0},
    };
    for (const auto &c : cases) {
        // A valid fill runs before each bad case, so the case must clear both the choice and the
        // edit text that fill left.
        fill("34017", 0x08); // a previous choice and edit text must not survive
        fill(c.model, c.code);
        EXPECT_EQ(m_combo.count(), c.count) << c.model << " code " << c.code;
        EXPECT_EQ(m_combo.currentIndex(), -1) << c.model << " code " << c.code;
        // Models with no list, such as the empty name or "Q-34017", leave zero items. Listed
        // models keep their 8 or 2 items but choose none.
        EXPECT_TRUE(m_combo.currentText().isEmpty()) << c.model << " code " << c.code;
        EXPECT_TRUE(m_indexChanges.isEmpty()) << c.model << " code " << c.code;
    }
}

TEST_F(RangeComboTest, RefillNeverDoublesTheItems)
{
    fill("34017", 0x08);
    fill("34017", 0x08);
    EXPECT_EQ(m_combo.count(), 8);
    EXPECT_EQ(m_combo.currentIndex(), 0);
    // The list is cleared before each fill, so this one change comes from the second fill alone.
    // That fill empties the box and selects index 0 again.
    EXPECT_EQ(m_indexChanges, QList<int>({0}));
}

// The channel decides the item set. For 34026P, channel 7 gives 6 items, channels 2 and 5 give 8,
// and channel 6 gives 6. For 3526, channel 0 gives 5 and channel 8 gives 3. Index -1 with text
// means the code is not offered on that channel.
TEST_F(RangeComboTest, MixedModulesByChannel)
{
    const struct {
        const char *model;
        int channel;
        int code;
        int count;
        int index;
        const char *shown;
    } cases[] = {
        {"34026P", 7, 0, 6, -1, "+/- 15.0 mV"}, // no default position
        {"34026P", 2, 0x07, 8, 0, "+4.0 To +20.0 mA"},
        {"34026P", 5, 0x0D, 8, 6, "+/- 20.0 mA"},
        {"34026P", 6, 0x32, 6, 2, "+0.0 To +10.0 V"},
        {"3526", 0, 0x07, 5, 3, "+/- 1.25 V"},
        {"3526", 8, 0x30, 3, 2, "+0.0 To +20.0 mA"},
        {"3526", 8, 0x05, 3, -1, "+/- 2.5 V"},
        {"34026P", 0, -1, 8, -1, ""},
        {"34017", 0, 0x08, 0, -1, ""},
    };
    for (const auto &c : cases) {
        // No clearing fill runs between mixed cases, so each case must override whatever the
        // previous one left.
        fillMixed(c.model, c.channel, c.code);
        EXPECT_EQ(m_combo.count(), c.count) << c.model << " ch " << c.channel;
        EXPECT_EQ(m_combo.currentIndex(), c.index) << c.model << " ch " << c.channel;
        EXPECT_EQ(m_combo.currentText(), QString::fromLatin1(c.shown)) << c.model << " ch "
                                                                       << c.channel;
    }
}

TEST_F(RangeComboTest, TableNotYetFilledGivesEmptyItems)
{
    RangeTextTable empty;
    FillRangeCombo(empty, QStringLiteral("34016"), &m_combo, 0x03);
    // The item count follows the model even when the texts are empty: 7 items for 34016.
    EXPECT_EQ(m_combo.count(), 7);
    EXPECT_EQ(m_combo.currentIndex(), 0); // "" is found at the first item
}
