/*
 * Builds a set of page hooks in which every command is a placeholder. Each placeholder reports on
 * the status box that the named command is not available, so a Set button gives a visible answer
 * before the configuration installs its real actions.
 */
#include "gui/pages/page_hooks.h"

#include "core/state/status_box.h"

#include <QString>

namespace rigwell::gui {

namespace {
// The status box is captured by reference and the name by pointer. The box must outlive the hooks,
// and the name must outlive them too, which holds for the string literals passed here.
PageHooks::Action notYet(state::StatusBox &status, const char *name)
{
    return [&status, name] { status.reportNotAvailable(QLatin1String(name)); };
}
} // namespace

PageHooks PageHooks::standIns(state::StatusBox &status)
{
    PageHooks h;
    h.SetAllTCP = notYet(status, "SetAllTCP");
    h.SetAllMBRTU = notYet(status, "SetAllMBRTU");
    h.cmdCJC_Click = notYet(status, "cmdCJC_Click");
    h.cmdFilterSetting_Click = notYet(status, "cmdFilterSetting_Click");
    h.cmdSet3580_Click = notYet(status, "cmdSet3580_Click");
    h.cmdSet3580_Default_Click = notYet(status, "cmdSet3580_Default_Click");
    h.cmd34082Set_Click = notYet(status, "cmd34082Set_Click");
    h.cmdSet3590_Click = notYet(status, "cmdSet3590_Click");
    h.cmdSet3550DIONum_Click = notYet(status, "cmdSet3550DIONum_Click");
    h.cmdSet_34K_DI_Counter_Click = notYet(status, "cmdSet_34K_DI_Counter_Click");
    h.cmdSetDOPowerOnValue_Click = notYet(status, "cmdSetDOPowerOnValue_Click");
    h.cmdSetDOSafeValue_Click = notYet(status, "cmdSetDOSafeValue_Click");
    return h;
}

} // namespace rigwell::gui
