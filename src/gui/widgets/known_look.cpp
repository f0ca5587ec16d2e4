/*
 * Shows Known controller values in controls: unknown becomes empty text, no selection or a partial
 * check.
 */
#include "gui/widgets/known_look.h"

#include "gui/widgets/page_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace rigwell::gui {

namespace {
constexpr int kPartlyChecked = -1;
}

void showKnown(QLineEdit *box, const state::Known<QString> &text)
{
    if (box)
        box->setText(knownText(text));
}

void showKnown(QComboBox *box, const state::Known<std::optional<int>> &position)
{
    // An unknown value and a known empty position both become nullopt, which selects nothing.
    selectPosition(box, position.value().value_or(std::nullopt));
}

void showKnown(QCheckBox *box, const state::Known<int> &value)
{
    setCheckValue(box, value.value().value_or(kPartlyChecked));
}

} // namespace rigwell::gui
