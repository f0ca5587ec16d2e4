#pragma once

#include "core/config/ip_filter.h"
#include "core/config/watchdog_settings.h"
#include "gui/config/wdt_dialog.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QFrame;
class QPushButton;
class QWidget;

namespace rigwell {
class CoreContext;
}
namespace rigwell::link_ethernet {
class EthernetLink;
}
namespace rigwell::link_serial {
class SerialMailbox;
}
namespace rigwell::watchdog {
class WatchdogResults;
}

namespace rigwell::gui {

class frmIPFilter;

// The slot controller's watchdog and whitelist buttons `cmdWDT` and `cmdIPFilter` in the
// controller frame's slot part `slotPart`, and the two dialogs they open: frmWDT (parented to
// `dialogParent`) and the window's frmIPFilter (`ipFilter` gives it). cmdWDT starts disabled and
// cmdIPFilter hidden; the Ethernet read-out (and a loaded settings file) switch them through the
// shared controller events watchdogButtonEnabled and ipFilterButtonVisible.
class ControllerDialogsView : public QObject
{
    Q_OBJECT
public:
    ControllerDialogsView(CoreContext &ctx, QFrame *slotPart, QWidget *dialogParent,
                          std::function<frmIPFilter *()> ipFilter, link_ethernet::EthernetLink &link,
                          rigwell::watchdog::WatchdogResults &watchdog, link_serial::SerialMailbox &mailbox);
    ~ControllerDialogsView() override;

    // cmdWDT: reads (or loads) the block, then shows frmWDT.
    void cmdWDT_Click();
    // cmdIPFilter: opens frmIPFilter by the mode.
    void cmdIPFilter_Click();
    // frmIPFilter's Set.
    void cmdSetIPFilter_Click();

    QPushButton *cmdWDT() const { return m_cmdWDT; }
    QPushButton *cmdIPFilter() const { return m_cmdIPFilter; }
    // frmWDT while it is loaded, else null.
    frmWDT *wdtDialog() const { return m_wdt && !m_wdt->isUnloaded() ? m_wdt.data() : nullptr; }
    config::WatchdogSettings &watchdogSettings() { return m_watchdogSettings; }
    config::IpFilterSettings &ipFilterSettings() { return m_ipFilterSettings; }

private:
    void unloadWdt();
    CoreContext &m_ctx;
    QWidget *m_dialogParent;
    std::function<frmIPFilter *()> m_ipFilter;
    rigwell::watchdog::WatchdogResults &m_watchdog;
    config::WatchdogSettings m_watchdogSettings;
    config::IpFilterSettings m_ipFilterSettings;
    QPushButton *m_cmdWDT = nullptr;
    QPushButton *m_cmdIPFilter = nullptr;
    QPointer<frmWDT> m_wdt;
    // The communication mode each dialog was opened in; it closes when the mode leaves it.
    QString m_wdtMode;
    QString m_ipFilterMode;
};

} // namespace rigwell::gui
