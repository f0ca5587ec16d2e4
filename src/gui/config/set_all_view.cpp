/*
 * Links the analog page to config::SetAll. The page's TCP and Modbus RTU hooks start a Set All
 * with a snapshot of the page's rows and boxes. The AO values that core refills are written back
 * into the page's power-on and safe boxes.
 */
#include "gui/config/set_all_view.h"

#include "core/app/core_context.h"

#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace rigwell::gui {

namespace {
// The control's own Visible flag, whichever tab it sits on and whether the window is shown.
bool shown(const QWidget *w)
{
    return w->isVisibleTo(w->parentWidget());
}
} // namespace

SetAllView::SetAllView(CoreContext &ctx, config::SetAll &setAll, ModulePages &pages, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_setAll(setAll), m_page(pages.analog())
{
    // The false/true argument selects the TCP or the serial (Modbus RTU) path inside
    // SetAll::start.
    pages.hooks().SetAllTCP = [this] { run(false); };
    pages.hooks().SetAllMBRTU = [this] { run(true); };
    connect(&m_setAll, &config::SetAll::aoBoxesShown, this,
            [this](int channel, const QString &powerOn, const QString &safe) {
                // Channels outside 0 to kAoRows - 1 are dropped, so a bad index never reaches the
                // page's box accessors.
                if (channel < 0 || channel >= pages::kAoRows)
                    return;
                m_page.txtAOPowerOn(channel)->setText(powerOn);
                m_page.txtAOSafe(channel)->setText(safe);
            });
}

void SetAllView::run(bool serial)
{
    m_setAll.start(serial, pageInput());
}

config::SetAllPage SetAllView::pageInput() const
{
    config::SetAllPage in;
    for (int row = 0; row < pages::kRangeRows; ++row) {
        const auto i = std::size_t(row);
        in.rangeShown[i] = shown(m_page.cboRangeCode(row));
        in.offsetShown[i] = shown(m_page.updownAIO_Offset(row));
        // cleanText gives the spin box's text without its prefix or suffix.
        in.offsetText[i] = m_page.updownAIO_Offset(row)->cleanText();
    }
    // One visibility flag covers all AO rows and is taken from row 0's power-on box.
    in.aoPowerOnShown = shown(m_page.txtAOPowerOn(0));
    for (int row = 0; row < pages::kAoRows; ++row) {
        in.aoPowerOnText[std::size_t(row)] = m_page.txtAOPowerOn(row)->text();
        in.aoSafeText[std::size_t(row)] = m_page.txtAOSafe(row)->text();
    }
    return in;
}

} // namespace rigwell::gui
