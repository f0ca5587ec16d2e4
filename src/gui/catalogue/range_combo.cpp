#include "gui/catalogue/range_combo.h"

#include "gui/widgets/fitted_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace rigwell::gui::catalogue {

void prepareRangeCombo(QComboBox *combo)
{
    if (!combo->isEditable()) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    if (QLineEdit *edit = combo->lineEdit())
        edit->setReadOnly(true);
    // A range text longer than the box shows its start (the sensor's name, the sign), not its end.
    elideComboField(combo);
}

void applyRangeComboFill(QComboBox *combo, const RangeComboFill &fill)
{
    if (!combo)
        return;
    prepareRangeCombo(combo);
    {
        // clear() keeps the edit text and the first add would choose item 0 and signal it.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->clearEditText();
        combo->addItems(fill.items);
        combo->setCurrentIndex(-1);
    }
    // Range texts are longer than the box: the list that drops down is as wide as its widest.
    int widest = 0;
    for (const QString &item : fill.items)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(item));
    combo->view()->setMinimumWidth(widest + 24);
    switch (fill.select) {
    case RangeComboFill::Select::Nothing:
        break;
    case RangeComboFill::Select::Position:
        if (fill.position >= 0 && fill.position < combo->count())
            combo->setCurrentIndex(fill.position);
        break;
    case RangeComboFill::Select::Text: {
        const int found = combo->findText(fill.text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0) {
            combo->setCurrentIndex(found);
        } else {
            // setEditText leaves currentIndex alone, so the index goes first.
            combo->setCurrentIndex(-1);
            combo->setEditText(fill.text);
        }
        break;
    }
    }
}

void FillRangeCombo(const RangeTextTable &texts, const QString &model, QComboBox *combo,
                    int code)
{
    applyRangeComboFill(combo, rigwell::catalogue::rangeComboContent(texts, model, code));
}

void FillMixedRangeCombo(const RangeTextTable &texts, const QString &model, int channel,
                         QComboBox *combo, int code)
{
    applyRangeComboFill(combo,
                        rigwell::catalogue::mixedRangeComboContent(texts, model, channel, code));
}

} // namespace rigwell::gui::catalogue
