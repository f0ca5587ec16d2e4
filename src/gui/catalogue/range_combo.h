#pragma once

#include "core/catalogue/range_codes.h"

#include <QString>

class QComboBox;

namespace rigwell::gui::catalogue {

using rigwell::catalogue::RangeComboFill;
using rigwell::catalogue::RangeTextTable;

// Makes a combo box able to show a text that is none of its items: editable, with a read-only
// line edit so the user can still only pick. The fills below do this themselves.
void prepareRangeCombo(QComboBox *combo);

// Puts a fill into the combo box. The clearing and the adds run with the box's signals blocked
// and leave nothing chosen; only the choice itself raises the box's handlers, as a user's pick
// would: the first item equal to the text (or the position) becomes current, or, when no item
// matches, nothing is current and the edit field shows the text.
void applyRangeComboFill(QComboBox *combo, const RangeComboFill &fill);

// Empties the combo box, adds the range texts the model allows and chooses the one for `code`.
void FillRangeCombo(const RangeTextTable &texts, const QString &model, QComboBox *combo,
                    int code);

// The same for 34026P and 3526, whose first six channels are inputs and the rest outputs.
void FillMixedRangeCombo(const RangeTextTable &texts, const QString &model, int channel,
                         QComboBox *combo, int code);

} // namespace rigwell::gui::catalogue
