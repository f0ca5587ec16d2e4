/*
 * Drives the main window through the fixture and checks its layout in twips: the fixed outer
 * height, where the toolbar's status frame and its text box land after the layout step, that a
 * minimized window skips that step until restored, that maximizing is undone, and that the
 * controller kind's panel is raised at the next Form_Resize. The helpers read positions in twips
 * so the expected numbers can be written as design values.
 */
#include "main_window_fixture.h"

#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/widgets/twips.h"
#include "gui/config/gateway_panel.h"

#include <QLabel>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

// The status frame's rectangle in twips and its text box's width, compared whole so one EXPECT_EQ
// covers both.
struct StatusPlace
{
    QRect frame;
    int boxWidth;
    bool operator==(const StatusPlace &) const = default;
};

StatusPlace statusPlace(gui::MainWindow &w)
{
    return {gui::twipsRect(w.toolbar().fmeStatus()), gui::twipsRect(w.toolbar().txtStatus()).width()};
}

int exitButtonRightTwips(gui::MainWindow &w)
{
    const QRect px = w.toolbar().button(gui::MainToolbar::kExit)->geometry();
    // Right edge of the Exit button (x plus width), converted from pixels to twips; the status
    // frame's place is measured from it.
    return int(gui::pixelsToTwips(&w, px.x() + px.width()));
}

} // namespace

using Layout = MainWindowFixture;

TEST_F(Layout, HeightIsFixedToTheAreasWhateverTheUserDrags)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    // 9520 twips converted vertically is the expected outer height; the later resize to 200 px
    // must leave it unchanged.
    const int height = gui::twipsToPixels(&w, 9520, Qt::Vertical);
    // The height is the window's outer height, frame included.
    EXPECT_EQ(w.frameGeometry().height(), height);
    w.resize(w.width() + 40, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().height(), height);
}

TEST_F(Layout, StatusFrameSitsRightOfTheExitButtonWithinTheAreas)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    const StatusPlace place = statusPlace(w);
    // The frame starts at least 29 twips past the Exit button's right edge.
    EXPECT_GE(place.frame.left(), exitButtonRightTwips(w) + 29);
    // Measured from the Exit button, within fmeRangeCode width + fmeController width + 800, or
    // narrowed to fit it (a short toolbar leaves the frame at its design place).
    EXPECT_LE(exitButtonRightTwips(w) + 29 + place.frame.width() + 400, 7185 + 4650 + 800 + 2);
    // The text box is always 300 twips narrower than its frame.
    EXPECT_EQ(place.boxWidth, place.frame.width() - 300);

    // A second run of the layout step must leave the frame and box exactly where the first put
    // them.
    w.Form_Resize();
    EXPECT_EQ(statusPlace(w), place);
}

TEST_F(Layout, MinimizedDoesNothingAndTheRestoreRunsTheStep)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    const StatusPlace place = statusPlace(w);
    // Put the frame back at its design place, as a fresh layout would find it.
    gui::placeTwips(w.toolbar().fmeStatus(), 8085, 0, 4275, 735);
    gui::placeTwips(w.toolbar().txtStatus(), 120, 240, 3975, 360);
    w.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    // While minimized, Form_Resize must leave the frame at its design place; only the restore,
    // through the event loop, moves it back to the place measured before.
    w.Form_Resize();
    EXPECT_EQ(gui::twipsRect(w.toolbar().fmeStatus()), QRect(8085, 0, 4275, 735));

    w.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(statusPlace(w), place);
}

TEST_F(Layout, MaximizingLeavesTheWindowAtItsSize)
{
    start(ControllerKind::EthernetSlot);
    gui::MainWindow &w = window();
    const QSize size = w.size();
    ASSERT_GT(size.height(), 0);
    w.setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // After the events run, the window must have left the maximized state and kept its height.
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.height(), size.height());
}

TEST_F(Layout, KindPanelComesToTheFrontAtTheNextResize)
{
    start(ControllerKind::Gateway);
    gui::MainWindow &w = window();
    QWidget *central = w.centralArea();
    // Stacking is read as the index among the central area's children: Qt moves a raised widget to
    // the end of that list, so a higher index is drawn in front.
    auto zOf = [central](QWidget *child) { return central->children().indexOf(child); };
    EXPECT_GT(zOf(&w.fme4988E()), zOf(&w.fme3500E()));
    EXPECT_GT(zOf(&w.controllerFrame()), zOf(&w.fme4988E()));

    // Switching the session to "MBTCP_3E" must make the next Form_Resize show fme3500E and raise
    // it above fme4988E, with the controller frame still in front of both.
    ctx().session.ControllerType = QStringLiteral("MBTCP_3E");
    w.Form_Resize();
    EXPECT_TRUE(w.fme3500E().isVisible());
    EXPECT_GT(zOf(&w.fme3500E()), zOf(&w.fme4988E()));
    EXPECT_GT(zOf(&w.controllerFrame()), zOf(&w.fme3500E()));
}
