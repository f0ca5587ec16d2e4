#pragma once

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QSize>
#include <QStyledItemDelegate>

class QGlyphRun;

namespace rigwell::gui::monitor {

// The cells of the I/O tables: one line of text, nothing else. A poll result repaints every
// visible Value cell several times a second and makes each view measure its first row again;
// the style's item drawing lays every text out (shaping it) three times per cell. This
// delegate draws a cell that shows only its text (no selection, focus, hover, background,
// icon, check box or wrapping) as one run of glyphs looked up in the font (plain ASCII text
// needs no shaping), and keeps the size hints of the texts it measured. Any other cell (those,
// other characters, a text that must be elided) takes the styled delegate's own way.
class PlainTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A cell whose text is cut to its column (a long tag or description) has the whole text as
    // its tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // Whether the cell's text is wider than the room it is drawn in.
    bool isCut(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    static bool isPlain(const QStyleOptionViewItem &opt);
    // The glyphs of `text` laid side by side from x 0 and their width; false when the font
    // lacks one of them or the text is not plain ASCII.
    bool glyphRun(const QString &text, const QFont &font, QGlyphRun &run, qreal &width) const;

    mutable QFont m_rawFontFor;
    mutable QRawFont m_rawFont;
    mutable QFont m_sizesFor;
    mutable const QStyle *m_sizesStyle = nullptr;
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace rigwell::gui::monitor
