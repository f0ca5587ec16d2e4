#pragma once

#include "core/config/dio_config.h"

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class BusyLock;
class ModulePages;
class SlotPanel;

// The Set buttons of the 3550 page, the digital page's DI counters and the 34082 page: each
// takes what its page holds, runs the configuration inside the busy lock, and a page the
// configuration asks to redraw is built again by the slot panel.
class DioConfigView : public QObject
{
    Q_OBJECT
public:
    // Replaces the three stand-ins of `pages`' hooks.
    DioConfigView(CoreContext &ctx, rigwell::config::DioConfig &config, ModulePages &pages, SlotPanel &slotPanel,
                  BusyLock &busy, QObject *parent = nullptr);
    // Takes its entries out of the hooks again: the window outlives this view.
    ~DioConfigView() override;

    // What the pages hold now.
    rigwell::config::DioSplitPage dioSplitPage() const;
    rigwell::config::DiCounterPage diCounterPage() const;
    rigwell::config::Mode34082Page mode34082Page() const;

private:
    CoreContext &m_ctx;
    rigwell::config::DioConfig &m_config;
    ModulePages &m_pages;
    SlotPanel &m_slotPanel;
    BusyLock &m_busy;
};

} // namespace rigwell::gui
