#pragma once

#include "core/catalogue/range_texts.h"
#include "core/state/controller_state.h"

#include <QString>
#include <QStringList>

namespace rigwell::catalogue {

// A range code as failure lines and settings files name it: one byte in two upper-case hex
// digits, the unknown code -1 as "FF" (a reply of "FFFF" or "-1"). A value beyond a byte keeps
// all its digits, so it never reads as a code it is not.
QString rangeCodeText(int code);

// Channels below this are inputs on the mixed modules 34026P and 3526 (negative ones included).
inline constexpr int kMixedFirstOutputChannel = 6;

// The range code that `rangeText` stands for on the model's channel, read against the table
// `texts` (the state's RangeText). 0 when the model does not accept the text or is not listed.
// Models are compared exactly, without the "Q-" prefix of the tables.
state::Integer RangeTextToCode(const RangeTextTable &texts, const QString &model,
                               const QString &rangeText, int channel);

// What a range combo box holds after a fill: its items in order, then which one is chosen.
struct RangeComboFill
{
    enum class Select {
        Nothing,  // no item chosen, empty edit field
        Position, // the item at `position`
        Text,     // the first item equal to `text`; when none is, `text` shown in the edit field
    };
    QStringList items;
    Select select = Select::Nothing;
    int position = -1;
    QString text;
};

// Content of a model's range combo box for the code the channel holds (FillRangeCombo).
// A model that is not listed gives no items and no choice.
RangeComboFill rangeComboContent(const RangeTextTable &texts, const QString &model, int code);

// The same for the modules whose first six channels are inputs and the rest outputs (34026P,
// 3526), by channel (FillMixedRangeCombo).
RangeComboFill mixedRangeComboContent(const RangeTextTable &texts, const QString &model,
                                      int channel, int code);

} // namespace rigwell::catalogue
