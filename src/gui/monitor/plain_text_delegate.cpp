/*
 * Paints and measures the I/O table cells with shortcuts for plain text. paint draws a bare ASCII
 * cell that fits its column as a glyph run, which glyphRun builds from a QRawFont cached per font;
 * every other cell goes to the styled delegate. sizeHint keeps the styled size per text until the
 * font or style changes or the store fills. helpEvent uses isCut to show a cut text whole as a
 * tool tip. The caches are mutable because paint and sizeHint are const.
 */
#include "gui/monitor/plain_text_delegate.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace rigwell::gui::monitor {

namespace {

// Size hints kept per view before the store starts anew (a table's texts repeat: "0", "1", the
// module, slot and comment texts; the values only while they hold still).
constexpr qsizetype kSizesKept = 4096;

} // namespace

// A cell is plain when it has no icon, no check box and no word wrap, since each of these needs
// the style's layout.
bool PlainTextDelegate::isPlain(const QStyleOptionViewItem &opt)
{
    constexpr auto kOthers = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
                             | QStyleOptionViewItem::WrapText;
    return !(opt.features & kOthers);
}

bool PlainTextDelegate::glyphRun(const QString &text, const QFont &font, QGlyphRun &run, qreal &width) const
{
    // Only printable ASCII from 0x20 to 0x7E passes, where one character is one glyph with no
    // shaping. A tab, an accented letter or a surrogate pair takes the styled path.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    // The raw font is rebuilt only when the cell's font differs from the one it was made from, so
    // a view with a single font builds it once.
    if (!m_rawFont.isValid() || m_rawFontFor != font) {
        m_rawFont = QRawFont::fromFont(font);
        m_rawFontFor = font;
    }
    if (!m_rawFont.isValid())
        return false;
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(text);
    // A count mismatch or glyph index 0 (the font's missing glyph) means some character has no
    // glyph of its own.
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // Each glyph sits at the sum of the advances before it. For "10" with advances of 7 and 7, the
    // positions are 0 and 7 and the width is 14.
    qreal x = 0;
    for (const QPointF &advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    width = x;
    return true;
}

void PlainTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    // A cell with a panel, a selection or focus (a few at most) is the style's to draw whole;
    // every other plain cell has nothing but its text.
    const bool bare = !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver))
                      && !(opt.features & QStyleOptionViewItem::Alternate)
                      && opt.backgroundBrush.style() == Qt::NoBrush;
    QGlyphRun run;
    qreal width = 0;
    // A cell that is not bare, not plain, not drawable as a run, or wider than its text rectangle
    // (so the style would elide it) is drawn by the styled delegate.
    if (!bare || !isPlain(opt) || !glyphRun(opt.text, opt.font, run, width) || width > textRect.width()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (run.glyphIndexes().isEmpty())
        return;

    // The text where the style puts it: inside the focus margin, aligned as the cell asks, in
    // the text colour of the view's state.
    const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    // With textRect left 3 and right 96 (width 94) and a text width of 30, right alignment gives x
    // = 97 - 30 = 67 and centring gives x = 3 + 32 = 35.
    qreal x = textRect.left();
    if (align & Qt::AlignRight)
        x = textRect.right() + 1 - width;
    else if (align & Qt::AlignHCenter)
        x = textRect.left() + (textRect.width() - width) / 2;
    const QFontMetricsF metrics(opt.font);
    // y is the baseline: by default the top plus the ascent, at the bottom the bottom less the
    // descent, and when centred the centred line box plus the ascent.
    qreal y = textRect.top() + metrics.ascent();
    if (align & Qt::AlignBottom)
        y = textRect.bottom() + 1 - metrics.descent();
    else if (align & Qt::AlignVCenter)
        y = textRect.top() + qRound((textRect.height() - metrics.height()) / 2) + metrics.ascent();
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : !(opt.state & QStyle::State_Active)  ? QPalette::Inactive
                                                                              : QPalette::Normal;
    painter->save();
    painter->setPen(opt.palette.color(group, QPalette::Text));
    painter->drawGlyphRun(QPointF(x, y), run);
    painter->restore();
}

QSize PlainTextDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Cells that are not plain, or whose model supplies its own size hint, are measured every time
    // and never stored.
    if (!isPlain(opt) || index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    // Sizes are keyed by text alone, so they stay valid only while the font and style are
    // unchanged. A new font or style, or a store of 4096 entries, empties it.
    if (m_sizesFor != opt.font || m_sizesStyle != style || m_sizes.size() >= kSizesKept) {
        m_sizes.clear();
        m_sizesFor = opt.font;
        m_sizesStyle = style;
    }
    if (const auto found = m_sizes.constFind(opt.text); found != m_sizes.cend())
        return *found;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    m_sizes.insert(opt.text, size);
    return size;
}

bool PlainTextDelegate::isCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    // The room is the cell less one focus margin on each side, matching paint. With a margin of 3,
    // a 100 pixel cell cuts any text wider than 94.
    return QFontMetrics(opt.font).horizontalAdvance(opt.text) > opt.rect.width() - 2 * margin;
}

bool PlainTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Only a tool tip request on a valid cell that has no tool tip of its own, and whose text is
    // cut, is handled here; anything else goes to the base class.
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()
        && !index.data(Qt::ToolTipRole).isValid() && isCut(option, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                           option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace rigwell::gui::monitor
