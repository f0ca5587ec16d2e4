#pragma once

#include "core/state/known_values.h"

#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace rigwell::gui {

// How every page and dialog shows a controller value: the value when the controller reported
// it, else the one unknown look of its control (an empty box, a list with nothing chosen, a check
// box partly checked), never the last value read. A user's edit is shown over it by the caller.
void showKnown(QLineEdit *box, const state::Known<QString> &text);
// A list position; a known value the list does not hold shows nothing chosen as well.
void showKnown(QComboBox *box, const state::Known<std::optional<int>> &position);
// 0 unchecked, 1 checked; any other value shows it partly checked too.
void showKnown(QCheckBox *box, const state::Known<int> &value);

// For map: a stored 16- or 32-bit value as the int a control takes.
inline int toInt(qint64 value)
{
    return int(value);
}

// A value shown as a text: "" when unknown.
inline QString knownText(const state::Known<QString> &text)
{
    return text.value().value_or(QString());
}

} // namespace rigwell::gui
