/*
 * Builds the empty frame for a slot without settings, and raises it in front when built.
 */
#include "gui/pages/no_module_page.h"

#include "gui/widgets/page_widgets.h"

#include <QGroupBox>

namespace rigwell::gui {

NoModulePage::NoModulePage(QWidget *panel)
    : m_page(addPageFrame(panel, QStringLiteral("fmeNoModule"),
                          QStringLiteral("No settings for this slot")))
{
}

void NoModulePage::build() const
{
    m_page->raise();
}

} // namespace rigwell::gui
