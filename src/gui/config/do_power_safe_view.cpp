/*
 * Connects the DO power-on and safe Set buttons to DOPowerSafe. Both hooks run the same method,
 * which holds the busy lock while it passes the current slot's Tag and the state of both rows of
 * tick boxes. Each box gives a ticked value and a separate unknown flag for a partly checked
 * state.
 */
#include "gui/config/do_power_safe_view.h"

#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/widgets/busy_lock.h"

#include "core/state/controller_state.h"

#include <QCheckBox>

namespace rigwell::gui {

DOPowerSafeView::DOPowerSafeView(ModulePages &pages, const SlotPanel &slotPanel, BusyLock &busy,
                                 const state::SessionState &session, config::DOPowerSafe &core)
    : m_pages(pages), m_slotPanel(slotPanel), m_busy(busy), m_session(session), m_core(core)
{
    PageHooks &hooks = m_pages.hooks();
    // The two hooks differ only in the index they pass, and the method ignores it: both send both
    // rows.
    hooks.cmdSetDOPowerOnValue_Click = [this] { cmdSetDOPowerOnSafe_Click(0); };
    hooks.cmdSetDOSafeValue_Click = [this] { cmdSetDOPowerOnSafe_Click(1); };
}

void DOPowerSafeView::cmdSetDOPowerOnSafe_Click(int)
{
    // The busy lock is held until the core call returns.
    const BusyGuard guard(m_busy);
    m_core.cmdSetDOPowerOnSafe_Click(m_slotPanel.Tag(m_session.CurrentSlot), boxes());
}

config::DOBoxes DOPowerSafeView::boxes() const
{
    const DigitalPages &page = m_pages.digital();
    config::DOBoxes b;
    for (int i = 0; i < config::DOBoxes::kBoxes; ++i) {
        // isChecked is false for a partly checked box, so an unknown box is sent as unticked and
        // marked by its unknown flag.
        b.powerOn[std::size_t(i)] = page.chkDOPowerOn(i)->isChecked();
        b.safe[std::size_t(i)] = page.chkDOSafe(i)->isChecked();
        // Partly checked: the box shows an unknown value (a box without a channel is cleared).
        b.powerOnUnknown[std::size_t(i)] = page.chkDOPowerOn(i)->checkState() == Qt::PartiallyChecked;
        b.safeUnknown[std::size_t(i)] = page.chkDOSafe(i)->checkState() == Qt::PartiallyChecked;
    }
    return b;
}

} // namespace rigwell::gui
