// The painted strip chart, rendered offscreen: channels in their tracks and lanes, hidden ones
// left out, gaps, and the paused cue.
#include "gui/monitor/strip_chart_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

using rigwell::gui::monitor::StripChartWidget;
using Model = rigwell::monitor::StripChartModel;

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kNow = 46370.5; // 2026/12/14 12:00:00

const QRgb kAnalogA = 0x0000C8;
const QRgb kAnalogB = 0x00A000;
const QRgb kDigitalA = 0xC800C8;
const QRgb kDigitalB = 0x008080;
const QRgb kHidden = 0x804000;

// Where one colour was painted.
struct Ink
{
    int pixels = 0;
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    std::vector<int> rows; // distinct rows with ink
};

Ink inkOf(const QImage &image, QRgb colour, QRect within = {})
{
    Ink ink;
    const QRect area = within.isNull() ? image.rect() : within;
    std::vector<bool> row(image.height(), false);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != colour)
                continue;
            ++ink.pixels;
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            row[y] = true;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        if (row[y])
            ink.rows.push_back(y);
    }
    return ink;
}

// Two analog channels on track 0 and two digital ones on tracks 1 and 2, two minutes of a
// sample per second, and a hidden one; the X span is two minutes.
void fillDemo(Model &m)
{
    struct Channel { QRgb colour; int track; bool digital; };
    const Channel channels[] = {
        {kAnalogA, 0, false}, {kAnalogB, 0, false}, {kDigitalA, 1, true}, {kDigitalB, 2, true}, {kHidden, 0, false}};
    m.setXSpanDays(120 * kSecond);
    for (int v = 0; v < 5; ++v) {
        m.setColour(v, channels[v].colour);
        m.setTrack(v, channels[v].track);
        m.setDigital(v, channels[v].digital);
        m.setDrawMode(v, Model::DrawLines);
    }
    m.setVisible(4, false);
    for (int i = 0; i <= 120; ++i) {
        const double t = kNow - (120 - i) * kSecond;
        m.addPoint(0, t, 50 + 40 * std::sin(i / 10.0));
        m.addPoint(1, t, 20 + i / 4.0);
        m.addPoint(2, t, (i / 15) % 2);
        m.addPoint(3, t, (i / 7) % 2);
        m.addPoint(4, t, 60);
        m.setChartTime(t);
    }
}

QImage render(StripChartWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class StripChartWidgetTest : public ::testing::Test
{
protected:
    StripChartWidgetTest() { widget.resize(800, 420); }
    Model model;
    StripChartWidget widget{model};
};

} // namespace

TEST_F(StripChartWidgetTest, AnalogAndDigitalChannelsAppearInTheirTracksAndHiddenOnesDoNot)
{
    fillDemo(model);
    const QImage image = render(widget);
    // Bands as fractions of the plot: track 0 from the top down to 0.32, tracks 1 and 2 lanes below.
    const Ink a = inkOf(image, kAnalogA), b = inkOf(image, kAnalogB);
    const Ink dA = inkOf(image, kDigitalA), dB = inkOf(image, kDigitalB);
    ASSERT_GT(a.pixels, 100);
    ASSERT_GT(b.pixels, 100);
    ASSERT_GT(dA.pixels, 50);
    ASSERT_GT(dB.pixels, 50);
    EXPECT_EQ(inkOf(image, kHidden).pixels, 0);

    // Analog above the digital lanes, lane of track 1 above that of track 2.
    EXPECT_LT(a.bottom, dA.top);
    EXPECT_LT(b.bottom, dA.top);
    EXPECT_LT(dA.bottom, dB.top);
    // The sine spans most of its band; the ramp rises to the right.
    EXPECT_GT(a.bottom - a.top, image.height() / 4);
    EXPECT_LT(inkOf(image, kAnalogB, QRect(b.right - 5, 0, 6, image.height())).top,
              inkOf(image, kAnalogB, QRect(b.left, 0, 6, image.height())).top);
    // Digital steps: long runs on the lane's two levels, only the edges' single pixels between.
    for (const auto &[d, colour] : {std::pair{dA, kDigitalA}, std::pair{dB, kDigitalB}}) {
        ASSERT_GT(d.bottom - d.top, 3);
        for (int y : {d.top, d.bottom})
            EXPECT_GT(inkOf(image, colour, QRect(0, y, image.width(), 1)).pixels, 150) << y;
        for (int y = d.top + 1; y < d.bottom; ++y)
            EXPECT_LE(inkOf(image, colour, QRect(0, y, image.width(), 1)).pixels, 20) << y;
    }
    // The line reaches from near the left edge of the plot to "now" at its right edge.
    EXPECT_GT(a.right - a.left, image.width() * 3 / 4);
}

TEST_F(StripChartWidgetTest, AGapBreaksTheLine)
{
    fillDemo(model);
    for (int v = 1; v < 5; ++v)
        model.setVisible(v, false);
    model.clearData();
    for (int i = 0; i <= 120; ++i) {
        const double t = kNow - (120 - i) * kSecond;
        model.addPoint(0, t, (i >= 50 && i < 70) ? std::nan("") : 50.0);
    }
    const QImage gapped = render(widget);
    const Ink after = inkOf(gapped, kAnalogA);
    ASSERT_GT(after.pixels, 100);
    // The middle sixth of the plot holds no ink of the channel.
    const int mid = (after.left + after.right) / 2;
    EXPECT_EQ(inkOf(gapped, kAnalogA, QRect(mid - 20, 0, 40, gapped.height())).pixels, 0);
}

TEST_F(StripChartWidgetTest, PausedShowsItsCueAndHoldsTheViewUntilContinue)
{
    fillDemo(model);
    const QImage running = render(widget);
    EXPECT_EQ(inkOf(running, StripChartWidget::pausedCueColour().rgb() & 0xFFFFFF).pixels, 0);

    model.setPaused(true);
    const QRgb late = 0xE00000;
    model.setColour(6, late);
    for (int i = 1; i <= 60; ++i) {
        model.addPoint(6, kNow + i * kSecond, 50);
        model.setChartTime(kNow + i * kSecond);
    }
    const QImage paused = render(widget);
    EXPECT_GT(inkOf(paused, StripChartWidget::pausedCueColour().rgb() & 0xFFFFFF).pixels, 100);
    EXPECT_EQ(inkOf(paused, late).pixels, 0) << "points collected while paused wait for Continue";

    model.setPaused(false);
    const QImage resumed = render(widget);
    EXPECT_EQ(inkOf(resumed, StripChartWidget::pausedCueColour().rgb() & 0xFFFFFF).pixels, 0);
    EXPECT_GT(inkOf(resumed, late).pixels, 50);
}

// A picture for a manual look (set RIGWELL_SCREENSHOT_DIR); it is written whenever asked for.
TEST_F(StripChartWidgetTest, ScreenshotOfTwoAnalogAndTwoDigitalChannels)
{
    fillDemo(model);
    const QImage image = render(widget);
    ASSERT_FALSE(image.isNull());
    // The time and date lines under the plot: dark text across the width.
    int textPixels = 0, textLeft = image.width(), textRight = 0;
    for (int y = image.height() - 30; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                ++textPixels;
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
            }
        }
    }
    EXPECT_GT(textPixels, 300);
    EXPECT_GT(textRight - textLeft, image.width() * 3 / 4);
    if (const QByteArray dir = qgetenv("RIGWELL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        ASSERT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("strip_chart.png"))));
    }
}

TEST_F(StripChartWidgetTest, DegenerateYRangesStillDrawTheAnalogChannelInItsTrack)
{
    struct Case { double yMin, yMax; };
    const Case cases[] = {{50, 50}, {100, 0}, {50, 50 + 1e-300}, {-1e308, 1e308}, {1e20, 1e20}};
    fillDemo(model);
    model.setVisible(1, false); // flattened, it would cover the other line
    const Ink lane = inkOf(render(widget), kDigitalA);
    for (const Case &c : cases) {
        model.setYMin(0, c.yMin);
        model.setYMax(0, c.yMax);
        model.setRangeMin(0, std::min(c.yMin, c.yMax));
        model.setRangeMax(0, std::max(c.yMin, c.yMax));
        const Ink a = inkOf(render(widget), kAnalogA);
        EXPECT_GT(a.pixels, 0) << c.yMin << " " << c.yMax;
        EXPECT_LT(a.bottom, lane.top) << c.yMin << " " << c.yMax;
    }
}

// A shown chart that gains points tick by tick scrolls its picture and draws only what changed;
// at every step it must show what a chart drawn whole from the same model shows. Cases: dense and
// sparse lines, a gap, digital lanes, dots, a line from long before the view, and a buffer so
// small that points leave it while in view.
TEST(StripChartScrollingTest, TickByTickShowsWhatAWholePaintShows)
{
    struct Case { const char *name; int bufferSize; double spanSeconds; };
    const Case cases[] = {{"ten minutes", 10000, 600}, {"short span", 10000, 30}, {"small buffer", 150, 60}};
    for (const Case &c : cases) {
        Model model;
        model.setBufferSize(c.bufferSize);
        model.setXSpanDays(c.spanSeconds * kSecond);
        struct Channel { QRgb colour; int track; bool digital; int mode; int everyTicks; };
        const Channel channels[] = {{kAnalogA, 0, false, Model::DrawLines, 1}, {kAnalogB, 0, false, Model::DrawLines, 37},
                                    {kDigitalA, 1, true, Model::DrawLines, 1}, {kDigitalB, 2, true, Model::DrawLines, 3},
                                    {kHidden, 0, false, Model::DrawPoints, 2}};
        for (int v = 0; v < 5; ++v) {
            model.setColour(v, channels[v].colour);
            model.setTrack(v, channels[v].track);
            model.setDigital(v, channels[v].digital);
            model.setDrawMode(v, channels[v].mode);
        }
        StripChartWidget shown(model);
        shown.resize(700, 380);
        shown.show();
        double t = kNow;
        const auto tick = [&](int i) {
            t += 0.1 * kSecond;
            for (int v = 0; v < 5; ++v) {
                if (i % channels[v].everyTicks != 0)
                    continue;
                double value = 50 + 45 * std::sin(i / (7.0 + 5 * v));
                if (channels[v].digital)
                    value = (i / (11 + v)) % 2;
                if (v == 0 && i % 90 >= 80)
                    value = std::nan(""); // a gap
                model.addPoint(v, t, value);
            }
            model.setChartTime(t);
        };
        // A point long before the view, then a steady stream.
        model.addPoint(1, t - c.spanSeconds * 3 * kSecond, 10);
        for (int i = 0; i < 200; ++i)
            tick(i);
        QCoreApplication::processEvents();
        const int wholeBefore = shown.wholePaints();
        for (int i = 200; i < 1400; ++i) {
            tick(i);
            QCoreApplication::processEvents();
            if (i % 97 != 0)
                continue;
            StripChartWidget whole(model);
            whole.resize(shown.size());
            ASSERT_EQ(render(shown), render(whole)) << c.name << " at tick " << i;
        }
        if (c.bufferSize > 1000) {
            EXPECT_EQ(shown.wholePaints(), wholeBefore) << c.name << ": ticks scroll the picture";
        }
        // The newest point is drawn in the plot's last column.
        EXPECT_EQ(shown.xOfChartTime(t), shown.plotRect().right() - 1) << c.name;
    }
}
