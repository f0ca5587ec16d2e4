#include "gui/config/module_refresh_view.h"

#include "gui/widgets/busy_lock.h"

#include <QPushButton>

namespace rigwell::gui {

ModuleRefreshView::ModuleRefreshView(QPushButton *cmdRefresh_3500E, QPushButton *cmdMoreInfo_IO_Match_3500E,
                                     BusyLock &busy, config::ModuleRefresh &core,
                                     std::function<void()> showIdentityWindow)
    : m_busy(busy), m_core(core), m_showIdentityWindow(std::move(showIdentityWindow))
{
    QObject::connect(cmdRefresh_3500E, &QPushButton::clicked, cmdRefresh_3500E, [this] { cmdRefresh_3500E_Click(); });
    QObject::connect(cmdMoreInfo_IO_Match_3500E, &QPushButton::clicked, cmdMoreInfo_IO_Match_3500E,
                     [this] { cmdMoreInfo_IO_Match_3500E_Click(); });
}

void ModuleRefreshView::cmdMoreInfo_IO_Match_3500E_Click()
{
    bool show = false;
    {
        const BusyGuard guard(m_busy);
        show = m_core.cmdMoreInfo_IO_Match_3500E_Click();
    }
    if (show && m_showIdentityWindow)
        m_showIdentityWindow();
}

void ModuleRefreshView::cmdRefresh_3500E_Click()
{
    const BusyGuard guard(m_busy);
    m_core.cmdRefresh_3500E_Click();
}

} // namespace rigwell::gui
