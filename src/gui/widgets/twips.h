#pragma once

#include <QRect>

class QWidget;

namespace rigwell::gui {

// The main window's geometry is kept in twips (1/1440 inch), converted to pixels by the screen's
// logical DPI whenever a control is placed. Each placed control remembers its twips rectangle, so
// the layout reads twips back without rounding drift.

int twipsToPixels(const QWidget *widget, double twips, Qt::Orientation orientation = Qt::Horizontal);
double pixelsToTwips(const QWidget *widget, int pixels, Qt::Orientation orientation = Qt::Horizontal);

// Places `widget` at the rectangle (left, top, width, height in twips) in its parent.
void placeTwips(QWidget *widget, const QRect &twips);
void placeTwips(QWidget *widget, int left, int top, int width, int height);
// The rectangle last given in twips; a control never placed in twips is converted from pixels.
QRect twipsRect(const QWidget *widget);
void setTwipsLeft(QWidget *widget, int left);
void setTwipsWidth(QWidget *widget, int width);

} // namespace rigwell::gui
