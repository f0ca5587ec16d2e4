/*
 * Draws a label's text wrapped inside its frame. When the whole text needs more lines than the
 * text rectangle holds, a binary search shortens it to the longest cut that still fits, with its
 * start and end kept around an ellipsis. fits measures a candidate by counting wrapped lines with
 * the same wrapping the painter uses, so a text that measures as fitting also draws in those
 * lines. paintEvent leaves an uncut text that fits to QLabel's own painting, and caches QLabel's
 * height-for-width per text and width.
 */
#include "gui/widgets/status_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace rigwell::gui {

namespace {
const QChar kEllipsis(0x2026);

// Measuring and drawing share this option: if they wrapped differently, a text measured to fit
// could draw one line more than the box holds.
QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

StatusLabel::StatusLabel(QWidget *parent) : QLabel(parent) {}

int StatusLabel::wrappedLineCount(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QRect StatusLabel::textRect() const
{
    // Inset by the margin plus one pixel on each side: with margin 0, a 100×40 contents rect
    // leaves 98×38 for text.
    const int m = margin() + 1;
    return contentsRect().adjusted(m, m, -m, -m);
}

bool StatusLabel::fits(const QString &text) const
{
    const QRect room = textRect();
    // Lines times line spacing must not pass the room's height: three lines at 15 px spacing need
    // 45 px, so they fit in 45 but not in 44.
    return wrappedLineCount(text, font(), room.width()) * QFontMetrics(font()).lineSpacing() <= room.height();
}

QString StatusLabel::shownText() const
{
    const QString whole = text();
    if (fits(whole))
        return whole;
    // The most characters that fit, half from the start and half from the end.
    int low = 0, high = int(whole.size());
    // An odd count gives its extra character to the start: kept 5 is 3 characters from the start,
    // the ellipsis, then 2 from the end.
    const auto cut = [&whole](int kept) {
        return whole.left(kept - kept / 2) + kEllipsis + whole.right(kept / 2);
    };
    while (low < high) {
        // Rounded up so that low = mid always moves: with low 4 and high 5 it tries 5, where
        // rounding down would try 4 again without end.
        const int mid = (low + high + 1) / 2;
        if (fits(cut(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    // When not even one character fits, cut(0) is the ellipsis alone.
    return cut(low);
}

void StatusLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // QLabel::heightForWidth re-lays its document, which asks for another paint: ask it once
    // per text and width, or the box repaints without end.
    if (m_measuredText != text() || m_measuredWidth != width()) {
        m_measuredText = text();
        m_measuredWidth = width();
        m_measuredHeight = heightForWidth(width());
    }
    // QLabel paints only an uncut text whose own layout fits the height; anything else is laid out
    // and drawn here with the shared wrapping, clipped to the text rectangle.
    if (shown == text() && m_measuredHeight <= height()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRect();
    painter.setClipRect(room);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    QTextLayout layout(shown, font());
    layout.setTextOption(wrapping());
    layout.beginLayout();
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        line.setPosition(QPointF(0, y));
        y += spacing;
    }
    layout.endLayout();
    layout.draw(&painter, room.topLeft());
}

} // namespace rigwell::gui
