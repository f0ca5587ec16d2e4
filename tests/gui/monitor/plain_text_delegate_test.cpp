// The I/O tables' cell delegate draws a cell as the styled delegate does: same background, the
// text in the same place and colour; cells it does not take are the styled delegate's own.
#include "gui/monitor/plain_text_delegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

using rigwell::gui::monitor::PlainTextDelegate;

namespace {

QImage render(const QAbstractItemDelegate &delegate, const QTreeView &view, const QModelIndex &index,
              QStyle::State state)
{
    QImage image(140, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem opt;
    opt.rect = image.rect();
    opt.widget = &view;
    opt.font = view.font();
    opt.fontMetrics = view.fontMetrics();
    opt.palette = view.palette();
    opt.state = state;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideRight;
    delegate.paint(&painter, opt, index);
    return image;
}

// The most frequent colour (the background) and the box of every pixel of another colour.
struct Ink
{
    QRgb background = 0;
    QRect box;
    QRgb darkest = 0; // the text colour where a glyph covers a whole pixel
};

Ink inkOf(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    Ink ink;
    int most = 0;
    for (const auto &[colour, count] : counts)
        if (count > most) {
            most = count;
            ink.background = colour;
        }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ink.background) {
                ink.box |= QRect(x, y, 1, 1);
                if (ink.box.width() * ink.box.height() == 1 || qGray(image.pixel(x, y)) < qGray(ink.darkest))
                    ink.darkest = image.pixel(x, y);
            }
    return ink;
}

} // namespace

TEST(PlainTextDelegate, DrawsTheTextWhereTheStyledDelegateDoes)
{
    QStandardItemModel model;
    const QString texts[] = {QStringLiteral("12.345"), QStringLiteral("-0.001"), QStringLiteral("N/A"),
                             QStringLiteral("0"), QStringLiteral("00 [64]")};
    for (const QString &text : texts)
        model.appendRow(new QStandardItem(text));
    QTreeView view;
    view.setModel(&model);
    QStyledItemDelegate styled;
    PlainTextDelegate plain;

    // The text colour follows the view's state: active, inactive window, disabled.
    const QStyle::State states[] = {QStyle::State_Enabled | QStyle::State_Active, QStyle::State_Enabled,
                                    QStyle::State_Active};
    for (QStyle::State state : states) {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            const Ink want = inkOf(render(styled, view, index, state));
            const Ink got = inkOf(render(plain, view, index, state));
            const std::string at = texts[row].toStdString() + " state " + std::to_string(int(state));
            ASSERT_FALSE(want.box.isEmpty()) << at;
            EXPECT_EQ(got.background, want.background) << at;
            // Glyphs placed without shaping may land a pixel apart.
            EXPECT_LE(std::abs(got.box.left() - want.box.left()), 1) << at;
            EXPECT_LE(std::abs(got.box.right() - want.box.right()), 1) << at;
            EXPECT_LE(std::abs(got.box.top() - want.box.top()), 1) << at;
            EXPECT_LE(std::abs(got.box.bottom() - want.box.bottom()), 1) << at;
            EXPECT_EQ(got.darkest, want.darkest) << at;
        }
    }
}

TEST(PlainTextDelegate, LeavesCellsItDoesNotTakeToTheStyledDelegate)
{
    QStandardItemModel model;
    const QString texts[] = {
        QStringLiteral("On Line =1 / Off Line =0, a comment far wider than the cell"), // elided
        QStringLiteral("25 \u00B0C"),                                                   // not ASCII
    };
    for (const QString &text : texts)
        model.appendRow(new QStandardItem(text));
    auto *checked = new QStandardItem(QStringLiteral("1"));
    checked->setCheckable(true);
    checked->setCheckState(Qt::Checked);
    model.appendRow(checked);
    QTreeView view;
    view.setModel(&model);
    QStyledItemDelegate styled;
    PlainTextDelegate plain;
    const QStyle::State shown = QStyle::State_Enabled | QStyle::State_Active;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        EXPECT_EQ(render(plain, view, index, shown), render(styled, view, index, shown)) << row;
        // A selected, focused or hovered cell is the style's to draw, whatever its text.
        for (QStyle::State extra : {QStyle::State_Selected, QStyle::State_HasFocus, QStyle::State_MouseOver}) {
            const QModelIndex plainText = model.index(row == 2 ? 0 : row, 0);
            EXPECT_EQ(render(plain, view, plainText, shown | extra), render(styled, view, plainText, shown | extra))
                << row << " " << int(extra);
        }
        EXPECT_EQ(plain.sizeHint(QStyleOptionViewItem(), index), styled.sizeHint(QStyleOptionViewItem(), index))
            << row;
    }
    // Kept size hints follow the text.
    const QModelIndex wide = model.index(0, 0), narrow = model.index(1, 0);
    EXPECT_EQ(plain.sizeHint(QStyleOptionViewItem(), wide), styled.sizeHint(QStyleOptionViewItem(), wide));
    EXPECT_EQ(plain.sizeHint(QStyleOptionViewItem(), narrow), styled.sizeHint(QStyleOptionViewItem(), narrow));
}

// A tag or description cut to its column has the whole text as tool tip; one that fits has none.
TEST(PlainTextDelegate, ACutCellHasItsWholeTextAsToolTip)
{
    QStandardItemModel model;
    const QString tag = QStringLiteral("boiler house north wing pump station east annex level 2");
    model.appendRow({new QStandardItem(tag), new QStandardItem(QStringLiteral("1"))});
    QTreeView view;
    view.setModel(&model);
    auto *delegate = new PlainTextDelegate(&view);
    view.setItemDelegate(delegate);
    view.setColumnWidth(0, 60);
    view.resize(200, 100);
    view.show();
    QStyleOptionViewItem opt;
    opt.widget = &view;
    opt.font = view.font();
    opt.fontMetrics = view.fontMetrics();
    // The cell that fits first: a tip once shown takes a while to go.
    for (const auto &[column, cut] : {std::pair{1, false}, std::pair{0, true}}) {
        const QModelIndex index = model.index(0, column);
        opt.rect = view.visualRect(index);
        EXPECT_EQ(delegate->isCut(opt, index), cut) << column;
        QHelpEvent tip(QEvent::ToolTip, opt.rect.center(), view.viewport()->mapToGlobal(opt.rect.center()));
        delegate->helpEvent(&tip, &view, opt, index);
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == tag, cut) << column;
        QToolTip::hideText();
    }
}
