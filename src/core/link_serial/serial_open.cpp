#include "core/link_serial/serial_open.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/modbus/request_handles.h"
#include "core/platform/confirmed_write.h"
#include "core/link_serial/serial_mailbox.h"

namespace rigwell::link_serial {

namespace {
constexpr int kProbeRegister = 1000;
constexpr int kProbePeriodMs = 1000;
constexpr int kOnlinePollIntervalMs = 1000;
constexpr int kFreezeOn = 1;
} // namespace

SerialOpen::SerialOpen(CoreContext &ctx, SerialLink &link)
    : m_ctx(ctx), m_link(link), m_readout(ctx, link)
{
    m_ctx.operations.DisconnectMBRTU.set(this, [this] { DisconnectMBRTU(); });
}

SerialOpen::~SerialOpen()
{
    m_ctx.operations.DisconnectMBRTU.clear(this);
}

QString SerialOpen::OpenMBRTUConnection(int netId, int comIndex)
{
    const app::BusyFlows::Hold busy = m_ctx.busy.hold(app::flow_name::kConnect);
    app::ControllerEvents &shown = m_ctx.events;
    emit shown.connectEnabled(false);
    emit shown.disconnectEnabled(true);
    emit shown.hourglass(true);
    emit m_events.slotPanelShown();
    m_ctx.iniConfig.WriteKey(QStringLiteral("Main"), QStringLiteral("COM"), QString::number(comIndex));

    modbus::ModbusMaster &master = m_ctx.mbRTU;
    if (!master.OpenLink()) {
        // Nothing is open: the window goes back off line, not on with nothing linked.
        m_link.CloseMBRTUConnection();
        return QStringLiteral("The serial port %1 cannot be opened.").arg(master.SerialDevice);
    }

    master.DefineReadInputRegisters(modbus::serial_handle::kSingleRead, netId, kProbeRegister, 1, kProbePeriodMs);
    // A lost answer is asked again, as a mailbox command is.
    const MailboxEnd probe = m_link.mailbox().requestWithAttempts(pending::kProbe, modbus::serial_handle::kSingleRead);
    // An unsupported station: the reply branch has told the user and closed the link.
    if (!master.IsLinkOpen())
        return QString();
    if (probe != MailboxEnd::Done) {
        if (probe != MailboxEnd::Aborted)
            refuseSilentStation(netId);
        return QString();
    }

    app::setCommunicationMode(m_ctx, state::kModeOnlineCom);
    m_ctx.session.ControllerType = state::kTypeSlotController;
    emit m_events.onlineLayoutShown();
    emit shown.windowMenusEnabled(false);
    emit shown.settingMenuEnabled(true);

    if (m_readout.QueryControllerInfoMBRTU(netId) && master.IsLinkOpen())
        m_ctx.operations.ReadCOMPortMBRTU(netId);
    m_ctx.session.PollInterval = kOnlinePollIntervalMs;
    emit shown.hourglass(false);
    return QString();
}

void SerialOpen::refuseSilentStation(int netId)
{
    // Not "not supported": nothing was read of register 1000.
    m_ctx.platform.prompter.plain(
        m_ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("No_Answer_From_Station"))
            .arg(netId)
            .arg(m_ctx.mbRTU.SerialDevice));
    m_link.CloseMBRTUConnection();
}

void SerialOpen::DisconnectMBRTU()
{
    SerialMailbox &mailbox = m_link.mailbox();
    // The freeze waits for its replies: nothing else may start meanwhile, a second Disconnect
    // included.
    const app::BusyFlows::Hold busy = m_ctx.busy.hold(app::flow_name::kDisconnect);
    if (m_ctx.mbRTU.IsLinkOpen()) {
        // The freeze is a setting like any other: sent as a whole mailbox transaction (it waits
        // for a line still held by an earlier request) and read back; one that could not be
        // confirmed is said before the link closes.
        const int station = m_ctx.state.NetID;
        const platform::ConfirmedWrite::Setting freeze{
            QStringLiteral("the freeze flag"), [&]() -> std::optional<QString> {
                if (mailbox.query(pending::kFreeze, command::kFreeze, {}, station, 2) != MailboxEnd::Done)
                    return std::nullopt;
                return QString::number(m_ctx.state.FreezeIOConfig ? kFreezeOn : 0);
            }};
        platform::ConfirmedWrite run;
        if (mailbox.writtenOrStop(run, freeze, mailbox.command(command::kSetFreeze, {kFreezeOn}, station),
                                  QStringLiteral("the freeze command (mailbox command 19)")))
            run.confirm(freeze, QString::number(kFreezeOn));
        if (!run.finish())
            m_ctx.reportStatus(QStringLiteral(" Disconnect: the I/O configuration was not frozen: %1.").arg(run.problem()));
    }
    m_link.CloseMBRTUConnection();
}

} // namespace rigwell::link_serial
