#pragma once

#include <functional>

namespace rigwell::gui {

// The commands of the module pages that send settings to the controller. They belong to the
// module configuration, which fills them once (ModulePages::hooks()); an empty entry does nothing.
struct PageHooks
{
    using Action = std::function<void()>;

    // Set All of the analog page, over the console or over the serial mailbox; called inside
    // the busy lock.
    Action SetAllTCP;
    Action SetAllMBRTU;

    Action cmdCJC_Click;               // frmCJC
    Action cmdFilterSetting_Click;     // AI filter
    Action cmdSet3580_Click;
    Action cmdSet3580_Default_Click;
    Action cmd34082Set_Click;
    Action cmdSet3590_Click;
    Action cmdSet3550DIONum_Click;
    Action cmdSet_34K_DI_Counter_Click;
    Action cmdSetDOPowerOnValue_Click;
    Action cmdSetDOSafeValue_Click;
};

} // namespace rigwell::gui
