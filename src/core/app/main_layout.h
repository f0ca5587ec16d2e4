#pragma once

#include <QString>

namespace rigwell::app {

// Lengths of the main window in twips (1/1440 inch), the unit its layout is given in.
inline constexpr int kTwipsPerInch = 1440;

// What the layout step reads: the current sizes of the window's areas.
struct LayoutInput
{
    bool minimized = false;
    QString controllerType;
    int toolbarHeight = 0;
    int fmeControllerHeight = 0;
    int fmeControllerWidth = 0;
    int sstExportHeight = 0;
    int fmeRangeCodeWidth = 0;
    double exitButtonLeft = 0;  // the toolbar's 17th button
    double exitButtonWidth = 0;
    int fmeStatusLeft = 0;
    int fmeStatusWidth = 0;
    int txtStatusWidth = 0;
};

enum class PanelInFront { Unchanged, Gateway, SlotController };

// What the layout step sets. When `ran` is false (minimized) nothing is to be changed.
struct WindowLayout
{
    bool ran = false;
    PanelInFront panel = PanelInFront::Unchanged;
    int windowHeight = 0;
    int fmeStatusLeft = 0;
    int fmeStatusWidth = 0;
    int txtStatusWidth = 0;
};

// The main window's layout step (Form_Resize): the kind's panel in front, the window height fixed
// to its areas, and the status frame moved clear of the Exit button and narrowed to stay within
// the areas below. It never moves the status frame left or widens it.
WindowLayout Form_Resize(const LayoutInput &in);

} // namespace rigwell::app
