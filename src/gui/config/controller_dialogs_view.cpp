#include "gui/config/controller_dialogs_view.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/watchdog/watchdog_results.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QFrame>
#include <QPushButton>

namespace rigwell::gui {

ControllerDialogsView::ControllerDialogsView(CoreContext &ctx, QFrame *slotPart, QWidget *dialogParent,
                                             std::function<frmIPFilter *()> ipFilter, link_ethernet::EthernetLink &link,
                                             rigwell::watchdog::WatchdogResults &watchdog, link_serial::SerialMailbox &mailbox)
    : m_ctx(ctx),
      m_dialogParent(dialogParent),
      m_ipFilter(std::move(ipFilter)),
      m_watchdog(watchdog),
      m_watchdogSettings(ctx, watchdog, mailbox),
      m_ipFilterSettings(ctx, link)
{
    m_cmdWDT = named<QPushButton>(slotPart, QStringLiteral("cmdWDT"));
    m_cmdWDT->setText(QStringLiteral("WDT"));
    placeTwips(m_cmdWDT, 3300, 1140, 1110, 345);
    m_cmdWDT->setEnabled(false);
    m_cmdIPFilter = named<QPushButton>(slotPart, QStringLiteral("cmdIPFilter"));
    m_cmdIPFilter->setText(QStringLiteral("IP Filter"));
    placeTwips(m_cmdIPFilter, 3300, 720, 1110, 345);
    m_cmdIPFilter->hide();

    app::ControllerEvents &e = ctx.events;
    connect(&e, &app::ControllerEvents::watchdogButtonEnabled, m_cmdWDT, &QWidget::setEnabled);
    connect(&e, &app::ControllerEvents::ipFilterButtonVisible, m_cmdIPFilter, &QWidget::setVisible);
    // The watchdog dialog shows one controller's values: it goes with the state that held them
    // (the next opening reads the controller shown then).
    connect(&e, &app::ControllerEvents::stateReplaced, this, [this] {
        unloadWdt();
        m_watchdog.clear();
    });
    // So does the link it was opened on: Disconnect, a lost link or a load takes the window to
    // another mode, and the dialogs' values and buttons belong to the mode they were opened in.
    connect(&e, &app::ControllerEvents::communicationModeShown, this, [this](const QString &key) {
        if (key != m_wdtMode)
            unloadWdt();
        if (key != m_ipFilterMode) {
            frmIPFilter *dialog = m_ipFilter();
            if (dialog->isVisible())
                dialog->close();
        }
    });
    connect(m_cmdWDT, &QPushButton::clicked, this, &ControllerDialogsView::cmdWDT_Click);
    connect(m_cmdIPFilter, &QPushButton::clicked, this, &ControllerDialogsView::cmdIPFilter_Click);

    frmIPFilter *dialog = m_ipFilter();
    connect(dialog->cmdSetIPFilter(), &QPushButton::clicked, this, &ControllerDialogsView::cmdSetIPFilter_Click);
    connect(&m_ipFilterSettings, &config::IpFilterSettings::rowsChecked, dialog, &frmIPFilter::showCheck);
    connect(&m_ipFilterSettings, &config::IpFilterSettings::hourglass, dialog, &frmIPFilter::showHourglass);
}

ControllerDialogsView::~ControllerDialogsView()
{
    delete m_wdt.data();
}

void ControllerDialogsView::cmdWDT_Click()
{
    if (m_watchdogSettings.isBusy())
        return;
    // Loaded afresh when it was closed; the read's results land in core and show once it is.
    const bool fresh = !m_wdt || m_wdt->isUnloaded();
    if (fresh) {
        m_wdt = new frmWDT(m_ctx, m_watchdog, m_watchdogSettings, m_dialogParent);
        m_wdtMode = m_ctx.session.CommunicationMode;
    }
    if (!m_watchdogSettings.cmdWDT_Click()) {
        // Refused while another flow runs: a dialog loaded for this click goes unshown (what
        // core keeps for the next opening stays).
        if (fresh && m_wdt) {
            m_wdt->deleteLater();
            m_wdt.clear();
        }
        return;
    }
    if (!m_wdt || m_wdt->isUnloaded())
        return;
    m_wdt->show();
    m_wdt->raise();
    m_wdt->activateWindow();
}

void ControllerDialogsView::unloadWdt()
{
    // Also a dialog not shown yet (its read still out): it must not appear afterwards.
    if (m_wdt && !m_wdt->isUnloaded())
        m_wdt->done(QDialog::Rejected);
}

void ControllerDialogsView::cmdIPFilter_Click()
{
    const config::IpFilterOpen open = m_ipFilterSettings.cmdIPFilter_Click();
    if (!open.show)
        return;
    m_ipFilterMode = m_ctx.session.CommunicationMode;
    frmIPFilter *dialog = m_ipFilter();
    dialog->cmdSetIPFilter()->setEnabled(open.setEnabled);
    // The warning as the rows shown call for it: none while no row is enabled. The boxes are
    // marked by the check of Set only.
    const config::IpFilterCheck rows = config::CheckIPFilterRows(dialog->rows(), m_ipFilterSettings.pcAddress());
    config::IpFilterCheck opening;
    opening.warningDecided = true;
    opening.warningShown = rows.result == config::IpFilterCheck::kPcOutside;
    opening.warningText = rows.warningText;
    dialog->showCheck(opening);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ControllerDialogsView::cmdSetIPFilter_Click()
{
    QPointer<frmIPFilter> dialog = m_ipFilter();
    // The Set button rests meanwhile, so the set cannot start again inside its own waits.
    dialog->cmdSetIPFilter()->setEnabled(false);
    m_ipFilterSettings.cmdSetIPFilter_Click(dialog->rows());
    if (dialog)
        dialog->cmdSetIPFilter()->setEnabled(true);
}

} // namespace rigwell::gui
