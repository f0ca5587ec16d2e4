/*
 * Builds the module pages' controls, each created with its design name and placed in twips, and
 * sets list and check box states so that a value the control cannot show stays visibly unset. The
 * check box helpers work together: setCheckValue makes a box tristate for an unknown value, and
 * unknownEndsOnClick drops the third state at the user's first click.
 */
#include "gui/widgets/page_widgets.h"

#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace rigwell::gui {

QString arrayName(const char *name, int index)
{
    // For example, ("cboRangeCode", 3) gives "cboRangeCode_3".
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

QGroupBox *addPageFrame(QWidget *panel, const QString &name, const QString &caption)
{
    auto *page = named<QGroupBox>(panel, name);
    page->setTitle(caption);
    // The background is filled because every page frame sits at the same place.
    page->setAutoFillBackground(true);
    placeTwips(page, kPageLeft, kPageTop, kPageWidth, kPageHeight);
    return page;
}

QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, int left, int top,
                 int width, int height)
{
    auto *label = named<QLabel>(parent, name);
    label->setText(text);
    placeTwips(label, left, top, width, height);
    return label;
}

QPushButton *addButton(QWidget *parent, const QString &name, const QString &text, int left,
                       int top, int width, int height)
{
    auto *button = named<QPushButton>(parent, name);
    button->setText(text);
    placeTwips(button, left, top, width, height);
    return button;
}

QComboBox *addList(QWidget *parent, const QString &name, const QStringList &items, int left,
                   int top, int width, int height)
{
    auto *box = named<QComboBox>(parent, name);
    box->addItems(items);
    // Starts with nothing chosen, since addItems on an empty box selects its first item.
    box->setCurrentIndex(-1);
    placeTwips(box, left, top, width, height);
    return box;
}

QCheckBox *addCheck(QWidget *parent, const QString &name, const QString &text, int left, int top,
                    int width, int height)
{
    auto *box = named<QCheckBox>(parent, name);
    box->setText(text);
    placeTwips(box, left, top, width, height);
    unknownEndsOnClick(box);
    return box;
}

void unknownEndsOnClick(QCheckBox *box)
{
    // Dropping the third state after the click means later clicks only toggle between checked and
    // unchecked.
    QObject::connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
}

void selectPosition(QComboBox *box, std::optional<int> position)
{
    if (!box)
        return;
    // A position that is absent, negative or out of range, such as 5 in a four-item list, selects
    // -1.
    box->setCurrentIndex(position && *position >= 0 && *position < box->count() ? *position : -1);
}

void setCheckValue(QCheckBox *box, int value)
{
    if (!box)
        return;
    if (value == 0 || value == 1) {
        // Back to two states, so the user's clicks never lead into the partly checked look.
        box->setTristate(false);
        box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    } else {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
}

void clearCheck(QCheckBox *box)
{
    setCheckValue(box, 0);
}

} // namespace rigwell::gui
