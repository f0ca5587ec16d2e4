#include "gui/link_serial/serial_link_view.h"

#include "core/app/core_context.h"
#include "gui/app/main_window.h"

namespace rigwell::gui {

SerialLinkView::SerialLinkView(CoreContext &ctx, MainWindow &window)
    : m_ctx(ctx), m_window(window)
{
    MainWindowHooks &h = m_window.hooks();
    h.isLinkOpen = [this, before = h.isLinkOpen] {
        return m_ctx.mbRTU.IsLinkOpen() || (before && before());
    };
}

} // namespace rigwell::gui
