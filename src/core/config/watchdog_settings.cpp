#include "core/config/watchdog_settings.h"

#include "core/mapping/write_ends.h"

#include "core/app/core_context.h"
#include "core/platform/confirmed_write.h"
#include "core/state/lost_values.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/watchdog/watchdog_results.h"
#include "core/platform/number_text.h"

namespace rigwell::config {

using platform::ConfirmedWrite;

using modbus::ModbusMaster;
using platform::WaitResult;
namespace tcp = modbus::tcp_handle;
namespace pending = link_serial::pending;

namespace {

constexpr int kFirstRegister = 316;  // reset cause, CPU resets, watchdog time, events
constexpr int kRegisterCount = 4;
constexpr int kCpuResetsRegister = 317;
constexpr int kTimeRegister = 318;
constexpr int kEventsRegister = 319;
constexpr int kPeriodMs = 700;
constexpr int kSerialClearPeriodMs = 1000;

} // namespace

WatchdogSettings::WatchdogSettings(CoreContext &ctx, watchdog::WatchdogResults &results,
                                   link_serial::SerialMailbox &mailbox, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_results(results), m_mailbox(mailbox)
{
}

bool WatchdogSettings::cmdWDT_Click()
{
    const state::ControllerState &s = m_ctx.state;
    const auto defineRead = [this](int handle) {
        ModbusMaster &master = handle == tcp::kWatchdogRead ? m_ctx.Modbus : m_ctx.mbRTU;
        master.DefineReadHoldingRegisters(handle, m_ctx.state.NetID, kFirstRegister, kRegisterCount, kPeriodMs);
    };
    const bool online = m_ctx.session.CommunicationMode == state::kModeOnlineEthernet
                        || m_ctx.session.CommunicationMode == state::kModeOnlineCom;
    if (online) {
        // The read stores the block: it never runs inside another flow's wait.
        if (m_busy)
            return true;
        const auto flow = app::startFlow(m_ctx, app::flow_name::kWatchdog);
        if (!flow)
            return false;
        setBusy(true);
        // Also on a closed link: the master sends nothing and its error event reports the read.
        const bool read = m_ctx.session.CommunicationMode == state::kModeOnlineEthernet
                              ? runTcp(tcp::kWatchdogRead, defineRead, false)
                              : runSerial(pending::kWatchdogRead, defineRead);
        // The counts move on their own: what an earlier read found is no longer known to be the
        // controller's until a read confirms them (a save refuses, naming them).
        if (!read) {
            state::LostValues::hook(m_ctx, {{state::ValueKind::Watchdog}})();
            m_results.showHeld(m_ctx.state);
        }
        setBusy(false);
    } else if (m_ctx.session.CommunicationMode == state::kModeOfflineFile) {
        // What the loaded file gave: the file on disk may have been replaced since.
        m_results.showHeld(s);
    }
    return true;
}

bool WatchdogSettings::cmdWDTSet_Click(const QString &timeText)
{
    if (m_busy || !isLinkOpen())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kWatchdog);
    if (!flow)
        return false;
    const std::optional<qint16> time = platform::parseInteger16(timeText);
    if (!time || *time < 0) {
        m_results.addLine(QStringLiteral(" Set WDT abort. "));
        return false;
    }
    // Kept aside for the error line: the time shown and WDTDuration come from the read-back.
    m_results.setWatchdogTime(QString::number(*time));
    return confirmedWrite(tcp::kWatchdogSet, pending::kWatchdogSet, kTimeRegister, *time,
                          QStringLiteral("the watchdog time"));
}

bool WatchdogSettings::cmdWDTEventCountClear_Click()
{
    if (m_busy || !isLinkOpen())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kWatchdog);
    if (!flow)
        return false;
    if (!clearAsked(QStringLiteral("WDT reset event count")))
        return false;
    return confirmedWrite(tcp::kClearWatchdogEvents, pending::kClearWatchdogEvents, kEventsRegister, 0,
                          QStringLiteral("the WDT event count"));
}

bool WatchdogSettings::cmdCPUResetEventsClear_Click()
{
    if (m_busy || !isLinkOpen())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kWatchdog);
    if (!flow)
        return false;
    if (!clearAsked(QStringLiteral("CPU reset event count")))
        return false;
    return confirmedWrite(tcp::kClearCpuResets, pending::kClearCpuResets, kCpuResetsRegister, 0,
                          QStringLiteral("the CPU reset count"));
}

bool WatchdogSettings::clearAsked(const QString &count) const
{
    return m_ctx.platform.prompter.question(
               QStringLiteral("Clear the %1 on the controller? It cannot be restored.").arg(count),
               QStringLiteral("WDT"), platform::MessageButtons::YesNoDefaultNo)
        == platform::MessageAnswer::Yes;
}

bool WatchdogSettings::confirmedWrite(int tcpHandle, int serialCode, int reg, int value, const QString &name)
{
    setBusy(true);
    const bool serial = m_ctx.session.MBRTUMode;
    const state::ControllerState &s = m_ctx.state;
    // What the last read of this run found in the register: the line is decided on it.
    std::optional<QString> lastRead;
    // The read of the whole block stores what the controller holds (boxes, WDTDuration and the
    // texts a save writes); the register's value is taken from there.
    const ConfirmedWrite::Setting setting{name, [this, serial, reg, &s, &lastRead]() -> std::optional<QString> {
        const auto defineRead = [this](int handle) {
            ModbusMaster &master = handle == tcp::kWatchdogRead ? m_ctx.Modbus : m_ctx.mbRTU;
            master.DefineReadHoldingRegisters(handle, m_ctx.state.NetID, kFirstRegister, kRegisterCount, kPeriodMs);
        };
        const bool read = serial ? runSerial(pending::kWatchdogRead, defineRead)
                                 : runTcp(tcp::kWatchdogRead, defineRead, true);
        if (!read)
            return std::nullopt;
        switch (reg) {
        case kTimeRegister: lastRead = s.WDTText.value(); break;
        case kEventsRegister: lastRead = s.WDTEventCountText.value(); break;
        default: lastRead = s.CPUResetEventsText.value(); break;
        }
        return lastRead;
    }, state::LostValues::hook(m_ctx, {{state::ValueKind::Watchdog}})};
    ConfirmedWrite run;
    const modbus::AwaitedRuns::RunEnd end = this->run(tcpHandle, serialCode, [this, tcpHandle, reg, value](int handle) {
        const bool tcpLink = handle == tcpHandle;
        ModbusMaster &master = tcpLink ? m_ctx.Modbus : m_ctx.mbRTU;
        const int period = tcpLink || reg == kTimeRegister ? kPeriodMs : kSerialClearPeriodMs;
        master.DefineWriteRegister(handle, m_ctx.state.NetID, reg, period);
        master.setRegisterValue(handle, 0, value);
    });
    if (serial && link_serial::SerialMailbox::neverSent(m_serialEnd)) {
        // Nothing went out: the controller, and what is known of it, are as they were.
        m_results.takeError(tcpHandle, false,
                            m_mailbox.endText(m_serialEnd, QStringLiteral("the write of %1").arg(value)));
        setBusy(false);
        return false;
    }
    const ConfirmedWrite::Sent sent = mapping::sentOf(end);
    const bool written = run.written(setting, sent == ConfirmedWrite::Sent::Taken, QString());
    const QString wanted = QString::number(value);
    if (written)
        run.confirm(setting, wanted);
    // The one line of the run, once everything it touched was read back: "refused" only for an
    // exception answer, "not taken" only when the write was answered and the controller was read
    // and holds another value; a lost answer says what the read found.
    const QString noReply = ConfirmedWrite::noReplyText(QStringLiteral("the write of %1").arg(wanted));
    if (run.finish()) {
        m_results.confirmed(tcpHandle, value);
    } else if (sent == ConfirmedWrite::Sent::NoReply && lastRead == wanted) {
        m_results.addLine(QStringLiteral(" %1: %2; the controller holds %3.").arg(name, noReply, wanted));
    } else {
        const bool notReadBack = run.failedOnRead() || !lastRead;
        QString how;
        if (sent == ConfirmedWrite::Sent::Refused)
            how = ConfirmedWrite::refusedText(reg == kTimeRegister ? wanted : QStringLiteral("the write of 0"),
                                              end.exception);
        else if (sent == ConfirmedWrite::Sent::NoReply && !notReadBack)
            how = QStringLiteral("%1; the controller holds %2").arg(noReply, *lastRead);
        m_results.takeError(tcpHandle, notReadBack, how);
        if (written)
            m_results.addLine(QLatin1Char(' ') + run.problem());
    }
    // A read-back that got no whole answer left the block unknown: the boxes show it blank.
    if (!s.watchdogTexts().known())
        m_results.showHeld(s);
    setBusy(false);
    return run.ok();
}

modbus::AwaitedRuns::RunEnd WatchdogSettings::run(int tcpHandle, int serialCode, const std::function<void(int)> &define)
{
    const bool serial = m_ctx.session.MBRTUMode;
    return serial ? awaitSerial(serialCode, define) : awaitTcp(tcpHandle, define, true);
}

bool WatchdogSettings::runTcp(int handle, const std::function<void(int)> &define, bool requireOpen)
{
    return awaitTcp(handle, define, requireOpen).ok();
}

bool WatchdogSettings::runSerial(int pendingCode, const std::function<void(int)> &define)
{
    return awaitSerial(pendingCode, define).ok();
}

modbus::AwaitedRuns::RunEnd WatchdogSettings::awaitTcp(int handle, const std::function<void(int)> &define,
                                                       bool requireOpen)
{
    ModbusMaster &master = m_ctx.Modbus;
    platform::Wait wait(m_ctx.abort);
    wait.wakeOn(&master, &ModbusMaster::ResultOk).wakeOn(&master, &ModbusMaster::ResultError);
    if (requireOpen)
        wait.closeOn(&master, &ModbusMaster::linkClosed);
    // An earlier run of the handle (a recovery's, say) ends first: its definition is not ours.
    // Nothing sent ends as no answer: the caller's read-back finds the controller as it was.
    if (wait.until([&] { return !master.IsRequestPending(handle); }, m_limitMs) != WaitResult::Replied)
        return {};
    if (requireOpen && !master.IsLinkOpen())
        return {};
    define(handle);
    m_ctx.session.RequestDone[size_t(handle)] = false;
    // Either result ends the wait; a failure is seen here, the result handlers have reported it.
    return m_ctx.tcpAwaited.await(handle, QStringLiteral(" Watchdog request %1").arg(handle), m_limitMs);
}

modbus::AwaitedRuns::RunEnd WatchdogSettings::awaitSerial(int pendingCode, const std::function<void(int)> &define)
{
    // Handle 2 is shared by every awaited request of the link: it is defined only once the
    // link is idle, and awaitRequest finds it idle still.
    if (!m_ctx.mbRTU.IsLinkOpen() || !m_mailbox.waitForIdle()) {
        m_serialEnd = m_ctx.mbRTU.IsLinkOpen() ? link_serial::MailboxEnd::Refused : link_serial::MailboxEnd::NotOpen;
        return {};
    }
    define(modbus::serial_handle::kSingleRead);
    const modbus::AwaitedRuns::RunEnd end = m_mailbox.awaitRun(pendingCode, modbus::serial_handle::kSingleRead, m_limitMs);
    m_serialEnd = m_mailbox.lastEnd();
    return end;
}

bool WatchdogSettings::isLinkOpen() const
{
    return m_ctx.session.MBRTUMode ? m_ctx.mbRTU.IsLinkOpen() : m_ctx.Modbus.IsLinkOpen();
}

void WatchdogSettings::setBusy(bool on)
{
    m_busy = on;
    emit busy(on);
}

} // namespace rigwell::config
