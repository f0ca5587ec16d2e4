#pragma once

#include <QString>

class QObject;

namespace rigwell::gui {

// Texts put on controls the way the design names them: a caption, a text box's text, a tab's
// caption, a list view's column header. Texts from the language files carry CR LF line breaks;
// the controls get plain "\n".

// Menu item, frame, button, label or text box: its caption or text. False for other objects.
// A caption wider than its control is cut to it with "…" (fitted_text.h); controlText gives
// the whole caption.
bool setControlText(QObject *control, const QString &text);
QString controlText(const QObject *control);

// Tab `index` (0-based) of a tab strip.
bool setTabCaption(QObject *tabStrip, int index, const QString &text);
// Column `column` (0-based) of a list view's header, whatever item view holds the table.
bool setColumnHeader(QObject *view, int column, const QString &text);
QString columnHeader(const QObject *view, int column);

QString withPlainLineBreaks(QString text);

} // namespace rigwell::gui
