/*
 * Wires the refresh and identity-check buttons to config::ModuleRefresh. Each click first asks
 * app::startFlow for its named flow and returns at once when none is granted. The core call then
 * runs under a BusyGuard on the shared busy lock.
 */
#include "gui/config/module_refresh_view.h"

#include "core/app/core_context.h"

#include "gui/widgets/busy_lock.h"
#include "gui/widgets/match_windows.h"

#include <QPushButton>

namespace rigwell::gui {

ModuleRefreshView::ModuleRefreshView(CoreContext &ctx, QPushButton *cmdRefresh_3500E, QPushButton *cmdMoreInfo_IO_Match_3500E,
                                     BusyLock &busy, config::ModuleRefresh &core, const state::ControllerState &state,
                                     QWidget *dialogParent, const RunModal &runModal)
    : m_ctx(ctx), m_busy(busy), m_core(core), m_state(state), m_dialogParent(dialogParent), m_runModal(runModal)
{
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    QObject::connect(cmdRefresh_3500E, &QPushButton::clicked, cmdRefresh_3500E, [this] { cmdRefresh_3500E_Click(); });
    QObject::connect(cmdMoreInfo_IO_Match_3500E, &QPushButton::clicked, cmdMoreInfo_IO_Match_3500E,
                     [this] { cmdMoreInfo_IO_Match_3500E_Click(); });
}

void ModuleRefreshView::cmdMoreInfo_IO_Match_3500E_Click()
{
    bool show = false;
    {
        const auto flow = app::startFlow(m_ctx, app::flow_name::kIdentityCheck);
        if (!flow)
            return;
        const BusyGuard guard(m_busy);
        show = m_core.cmdMoreInfo_IO_Match_3500E_Click();
    }
    if (!show || !m_runModal)
        return;
    // The window is shown only if the core call asked for it and a modal runner is set.
    frmMoreInfo_IO_Match_3500E identity(m_state, m_dialogParent);
    m_runModal(identity);
}

void ModuleRefreshView::cmdRefresh_3500E_Click()
{
    const auto flow = app::startFlow(m_ctx, app::flow_name::kRefresh);
    if (!flow)
        return;
    const BusyGuard guard(m_busy);
    m_core.cmdRefresh_3500E_Click();
}

} // namespace rigwell::gui
