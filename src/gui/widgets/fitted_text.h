#pragma once

#include <QString>

class QFontMetrics;
class QLineEdit;
class QComboBox;
class QWidget;

namespace rigwell::gui {

// Texts bounded by their controls: a text that does not fit shows its start and ends in "…", the
// whole text being the control's tool tip (before any tool tip of its own). Whatever language
// file the captions come from, no caption is cut on both sides or runs out of its control.

// The caption of a button, check box, radio button, label (not word-wrapped) or group box, kept
// fitted when the control is resized. A control a window's own layout places asks it for its
// whole caption and is cut to the room the window has (the window's least width does not grow
// with a caption; it is fitted again at every show and resize of the window). While its window is
// hidden it holds its whole caption, so the window opens as wide as its captions where the
// screen has room (the fitter of screen_fit.h keeps it on the work area). A control laid out
// inside a child widget grows with its caption. Other controls get the text unchanged.
void setFittedText(QWidget *control, const QString &text);
// The whole caption a control was given by setFittedText (its drawn text otherwise).
QString wholeText(const QWidget *control);

// `text` cut to `room` pixels in `metrics`, line by line, with "…" where a line is cut.
QString elided(const QString &text, const QFontMetrics &metrics, int room);

// The box of an editable combo whose edit field the user cannot type in (the range boxes): the
// field shows its text's start, ending in "…" where it does not fit, with the whole as the
// combo's tool tip. Call after setEditable(true); again is harmless.
void elideComboField(QComboBox *combo);

// The text a box with an elided field draws (its whole text when it fits or is not elided).
QString shownFieldText(const QLineEdit *field);

} // namespace rigwell::gui
