// The fitter of top-level windows: the frame, not the client, is put into the work area, and a
// frame the window manager reports late (with no event) fits the window again.
#include "gui/widgets/screen_fit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace rigwell;

namespace {

// A work area below a 40-pixel bar at the top of a 1920x1080 screen.
const QRect kArea(0, 40, 1920, 1040);

// Lets events and timers run for up to `ms`, until `done` holds.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

QRect framed(const QRect &client, int title, int border)
{
    return client.adjusted(-border, -title, border, border);
}

} // namespace

TEST(ScreenFit, TheFrameStandsInTheWorkArea)
{
    const struct {
        const char *name;
        QRect client;
        int title, border;
        QRect expected;
    } cases[] = {
        {"inside: left alone", QRect(100, 200, 800, 600), 30, 2, QRect(100, 200, 800, 600)},
        {"title bar under the top bar", QRect(100, 40, 800, 600), 30, 2, QRect(100, 70, 800, 600)},
        {"no frame known yet", QRect(100, 0, 800, 600), 0, 0, QRect(100, 40, 800, 600)},
        {"taller than the area", QRect(0, 60, 800, 1200), 30, 2, QRect(2, 70, 800, 1040 - 32)},
        {"off to the right and below", QRect(1500, 900, 800, 600), 30, 2, QRect(1918 - 800, 1078 - 600, 800, 600)},
        {"wider than the area", QRect(-50, 100, 2000, 300), 30, 2, QRect(2, 100, 1916, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect client = gui::fitClient(c.client, framed(c.client, c.title, c.border), kArea);
        EXPECT_EQ(client, c.expected);
        EXPECT_TRUE(kArea.contains(framed(client, c.title, c.border)));
    }
}

// A window manager that frames a window some time after it was shown and sends no event for it:
// the fitter finds the frame by itself and moves the title bar out from under the top bar.
TEST(ScreenFit, AFrameReportedLateWithoutAnEventIsFittedAgain)
{
    QWidget window;
    window.resize(400, 300);
    const QRect area = window.screen()->availableGeometry();
    std::atomic<bool> framedNow = false;
    gui::setFrameReader([&](const QWidget *w) {
        return framedNow ? framed(w->geometry(), 30, 2) : w->geometry();
    });
    window.move(area.left() + 10, area.top());
    window.show();
    waitFor([] { return false; }, 150);
    // Fitted while no frame was known: the title bar to come lies above the area.
    ASSERT_LT(framed(window.geometry(), 30, 2).top(), area.top()) << window.geometry().top();

    framedNow = true; // no event tells the window
    const bool fitted = waitFor([&] { return area.contains(framed(window.geometry(), 30, 2)); }, 1500);
    gui::setFrameReader({});
    EXPECT_TRUE(fitted) << window.geometry().top();
    EXPECT_EQ(window.geometry().top(), area.top() + 30);
}
