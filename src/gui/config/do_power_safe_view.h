#pragma once

#include "core/config/do_power_safe.h"
#include "core/state/controller_state.h"

namespace rigwell::state {
struct ControllerState;
}

namespace rigwell::gui {

class BusyLock;
class ModulePages;
class SlotPanel;

// The two Set buttons of the DO power-on and safe tabs: the page's ticks and the slot's model
// text handed to the core, inside the busy lock.
class DOPowerSafeView
{
public:
    // Takes the page hooks cmdSetDOPowerOnValue_Click and cmdSetDOSafeValue_Click.
    DOPowerSafeView(ModulePages &pages, const SlotPanel &slotPanel, BusyLock &busy,
                    const state::SessionState &session, config::DOPowerSafe &core);

    // `cmdSetDOPowerOnSafe_Click(Index)`: both indexes run the same sequence.
    void cmdSetDOPowerOnSafe_Click(int index);
    // What chkDOPowerOn(0..31) and chkDOSafe(0..31) hold.
    config::DOBoxes boxes() const;

private:
    ModulePages &m_pages;
    const SlotPanel &m_slotPanel;
    BusyLock &m_busy;
    const state::SessionState &m_session;
    config::DOPowerSafe &m_core;
};

} // namespace rigwell::gui
