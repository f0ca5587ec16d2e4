/*
 * Connects the counter page's Set and Defaults buttons and the encoder page's Set button to the
 * CounterConfig and AxisConfig objects this view owns. Each hook reads the page's widgets into a
 * field struct and, for the counter page, adds the Tag of the slot current at click time. Events
 * from the two configs drive the shared busy lock, the Defaults button with the hourglass, and a
 * page rebuild through SlotPanel::optSlot_Click. The destructor empties the hooks so the page's
 * buttons stop calling into a destroyed view.
 */
#include "gui/config/counter_config_view.h"

#include "core/app/core_context.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/widgets/busy_lock.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace rigwell::gui {

CounterConfigView::CounterConfigView(CoreContext &ctx, ModulePages &pages, SlotPanel &slotPanel, BusyLock &busy,
                                     link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox)
    : m_ctx(ctx),
      m_pages(pages),
      m_slots(slotPanel),
      m_busy(busy),
      m_counter(ctx, console, mailbox),
      m_axis(ctx, console, mailbox)
{
    // Both configs share one lock handler, which turns on and off into LockMe and UnlockMe.
    connect(&m_counter.events(), &config::CounterConfigEvents::busyLock, this, &CounterConfigView::lock);
    connect(&m_axis.events(), &config::AxisConfigEvents::busyLock, this, &CounterConfigView::lock);
    // While the defaults are being sent, the Defaults button is disabled and the hourglass is
    // shown; both are restored together when the event reports off.
    connect(&m_counter.events(), &config::CounterConfigEvents::defaultsBusy, this, [this](bool on) {
        m_pages.counter().cmdSet3580_Default()->setEnabled(!on);
        m_hourglass.show(on);
    });
    // The page redraw the buttons end with.
    connect(&m_counter.events(), &config::CounterConfigEvents::pageRedrawn, &m_slots, &SlotPanel::optSlot_Click);
    connect(&m_axis.events(), &config::AxisConfigEvents::pageRedrawn, &m_slots, &SlotPanel::optSlot_Click);

    PageHooks &hooks = m_pages.hooks();
    hooks.cmdSet3580_Click = [this] { cmdSet3580_Click(); };
    hooks.cmdSet3580_Default_Click = [this] { cmdSet3580_Default_Click(); };
    hooks.cmdSet3590_Click = [this] { cmdSet3590_Click(); };
}

// The page outlives this view, so the hooks are set to null rather than left pointing at a
// destroyed object.
CounterConfigView::~CounterConfigView()
{
    PageHooks &hooks = m_pages.hooks();
    hooks.cmdSet3580_Click = nullptr;
    hooks.cmdSet3580_Default_Click = nullptr;
    hooks.cmdSet3590_Click = nullptr;
}

void CounterConfigView::lock(bool on)
{
    if (on)
        m_busy.LockMe();
    else
        m_busy.UnlockMe();
}

// Reads one row per channel, up to kCounterPageChannels, as combo indexes plus the LPF text
// unparsed. A combo with no selection passes on -1.
config::CounterPageFields CounterConfigView::counterPageFields() const
{
    const CounterPages &page = m_pages.counter();
    config::CounterPageFields fields;
    for (int ch = 0; ch < config::kCounterPageChannels; ++ch) {
        config::CounterChannelFields &row = fields.channels[size_t(ch)];
        row.mode = page.cbo3580ChannelMode(ch)->currentIndex();
        row.xorIndex = page.cbo3580XOR(ch)->currentIndex();
        row.lpfStatus = page.cbo3580LPF_Status(ch)->currentIndex();
        row.lpfUsText = page.txt3580LPF_Us(ch)->text();
        row.freqMode = page.cbo3580FreqMode(ch)->currentIndex();
    }
    return fields;
}

config::AxisPageFields CounterConfigView::axisPageFields() const
{
    const EncoderPage &page = m_pages.encoder();
    config::AxisPageFields fields;
    for (int axis = 0; axis < config::kEncoderAxes; ++axis) {
        fields.modeIndex[size_t(axis)] = page.cbo3590AxisMode(axis)->currentIndex();
        // Enable index 1 means enabled; any index of 0 or more counts as chosen. For example,
        // index 0 gives enabled false and chosen true, while -1 gives both false.
        fields.enabled[size_t(axis)] = page.axisEnableIndex(axis) == 1;
        fields.enableChosen[size_t(axis)] = page.axisEnableIndex(axis) >= 0;
    }
    return fields;
}

void CounterConfigView::cmdSet3580_Click()
{
    // The slot is read at click time, so the Tag belongs to the slot whose page is on screen.
    const int slot = m_ctx.session.CurrentSlot;
    m_counter.cmdSet3580_Click(m_slots.Tag(slot), counterPageFields());
}

void CounterConfigView::cmdSet3580_Default_Click()
{
    const int slot = m_ctx.session.CurrentSlot;
    m_counter.cmdSet3580_Default_Click(m_slots.Tag(slot));
}

void CounterConfigView::cmdSet3590_Click()
{
    // The encoder set takes only the page's fields, with no slot Tag.
    m_axis.cmdSet3590_Click(axisPageFields());
}

} // namespace rigwell::gui
