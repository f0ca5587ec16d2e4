/*
 * Connects the 3550 DI-number Set, the digital page's DI-counter Set and the 34082 Set to
 * DioConfig. Each hook reads its page into a struct and calls the matching DioConfig method while
 * a BusyGuard holds the busy lock. When DioConfig asks for a redraw, the slot panel rebuilds that
 * slot's page. The destructor empties the three hooks again.
 */
#include "gui/config/dio_config_view.h"

#include "core/app/core_context.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/widgets/busy_lock.h"

#include <QCheckBox>
#include <QComboBox>

namespace rigwell::gui {

DioConfigView::DioConfigView(CoreContext &ctx, rigwell::config::DioConfig &config, ModulePages &pages,
                             SlotPanel &slotPanel, BusyLock &busy, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_config(config), m_pages(pages), m_slotPanel(slotPanel), m_busy(busy)
{
    PageHooks &hooks = m_pages.hooks();
    hooks.cmdSet3550DIONum_Click = [this] {
        // The guard holds the busy lock for the whole configuration call and releases it when the
        // lambda returns.
        BusyGuard lock(m_busy);
        m_config.cmdSet3550DIONum_Click(dioSplitPage());
    };
    hooks.cmdSet_34K_DI_Counter_Click = [this] {
        BusyGuard lock(m_busy);
        m_config.cmdSet_34K_DI_Counter_Click(diCounterPage());
    };
    hooks.cmd34082Set_Click = [this] {
        BusyGuard lock(m_busy);
        m_config.cmd34082Set_Click(mode34082Page());
    };
    // The slot DioConfig names is handed straight to optSlot_Click, which rebuilds that slot's
    // page.
    connect(&m_config, &rigwell::config::DioConfig::pageRedrawRequested, this,
            [this](int slot) { m_slotPanel.optSlot_Click(slot); });
}

DioConfigView::~DioConfigView()
{
    PageHooks &hooks = m_pages.hooks();
    hooks.cmdSet3550DIONum_Click = nullptr;
    hooks.cmdSet_34K_DI_Counter_Click = nullptr;
    hooks.cmd34082Set_Click = nullptr;
}

rigwell::config::DioSplitPage DioConfigView::dioSplitPage() const
{
    // Pairs the current slot's Tag with the combo's text exactly as shown, unparsed.
    return {m_slotPanel.Tag(m_ctx.session.CurrentSlot), m_pages.digital().cmb3550DINumber()->currentText()};
}

rigwell::config::DiCounterPage DioConfigView::diCounterPage() const
{
    rigwell::config::DiCounterPage page;
    // The loop bound comes from the struct's own array, so the page must offer that many counter
    // boxes.
    for (int ch = 0; ch < int(page.counting.size()); ++ch)
    {
        const QCheckBox *box = m_pages.digital().chk34K_DI_Counter(ch);
        page.counting[size_t(ch)] = box->isChecked();
        // A partly checked box reports isChecked false, so it becomes counting false with unknown
        // true; a fully checked box gives counting true and unknown false.
        page.unknown[size_t(ch)] = box->checkState() == Qt::PartiallyChecked;
    }
    return page;
}

rigwell::config::Mode34082Page DioConfigView::mode34082Page() const
{
    const CounterPages &counter = m_pages.counter();
    rigwell::config::Mode34082Page page;
    // The mode is read from channel 0's combo only; the connect modes are read for every channel
    // up to k34082Channels.
    page.modeIndex = counter.cmb34082Mode(0)->currentIndex();
    for (int ch = 0; ch < CounterPages::k34082Channels; ++ch)
        page.connectIndex[size_t(ch)] = counter.cmb34082ConnectMode(ch)->currentIndex();
    return page;
}

} // namespace rigwell::gui
