#pragma once

#include "core/config/module_refresh.h"

#include <functional>

class QPushButton;

namespace rigwell::gui {

class BusyLock;

// The refresh and identity-check buttons of the controller frame (cmdRefresh_3500E and
// cmdMoreInfo_IO_Match_3500E). Both run inside the busy lock; the identity window
// (frmMoreInfo_IO_Match_3500E, shown modally by `showIdentityWindow`) comes once the lock is off.
class ModuleRefreshView
{
public:
    ModuleRefreshView(QPushButton *cmdRefresh_3500E, QPushButton *cmdMoreInfo_IO_Match_3500E, BusyLock &busy,
                      config::ModuleRefresh &core, std::function<void()> showIdentityWindow);

    void cmdMoreInfo_IO_Match_3500E_Click();
    void cmdRefresh_3500E_Click();

private:
    BusyLock &m_busy;
    config::ModuleRefresh &m_core;
    std::function<void()> m_showIdentityWindow;
};

} // namespace rigwell::gui
