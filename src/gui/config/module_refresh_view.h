#pragma once

#include "core/config/module_refresh.h"
#include "core/state/controller_state.h"

#include <functional>

class QDialog;
class QPushButton;
class QWidget;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class BusyLock;

// The refresh and identity-check buttons of the controller frame (cmdRefresh_3500E and
// cmdMoreInfo_IO_Match_3500E). Both run inside the busy lock; the identity window
// (frmMoreInfo_IO_Match_3500E, parented to `dialogParent`) comes once the lock is off, through
// the window's modal run `runModal` (read at each showing; empty shows nothing).
class ModuleRefreshView
{
public:
    using RunModal = std::function<void(QDialog &)>;
    ModuleRefreshView(CoreContext &ctx, QPushButton *cmdRefresh_3500E, QPushButton *cmdMoreInfo_IO_Match_3500E, BusyLock &busy,
                      config::ModuleRefresh &core, const state::ControllerState &state, QWidget *dialogParent,
                      const RunModal &runModal);

    void cmdMoreInfo_IO_Match_3500E_Click();
    void cmdRefresh_3500E_Click();

private:
    CoreContext &m_ctx;
    BusyLock &m_busy;
    config::ModuleRefresh &m_core;
    const state::ControllerState &m_state;
    QWidget *m_dialogParent;
    const RunModal &m_runModal;
};

} // namespace rigwell::gui
