/*
 * Converts between twips and pixels by the widget's logical DPI, and places widgets by twips
 * rectangles. Each placed rectangle is stored as a dynamic property, so twipsRect reads back
 * exactly what was placed. setTwipsLeft and setTwipsWidth change one field of that stored
 * rectangle and place it again; a widget never placed in twips is first converted from its pixels.
 */
#include "gui/widgets/twips.h"

#include "core/app/main_layout.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace rigwell::gui {

namespace {
constexpr const char *kTwipsProperty = "rigwellTwips";

int dpiOf(const QWidget *widget, Qt::Orientation orientation)
{
    const int dpi = orientation == Qt::Horizontal ? widget->logicalDpiX() : widget->logicalDpiY();
    // Keeps the division in pixelsToTwips off a zero DPI.
    return dpi > 0 ? dpi : 96;
}
} // namespace

int twipsToPixels(const QWidget *widget, double twips, Qt::Orientation orientation)
{
    // At 96 DPI, 720 twips (half an inch) round to 48 pixels.
    return static_cast<int>(std::lround(twips * dpiOf(widget, orientation) / app::kTwipsPerInch));
}

double pixelsToTwips(const QWidget *widget, int pixels, Qt::Orientation orientation)
{
    return double(pixels) * app::kTwipsPerInch / dpiOf(widget, orientation);
}

void placeTwips(QWidget *widget, const QRect &twips)
{
    widget->setProperty(kTwipsProperty, twips);
    const int left = twipsToPixels(widget, twips.x());
    const int top = twipsToPixels(widget, twips.y(), Qt::Vertical);
    // Right and bottom edges are converted, not the sizes, so neighbours stay flush.
    const int right = twipsToPixels(widget, twips.x() + twips.width());
    const int bottom = twipsToPixels(widget, twips.y() + twips.height(), Qt::Vertical);
    // At 96 DPI, controls at 0–100 and 100–200 twips give edges at 0–7 and 7–13 pixels, flush at
    // 7; converting each width of 100 twips to 7 pixels would start the second at 7 and end it at
    // 14.
    widget->setGeometry(left, top, right - left, bottom - top);
}

void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    placeTwips(widget, QRect(left, top, width, height));
}

QRect twipsRect(const QWidget *widget)
{
    const QVariant stored = widget->property(kTwipsProperty);
    if (stored.isValid())
        return stored.toRect();
    const QRect px = widget->geometry();
    // Each field is rounded on its own, so a widget placed only in pixels can come back a twip or
    // so off.
    return QRect(int(std::lround(pixelsToTwips(widget, px.x()))),
                 int(std::lround(pixelsToTwips(widget, px.y(), Qt::Vertical))),
                 int(std::lround(pixelsToTwips(widget, px.width()))),
                 int(std::lround(pixelsToTwips(widget, px.height(), Qt::Vertical))));
}

void setTwipsLeft(QWidget *widget, int left)
{
    QRect r = twipsRect(widget);
    // moveLeft keeps the width, and setWidth below keeps the left edge, so each call changes only
    // the field it names.
    r.moveLeft(left);
    placeTwips(widget, r);
}

void setTwipsWidth(QWidget *widget, int width)
{
    QRect r = twipsRect(widget);
    r.setWidth(width);
    placeTwips(widget, r);
}

} // namespace rigwell::gui
