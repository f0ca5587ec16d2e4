/*
 * Builds the trend window's controls, passes every user action on to `TrendScope` and
 * `TrendChannels`, and redraws the selectors, colour button and grid from the signals they send
 * back. Combo boxes and buttons feed `TrendChannels` slots. `selectorsChanged`, `colourChanged`,
 * `channelAdded` and `cleared` come back to `showSelectors`, `showColour`, `showChannel` and
 * `clearGrid`. Grid row 0 holds the headings and channel k sits in row k+1. Both dialogs are built
 * on first use and held in `QPointer`s. `layoutControls` places every control in hundredths of the
 * window on each resize.
 */
#include "gui/monitor/scope_window.h"

#include "core/app/core_context.h"

#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/strip_chart_widget.h"
#include "gui/widgets/app_font.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/status_label.h"
#include "gui/widgets/twips.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include <cmath>

namespace rigwell::gui::monitor {

using rigwell::monitor::TrendChannel;
using rigwell::monitor::TrendChannels;
using rigwell::monitor::TrendColour;

namespace {
// Column indices follow `kHeader`: the click switch treats 2 as the colour cell, 4 as the Visible
// cell, and 0 or 1 as opening the channel's information.
constexpr int kColumns = 5;
// How far right and down of the mouse release the channel dialog is placed, in twips.
constexpr int kTwipsRight = 1300;
constexpr int kTwipsDown = 800;
constexpr int kTwipsWidth = 13500, kTwipsHeight = 7800;
const char *const kHeader[kColumns] = {"I/O", "Address", "Color", "Track", "Visible"};

// A 13x13 check box at display scale: at scale 1.5 the pixmap is 20x20. The frame pen of 1/scale
// stays one device pixel wide after the painter's scaling.
QPixmap box(bool ticked)
{
    // Drawn for 96 DPI and grown with the rows.
    const double scale = displayScale();
    QPixmap p((QSizeF(13, 13) * scale).toSize());
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.scale(scale, scale);
    painter.setPen(QPen(Qt::black, 1.0 / scale));
    painter.drawRect(QRectF(0, 0, 12, 12));
    if (ticked) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
    }
    return p;
}

// `QColor::fromRgb(QRgb)` sets alpha to 255, so any alpha bits of the colour are dropped.
QColor qColour(TrendColour c) { return QColor::fromRgb(QRgb(c)); }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(double v) { return int(std::lround(v)); }
} // namespace

// Members are built in declaration order; `m_chart` takes `m_scope.chart()`, so `m_scope` must
// stay declared before it.
ScopeWindow::ScopeWindow(CoreContext &ctx, const io_tables::IoTables &tables,
                         rigwell::monitor::MonitorCommands &commands, rigwell::monitor::OutputWrites &writes,
                         QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_scope(ctx, tables, commands, writes),
      m_labIO(new QLabel(QStringLiteral("Select I/O"), this)),
      m_labAddress(new QLabel(QStringLiteral("Address"), this)),
      m_labLineColor(new QLabel(QStringLiteral("Line Color"), this)),
      m_labTrack(new QLabel(QStringLiteral("Track"), this)),
      m_cmbIO(new QComboBox(this)),
      m_cmbAddress(new QComboBox(this)),
      m_cmdColor(new QPushButton(this)),
      m_cmbTrack(new QComboBox(this)),
      m_cmdAdd(new QPushButton(QStringLiteral("Add"), this)),
      m_cmdClear(new QPushButton(QStringLiteral("Clear"), this)),
      m_cmdPause(new QPushButton(QStringLiteral("Pause"), this)),
      m_cmdAxis(new QPushButton(QStringLiteral("Axis"), this)),
      m_grid(new QTableWidget(TrendChannels::kMaxChannels + 1, kColumns, this)),
      m_chart(new StripChartWidget(m_scope.chart(), this)),
      m_labStatus(new StatusLabel(this)),
      m_picChecked(box(true)),
      m_picUnchecked(box(false))
{
    setObjectName(QStringLiteral("frmScope"));
    setWindowTitle(QStringLiteral("Scope"));
    // Closing destroys the window, and with it `m_scope` and the child dialogs.
    setAttribute(Qt::WA_DeleteOnClose);
    m_labIO->setObjectName(QStringLiteral("labIO"));
    m_labAddress->setObjectName(QStringLiteral("labAddress"));
    m_labLineColor->setObjectName(QStringLiteral("labLineColor"));
    m_labTrack->setObjectName(QStringLiteral("labTrack"));
    m_cmbIO->setObjectName(QStringLiteral("cmbIO"));
    m_cmbAddress->setObjectName(QStringLiteral("cmbAddress"));
    m_cmbTrack->setObjectName(QStringLiteral("cmbTrack"));
    // Editable so an address or track can be typed; the typed text reaches the core through
    // `editTextChanged`.
    for (QComboBox *c : {m_cmbIO, m_cmbAddress, m_cmbTrack})
        c->setEditable(true);
    m_cmdColor->setObjectName(QStringLiteral("cmdColor"));
    m_cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    m_cmdClear->setObjectName(QStringLiteral("cmdClear"));
    m_cmdPause->setObjectName(QStringLiteral("cmdPause"));
    m_cmdAxis->setObjectName(QStringLiteral("cmdAxis"));
    m_grid->setObjectName(QStringLiteral("gridChannelList"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    // No cell is edited in place; clicks and keys act on the cells instead.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrows move from cell to cell; Tab goes on to the next control (250 cells would trap it).
    m_grid->setTabKeyNavigation(false);
    // Mouse releases arrive at the viewport, not the table, and key presses at the table, so both
    // need the filter.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    m_chart->setObjectName(QStringLiteral("Scope"));
    // The reports of the trend's buttons, its channel dialog and the cyclic reads behind it, also
    // when the main window's status box stands behind this window.
    m_labStatus->setObjectName(QStringLiteral("labStatus"));
    m_labStatus->setTextFormat(Qt::PlainText);
    m_labStatus->setWordWrap(true);
    m_labStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labStatus->setFrameShape(QFrame::StyledPanel);
    m_labStatus->setFrameShadow(QFrame::Sunken);
    connect(&ctx.status, &state::StatusBox::textChanged, m_labStatus,
            [this](const QString &text) { m_labStatus->setText(state::shownStatusText(text)); });
    // The grid has `kMaxChannels + 1` rows because row 0 carries these headings.
    writeHeader();

    TrendChannels &channels = m_scope.channels();
    connect(&channels, &TrendChannels::selectorsChanged, this, &ScopeWindow::showSelectors);
    connect(&channels, &TrendChannels::colourChanged, this, &ScopeWindow::showColour);
    connect(&channels, &TrendChannels::channelAdded, this, &ScopeWindow::showChannel);
    connect(&channels, &TrendChannels::cleared, this, &ScopeWindow::clearGrid);
    // The I/O box hands over the item's text, while the address and track boxes hand over the
    // index.
    connect(m_cmbIO, &QComboBox::activated, this,
            [this, &channels](int index) { channels.cmbIO_Click(m_cmbIO->itemText(index)); });
    connect(m_cmbAddress, &QComboBox::activated, &channels, &TrendChannels::cmbAddress_Click);
    connect(m_cmbTrack, &QComboBox::activated, &channels, &TrendChannels::selectTrack);
    connect(m_cmbAddress, &QComboBox::editTextChanged, &channels, &TrendChannels::setAddressText);
    connect(m_cmbTrack, &QComboBox::editTextChanged, &channels, &TrendChannels::setTrackText);
    connect(m_cmdColor, &QPushButton::clicked, &channels, &TrendChannels::cmdColor_Click);
    connect(m_cmdAdd, &QPushButton::clicked, &channels, [&channels] { channels.cmdAdd_Click(); });
    connect(m_cmdClear, &QPushButton::clicked, &channels, &TrendChannels::cmdClear_Click);
    connect(m_cmdPause, &QPushButton::clicked, this, [this] {
        // The core returns whether it is now paused, and the button then offers the opposite
        // action.
        m_cmdPause->setText(m_scope.cmdPause_Click() ? QStringLiteral("Continue") : QStringLiteral("Pause"));
    });
    connect(m_cmdAxis, &QPushButton::clicked, this, &ScopeWindow::cmdAxis_Click);
    connect(m_grid, &QTableWidget::cellClicked, this, &ScopeWindow::gridChannelList_Click);
    connect(&m_scope, &rigwell::monitor::TrendScope::valueShown, this, [this](const QString &text) {
        // Values are only passed on while the channel dialog exists and is visible; otherwise they
        // are dropped.
        if (m_channelDialog && m_channelDialog->isVisible())
            m_channelDialog->showValue(text);
    });

    // Called after every connection above, so any signal it raises already reaches the view.
    channels.Form_Load();
    // In twips, so its controls grow with the font scale; as large as the screen at most.
    resize(twipsToPixels(this, kTwipsWidth), twipsToPixels(this, kTwipsHeight, Qt::Vertical));
    fitOnScreen(this);
}

void ScopeWindow::showSelectors()
{
    const rigwell::monitor::TrendSelectors &s = m_scope.channels().selectors();
    // Clearing, refilling and `setEditText` raise `activated` or `editTextChanged`, which would
    // send the rebuild straight back into `TrendChannels`.
    const QSignalBlocker io(m_cmbIO), address(m_cmbAddress), track(m_cmbTrack);
    m_cmbIO->clear();
    m_cmbIO->addItems(s.kinds);
    m_cmbIO->setCurrentIndex(s.kind);
    m_cmbAddress->clear();
    m_cmbAddress->addItems(s.addresses);
    m_cmbAddress->setCurrentIndex(s.address);
    // Set after the index, because the core's text may differ from the item chosen.
    m_cmbAddress->setEditText(s.addressText);
    m_cmbTrack->clear();
    m_cmbTrack->addItems(s.tracks);
    m_cmbTrack->setCurrentIndex(s.track);
    m_cmbTrack->setEditText(s.trackText);
    showTextStarts();
}

void ScopeWindow::showColour(TrendColour colour)
{
    m_cmdColor->setStyleSheet(QStringLiteral("background-color: %1").arg(qColour(colour).name()));
}

// `clearContents` removes row 0 as well, so `clearGrid` calls this again.
void ScopeWindow::writeHeader()
{
    for (int c = 0; c < kColumns; ++c) {
        auto *item = new QTableWidgetItem(QLatin1String(kHeader[c]));
        item->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(0, c, item);
    }
}

// Fills row k+1 for channel k. The colour cell has no text, only its background. The Visible cell
// always starts ticked, and its `UserRole` flag is what `visibleTicked` reads.
void ScopeWindow::showChannel(int k)
{
    const TrendChannel &c = m_scope.channels().channels()[std::size_t(k)];
    const int row = k + 1;
    const QString texts[kColumns] = {
        QLatin1String(rigwell::monitor::kTrendKinds[std::size_t(c.kind)].code), c.label, QString(), c.trackText,
        QString()};
    for (int col = 0; col < kColumns; ++col) {
        auto *item = new QTableWidgetItem(texts[col]);
        item->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(row, col, item);
    }
    m_grid->item(row, 2)->setBackground(qColour(c.colour));
    m_grid->item(row, 4)->setData(Qt::DecorationRole, m_picChecked);
    m_grid->item(row, 4)->setData(Qt::UserRole, true);
}

void ScopeWindow::clearGrid()
{
    // Keeps the row count and only deletes the items.
    m_grid->clearContents();
    writeHeader();
    // Its channel is gone: the information window would show and write a channel no longer drawn.
    if (m_channelDialog)
        m_channelDialog->close();
}

bool ScopeWindow::visibleTicked(int row) const
{
    const QTableWidgetItem *item = m_grid->item(row, 4);
    // An empty row has no item and counts as not ticked.
    return item && item->data(Qt::UserRole).toBool();
}

void ScopeWindow::gridChannelList_Click(int row, int column)
{
    // The header and the rows past the last channel do nothing. With 3 channels, rows 1 to 3 act
    // and row 4 returns here.
    if (row < 1 || row > m_scope.channels().channelCount())
        return;
    const int k = row - 1;
    switch (column) {
    case 2:
        // `changeColour` returns the channel's new colour, which the cell then shows.
        m_grid->item(row, 2)->setBackground(qColour(m_scope.changeColour(k)));
        break;
    case 4: {
        const bool visible = m_scope.toggleVisible(k);
        // Picture and flag change together, so `visibleTicked` always matches what is shown.
        m_grid->item(row, 4)->setData(Qt::DecorationRole, visible ? m_picChecked : m_picUnchecked);
        m_grid->item(row, 4)->setData(Qt::UserRole, visible);
        break;
    }
    case 0:
    case 1: {
        const std::optional<rigwell::monitor::TrendChannelInfo> info = m_scope.channels().selectChannel(k);
        // No information for the channel means no dialog is opened.
        if (!info)
            return;
        ScopeChannelInfoDialog &dialog = ensureChannelDialog();
        dialog.setUp(*info);
        dialog.show();
        dialog.raise();
        break;
    }
    default:
        break;
    }
}

// The dialog is built once; its connections are made only here, so a later call does not connect
// them twice.
ScopeChannelInfoDialog &ScopeWindow::ensureChannelDialog()
{
    if (!m_channelDialog) {
        m_channelDialog = new ScopeChannelInfoDialog(this);
        TrendChannels &channels = m_scope.channels();
        connect(m_channelDialog, &ScopeChannelInfoDialog::setDOClicked, &channels, &TrendChannels::cmdSetDO_Click);
        connect(m_channelDialog, &ScopeChannelInfoDialog::setValueClicked, &channels,
                &TrendChannels::cmdSetValue_Click);
    }
    return *m_channelDialog;
}

// Qt emits `cellClicked` in the viewport's own release handler, and this filter runs before it.
// The dialog is therefore moved before a click on cells 0 or 1 shows it. Every release moves it,
// even one on the header.
void ScopeWindow::gridChannelList_MouseUp(const QPoint &pos)
{
    // Down and right of the mouse on the screen, so the dialog opens beside the row clicked.
    const QPoint screen = m_grid->mapToGlobal(pos);
    ensureChannelDialog().move(screen.x() + twipsToPixels(m_grid, kTwipsRight, Qt::Horizontal),
                               screen.y() + twipsToPixels(m_grid, kTwipsDown, Qt::Vertical));
}

bool ScopeWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The keys of a selected row: Return or Enter opens its channel's information, Space
    // switches it visible or hidden, as the clicks on those cells do.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int row = m_grid->currentRow();
        // Space maps to the Visible column and Return or Enter to column 0; any other key gives -1
        // and is not handled.
        const int column = key == Qt::Key_Space ? 4 : key == Qt::Key_Return || key == Qt::Key_Enter ? 0 : -1;
        if (column >= 0 && row >= 1 && row <= m_scope.channels().channelCount()) {
            gridChannelList_Click(row, column);
            // The key is consumed only when acted on, so arrow keys still move between cells.
            return true;
        }
    }
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Viewport coordinates are mapped to the grid's, which `gridChannelList_MouseUp` expects.
        gridChannelList_MouseUp(m_grid->viewport()->mapTo(m_grid, mouse->position().toPoint()));
    }
    return QWidget::eventFilter(watched, event);
}

void ScopeWindow::cmdAxis_Click()
{
    // The dialog deletes itself on close and the `QPointer` turns null. The next click builds a
    // new one filled with the current range; a dialog left open keeps the texts it was filled
    // with.
    if (!m_rangeDialog) {
        m_rangeDialog = new EditScopeRangeDialog(this);
        m_rangeDialog->setAttribute(Qt::WA_DeleteOnClose);
        m_rangeDialog->fill(rigwell::monitor::rangeTexts(m_scope.range()));
        connect(m_rangeDialog, &EditScopeRangeDialog::setClicked, this,
                [this](const rigwell::monitor::TrendRangeTexts &boxes) {
                    // The boxes are compared with the texts of the present range, so `rangeChange`
                    // describes only what differs from it.
                    m_scope.applyRange(
                        rigwell::monitor::rangeChange(boxes, rigwell::monitor::rangeTexts(m_scope.range())));
                });
    }
    m_rangeDialog->show();
    m_rangeDialog->raise();
}

void ScopeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ScopeWindow::layoutControls()
{
    const int W = width(), H = height();
    // `u` and `v` are hundredths of the width and height. At 900x520 they are 9 and 5, and the
    // labels start at x 18, 126, 216 and 288 with widths 90, 72, 54 and 81.
    const int u = rounded(W / 100.0), v = rounded(H / 100.0);
    const int labelHeight = m_labIO->sizeHint().height();
    // Labels.
    int left = 2 * u;
    const int labelWidths[4] = {10 * u, 8 * u, 6 * u, 9 * u}; // "Line Color" whole
    QLabel *labels[4] = {m_labIO, m_labAddress, m_labLineColor, m_labTrack};
    for (int i = 0; i < 4; ++i) {
        labels[i]->setGeometry(left, v, labelWidths[i], labelHeight);
        left += labelWidths[i] + 2 * u;
    }
    // Selectors under their labels.
    const int selectorTop = v + labelHeight + v;
    const int selectorHeight = m_cmbIO->sizeHint().height();
    m_cmbIO->setGeometry(m_labIO->x(), selectorTop, m_labIO->width(), selectorHeight);
    m_cmbAddress->setGeometry(m_labAddress->x(), selectorTop, m_labAddress->width(), selectorHeight);
    m_cmdColor->setGeometry(m_labLineColor->x(), selectorTop, m_labLineColor->width(), selectorHeight);
    m_cmbTrack->setGeometry(m_cmdColor->geometry().right() + 1 + 2 * u, selectorTop, m_labTrack->width(),
                            selectorHeight);
    // Buttons from v above the selector row to its bottom.
    int buttonLeft = m_cmbTrack->geometry().right() + 1 + 2 * u;
    // Each button is 10u wide and 12u apart, and reaches from v above the selectors to their
    // bottom; with u = 9 that is 90 wide every 108 pixels.
    const int buttonTop = selectorTop - v;
    for (QPushButton *b : {m_cmdAdd, m_cmdClear, m_cmdPause, m_cmdAxis}) {
        b->setGeometry(buttonLeft, buttonTop, 10 * u, selectorHeight + v);
        buttonLeft += 10 * u + 2 * u;
    }
    // Grid and chart.
    const int gridTop = selectorTop + selectorHeight + v;
    // 200 twips of the grid's width are not given to the columns, and never less than the
    // frame and the vertical scroll bar take, so the columns need no sideways scrolling.
    const int reserved = std::max(twipsToPixels(m_grid, 200),
                                  m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth());
    // Base column width is a fifth of the 20u grid less the reserve. With u = 9 and 20 reserved it
    // is 32, giving 22, 38, 26, 26 and 32 before the heading minimum applies.
    const int w = rounded((20 * u - reserved) / 5.0);
    const double factors[kColumns] = {0.7, 1.2, 0.8, 0.8, 1.0};
    // Each column at least as wide as its heading: at a small window the grid grows for them.
    const QFontMetrics fm(m_grid->font());
    const int margin = m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1;
    int columns = 0;
    for (int c = 0; c < kColumns; ++c) {
        const int width = std::max(rounded(w * factors[c]), fm.horizontalAdvance(QLatin1String(kHeader[c])) + 2 * margin + 2);
        m_grid->setColumnWidth(c, width);
        columns += width;
    }
    // Never narrower than 20u, and wider when the headings need more.
    const int gridWidth = std::max(20 * u, columns + reserved);
    // The status line along the bottom, one line high; the grid and chart end above it.
    const int statusHeight = m_labStatus->fontMetrics().lineSpacing() + 2 * m_labStatus->frameWidth() + 2;
    // Clamped at 0 so a very short window gives no negative position.
    const int statusTop = std::max(0, H - v - statusHeight);
    m_labStatus->setGeometry(2 * u, statusTop, std::max(0, W - 4 * u), statusHeight);
    const int gridHeight =
        std::max(0, std::min(H - labelHeight - selectorHeight - 10 * v, statusTop - v - gridTop));
    m_grid->setGeometry(2 * u, gridTop, gridWidth, gridHeight);
    // The chart takes the rest of the width right of the grid, at the grid's height.
    m_chart->setGeometry(m_grid->geometry().right() + 1 + 2 * u, gridTop, std::max(0, W - gridWidth - 4 * u),
                         gridHeight);
    showTextStarts();
}

void ScopeWindow::showTextStarts()
{
    // A narrow box keeps its cursor in view, at the end of the text: the start is what tells
    // the kinds and addresses apart. A box the user types in is left alone.
    for (QComboBox *c : {m_cmbIO, m_cmbAddress, m_cmbTrack}) {
        // Only boxes with a line edit are touched, and the one holding focus keeps its cursor.
        if (c->lineEdit() && !c->lineEdit()->hasFocus())
            c->lineEdit()->setCursorPosition(0);
    }
}

} // namespace rigwell::gui::monitor
