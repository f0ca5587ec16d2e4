#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace rigwell::gui {

// Controls of the module pages, created with their design names; an element of a control array
// is named after the array and its index ("cboRangeCode_3"). Places are in twips.

QString arrayName(const char *name, int index);

// A page frame at the one place all module pages share in the slot controller's panel.
inline constexpr int kPageLeft = 5145, kPageTop = 0, kPageWidth = 7185, kPageHeight = 4125;
QGroupBox *addPageFrame(QWidget *panel, const QString &name, const QString &caption);

QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, int left, int top,
                 int width, int height = 255);
QPushButton *addButton(QWidget *parent, const QString &name, const QString &text, int left,
                       int top, int width = 1020, int height = 405);
// A drop-down list the user can only pick from.
QComboBox *addList(QWidget *parent, const QString &name, const QStringList &items, int left,
                   int top, int width, int height = 315);
// A check box whose "unknown" state (see setCheckValue) ends with the user's first click.
QCheckBox *addCheck(QWidget *parent, const QString &name, const QString &text, int left, int top,
                    int width, int height = 255);

// The box's "unknown" state ends with the user's first click (addCheck does it too).
void unknownEndsOnClick(QCheckBox *box);

// Chooses a list position, or no item when the list has no such position: a value from the
// controller or a file that the list does not hold shows as unset, never as what the box
// showed for another module.
void selectPosition(QComboBox *box, std::optional<int> position);
// 0 clears the box, 1 checks it; any other value shows it partly checked (unset).
void setCheckValue(QCheckBox *box, int value);
// Unchecked and back to two states.
void clearCheck(QCheckBox *box);

} // namespace rigwell::gui
