#pragma once

#include "core/config/axis_config.h"
#include "core/config/counter_config.h"
#include "gui/widgets/hourglass.h"

#include <QObject>

#include <functional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::link_ethernet {
class ConsoleClient;
}
namespace rigwell::link_serial {
class SerialMailbox;
}

namespace rigwell::gui {

class BusyLock;
class ModulePages;
class SlotPanel;

// The Set buttons of the counter page (fme3580: Set and Defaults) and of the encoder page
// (fme3590): fills their page hooks with the core senders, hands them what the page holds and
// shows what they ask for (busy lock, the Defaults button and hourglass, the page redrawn).
class CounterConfigView : public QObject
{
    Q_OBJECT
public:
    CounterConfigView(CoreContext &ctx, ModulePages &pages, SlotPanel &slotPanel, BusyLock &busy,
                      link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox);
    // The window outlives the view: its buttons stop reaching it.
    ~CounterConfigView() override;

    config::CounterConfig &counterConfig() { return m_counter; }
    config::AxisConfig &axisConfig() { return m_axis; }

    // What the pages hold now.
    config::CounterPageFields counterPageFields() const;
    config::AxisPageFields axisPageFields() const;

    void cmdSet3580_Click();
    void cmdSet3580_Default_Click();
    void cmdSet3590_Click();

private:
    void lock(bool on);

    CoreContext &m_ctx;
    ModulePages &m_pages;
    SlotPanel &m_slots;
    BusyLock &m_busy;
    config::CounterConfig m_counter;
    config::AxisConfig m_axis;
    Hourglass m_hourglass;
};

} // namespace rigwell::gui
