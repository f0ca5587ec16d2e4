#include "gui/monitor/strip_chart_widget.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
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

// One variable's points reduced to pixel columns: per column the first, lowest and highest value,
// mapped to pixels only when the column is done; a gap ends a run.
class ColumnReducer
{
public:
    // y = offset - clamp(value, lo, hi) * scale
    ColumnReducer(int drawMode, double scale, double offset, double lo, double hi)
        : m_mode(drawMode), m_scale(scale), m_offset(offset), m_lo(lo), m_hi(hi)
    {}

    void add(int column, double value)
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
    template <typename Draw>
    void finish(Draw draw)
    {
        gap();
        for (const QPolygon &run : m_runs)
            draw(run);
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
        const int x = m_column;
        const int low = rounded(std::min(a, b)), high = rounded(std::max(a, b));
        if (m_mode == Model::DrawSteps && !m_run.isEmpty())
            push(x, m_run.constLast().y());
        if (low == high) {
            push(x, low);
            return;
        }
        // Two points per column: the extreme nearer the line's way in comes first.
        const int from = m_run.isEmpty() ? rounded(first) : m_run.constLast().y();
        const bool lowFirst = std::abs(from - low) <= std::abs(from - high);
        push(x, lowFirst ? low : high);
        push(x, lowFirst ? high : low);
    }
    void push(int x, int y)
    {
        // A level run (digital lanes, flat signals) keeps only its ends.
        const qsizetype n = m_run.size();
        if (n >= 2 && m_run[n - 1].y() == y && m_run[n - 2].y() == y) {
            m_run[n - 1].setX(x);
            return;
        }
        if (n == 0 || m_run[n - 1] != QPoint(x, y))
            m_run.append(QPoint(x, y));
    }
    void endRun()
    {
        if (!m_run.isEmpty())
            m_runs.push_back(std::move(m_run));
        m_run = QPolygon();
    }

    int m_mode;
    double m_scale, m_offset, m_lo, m_hi;
    bool m_open = false;
    int m_column = 0;
    double m_first = 0, m_min = 0, m_max = 0;
    QPolygon m_run;
    std::vector<QPolygon> m_runs;
};

} // namespace

StripChartWidget::StripChartWidget(Model &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_model, &Model::changed, this, qOverload<>(&QWidget::update));
}

void StripChartWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChart(painter, rect());
}

void StripChartWidget::paintChart(QPainter &painter, const QRect &area) const
{
    painter.fillRect(area, palette().window());
    const QFontMetrics fm(painter.font());
    const int lineHeight = fm.height();
    const int leftMargin = fm.horizontalAdvance(QStringLiteral("-000000.0")) + 10;
    const int timeLabelWidth = fm.horizontalAdvance(QStringLiteral("0000/00/00")) + 16;
    const QRect plot = area.adjusted(leftMargin, lineHeight / 2 + 2, -timeLabelWidth / 2, -(2 * lineHeight + 8));
    if (plot.width() < 4 || plot.height() < 4)
        return;
    painter.fillRect(plot, kBackground);

    // Time axis: "now" at the right edge.
    const double right = m_model.hasChartTime()
                             ? m_model.shownChartTime()
                             : Model::chartTimeFromDateTime(QDateTime::currentDateTime());
    const double span = m_model.xSpanDays();
    const double left = right - span;
    const double pixelsPerDay = plot.width() / span;
    const auto xOf = [&](double t) { return plot.left() + (t - left) * pixelsPerDay; };

    const double spanSeconds = span * kSecondsPerDay;
    double step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (double s : kTimeSteps) {
        if (plot.width() * s / spanSeconds >= timeLabelWidth) {
            step = s;
            break;
        }
    }
    painter.setPen(kText);
    for (double tick = std::ceil(left * kSecondsPerDay / step) * step; tick <= right * kSecondsPerDay;
         tick += step) {
        const double t = tick / kSecondsPerDay;
        const int x = int(std::lround(xOf(t)));
        painter.setPen(kGrid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(kText);
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        const QDateTime when = Model::dateTimeFromChartTime(t);
        const QRect label(x - timeLabelWidth / 2, plot.bottom() + 4, timeLabelWidth, lineHeight);
        painter.drawText(label, Qt::AlignCenter, when.toString(QStringLiteral("HH:mm:ss")));
        painter.drawText(label.translated(0, lineHeight), Qt::AlignCenter,
                         when.toString(QStringLiteral("yyyy/MM/dd")));
    }

    // Which tracks hold what, and each digital variable's lane.
    const std::vector<int> drawn = m_model.drawList();
    std::array<int, Model::kTrackCount> digitalCount{};
    std::array<bool, Model::kTrackCount> hasAnalog{};
    std::array<int, Model::kVariableCount> lane{};
    for (int v : drawn) {
        const Model::Variable var = m_model.variable(v);
        if (var.digital)
            lane[v] = digitalCount[var.track]++;
        else
            hasAnalog[var.track] = true;
    }
    hasAnalog[0] = true; // the analog track keeps its scale while empty

    std::array<QRectF, Model::kTrackCount> bands;
    for (int t = 0; t < Model::kTrackCount; ++t) {
        const Model::Track track = m_model.track(t);
        const double upper = std::clamp(track.upperBound, 0.0, 1.0);
        const double lower = std::clamp(track.lowerBound, 0.0, 1.0);
        bands[t] = QRectF(plot.left(), plot.top() + (1 - upper) * plot.height(), plot.width(),
                          (upper - lower) * plot.height());
        if (bands[t].height() < 2)
            continue;
        painter.setPen(kGrid);
        painter.drawRect(bands[t]);
        painter.setPen(kText);
        const QString name = QStringLiteral("Track %1").arg(track.number + 1);
        if (!hasAnalog[t]) {
            painter.drawText(QRectF(area.left(), bands[t].top(), leftMargin - 6, bands[t].height()),
                             Qt::AlignRight | Qt::AlignVCenter, name);
            continue;
        }
        const auto [yMin, yMax] = shownRange(track);
        const int maxTicks = std::max(1, int(bands[t].height() / (lineHeight * 1.5)));
        const double yStep = niceStep(std::abs(yMax - yMin), maxTicks);
        const double lo = std::min(yMin, yMax), hi = std::max(yMin, yMax);
        // Counted, not stepped by adding: a step lost in rounding must not loop for ever.
        const double firstTick = std::ceil(lo / yStep);
        for (int k = 0; yStep > 0 && std::isfinite(firstTick) && k <= maxTicks + 1; ++k) {
            const double y = (firstTick + k) * yStep;
            if (y > hi + yStep * 1e-9)
                break;
            const double py = bands[t].bottom() - (y - yMin) / (yMax - yMin) * bands[t].height();
            painter.setPen(kGrid);
            painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
            painter.setPen(kText);
            painter.drawLine(QPointF(plot.left() - 3, py), QPointF(plot.left(), py));
            painter.drawText(QRectF(area.left(), py - lineHeight / 2.0, leftMargin - 6, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, numberText(y));
        }
    }

    // The variables, each clipped to its track's band.
    for (int v : drawn) {
        const Model::Variable var = m_model.variable(v);
        const Model::Track track = m_model.track(var.track);
        QRectF band = bands[var.track];
        if (band.height() < 2)
            continue;
        double scale = 0, offset = 0; // y = offset - value * scale
        double clampLo = -HUGE_VAL, clampHi = HUGE_VAL;
        if (var.digital) {
            const double laneHeight = band.height() / digitalCount[var.track];
            band = QRectF(band.left(), band.top() + lane[v] * laneHeight, band.width(), laneHeight);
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

        const Model::Series s = m_model.series(v);
        // One point before the span so the line enters from the left edge, one after for the right.
        const std::int64_t from = std::max(s.begin, s.lowerBound(left) - 1);
        const std::int64_t to = std::min(s.end, s.lowerBound(right) + 1);
        ColumnReducer reducer(var.digital ? int(Model::DrawSteps) : var.drawMode, scale, offset, clampLo, clampHi);
        const int lastColumn = plot.width();
        // The ring in at most two contiguous pieces, so the inner loop does no modulo.
        for (std::int64_t seq = from; seq < to;) {
            const std::int64_t offsetInRing = seq % s.capacity;
            const std::int64_t n = std::min(to - seq, s.capacity - offsetInRing);
            const Model::Point *p = &s.at(seq);
            for (const Model::Point *end = p + n; p != end; ++p) {
                if (std::isnan(p->value)) {
                    reducer.gap();
                    continue;
                }
                const double x = (p->time - left) * pixelsPerDay;
                const int column = x < 0 ? -1 : x >= lastColumn ? lastColumn : int(x);
                reducer.add(plot.left() + column, var.digital ? double(p->value != 0) : p->value);
            }
            seq += n;
        }

        painter.save();
        painter.setClipRect(band);
        painter.setPen(QPen(QColor(QRgb(var.colour)), 0));
        const bool dots = !var.digital && var.drawMode == Model::DrawPoints;
        reducer.finish([&](const QPolygon &run) {
            if (dots)
                painter.drawPoints(run);
            else if (run.size() == 1)
                painter.drawPoint(run.first());
            else
                painter.drawPolyline(run);
        });
        painter.restore();
    }

    painter.setPen(kFrame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    if (m_model.isPaused()) {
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

} // namespace rigwell::gui::monitor
