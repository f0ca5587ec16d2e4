// Strip-chart paint benchmark: 50 variables (20 analog on track 0, 30 digital on tracks 1 to 3)
// with buffers of 10,000 points each, painted into an image the size of a trend window's chart.
// Two spans: all 10,000 points in view (the worst case) and the last ten minutes. Target: median
// frame under 16 ms in both; a miss makes the exit status non-zero.
//
//     strip_chart_bench [frames]     (default 60)

#include "core/monitor/strip_chart_model.h"
#include "gui/monitor/strip_chart_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using Model = rigwell::monitor::StripChartModel;
using rigwell::gui::monitor::StripChartWidget;

namespace {

constexpr double kTargetMs = 16.0;
constexpr int kPoints = 10000;
constexpr double kSecond = 1.0 / 86400.0;

void fill(Model &model)
{
    model.setBufferSize(kPoints);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double start = 46370.0;
    for (int v = 0; v < Model::kVariableCount; ++v) {
        const bool digital = v >= 20;
        model.setColour(v, std::uint32_t(random()) & 0xFFFFFF);
        model.setTrack(v, digital ? 1 + v % 3 : 0);
        model.setDigital(v, digital);
        model.setDrawMode(v, Model::DrawLines);
    }
    for (int i = 0; i < kPoints; ++i) {
        const double t = start + i * kSecond;
        for (int v = 0; v < Model::kVariableCount; ++v) {
            const double value = v >= 20 ? double((i / (7 + v)) % 2)
                                         : 50 + 40 * std::sin(i / (30.0 + v)) + noise(random);
            model.addPoint(v, t, value);
        }
        model.setChartTime(t);
    }
}

double medianFrameMs(StripChartWidget &widget, int frames)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int f = 0; f < frames + 3; ++f) {
        QElapsedTimer timer;
        timer.start();
        widget.render(&image);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        if (f >= 3) // the first frames warm caches and fonts
            ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    Model model;
    fill(model);
    StripChartWidget widget(model);
    widget.resize(1200, 600);

    struct Span { const char *name; double days; };
    const Span spans[] = {{"all 10000 points in view", kPoints * kSecond}, {"last 10 minutes", 600 * kSecond}};
    bool met = true;
    for (const Span &span : spans) {
        model.setXSpanDays(span.days);
        const double median = medianFrameMs(widget, frames);
        const bool ok = median < kTargetMs;
        met = met && ok;
        std::printf("strip_chart: 50 variables x %d points, %s, %dx%d: median %.2f ms per frame "
                    "(target < %.0f ms) %s\n",
                    kPoints, span.name, widget.width(), widget.height(), median, kTargetMs, ok ? "ok" : "MISSED");
    }
    return met ? 0 : 1;
}
