// The trend's strip chart as the trend window drives it: 50 channels (20 analog on track 0, 30
// digital on tracks 1 to 3), a 10-minute span already full, and a tick every 100 ms (of a
// simulated clock, so the ticks run back to back) that adds one point per channel and sets the
// chart time, as TrendScope::Timer1_Timer does, then lets the shown widget (offscreen) repaint.
//  - CPU per tick (this thread's CPU clock, so other load on the machine counts little): the mean
//    of each round of ticks, median over the rounds; at 10 Hz it must stay under 3 % of a core
//    (3 ms per tick). Paint time per tick is printed beside it.
//  - A whole repaint (resize, span or range change, clear) with every point in view and with the
//    last ten minutes is timed and printed, not gated: it is rare, and its CPU time swells with
//    the load of a shared machine more than a tick's.
//  - The pixels: channel 19 is a square wave between 25 and 75 (6 s each); every column of a
//    sample away from its edges must show the channel's colour at that level and not at the other,
//    and the picture scrolled tick by tick must equal one drawn whole from the same points.
// Exit code 1 on a miss.
//
//     strip_chart_bench [rounds]     (default 7 rounds of 150 ticks)

#include "common/smoke.h"
#include "core/monitor/strip_chart_model.h"
#include "gui/monitor/strip_chart_widget.h"

#include <QApplication>
#include <QImage>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using Model = rigwell::monitor::StripChartModel;
using rigwell::gui::monitor::StripChartWidget;

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kTick = 0.1 * kSecond;
constexpr int kTicksPerRound = 150;
constexpr double kTickTargetMs = 3.0;   // 3 % of a core at 10 Hz
constexpr QRgb kSquareColour = 0x0000C8;
constexpr int kSquare = 19; // the last analog channel, drawn over the others

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The widget with its paint time taken.
class TimedChart : public StripChartWidget
{
public:
    using StripChartWidget::StripChartWidget;
    double paintMs = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const double start = threadMs();
        StripChartWidget::paintEvent(event);
        paintMs += threadMs() - start;
        ++paints;
    }
};

double squareWave(double t) { return std::fmod(std::floor(t / kSecond / 6), 2) == 0 ? 25 : 75; }

class Trend
{
public:
    explicit Trend(Model &model) : m_model(model)
    {
        std::mt19937 random(7);
        for (int v = 0; v < Model::kVariableCount; ++v) {
            const bool digital = v >= 20;
            std::uint32_t colour = std::uint32_t(random()) & 0xFFFFFF;
            if (colour == kSquareColour)
                colour ^= 1;
            model.setColour(v, v == kSquare ? kSquareColour : colour);
            model.setTrack(v, digital ? 1 + v % 3 : 0);
            model.setDigital(v, digital);
            model.setDrawMode(v, Model::DrawLines);
        }
    }

    // One tick of the trend's timer.
    void tick()
    {
        m_time += kTick;
        ++m_count;
        for (int v = 0; v < Model::kVariableCount; ++v) {
            double value = 0;
            if (v == kSquare)
                value = squareWave(m_time);
            else if (v < 20)
                value = 50 + 40 * std::sin(m_count / (30.0 + v)) + m_noise(m_random);
            else
                value = double((m_count / (7 + v)) % 2);
            m_model.addPoint(v, m_time, value);
        }
        m_model.setChartTime(m_time);
    }
    double time() const { return m_time; }

private:
    Model &m_model;
    double m_time = 46370.5;
    long m_count = 0;
    std::mt19937 m_random{11};
    std::normal_distribution<double> m_noise{0.0, 2.0};
};

QImage picture(StripChartWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The square wave's columns: at every sample whose neighbours within 1.5 s hold the same level, the
// column shows the colour at that level's row (within a pixel) and not at the other level's row.
int wrongColumns(const QImage &image, const StripChartWidget &w, const Model &model, int &checked)
{
    const QRect plot = w.plotRect();
    const Model::Track track = model.track(0);
    const double bandTop = plot.top() + (1 - track.upperBound) * plot.height();
    const double bandBottom = plot.top() + (1 - track.lowerBound) * plot.height();
    const auto rowOf = [&](double v) {
        return int(std::lround(bandBottom - (v - track.yMin) / (track.yMax - track.yMin) * (bandBottom - bandTop)));
    };
    const auto inkNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            if ((image.pixel(x, y + dy) & 0xFFFFFF) == kSquareColour)
                return true;
        }
        return false;
    };
    const Model::Series s = model.series(kSquare);
    int wrong = 0;
    checked = 0;
    for (std::int64_t seq = s.begin; seq < s.end; ++seq) {
        const double t = s.at(seq).time;
        const int x = w.xOfChartTime(t);
        if (x <= plot.left() + 2 || x >= plot.right() - 1)
            continue;
        const double level = squareWave(t);
        if (squareWave(t - 1.5 * kSecond) != level || squareWave(t + 1.5 * kSecond) != level)
            continue;
        ++checked;
        const double other = level == 25 ? 75 : 25;
        if (!inkNear(x, rowOf(level)) || inkNear(x, rowOf(other)))
            ++wrong;
    }
    return wrong;
}

double medianWholePaintMs(Model &model, TimedChart &widget, int frames)
{
    std::vector<double> ms;
    for (int f = 0; f < frames + 2; ++f) {
        const double start = threadMs();
        model.setXSpanDays(model.xSpanDays()); // any change of the view draws it whole
        QCoreApplication::processEvents();
        widget.repaint();
        if (f >= 2)
            ms.push_back(threadMs() - start);
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : rigwell::bench::smokeOr(7, 1);
    const int wholeFrames = rigwell::bench::smokeOr(21, 1);

    Model model;
    Trend trend(model);
    TimedChart widget(model);
    widget.resize(1200, 600);
    widget.show();
    // Ten minutes of points before the measured ticks, so the view is full.
    for (int i = 0; i < 6000; ++i)
        trend.tick();
    QCoreApplication::processEvents();
    widget.repaint();

    std::vector<double> tickMs, paintMs;
    std::vector<double> eachTick;
    const int wholeBefore = widget.wholePaints();
    for (int round = 0; round < rounds; ++round) {
        const double cpuStart = threadMs();
        const double paintStart = widget.paintMs;
        for (int i = 0; i < kTicksPerRound; ++i) {
            const double start = threadMs();
            trend.tick();
            QCoreApplication::processEvents();
            eachTick.push_back(threadMs() - start);
        }
        tickMs.push_back((threadMs() - cpuStart) / kTicksPerRound);
        paintMs.push_back((widget.paintMs - paintStart) / kTicksPerRound);
    }
    const int wholeDuringTicks = widget.wholePaints() - wholeBefore;

    // What it drew.
    const QImage shown = picture(widget);
    StripChartWidget whole(model);
    whole.resize(widget.size());
    const QImage drawnWhole = picture(whole);
    const bool same = shown == drawnWhole;
    int checked = 0;
    const int wrong = wrongColumns(shown, widget, model, checked);
    const bool pixelsOk = same && checked > 200 && wrong == 0;

    // Whole repaints: all points in view, then the last ten minutes.
    const double tenMinutes = model.xSpanDays();
    model.setXSpanDays(model.bufferSize() * kTick);
    const double wholeAll = medianWholePaintMs(model, widget, wholeFrames);
    model.setXSpanDays(tenMinutes);
    const double wholeTen = medianWholePaintMs(model, widget, wholeFrames);

    std::sort(eachTick.begin(), eachTick.end());
    const double tick = median(tickMs);
    const bool tickOk = tick < kTickTargetMs;
    std::printf("strip_chart: 50 channels at 10 Hz, 10-minute span, %dx%d, %d rounds of %d ticks (CPU time)\n",
                widget.width(), widget.height(), rounds, kTicksPerRound);
    std::printf("  CPU per tick: median of round means %.3f ms (rounds %.3f-%.3f), %.2f %% of a core at 10 Hz "
                "(target < %.0f %%) %s\n",
                tick, *std::min_element(tickMs.begin(), tickMs.end()), *std::max_element(tickMs.begin(), tickMs.end()),
                tick / 100 * 100, kTickTargetMs / 100 * 100, tickOk ? "ok" : "MISS");
    std::printf("  single ticks: median %.3f ms, 95th percentile %.3f ms, worst %.3f ms\n", median(eachTick),
                eachTick[eachTick.size() * 95 / 100], eachTick.back());
    std::printf("  paint per tick: median of round means %.3f ms; pictures drawn whole during the ticks: %d\n",
                median(paintMs), wholeDuringTicks);
    std::printf("  whole repaint, median: all %d points of each channel in view %.2f ms, last 10 minutes %.2f ms\n",
                model.pointCount(0), wholeAll, wholeTen);
    std::printf("  pixels: square wave right in %d of %d sample columns; scrolled picture %s the whole paint %s\n",
                checked - wrong, checked, same ? "equals" : "DIFFERS FROM", pixelsOk ? "ok" : "MISS");
    return pixelsOk ? rigwell::bench::targetsStatus(tickOk) : 1;
}
