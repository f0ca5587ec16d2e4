#include "gui/monitor/strip_chart_widget.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace rigwell::gui::monitor {

using Model = rigwell::monitor::StripChartModel;

namespace {

constexpr double kSecondsPerDay = 86400.0;

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kGrid(0xE0, 0xE0, 0xE0);
const QColor kFrame(0x80, 0x80, 0x80);
const QColor kText(0x20, 0x20, 0x20);

// Time-axis steps in seconds, chosen so the labels do not overlap.
constexpr double kTimeSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200,
                                 10800, 21600, 43200, 86400, 172800, 604800, 2592000};

double niceStep(double span, int maxTicks)
{
    const double raw = span / std::max(1, maxTicks);
    if (!(raw > 0) || !std::isfinite(raw))
        return 0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * magnitude >= raw)
            return m * magnitude;
    }
    return 10 * magnitude;
}

// The track's Y range, opened up when it has no height so the scale stays finite.
std::pair<double, double> shownRange(const Model::Track &track)
{
    if (track.yMax != track.yMin)
        return {track.yMin, track.yMax};
    const double half = std::max(0.5, std::abs(track.yMin) * 1e-6);
    return {track.yMin - half, track.yMax + half};
}

QString numberText(double v)
{
    if (std::abs(v) < 1e-12)
        v = 0;
    return QString::number(v, 'g', 6);
}

// The pixel column of a chart time: columns are fixed slices of time, counted from time 0.
std::int64_t columnOf(double time, double pixelsPerDay)
{
    return std::int64_t(std::clamp(std::floor(time * pixelsPerDay), -4e18, 4e18));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// First sequence number in the series whose point lies in `column` or later (end when none).
std::int64_t firstAtColumn(const Model::Series &s, std::int64_t column, double pixelsPerDay)
{
    std::int64_t lo = s.begin;
    std::int64_t hi = s.end;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (columnOf(s.at(mid).time, pixelsPerDay) < column)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

struct ColumnPoint
{
    std::int64_t column;
    int y;
};

// One variable's points reduced to pixel columns: per column the first, lowest and highest value,
// mapped to pixels only when the column is done; a gap ends a run. What a column gives depends on
// its own points only (and, for steps, on the level the column before left), so a picture drawn in
// parts matches one drawn whole.
class ColumnReducer
{
public:
    // y = offset - clamp(value, lo, hi) * scale
    ColumnReducer(int drawMode, double scale, double offset, double lo, double hi)
        : m_mode(drawMode), m_scale(scale), m_offset(offset), m_lo(lo), m_hi(hi)
    {}

    void add(std::int64_t column, double value)
    {
        if (m_open && column == m_column) {
            m_min = std::min(m_min, value);
            m_max = std::max(m_max, value);
            return;
        }
        flushColumn();
        m_open = true;
        m_column = column;
        m_first = m_min = m_max = value;
    }
    void gap()
    {
        flushColumn();
        endRun();
    }
    const std::vector<std::vector<ColumnPoint>> &finish()
    {
        gap();
        return m_runs;
    }

private:
    // Bounded before the integer cast, so a far-off range cannot overflow it; NaN when the
    // range is too wide for doubles.
    double toPixel(double value) const
    {
        return std::clamp(m_offset - std::clamp(value, m_lo, m_hi) * m_scale, -1e6, 1e6);
    }
    static int rounded(double y) { return int(y + 1000000.5) - 1000000; }

    void flushColumn()
    {
        if (!m_open)
            return;
        m_open = false;
        const double a = toPixel(m_min), b = toPixel(m_max), first = toPixel(m_first);
        if (std::isnan(a) || std::isnan(b) || std::isnan(first)) {
            endRun();
            return;
        }
        const std::int64_t x = m_column;
        const int low = rounded(std::min(a, b)), high = rounded(std::max(a, b));
        if (m_mode == Model::DrawSteps && !m_run.empty())
            push(x, m_run.back().y);
        if (low == high) {
            push(x, low);
            return;
        }
        // Two points per column: the extreme nearer the column's first value comes first.
        const int from = rounded(first);
        const bool lowFirst = std::abs(from - low) <= std::abs(from - high);
        push(x, lowFirst ? low : high);
        push(x, lowFirst ? high : low);
    }
    void push(std::int64_t x, int y)
    {
        // A level run (digital lanes, flat signals) keeps only its ends.
        const std::size_t n = m_run.size();
        if (n >= 2 && m_run[n - 1].y == y && m_run[n - 2].y == y) {
            m_run[n - 1].column = x;
            return;
        }
        if (n == 0 || m_run[n - 1].column != x || m_run[n - 1].y != y)
            m_run.push_back({x, y});
    }
    void endRun()
    {
        if (!m_run.empty())
            m_runs.push_back(std::move(m_run));
        m_run.clear();
    }

    int m_mode;
    double m_scale, m_offset, m_lo, m_hi;
    bool m_open = false;
    std::int64_t m_column = 0;
    double m_first = 0, m_min = 0, m_max = 0;
    std::vector<ColumnPoint> m_run;
    std::vector<std::vector<ColumnPoint>> m_runs;
};

} // namespace


StripChartWidget::StripChartWidget(Model &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_model, &Model::changed, this, &StripChartWidget::modelChanged);
}

QRect StripChartWidget::plotRect() const
{
    return layout().plot;
}

int StripChartWidget::xOfChartTime(double time) const
{
    const Layout l = layout();
    const std::int64_t x = l.plot.right() - 1 - (rightColumn(l) - columnOf(time, l.pixelsPerDay));
    return int(std::clamp<std::int64_t>(x, -1000000, 1000000));
}

StripChartWidget::Layout StripChartWidget::layout() const
{
    Layout l;
    const QFontMetrics fm(font());
    l.area = rect();
    l.lineHeight = fm.height();
    l.leftMargin = fm.horizontalAdvance(QStringLiteral("-000000.0")) + 10;
    l.timeLabelWidth = fm.horizontalAdvance(QStringLiteral("0000/00/00")) + 16;
    l.plot = l.area.adjusted(l.leftMargin, l.lineHeight / 2 + 2, -l.timeLabelWidth / 2, -(2 * l.lineHeight + 8));
    if (!l.drawable())
        return l;
    l.pixelsPerDay = l.plot.width() / m_model.xSpanDays();
    // A line is drawn in pieces no longer than the margins, so every piece that reaches the plot
    // starts and ends inside the widget, where the raster gives the same pixels wherever it lies.
    l.pieceColumns = std::clamp(std::min(l.plot.left() - l.area.left(), l.area.right() - l.plot.right()), 1, 64);

    // Which tracks hold what, and each digital variable's lane.
    l.drawn = m_model.drawList();
    for (int v : l.drawn) {
        const Model::Variable var = m_model.variable(v);
        if (var.digital)
            l.lane[v] = l.digitalCount[var.track]++;
        else
            l.hasAnalog[var.track] = true;
    }
    l.hasAnalog[0] = true; // the analog track keeps its scale while empty
    for (int t = 0; t < Model::kTrackCount; ++t) {
        const Model::Track track = m_model.track(t);
        const double upper = std::clamp(track.upperBound, 0.0, 1.0);
        const double lower = std::clamp(track.lowerBound, 0.0, 1.0);
        l.bands[t] = QRectF(l.plot.left(), l.plot.top() + (1 - upper) * l.plot.height(), l.plot.width(),
                            (upper - lower) * l.plot.height());
    }
    return l;
}

// The column shown in the plot's last pixel column (the one left of the frame): "now".
std::int64_t StripChartWidget::rightColumn(const Layout &l) const
{
    const double right = m_model.hasChartTime() ? m_model.shownChartTime()
                                                : Model::chartTimeFromDateTime(QDateTime::currentDateTime());
    return columnOf(right, l.pixelsPerDay);
}

void StripChartWidget::paintEvent(QPaintEvent *event)
{
    bringUpToDate();
    QPainter painter(this);
    const qreal ratio = m_picture.devicePixelRatio();
    for (const QRect &r : event->region())
        painter.drawImage(QRectF(r), m_picture, QRectF(r.topLeft() * ratio, r.size() * ratio));
}

void StripChartWidget::resizeEvent(QResizeEvent *event)
{
    m_pictureValid = false;
    QWidget::resizeEvent(event);
}

void StripChartWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        m_pictureValid = false;
        update();
    }
    QWidget::changeEvent(event);
}

void StripChartWidget::modelChanged()
{
    // A hidden widget catches up when it is painted.
    if (!isVisible())
        return;
    const QRegion changed = bringUpToDate();
    if (!changed.isEmpty())
        update(changed);
}

QRegion StripChartWidget::bringUpToDate()
{
    const qreal ratio = devicePixelRatioF();
    const bool sameDevice = m_picture.size() == size() * ratio && m_picture.devicePixelRatio() == ratio;
    QRegion changed;
    // Without a chart time the view follows the clock, which the picture cannot know.
    if (m_pictureValid && sameDevice && m_model.hasChartTime() && m_revision == m_model.viewRevision()
        && ratio == std::floor(ratio) && scrollAndPaint(changed))
        return changed;
    paintWhole();
    return QRegion(rect());
}

void StripChartWidget::keepSeries()
{
    for (int v = 0; v < Model::kVariableCount; ++v) {
        const Model::Series s = m_model.series(v);
        m_begin[v] = s.begin;
        m_end[v] = s.end;
    }
}

void StripChartWidget::paintWhole()
{
    const qreal ratio = devicePixelRatioF();
    if (m_picture.size() != size() * ratio || m_picture.devicePixelRatio() != ratio) {
        m_picture = QImage(size() * ratio, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(ratio);
    }
    m_layout = layout();
    m_right = m_layout.drawable() ? rightColumn(m_layout) : 0;
    if (!m_picture.isNull()) {
        QPainter painter(&m_picture);
        painter.setFont(font());
        paintChart(painter, m_layout, m_right, rect());
    }
    m_revision = m_model.viewRevision();
    keepSeries();
    m_pictureValid = true;
    ++m_wholePaints;
}

// Scrolls the picture by the columns that passed since it was drawn and draws the columns that
// changed (and the time labels when it moved). False when it must be drawn whole.
bool StripChartWidget::scrollAndPaint(QRegion &changed)
{
    const Layout l = layout();
    if (!l.drawable() || l.plot != m_layout.plot || l.drawn != m_layout.drawn)
        return false;
    const int width = l.plot.width();
    const std::int64_t right = rightColumn(l);
    const std::int64_t shift = right - m_right;
    if (shift < 0 || shift >= width - 2)
        return false;
    const std::int64_t firstVisible = right - (width - 2);

    // The first column whose pixels may differ: the last one drawn, and for every variable with
    // new points the column its line comes from.
    std::int64_t dirty = m_right;
    bool grown = false;
    for (int v : l.drawn) {
        const Model::Series s = m_model.series(v);
        if (s.begin < m_begin[v] || s.end < m_end[v])
            return false;
        if (s.begin > m_begin[v]) {
            // Points left the buffer: redraw whole when one of them reached into the view.
            std::int64_t first = firstAtColumn(s, firstVisible, l.pixelsPerDay);
            if (first > s.begin)
                first = firstAtColumn(s, columnOf(s.at(first - 1).time, l.pixelsPerDay), l.pixelsPerDay);
            if (first == s.begin)
                return false;
        }
        if (s.end > m_end[v] && !s.isEmpty()) {
            grown = true;
            const std::int64_t lastDrawn = m_end[v] > s.begin ? m_end[v] - 1 : s.begin;
            const std::int64_t column = columnOf(s.at(lastDrawn).time, l.pixelsPerDay);
            const std::int64_t firstInColumn = firstAtColumn(s, column, l.pixelsPerDay);
            dirty = std::min(dirty, firstInColumn > s.begin ? columnOf(s.at(firstInColumn - 1).time, l.pixelsPerDay)
                                                            : column);
        }
    }
    if (shift == 0 && !grown)
        return true;
    dirty = std::max(dirty, firstVisible + 1);

    const int scale = int(m_picture.devicePixelRatio());
    const QRect inside = l.plot.adjusted(1, 1, -1, -1);
    if (shift > 0) {
        const int from = inside.left() * scale, moved = int(shift) * scale, kept = inside.width() * scale - moved;
        for (int y = inside.top() * scale; y < (inside.bottom() + 1) * scale; ++y) {
            auto *row = reinterpret_cast<QRgb *>(m_picture.scanLine(y)) + from;
            std::memmove(row, row + moved, std::size_t(kept) * sizeof(QRgb));
        }
    }
    const int x = int(l.plot.right() - 1 - (right - dirty));
    const QRect columns(QPoint(x, l.area.top()), QPoint(l.area.right(), l.plot.bottom()));
    // The columns are drawn from two columns further left, in a second picture at the same place,
    // and copied: the raster may drop a line's pixel in the first column of a clip.
    if (m_scratch.size() != m_picture.size() || m_scratch.devicePixelRatio() != m_picture.devicePixelRatio()) {
        m_scratch = QImage(m_picture.size(), QImage::Format_RGB32);
        m_scratch.setDevicePixelRatio(m_picture.devicePixelRatio());
    }
    {
        const QRect drawn = columns.adjusted(-2, 0, 0, 0);
        QPainter painter(&m_scratch);
        painter.setFont(font());
        painter.setClipRect(drawn);
        paintChart(painter, l, right, drawn);
    }
    const int copied = columns.width() * scale;
    for (int y = columns.top() * scale; y < (columns.bottom() + 1) * scale; ++y) {
        std::memcpy(reinterpret_cast<QRgb *>(m_picture.scanLine(y)) + columns.left() * scale,
                    reinterpret_cast<const QRgb *>(m_scratch.constScanLine(y)) + columns.left() * scale,
                    std::size_t(copied) * sizeof(QRgb));
    }
    changed = QRegion(columns);
    if (shift > 0) {
        const QRect labels(QPoint(l.area.left(), l.plot.bottom() + 1), l.area.bottomRight());
        QPainter painter(&m_picture);
        painter.setFont(font());
        painter.setClipRect(labels);
        paintChart(painter, l, right, labels);
        changed += labels;
        changed += inside;
    }
    m_right = right;
    keepSeries();
    return true;
}

// Draws what lies within `clip` (the painter clips to it); a whole picture has the widget's rect.
void StripChartWidget::paintChart(QPainter &painter, const Layout &l, std::int64_t right, const QRect &clip) const
{
    const QRect &area = l.area;
    const QRect &plot = l.plot;
    painter.fillRect(area, palette().window());
    if (!l.drawable())
        return;
    painter.fillRect(plot, kBackground);
    const int lineHeight = l.lineHeight;
    const auto xOf = [&](std::int64_t column) { return int(plot.right() - 1 - (right - column)); };
    const std::int64_t firstVisible = right - (plot.width() - 2);
    const std::int64_t lastVisible = right + 1;

    // Time axis: a tick in the column of its time.
    const double span = m_model.xSpanDays();
    const double spanSeconds = span * kSecondsPerDay;
    double step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (double s : kTimeSteps) {
        if (plot.width() * s / spanSeconds >= l.timeLabelWidth) {
            step = s;
            break;
        }
    }
    const double leftSeconds = double(firstVisible) / l.pixelsPerDay * kSecondsPerDay;
    const double firstTick = (std::ceil(leftSeconds / step) - 1) * step;
    const int maxTicks = int(spanSeconds / step) + 3;
    for (int k = 0; k <= maxTicks; ++k) {
        const double t = (firstTick + k * step) / kSecondsPerDay;
        const std::int64_t column = columnOf(t, l.pixelsPerDay);
        if (column < firstVisible)
            continue;
        if (column > lastVisible)
            break;
        const int x = xOf(column);
        painter.setPen(kGrid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(kText);
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        const QRect label(x - l.timeLabelWidth / 2, plot.bottom() + 4, l.timeLabelWidth, 2 * lineHeight);
        if (!label.intersects(clip))
            continue;
        const QDateTime when = Model::dateTimeFromChartTime(t);
        painter.drawText(label.adjusted(0, 0, 0, -lineHeight), Qt::AlignCenter, when.toString(QStringLiteral("HH:mm:ss")));
        painter.drawText(label.adjusted(0, lineHeight, 0, 0), Qt::AlignCenter,
                         when.toString(QStringLiteral("yyyy/MM/dd")));
    }

    for (int t = 0; t < Model::kTrackCount; ++t) {
        const QRectF &band = l.bands[t];
        if (band.height() < 2)
            continue;
        const Model::Track track = m_model.track(t);
        painter.setPen(kGrid);
        painter.drawRect(band);
        painter.setPen(kText);
        if (!l.hasAnalog[t]) {
            const QRectF name(area.left(), band.top(), l.leftMargin - 6, band.height());
            if (name.intersects(clip))
                painter.drawText(name, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Track %1").arg(track.number + 1));
            continue;
        }
        const auto [yMin, yMax] = shownRange(track);
        const int maxYTicks = std::max(1, int(band.height() / (lineHeight * 1.5)));
        const double yStep = niceStep(std::abs(yMax - yMin), maxYTicks);
        const double lo = std::min(yMin, yMax), hi = std::max(yMin, yMax);
        // Counted, not stepped by adding: a step lost in rounding must not loop for ever.
        const double firstYTick = std::ceil(lo / yStep);
        for (int k = 0; yStep > 0 && std::isfinite(firstYTick) && k <= maxYTicks + 1; ++k) {
            const double y = (firstYTick + k) * yStep;
            if (y > hi + yStep * 1e-9)
                break;
            const double py = band.bottom() - (y - yMin) / (yMax - yMin) * band.height();
            painter.setPen(kGrid);
            painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
            painter.setPen(kText);
            painter.drawLine(QPointF(plot.left() - 3, py), QPointF(plot.left(), py));
            const QRectF label(area.left(), py - lineHeight / 2.0, l.leftMargin - 6, lineHeight);
            if (label.intersects(clip))
                painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, numberText(y));
        }
    }

    if (clip.intersects(plot)) {
        const std::int64_t fromColumn = std::max(firstVisible, right - (plot.right() - 1 - clip.left()));
        for (int v : l.drawn)
            paintVariable(painter, l, right, v, fromColumn);
    }

    painter.setPen(kFrame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    if (m_model.isPaused()) {
        const QFontMetrics fm(painter.font());
        const QString text = tr("Paused");
        const QRect banner(plot.right() - fm.horizontalAdvance(text) - 16, plot.top() + 4,
                           fm.horizontalAdvance(text) + 12, lineHeight + 4);
        painter.fillRect(banner, pausedCueColour());
        painter.setPen(Qt::black);
        painter.drawText(banner, Qt::AlignCenter, text);
        painter.setPen(QPen(pausedCueColour(), 2));
        painter.drawRect(plot.adjusted(1, 1, -2, -2));
    }
}

namespace {

// Feeds the series' points from `from` to `to` into `reducer`. The ring is walked in at most two
// contiguous pieces, so the inner loop does no modulo.
void reducePoints(const Model::Series &s, std::int64_t from, std::int64_t to, bool digital, double ppd,
                  ColumnReducer &reducer)
{
    for (std::int64_t seq = from; seq < to;) {
        const std::int64_t offsetInRing = seq % s.capacity;
        const std::int64_t n = std::min(to - seq, s.capacity - offsetInRing);
        const Model::Point *p = &s.at(seq);
        for (const Model::Point *end = p + n; p != end; ++p) {
            if (std::isnan(p->value))
                reducer.gap();
            else
                reducer.add(columnOf(p->time, ppd), digital ? double(p->value != 0) : p->value);
        }
        seq += n;
    }
}

// Where the runs of one variable are drawn: columns `fromColumn` to `lastColumn`, the column
// `right` at the plot's right edge.
struct RunPlace
{
    int plotRight = 0;
    std::int64_t right = 0;
    std::int64_t fromColumn = 0;
    std::int64_t lastColumn = 0;
    std::int64_t piece = 1;
    bool dots = false;
};

// Draws the reduced runs with the painter's clip and pens set up by the caller: lines through the
// points (long ones in pieces), or dots.
void drawRuns(QPainter &painter, const std::vector<std::vector<ColumnPoint>> &runs, const RunPlace &at,
              const QPen &linePen, const QPen &pointPen)
{
    const auto xOf = [&](std::int64_t column) { return int(at.plotRight - 1 - (at.right - column)); };
    const std::int64_t piece = at.piece;
    QPolygon line;
    const auto flush = [&] {
        if (line.size() > 1) {
            painter.setPen(linePen);
            painter.drawPolyline(line);
            painter.setPen(pointPen);
        }
        if (!line.isEmpty())
            painter.drawPoint(line.constLast());
        line.clear();
    };
    const auto put = [&](std::int64_t column, int y) {
        const QPoint point(xOf(column), y);
        if (line.isEmpty() || line.constLast() != point)
            line.append(point);
    };
    for (const std::vector<ColumnPoint> &run : runs) {
        if (at.dots || run.size() == 1) {
            for (const ColumnPoint &p : run) {
                if (p.column >= at.fromColumn && p.column <= at.lastColumn)
                    line.append(QPoint(xOf(p.column), p.y));
            }
            if (at.dots)
                painter.drawPoints(line);
            else
                flush();
            line.clear();
            continue;
        }
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            const ColumnPoint p = run[i], q = run[i + 1];
            if (q.column < at.fromColumn || p.column > at.lastColumn) {
                flush();
                continue;
            }
            if (q.column - p.column <= piece) {
                put(p.column, p.y);
                put(q.column, q.y);
                continue;
            }
            // A long line in pieces that end on columns counted from time 0, so its pixels do
            // not depend on where the view starts; only the pieces near what is drawn.
            const auto yAt = [&](std::int64_t c) {
                if (c == p.column)
                    return p.y;
                if (c == q.column)
                    return q.y;
                return p.y + int(std::lround(double(q.y - p.y) * double(c - p.column) / double(q.column - p.column)));
            };
            const std::int64_t a = std::max(p.column, floorDiv(at.fromColumn - 1, piece) * piece);
            const std::int64_t b = std::min(q.column, floorDiv(at.lastColumn, piece) * piece + piece);
            if (a != p.column)
                flush();
            put(a, yAt(a));
            for (std::int64_t m = floorDiv(a, piece) * piece + piece; m < b; m += piece)
                put(m, yAt(m));
            put(b, yAt(b));
            if (b != q.column)
                flush();
        }
        flush();
    }
}

} // namespace

// One variable from column `fromColumn` to the plot's right edge, clipped to its track's band.
void StripChartWidget::paintVariable(QPainter &painter, const Layout &l, std::int64_t right, int v,
                                     std::int64_t fromColumn) const
{
    const Model::Variable var = m_model.variable(v);
    const Model::Track track = m_model.track(var.track);
    QRectF band = l.bands[var.track];
    if (band.height() < 2)
        return;
    double scale = 0, offset = 0; // y = offset - value * scale
    double clampLo = -HUGE_VAL, clampHi = HUGE_VAL;
    if (var.digital) {
        const double laneHeight = band.height() / l.digitalCount[var.track];
        band = QRectF(band.left(), band.top() + l.lane[v] * laneHeight, band.width(), laneHeight);
        const double pad = std::max(1.0, laneHeight * 0.2);
        scale = laneHeight - 2 * pad;
        offset = band.bottom() - pad;
    } else {
        const auto [yMin, yMax] = shownRange(track);
        // Halves first: the difference of two huge limits must not overflow.
        scale = band.height() * 0.5 / (yMax * 0.5 - yMin * 0.5);
        offset = band.bottom() + yMin * scale;
        clampLo = std::min(track.rangeMin, track.rangeMax);
        clampHi = std::max(track.rangeMin, track.rangeMax);
    }

    // The points from the whole column before `fromColumn` (where the line comes from) to one past
    // the right edge (where it goes).
    const double ppd = l.pixelsPerDay;
    const std::int64_t lastColumn = right + 1;
    const Model::Series s = m_model.series(v);
    std::int64_t from = firstAtColumn(s, fromColumn, ppd);
    if (from > s.begin)
        from = firstAtColumn(s, columnOf(s.at(from - 1).time, ppd), ppd);
    std::int64_t to = firstAtColumn(s, lastColumn + 1, ppd);
    if (to < s.end)
        ++to;
    ColumnReducer reducer(var.digital ? int(Model::DrawSteps) : var.drawMode, scale, offset, clampLo, clampHi);
    reducePoints(s, from, to, var.digital, ppd, reducer);

    painter.save();
    painter.setClipRect(band.toRect(), Qt::IntersectClip);
    // Flat caps: a line's first segment is then drawn as it is within a longer line, so a line
    // started at the edge of what is drawn gives the pixels of the whole one. Its end point is
    // drawn as a point.
    const QColor colour{QRgb(var.colour)};
    const QPen linePen(colour, 0, Qt::SolidLine, Qt::FlatCap);
    const QPen pointPen(colour, 0);
    painter.setPen(pointPen);
    const RunPlace at{l.plot.right(), right, fromColumn, lastColumn, l.pieceColumns,
                      !var.digital && var.drawMode == Model::DrawPoints};
    drawRuns(painter, reducer.finish(), at, linePen, pointPen);
    painter.restore();
}

} // namespace rigwell::gui::monitor
