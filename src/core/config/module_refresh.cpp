#include "core/config/module_refresh.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_readout.h"
#include "core/platform/confirmed_write.h"
#include "core/state/lost_values.h"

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

// The models of slots 0 .. count - 1, "-" for an empty one, for a failure line.
QString moduleList(const state::PerSlot<QString> &models, int count)
{
    QStringList out;
    for (int slot = 0; slot < count; ++slot)
        out << (models[std::size_t(slot)].isEmpty() ? QStringLiteral("-") : models[std::size_t(slot)]);
    return out.join(QLatin1Char(' '));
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
    return m_ctx.session.MBRTUMode ? identitySerial() : identityEthernet();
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

bool ModuleRefresh::cmdRefresh_3500E_Click()
{
    m_sent = false;
    const bool done = m_ctx.session.MBRTUMode ? refreshSerial() : refreshEthernet();
    // Monitoring follows the flag read back: a controller that stayed unfrozen keeps it off.
    // A refresh that sent nothing leaves the flag to the freeze query under way.
    if (onLine())
        emit m_ctx.events.monitorUiEnabled(!m_sent || m_ctx.state.FreezeIOConfig);
    return done;
}

bool ModuleRefresh::refreshEthernet()
{
    link_ethernet::ConsoleClient &console = m_ethernet.wsk3500();
    const state::ControllerState &s = m_ctx.state;
    // Not while the connect's own freeze-flag query is under way.
    if (!console.isConnected() || console.pending().is(QString::number(code::kGetFreeze.code())))
        return false;

    // The flag is what the refresh writes; the modules are what the controller changes with it.
    const platform::ConfirmedWrite::Setting freeze{
        QStringLiteral("the freeze flag"), [&]() -> std::optional<QString> {
            if (!console.ask(code::kGetFreeze.code(), QStringLiteral("19!get_freeze_io_config")).accepted())
                return std::nullopt;
            return QString::number(s.FreezeIOConfig ? kFreezeOn : kFreezeOff);
        }};
    const platform::ConfirmedWrite::Setting modules{
        QStringLiteral("the modules in the slots"), [&]() -> std::optional<QString> {
            for (int slot = 0; slot < slotsToAsk(s); ++slot) {
                // "-1" is an empty slot.
                const link_ethernet::ConsoleAnswer answer =
                    console.ask(code::kIdName.code(slot), QStringLiteral("19!IDName %1").arg(slot));
                if (answer.result != ExchangeResult::Replied || !answer.taken)
                    return std::nullopt;
            }
            return moduleList(s.ModuleName, slotsToAsk(s));
        }};

    const state::PerSlot<QString> before = s.ModuleName;
    m_sent = true;
    platform::ConfirmedWrite run;
    for (const int flag : {kFreezeOff, kFreezeOn}) {
        const link_ethernet::ConsoleAnswer answer =
            console.ask(code::kSetFreeze.code(), QStringLiteral("19!set_freeze_io_config %1").arg(flag));
        if (answer.result == ExchangeResult::Aborted)
            return false;
        QString problem = QStringLiteral("the controller refused the freeze flag %1").arg(flag);
        if (!answer.refused()) {
            const QString why = endText(answer.result);
            problem = QStringLiteral("the freeze flag %1 got %2").arg(flag).arg(
                why.isEmpty() ? QStringLiteral("a reply that did not fit") : why.chopped(1));
        }
        if (!run.written(freeze, answer.accepted(), problem))
            break;
    }
    if (run.ok())
        m_pause(kSettleMs);
    // What the refresh changed is read before anything else: the read-out may end part-way,
    // and may even close the link.
    const int slotCount = slotsToAsk(s);
    if (run.ok())
        run.confirm(freeze, QString::number(kFreezeOn));
    if (run.ok() && !run.refresh(modules))
        run.fail(QStringLiteral("%1 could not be read back").arg(modules.name));

    bool readWhole = false;   // the read-out read the controller whole with the modules read back
    if (run.ok()) {
        const QString confirmedModules = moduleList(s.ModuleName, slotCount);
        const bool completed = console.isConnected()
                               && m_ethernet.QueryControllerInfo() == link_ethernet::ReadOutEnd::Completed;
        // A reply of the read-out that stored another module or flag is not the controller's.
        const bool same = s.FreezeIOConfig && moduleList(s.ModuleName, slotCount) == confirmedModules;
        readWhole = completed && same;
        if (!completed || !same) {
            run.fail(completed ? QStringLiteral("the read-out stored modules or a freeze flag other than the ones read back")
                               : QStringLiteral("the controller was not read again whole"));
            if (!same && console.isConnected()) {
                freeze.read();
                modules.read();
            }
        }
    }
    // Taken over: the modules configured now are the ones detected. Only a whole answer tells
    // what a slot holds ("-1": nothing); a read without one says so, never that the slot is empty.
    for (int slot = 0; slot < slotCount && run.ok(); ++slot) {
        const QString command = QStringLiteral("19!idname_real %1").arg(slot);
        const link_ethernet::ConsoleAnswer answer = console.ask(code::kIdNameReal.code(slot), command);
        if (answer.result == ExchangeResult::TimedOut)
            run.fail(QStringLiteral("the module detected in slot %1 could not be read: no reply to %2")
                         .arg(slot)
                         .arg(command));
        else if (answer.result != ExchangeResult::Replied || !answer.taken)
            run.fail(QStringLiteral("the module detected in slot %1 could not be read: %2")
                         .arg(slot)
                         .arg(answer.result == ExchangeResult::Replied ? QStringLiteral("its reply did not fit")
                                                                       : endText(answer.result).chopped(1)));
    }
    if (run.ok()) {
        const QString configured = moduleList(s.ModuleName, slotCount);
        const QString detected = moduleList(s.RealModuleName, slotCount);
        if (configured == detected)
            return true;
        run.fail(QStringLiteral("the controller holds the modules %1, not the detected %2").arg(configured, detected));
    } else if (console.isConnected()) {
        run.finish({modules});
    }
    // A slot that now holds another module holds none of what was read of the one before, and
    // no read-out of the new one ended whole: its range codes and offsets stay unknown (no Set
    // All sends them, no save writes them) until a read confirms them.
    for (int slot = 0; slot < state::kSlotCount && !readWhole; ++slot) {
        if (s.ModuleName[std::size_t(slot)] == before[std::size_t(slot)])
            continue;
        std::vector<state::ValueId> stale = state::LostValues::channels(state::ValueKind::RangeCode, slot, 0,
                                                                        state::kRangeCodesPerSlot);
        stale.push_back({state::ValueKind::AIOffsets, slot});
        state::LostValues::hook(m_ctx, std::move(stale))();
    }
    // Another module list needs another map.
    if (s.ModuleName != before)
        m_ctx.operations.RebuildAddressMapping();
    QString problem = run.problem();
    if (!problem.endsWith(u'.'))
        problem += u'.';
    m_ctx.reportStatus(QStringLiteral(" Refresh: ") + problem);
    return false;
}

bool ModuleRefresh::refreshSerial()
{
    link_serial::SerialMailbox &mailbox = m_serial.mailbox();
    const int station = m_ctx.state.NetID;
    m_sent = true;
    for (const int flag : {kFreezeOff, kFreezeOn}) {
        // A failed command has told the user and closed the link.
        if (mailbox.command(link_serial::command::kSetFreeze, {flag}, station) != MailboxEnd::Done)
            return false;
    }
    return m_readout.QueryControllerInfoMBRTU(station);
}

bool ModuleRefresh::onLine() const
{
    if (m_ctx.session.Online != 1)
        return false;
    return m_ctx.session.MBRTUMode ? m_ctx.mbRTU.IsLinkOpen() : m_ethernet.wsk3500().isConnected();
}

} // namespace rigwell::config
