/*
 * Tests `Form_Resize`, a pure computation from a `LayoutInput` of design sizes to a
 * `WindowLayout`. `designSizes` builds the window's sizes with the Exit button's right edge as the
 * varying input. `after` feeds one run's status frame results back in, to show that a second run
 * is stable. The window height is the sum of the export, toolbar and controller frame heights plus
 * 1300: 3255 + 855 + 4110 + 1300 = 9520.
 */
#include "core/app/main_layout.h"

#include <gtest/gtest.h>

using namespace rigwell::app;

namespace {

// The window's design sizes, with a toolbar whose Exit button ends at `exitRight`.
LayoutInput designSizes(double exitRight, const char *type = "MBTCP_3E")
{
    LayoutInput in;
    in.controllerType = QString::fromLatin1(type);
    in.toolbarHeight = 855;
    in.fmeControllerHeight = 4110;
    in.fmeControllerWidth = 4650;
    in.sstExportHeight = 3255;
    in.fmeRangeCodeWidth = 7185;
    // The button's left is derived so that left plus width lands exactly on `exitRight`.
    in.exitButtonLeft = exitRight - 600;
    in.exitButtonWidth = 600;
    in.fmeStatusLeft = 8085;
    in.fmeStatusWidth = 4275;
    in.txtStatusWidth = 3975;
    return in;
}

LayoutInput after(LayoutInput in, const WindowLayout &out)
{
    in.fmeStatusLeft = out.fmeStatusLeft;
    in.fmeStatusWidth = out.fmeStatusWidth;
    in.txtStatusWidth = out.txtStatusWidth;
    return in;
}

} // namespace

TEST(FormResize, ExitButtonEndingAt8200MovesAndNarrowsTheStatusFrame)
{
    const WindowLayout out = Form_Resize(designSizes(8200));
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.windowHeight, 9520);
    // The frame's left becomes the button's right edge plus 30: 8200 + 30 = 8230. The text box
    // width stays 300 less than the frame's (4005 − 300 = 3705).
    EXPECT_EQ(out.fmeStatusLeft, 8230);
    EXPECT_EQ(out.fmeStatusWidth, 4005);
    EXPECT_EQ(out.txtStatusWidth, 3705);
}

TEST(FormResize, SecondRunWithTheSameSizesChangesNothing)
{
    const LayoutInput first = designSizes(8200);
    const LayoutInput second = after(first, Form_Resize(first));
    const WindowLayout out = Form_Resize(second);
    EXPECT_EQ(out.fmeStatusLeft, 8230);
    EXPECT_EQ(out.fmeStatusWidth, 4005);
    EXPECT_EQ(out.txtStatusWidth, 3705);
}

TEST(FormResize, StatusFrameIsNeverMovedLeftNorWidened)
{
    // A short toolbar: the frame stays where it is, at its width.
    const WindowLayout out = Form_Resize(designSizes(5000));
    // With the button ending at 5000, the frame's left and widths come back exactly as given:
    // 8085, 4275 and 3975.
    EXPECT_EQ(out.fmeStatusLeft, 8085);
    EXPECT_EQ(out.fmeStatusWidth, 4275);
    EXPECT_EQ(out.txtStatusWidth, 3975);
}

TEST(FormResize, HeightFollowsTheAreasOnly)
{
    LayoutInput in = designSizes(8200);
    in.sstExportHeight = 3000;
    EXPECT_EQ(Form_Resize(in).windowHeight, 3000 + 855 + 4110 + 1300);
}

TEST(FormResize, MinimizedDoesNothing)
{
    LayoutInput in = designSizes(8200);
    in.minimized = true;
    const WindowLayout out = Form_Resize(in);
    // Nothing is computed when minimized, and no panel is brought forward.
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.panel, PanelInFront::Unchanged);
}

TEST(FormResize, KindChoosesThePanelInFront)
{
    const struct
    {
        const char *type;
        PanelInFront panel;
    } cases[] = {{"MBTCP_4E", PanelInFront::Gateway},
                 {"MBTCP_3E", PanelInFront::SlotController},
                 {"", PanelInFront::Unchanged},
                 {"mbtcp_3e", PanelInFront::Unchanged}};
    for (const auto &c : cases)
        EXPECT_EQ(Form_Resize(designSizes(8200, c.type)).panel, c.panel) << c.type;
}

TEST(FormResize, FractionalButtonEdgeRoundsToWholeTwips)
{
    // x = width + left + 30 taken as an integer, halves to even: 8199.5 + 30 gives 8230 (even).
    LayoutInput in = designSizes(8199.5);
    EXPECT_EQ(Form_Resize(in).fmeStatusLeft, 8230);
    in = designSizes(8200.5);
    EXPECT_EQ(Form_Resize(in).fmeStatusLeft, 8230);
}
