#include "gui/link_serial/serial_link_view.h"

#include "core/app/core_context.h"
#include "gui/app/main_window.h"
#include "gui/link_serial/search_dialog.h"

namespace rigwell::gui {

SerialLinkView::SerialLinkView(CoreContext &ctx, MainWindow &window)
    : m_ctx(ctx), m_window(window)
{
    MainWindowHooks &h = m_window.hooks();
    h.isLinkOpen = [this, before = h.isLinkOpen] {
        return m_ctx.mbRTU.IsLinkOpen() || (before && before());
    };
}

SerialLinkView::~SerialLinkView()
{
    // The search uses the window's hooks, which the subsystems ending with this view fill.
    delete m_stationSearch.data();
}

void SerialLinkView::showStationSearch()
{
    if (!m_stationSearch || !m_stationSearch->isVisible()) {
        // The search scans the port chosen in the list: the list as the ports stand now.
        m_window.refreshCOMPortList();
        m_stationSearch = new frmSearch(m_ctx, m_window);
    }
    m_stationSearch->show();
    m_stationSearch->raise();
    m_stationSearch->activateWindow();
}

frmSearch *SerialLinkView::stationSearch() const
{
    return m_stationSearch;
}

} // namespace rigwell::gui
