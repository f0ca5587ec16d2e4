/*
 * Computes the main window's layout from the current sizes of its areas and returns it for the
 * caller to apply. It picks the panel for the controller kind, fixes the window height and moves
 * the status frame clear of the Exit button.
 */
#include "core/app/main_layout.h"

#include "core/state/controller_state.h"

#include <cmath>

namespace rigwell::app {

namespace {
// Whole twips, halves to the even neighbour.
int wholeTwips(double value) { return static_cast<int>(std::nearbyint(value)); }
} // namespace

WindowLayout Form_Resize(const LayoutInput &in)
{
    WindowLayout out;
    if (in.minimized)
        return out;
    out.ran = true;

    if (in.controllerType == state::kTypeGateway)
        out.panel = PanelInFront::Gateway;
    else if (in.controllerType == state::kTypeSlotController)
        out.panel = PanelInFront::SlotController;

    out.windowHeight = in.sstExportHeight + in.toolbarHeight + in.fmeControllerHeight + 1300;

    out.fmeStatusLeft = in.fmeStatusLeft;
    out.fmeStatusWidth = in.fmeStatusWidth;
    out.txtStatusWidth = in.txtStatusWidth;

    const int x = wholeTwips(in.exitButtonWidth + in.exitButtonLeft + 30);
    if (out.fmeStatusLeft < x)
        out.fmeStatusLeft = x;

    const int limit = in.fmeRangeCodeWidth + in.fmeControllerWidth + 800;
    const int need = x + out.fmeStatusWidth + 400;
    // With range-code width 3000 and controller width 4000, limit is 7800. With x 5000 and status
    // width 3000, need is 8400, so the frame narrows by 600 to 2400 and the text to 2100.
    if (limit < need) {
        out.fmeStatusWidth -= need - limit;
        out.txtStatusWidth = out.fmeStatusWidth - 300;
    }
    return out;
}

} // namespace rigwell::app
