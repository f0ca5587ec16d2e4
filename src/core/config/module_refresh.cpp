#include "core/config/module_refresh.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_readout.h"

namespace rigwell::config {

namespace code = link_ethernet::console_code;
using link_ethernet::ExchangeResult;
using link_serial::MailboxEnd;

namespace {

constexpr int kFreezeOff = 0;
constexpr int kFreezeOn = 1;

// Slots the identity check may ask: the detected-module codes cover eight.
int slotsToAsk(const state::ControllerState &s)
{
    return qBound(0, int(s.TotalSlot), code::kIdNameReal.count);
}

QString endText(ExchangeResult result)
{
    switch (result) {
    case ExchangeResult::TimedOut:
        return QStringLiteral("no reply from the controller.");
    case ExchangeResult::LinkClosed:
    case ExchangeResult::NotSent:
        return QStringLiteral("the controller link is closed.");
    case ExchangeResult::BadReply:
        return QStringLiteral("the controller's reply did not fit the request.");
    case ExchangeResult::Replied:
    case ExchangeResult::Aborted:
        break;
    }
    return QString();
}

} // namespace

ModuleRefresh::ModuleRefresh(CoreContext &ctx, link_ethernet::EthernetLink &ethernet, link_serial::SerialLink &serial,
                             link_serial::SerialReadout &readout)
    : m_ctx(ctx), m_ethernet(ethernet), m_serial(serial), m_readout(readout),
      m_pause([&ctx](int ms) { platform::pause(ctx.abort, ms); })
{
}

bool ModuleRefresh::cmdMoreInfo_IO_Match_3500E_Click()
{
    return m_ctx.state.MBRTUMode ? identitySerial() : identityEthernet();
}

bool ModuleRefresh::identityEthernet()
{
    link_ethernet::ConsoleClient &console = m_ethernet.wsk3500();
    if (!console.isConnected())
        return false;
    const int slotCount = slotsToAsk(m_ctx.state);
    for (int slot = 0; slot < slotCount; ++slot) {
        const link_ethernet::ConsoleAnswer answer =
            console.ask(code::kIdNameReal.code(slot), QStringLiteral("19!idname_real %1").arg(slot));
        if (answer.result != ExchangeResult::Replied) {
            if (answer.result != ExchangeResult::Aborted)
                m_ctx.reportStatus(QStringLiteral(" Module identity check of slot %1: %2")
                                       .arg(slot)
                                       .arg(endText(answer.result)));
            return false;
        }
    }
    return true;
}

bool ModuleRefresh::identitySerial()
{
    link_serial::SerialMailbox &mailbox = m_serial.mailbox();
    const int station = m_ctx.state.NetID;
    const int slotCount = slotsToAsk(m_ctx.state);
    for (int slot = 0; slot < slotCount; ++slot) {
        // A failed query has told the user and closed the link.
        if (mailbox.query(link_serial::pending::kDetectedModuleBase + slot, link_serial::command::kDetectedModule,
                          {slot}, station, 2)
            != MailboxEnd::Done)
            return false;
    }
    return true;
}

void ModuleRefresh::cmdRefresh_3500E_Click()
{
    if (m_ctx.state.MBRTUMode)
        refreshSerial();
    else
        refreshEthernet();
    if (onLine())
        emit m_ctx.events.monitorUiEnabled(true);
}

void ModuleRefresh::refreshEthernet()
{
    link_ethernet::ConsoleClient &console = m_ethernet.wsk3500();
    // Not while the connect's own freeze-flag query is under way.
    if (!console.isConnected() || console.pending().is(QString::number(code::kGetFreeze.code())))
        return;
    for (const int flag : {kFreezeOff, kFreezeOn}) {
        const link_ethernet::ConsoleAnswer answer =
            console.ask(code::kSetFreeze.code(), QStringLiteral("19!set_freeze_io_config %1").arg(flag));
        if (answer.result != ExchangeResult::Replied) {
            if (answer.result != ExchangeResult::Aborted)
                m_ctx.reportStatus(QStringLiteral(" Refresh: %1").arg(endText(answer.result)));
            return;
        }
        if (answer.refused()) {
            m_ctx.reportStatus(QStringLiteral(" Refresh: the controller refused the freeze flag %1; nothing was read again.")
                                   .arg(flag));
            return;
        }
    }
    m_pause(kSettleMs);
    if (console.isConnected())
        m_ethernet.QueryControllerInfo();
}

void ModuleRefresh::refreshSerial()
{
    link_serial::SerialMailbox &mailbox = m_serial.mailbox();
    const int station = m_ctx.state.NetID;
    for (const int flag : {kFreezeOff, kFreezeOn}) {
        // A failed command has told the user and closed the link.
        if (mailbox.command(link_serial::command::kSetFreeze, {flag}, station) != MailboxEnd::Done)
            return;
    }
    m_readout.QueryControllerInfoMBRTU(station);
}

bool ModuleRefresh::onLine() const
{
    if (m_ctx.state.Online != 1)
        return false;
    return m_ctx.state.MBRTUMode ? m_ctx.mbRTU.IsLinkOpen() : m_ethernet.wsk3500().isConnected();
}

} // namespace rigwell::config
