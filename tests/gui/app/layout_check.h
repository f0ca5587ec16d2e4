#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace rigwell::testing {

// Walks `root` and every visible control in it and lists what a user could not read or reach:
// a button, label, check box, radio button, group title, header section or combo item whose text
// does not fit its control in the control's font, and two visible named sibling controls that
// overlap (except the stacks the window means, listed in the .cpp). A combo whose item does not
// fit shows its start ending in "…" with the whole item as tool tip (the range boxes), and each
// item fits the list that drops down; a cut caption has the whole as tool tip; a toolbar holds
// all its buttons. Each line names the control by its
// path of object names and quotes the text. Also: a text box whose text is wider than it shows the
// text's start and has it whole as tool tip; a group title cut with "…" has the whole as tool tip;
// the status box draws its text in the lines it holds with the text's start and end; the windows
// that paint their lines hold them (lines x line spacing); each tab caption fits its tab.
QStringList layoutProblems(const QWidget &root);

// The same for `root` and each top-level window it owns that is on screen (its open dialogs).
QStringList layoutProblemsWithDialogs(const QWidget &root);

} // namespace rigwell::testing
