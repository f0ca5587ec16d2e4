// The module match and recovery progress windows: captions, the fixed-pitch font of the match
// tables, the texts they draw and the progress buffer's hidden last line.
#include "support/writable_state.h"
#include "gui/widgets/match_windows.h"

#include "main_window_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QImage>
#include <QPointer>

using namespace rigwell;
using files::matchRow;

using MatchWindows = rigwell::testing::MainWindowFixture;

namespace {
// Draws the window off screen, as a repaint would.
void render(QWidget &window)
{
    // The image takes the window's size, and rendering into it runs the paint code as a repaint
    // would, so a painting fault fails the test with nothing on screen.
    QImage image(window.size(), QImage::Format_ARGB32);
    window.render(&image);
}
} // namespace

TEST_F(MatchWindows, IoMatchComparesConfiguredAndDetectedModules)
{
    start(app::ControllerKind::EthernetSlot);
    state::ControllerState &s = rigwell::testing::writable(ctx());
    s.TotalSlot = 4;
    // Only slot 2 differs: 3556 is configured and 3560 is detected; slot 1 is empty on both sides.
    s.ModuleName = {"34017", "", "3556", "34017Z-SE"};
    s.RealModuleName = {"34017", "", "3560", "34017Z-SE"};
    gui::frmMoreInfo_IO_Match_3500E frm(s, &window());
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("More Information "));
    EXPECT_TRUE(QFontInfo(frm.font()).fixedPitch());
    // An empty first line, the column heading, then one row per slot from 0 to TotalSlot - 1, here
    // four rows.
    EXPECT_EQ(frm.lines(),
              QStringList({QString(), "           Module in Config     Module in Controller",
                           matchRow(0, "34017", "34017"), matchRow(1, "", ""), matchRow(2, "3556", "3560"),
                           matchRow(3, "34017Z-SE", "34017Z-SE")}));
    // Index 3 is slot 1's row (0 is empty, 1 the heading, 2 slot 0), so both of its empty names
    // are drawn as a dash.
    EXPECT_TRUE(frm.lines()[3].endsWith(QStringLiteral("              -                        -")));
    render(frm);
}

TEST_F(MatchWindows, ConfigMatchShowsTheLanguageTextsAndTheFileModules)
{
    start(app::ControllerKind::EthernetSlot);
    state::ControllerState &s = rigwell::testing::writable(ctx());
    s.TotalSlot = 4;
    s.ModuleName = {"34017", "", "34018", "3556"};
    state::PerSlot<QString> config = {"34017", "", "34017", "3556"};
    // Unlike the I/O match window, this one takes the whole context for its language texts, plus
    // the file's modules as a separate per-slot list.
    gui::frmMoreInfo_Config_Match_3500E frm(ctx(), config, &window());
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("More Information"));
    EXPECT_TRUE(QFontInfo(frm.font()).fixedPitch());
    const QStringList lines = frm.lines();
    // The stop message, the heading and one row for each of the four slots; lines[4] is slot 2,
    // where the file holds 34017 and the controller 34018.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Modules do not match. Recovering is stopped."));
    // The language file keeps no leading blanks of a value (profile rules); the heading still
    // stands over its columns.
    EXPECT_EQ(lines[1], QStringLiteral("           Module in Config File     Module in Controller"));
    EXPECT_EQ(lines[4], matchRow(2, "34017", "34018"));
    render(frm);
}

TEST_F(MatchWindows, RecoveryWindowShowsTwentyLinesAndRefusesTheTwentySecond)
{
    start(app::ControllerKind::EthernetSlot);
    QPointer<gui::frmMoreInfo_Recovery> frm = new gui::frmMoreInfo_Recovery(&window());
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Recover Info"));
    EXPECT_TRUE(frm->isWindow());
    frm->show();
    EXPECT_TRUE(frm->PrintInfo(3, "first"));
    EXPECT_TRUE(frm->PrintInfo(3, "second"));
    EXPECT_TRUE(frm->PrintInfo(20, "kept"));
    EXPECT_FALSE(frm->PrintInfo(21, "refused"));
    QStringList expected{QStringLiteral("Recover progress:")};
    for (int i = 0; i < 20; ++i)
        expected << (i == 3 ? QStringLiteral("second") : QString());
    EXPECT_EQ(frm->lines(), expected);
    EXPECT_EQ(frm->progress().line(20), QStringLiteral("kept"));
    render(*frm);
    // Closing unloads it.
    frm->close();
    // Closing posts a deferred delete; flushing those events deletes the window now, so the
    // QPointer is already null when checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frm.isNull());
}
