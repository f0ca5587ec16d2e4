/*
 * Creates every module settings page inside the panel and registers each frame by object name with
 * the FrontOnly helper that tracks the front page. It also wires the Set buttons to the hooks and
 * forwards two shared controller events to the analog page. Construction order matters: the
 * no-module page comes before the counter and digital pages, which take its frame. PageRules comes
 * after all of them, because it needs the analog, digital and counter pages and a reference to the
 * hooks. The two event connections are kept so the destructor can drop them.
 */
#include "gui/pages/module_pages.h"

#include "core/app/core_context.h"
#include "gui/catalogue/counter_lists.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/no_module_page.h"
#include "gui/pages/page_rules.h"
#include "gui/widgets/front_only.h"
#include "gui/widgets/page_widgets.h"

#include <QGroupBox>
#include <QPushButton>

namespace rigwell::gui {

// The class's page-area constants must equal the widget helpers' page geometry, and any mismatch
// stops compilation.
static_assert(ModulePages::kLeft == kPageLeft && ModulePages::kWidth == kPageWidth
              && ModulePages::kTop == kPageTop && ModulePages::kHeight == kPageHeight);

ModulePages::ModulePages(QWidget *panel, CoreContext &ctx, BusyLock &busy)
    : m_ctx(ctx), m_shown(new FrontOnly(panel))
{
    m_analog = std::make_unique<AnalogPage>(panel);
    m_noModule = std::make_unique<NoModulePage>(panel);
    // Created before the counter and digital pages because both are given its frame.
    m_counter = std::make_unique<CounterPages>(panel, m_noModule->fmeNoModule());
    m_encoder = std::make_unique<EncoderPage>(panel);
    m_digital = std::make_unique<DigitalPages>(panel, m_noModule->fmeNoModule());
    // PageRules keeps a reference to m_hooks, so hooks installed later through hooks() reach its
    // Set All button.
    m_rules = std::make_unique<PageRules>(ctx, *m_analog, *m_digital, *m_counter, busy, m_hooks);
    // Eight frames in all, looked up by object name through page() and bringToFront().
    for (QGroupBox *page :
         {m_analog->fmeRangeCode(), m_counter->fme3580(), m_encoder->fme3590(),
          m_counter->fme34082(), m_digital->fmeDIO_Setting(), m_digital->fme3K_DI(),
          m_digital->fme3550(), m_noModule->fmeNoModule()})
        registerPage(page);
    connectSetButtons();
    // Raised last, the no-module page stays in front until a slot's page is built.
    m_noModule->build();
    // The analog frame is the context object, so Qt drops the connection if that frame is
    // destroyed first.
    m_aiOffsets = QObject::connect(
        &ctx.events, &app::ControllerEvents::aiOffsetShown, m_analog->fmeRangeCode(),
        [this](int channel, int value) {
            // A typed offset stays shown until it ends.
            if (!m_ctx.session.Edits.aiOffset(m_ctx.session.CurrentSlot, channel))
                m_analog->showAiOffset(channel, value);
        });
    m_aoCaptions = QObject::connect(
        &ctx.events, &app::ControllerEvents::aoValueCaptionsShown, m_analog->fmeRangeCode(),
        [this](const QString &powerOn, const QString &safe) {
            m_analog->showAoValueCaptions(powerOn, safe);
        });
}

ModulePages::~ModulePages()
{
    // The page's widgets outlive this object a little: they belong to the panel.
    QObject::disconnect(m_aiOffsets);
    QObject::disconnect(m_aoCaptions);
}

QString ModulePages::offLineRefusal(const QString &flow)
{
    // The flow name fills %1. The text begins with a space, as the status report receives it.
    return QStringLiteral(" %1: nothing was sent: no controller is connected. These settings are the "
                          "controller's own: a save keeps the values the file holds, not the page's.")
        .arg(flow);
}

void ModulePages::registerPage(QGroupBox *page)
{
    // The hash key is the object name. A second frame with the same name would replace the first
    // in the hash.
    m_pages.insert(page->objectName(), page);
    m_shown->add(page);
}

void ModulePages::connectSetButtons()
{
    // Each button calls the hook's current entry, so a later replacement takes effect. The
    // Sets that only a controller can take (their settings are no edits a save keeps) say so
    // off line instead of doing nothing: the flow named is the one the Set would run.
    struct Button
    {
        // The Set button to wire.
        QPushButton *button;
        // The member of PageHooks read at click time, so a hook replaced after this runs still
        // takes effect.
        PageHooks::Action PageHooks::*hook;
        // The flow name for the off-line message, or null for the two DO buttons, which run their
        // hook even off line.
        const QString *needsController;
    };
    const Button buttons[] = {
        {m_analog->cmdCJC(), &PageHooks::cmdCJC_Click, &app::flow_name::kCjcOpen},
        {m_analog->cmdFilterSetting(), &PageHooks::cmdFilterSetting_Click, &app::flow_name::kAiFilter},
        {m_counter->cmdSet3580(), &PageHooks::cmdSet3580_Click, &app::flow_name::kCounterSet},
        {m_counter->cmdSet3580_Default(), &PageHooks::cmdSet3580_Default_Click, &app::flow_name::kCounterDefaults},
        {m_counter->cmd34082Set(), &PageHooks::cmd34082Set_Click, &app::flow_name::kMode34082},
        {m_encoder->cmdSet3590(), &PageHooks::cmdSet3590_Click, &app::flow_name::kAxes},
        {m_digital->cmdSet3550DIONum(), &PageHooks::cmdSet3550DIONum_Click, &app::flow_name::kDioSplit},
        {m_digital->cmdSet_34K_DI_Counter(), &PageHooks::cmdSet_34K_DI_Counter_Click, &app::flow_name::kDiCounters},
        {m_digital->cmdSetDOPowerOnValue(), &PageHooks::cmdSetDOPowerOnValue_Click, nullptr},
        {m_digital->cmdSetDOSafeValue(), &PageHooks::cmdSetDOSafeValue_Click, nullptr},
    };
    for (const Button &b : buttons) {
        // PageRules is the context object, so these connections end when it is destroyed.
        QObject::connect(b.button, &QPushButton::clicked, m_rules.get(),
                         [this, hook = b.hook, flow = b.needsController] {
                             // Online equal to 0 means off line.
                             if (flow && m_ctx.session.Online == 0) {
                                 // The page shows again what the file or controller shown holds.
                                 emit m_ctx.events.slotChosen(m_ctx.session.CurrentSlot);
                                 m_ctx.reportStatus(offLineRefusal(*flow));
                                 return;
                             }
                             // An empty entry is skipped, so a click does nothing.
                             if (const PageHooks::Action &action = m_hooks.*hook)
                                 action();
                         });
    }
}

void ModulePages::bringToFront(const QString &name) const
{
    // An unknown name gives null from value(), and nothing is raised.
    if (QGroupBox *page = m_pages.value(name))
        page->raise();
}

QString ModulePages::frontPage() const
{
    // An empty name when FrontOnly has no page in front.
    const QWidget *page = m_shown->front();
    return page ? page->objectName() : QString();
}

void ModulePages::fillCounterPageLists()
{
    catalogue::fillCounterPageLists(m_counter->counterPageCombos());
}

} // namespace rigwell::gui
