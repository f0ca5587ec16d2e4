#include "core/link_serial/serial_mailbox.h"

#include "core/app/core_context.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link_results.h"
#include "core/modbus/request_handles.h"
#include "core/platform/pending_code.h"

#include <algorithm>
#include <chrono>

namespace rigwell::link_serial {

using modbus::ModbusMaster;
using modbus::serial_handle::kMailboxWrite;
using modbus::serial_handle::kSingleRead;
using platform::WaitResult;

namespace {

// A phase fails once this many failures have been counted after an attempt.
constexpr int kFailedAttempts = 3;
constexpr int kMaxUnit = 255;
// Words of the answer block from 1100 up to the end of the register space.
constexpr int kMaxAnswerWords = 65536 - kMailboxAnswerRegister;

qint64 monotonicTick()
{
    // The monotonic clock counts from the system's start, as the tick count does.
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isWord(int value)
{
    return value >= -32768 && value <= 65535;
}

} // namespace

SerialMailbox::SerialMailbox(CoreContext &ctx, SerialLinkResults &results)
    : m_ctx(ctx), m_results(results), m_tick(monotonicTick)
{
}

bool SerialMailbox::prepareCommand(int station, int commandCode, const QList<int> &data)
{
    ModbusMaster &master = m_ctx.mbRTU;
    bool wordsFit = isWord(commandCode);
    for (int value : data)
        wordsFit = wordsFit && isWord(value);
    if (station < 0 || station > kMaxUnit || !wordsFit) {
        m_ctx.reportStatus(QStringLiteral(" Mailbox command %1 for station %2 holds a value that cannot be sent.")
                               .arg(commandCode)
                               .arg(station));
        return false;
    }
    master.setRegisterValue(kMailboxWrite, 0, kGuardWords[0]);
    master.setRegisterValue(kMailboxWrite, 1, kGuardWords[1]);
    master.setRegisterValue(kMailboxWrite, 2, commandCode);
    for (int i = 0; i < data.size(); ++i)
        master.setRegisterValue(kMailboxWrite, kMailboxHeaderWords + i, data[i]);
    return master.DefineWriteRegisters(kMailboxWrite, station, kMailboxCommandRegister,
                                       kMailboxHeaderWords + int(data.size()), kMailboxPeriodMs);
}

bool SerialMailbox::waitForIdle()
{
    ModbusMaster &master = m_ctx.mbRTU;
    platform::Wait wait(m_ctx.abort);
    wait.wakeOn(&master, &ModbusMaster::ResultOk)
        .wakeOn(&master, &ModbusMaster::ResultError)
        .wakeOn(&master, &ModbusMaster::linkClosed);
    return wait.until([&] { return master.Tag == platform::PendingCode::idleCode(); })
           == WaitResult::Replied;
}

MailboxEnd SerialMailbox::SendMBRTUCommandRead(int &code, int station, int count)
{
    ModbusMaster &master = m_ctx.mbRTU;
    if (!master.IsLinkOpen()) {
        master.Tag = platform::PendingCode::idleCode();
        return MailboxEnd::NotOpen;
    }
    const QString pending = master.Tag;
    code = qint16(pending.toInt());
    if (station < 0 || station > kMaxUnit || count < 0 || count > kMaxAnswerWords) {
        m_ctx.reportStatus(QStringLiteral(" Mailbox answer of %1 words from station %2 cannot be read.")
                               .arg(count)
                               .arg(station));
        master.Tag = platform::PendingCode::idleCode();
        return MailboxEnd::Refused;
    }

    PhaseEnd end = runPhase(kMailboxWrite, m_timings.writeDeadlineMs);
    if (end != PhaseEnd::Succeeded)
        return endWithout(end, writeFailureText());

    // The write's success has set the link idle; the answer is awaited under the same code.
    master.Tag = pending;
    master.DefineReadHoldingRegisters(kSingleRead, station, kMailboxAnswerRegister, count, kMailboxPeriodMs);
    m_results.takeAnswerRejected();
    end = runPhase(kSingleRead, m_timings.readDeadlineMs);
    if (end != PhaseEnd::Succeeded)
        return endWithout(end, commandFailureText());
    m_ctx.rtuAwaited.clear();
    return m_results.takeAnswerRejected() ? MailboxEnd::Rejected : MailboxEnd::Done;
}

MailboxEnd SerialMailbox::SendMBRTUCommand()
{
    ModbusMaster &master = m_ctx.mbRTU;
    if (!master.IsLinkOpen()) {
        master.Tag = platform::PendingCode::idleCode();
        return MailboxEnd::NotOpen;
    }
    const PhaseEnd end = runPhase(kMailboxWrite, m_timings.commandDeadlineMs);
    if (end != PhaseEnd::Succeeded)
        return endWithout(end, commandFailureText());
    m_ctx.rtuAwaited.clear();
    return MailboxEnd::Done;
}

MailboxEnd SerialMailbox::query(int pendingCode, int commandCode, const QList<int> &data, int station,
                                int answerWords)
{
    ModbusMaster &master = m_ctx.mbRTU;
    if (!master.IsLinkOpen())
        return MailboxEnd::NotOpen;
    if (!waitForIdle())
        return master.IsLinkOpen() ? MailboxEnd::Refused : MailboxEnd::NotOpen;
    if (!prepareCommand(station, commandCode, data))
        return MailboxEnd::Refused;
    master.Tag = QString::number(pendingCode);
    int code = 0;
    return SendMBRTUCommandRead(code, station, answerWords);
}

MailboxEnd SerialMailbox::command(int commandCode, const QList<int> &data, int station)
{
    ModbusMaster &master = m_ctx.mbRTU;
    if (!master.IsLinkOpen())
        return MailboxEnd::NotOpen;
    if (!waitForIdle())
        return master.IsLinkOpen() ? MailboxEnd::Refused : MailboxEnd::NotOpen;
    if (!prepareCommand(station, commandCode, data))
        return MailboxEnd::Refused;
    master.Tag = QString::number(commandCode);
    return SendMBRTUCommand();
}

MailboxEnd SerialMailbox::awaitRequest(int pendingCode, int handle, int limitMs)
{
    if (limitMs >= 0)
        limitMs = std::max(limitMs, m_ctx.mbRTU.LineTimeMs(handle));
    m_lastRun = {};
    m_lastException = 0;
    m_lastEnd = runRequest(pendingCode, [&] {
        const modbus::AwaitedRuns::RunEnd end =
            m_ctx.rtuAwaited.await(handle, QStringLiteral("Serial request %1").arg(pendingCode), limitMs);
        m_lastRun = end;
        m_lastException = end.exception;
        if (end.ok())
            return PhaseEnd::Succeeded;
        if (end.wait == WaitResult::Aborted)
            return PhaseEnd::Aborted;
        return end.wait == WaitResult::LinkClosed ? PhaseEnd::Closed : PhaseEnd::Failed;
    });
    return m_lastEnd;
}

modbus::AwaitedRuns::RunEnd SerialMailbox::awaitWrite(int handle)
{
    return awaitRun(pending::kPlainWrite, handle);
}

modbus::AwaitedRuns::RunEnd SerialMailbox::awaitRun(int pendingCode, int handle, int limitMs)
{
    // A request that never ran ends as the wait's default: no answer, nothing known of it.
    const MailboxEnd end = awaitRequest(pendingCode, handle, limitMs);
    modbus::AwaitedRuns::RunEnd replied;
    replied.wait = WaitResult::Replied;
    // An answer that was not whole stored nothing: no answer to it either.
    replied.succeeded = end == MailboxEnd::Done;
    return end == MailboxEnd::Done || end == MailboxEnd::Rejected ? replied : m_lastRun;
}

platform::ConfirmedWrite::Sent SerialMailbox::sentOf(MailboxEnd end) const
{
    using Sent = platform::ConfirmedWrite::Sent;
    if (end == MailboxEnd::Done)
        return Sent::Taken;
    if (neverSent(end))
        return Sent::NotSent;
    return end == MailboxEnd::Failed && m_lastException > 0 ? Sent::Refused : Sent::NoReply;
}

QString SerialMailbox::endText(MailboxEnd end, const QString &what) const
{
    using platform::ConfirmedWrite;
    switch (sentOf(end)) {
    case ConfirmedWrite::Sent::Taken: return QString();
    case ConfirmedWrite::Sent::Refused: return ConfirmedWrite::refusedText(what, m_lastException);
    case ConfirmedWrite::Sent::NotSent:
        return end == MailboxEnd::NotOpen ? ConfirmedWrite::notSentText(what) + QStringLiteral(": the link is not open")
                                          : ConfirmedWrite::notSentText(what);
    case ConfirmedWrite::Sent::NoReply: break;
    }
    // Answered, but the answer was cut or out of range: the write may have been applied.
    if (end == MailboxEnd::Rejected)
        return QStringLiteral("the answer to %1 was not valid; nothing of it was stored").arg(what);
    return ConfirmedWrite::noReplyText(what);
}

bool SerialMailbox::written(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                            MailboxEnd end, const QString &what) const
{
    if (neverSent(end))
        return run.fail(endText(end, what));
    return run.written(setting, sentOf(end), what, m_lastException);
}

bool SerialMailbox::writtenOrStop(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                                  MailboxEnd end, const QString &what) const
{
    if (neverSent(end))
        return run.fail(endText(end, what));
    return run.written(setting, end == MailboxEnd::Done, endText(end, what));
}

MailboxEnd SerialMailbox::requestWithAttempts(int pendingCode, int handle)
{
    return runRequest(pendingCode, [&] {
        const PhaseEnd end = runPhase(handle, m_timings.readDeadlineMs);
        m_ctx.rtuAwaited.clear();
        if (end == PhaseEnd::Failed || end == PhaseEnd::Unsent)
            m_ctx.rtuSilence.unanswered(QStringLiteral("serial request %1").arg(pendingCode));
        return end;
    });
}

MailboxEnd SerialMailbox::runRequest(int pendingCode, const std::function<PhaseEnd()> &run)
{
    ModbusMaster &master = m_ctx.mbRTU;
    if (!master.IsLinkOpen())
        return MailboxEnd::NotOpen;
    if (!waitForIdle())
        return master.IsLinkOpen() ? MailboxEnd::Refused : MailboxEnd::NotOpen;
    master.Tag = QString::number(pendingCode);
    m_results.takeAnswerRejected();
    const PhaseEnd end = run();
    if (end == PhaseEnd::Succeeded)
        return m_results.takeAnswerRejected() ? MailboxEnd::Rejected : MailboxEnd::Done;
    master.Tag = platform::PendingCode::idleCode();
    if (end == PhaseEnd::Aborted)
        return MailboxEnd::Aborted;
    if (end == PhaseEnd::Closed || !master.IsLinkOpen())
        return MailboxEnd::Closed;
    return end == PhaseEnd::Unsent ? MailboxEnd::Unsent : MailboxEnd::Failed;
}

SerialMailbox::PhaseEnd SerialMailbox::runPhase(int handle, int deadlineMs)
{
    ModbusMaster &master = m_ctx.mbRTU;
    modbus::AwaitedRuns &awaited = m_ctx.rtuAwaited;
    m_lastException = 0;
    // A long request at a low rate needs more than the attempt's own deadline on the line.
    deadlineMs = std::max(deadlineMs, master.LineTimeMs(handle));
    // Whether any run of the phase reached the line.
    const quint64 sentBefore = master.RunsSent(handle);
    awaited.begin(handle);
    m_results.setRtuRetryCount(0);
    // A lost answer is asked again here; a phase that fails closes the link, which ends the
    // flow's later requests at once.
    const platform::LinkSilence::OwnAttempts attempts(m_ctx.rtuSilence);

    platform::Wait wait(m_ctx.abort);
    wait.wakeOn(&master, &ModbusMaster::ResultOk)
        .wakeOn(&master, &ModbusMaster::ResultError)
        .wakeOn(&master, &ModbusMaster::requestSent)
        .closeOn(&master, &ModbusMaster::linkClosed);
    const auto succeeded = [&] { return awaited.succeeded(); };
    for (;;) {
        if (!master.IsLinkOpen())
            return PhaseEnd::Closed;
        // The master's time-out may be far longer than an attempt: a run still out is ended
        // here and the request goes out again, as a copy of it.
        awaited.resend();
        // The attempt's time runs from its send: a lost poll answer, or a late reply still due
        // on the line, holds the line for up to the master's time-out each.
        const quint64 run = master.RunsQueued(handle);
        const auto sentOrOver = [&] {
            return awaited.succeeded() || master.RunsSent(handle) >= run || master.RunsEnded(handle) >= run;
        };
        WaitResult result = wait.until(sentOrOver, 2 * std::max(master.TimeoutMs, 0) + deadlineMs);
        if (result == WaitResult::Replied)
            result = wait.until(succeeded, deadlineMs);
        if (result == WaitResult::Aborted)
            return PhaseEnd::Aborted;
        if (result == WaitResult::LinkClosed || !master.IsLinkOpen())
            return PhaseEnd::Closed;
        // The count is compared before the success: a success has set it back to 0.
        if (m_results.RtuRetryCount() >= kFailedAttempts) {
            // Refused when the last run was answered with an exception, else unanswered.
            m_lastException = master.LastExceptionCode(handle);
            return master.RunsSent(handle) == sentBefore ? PhaseEnd::Unsent : PhaseEnd::Failed;
        }
        if (awaited.succeeded())
            return PhaseEnd::Succeeded;
        m_results.countRetry();

        result = wait.until(succeeded, m_timings.pauseMs);
        if (result == WaitResult::Aborted)
            return PhaseEnd::Aborted;
        if (result == WaitResult::LinkClosed)
            return PhaseEnd::Closed;
        if (awaited.succeeded())
            return PhaseEnd::Succeeded; // a late answer in the pause: no further attempt
    }
}

MailboxEnd SerialMailbox::endWithout(PhaseEnd end, const QString &message)
{
    // Until the link is closed, a late result of the failed phase stays its own: the phase is
    // left open while the message is up.
    if (end == PhaseEnd::Failed || end == PhaseEnd::Unsent) {
        m_ctx.platform.prompter.plain(message);
        if (!m_ctx.operations.CloseMBRTUConnection())
            m_ctx.mbRTU.CloseLink();
    }
    m_ctx.rtuAwaited.clear();
    m_ctx.mbRTU.Tag = platform::PendingCode::idleCode();
    switch (end) {
    case PhaseEnd::Failed: return MailboxEnd::Failed;
    case PhaseEnd::Unsent: return MailboxEnd::Unsent;
    case PhaseEnd::Aborted: return MailboxEnd::Aborted;
    default: return MailboxEnd::Closed;
    }
}

QString SerialMailbox::writeFailureText() const
{
    return QStringLiteral("MBRTU Command Error. Connection will be closed. Tag=%1. Tick=%2")
        .arg(m_ctx.mbRTU.Tag)
        .arg(m_tick());
}

QString SerialMailbox::commandFailureText() const
{
    return m_ctx.Lng_Getkey(QStringLiteral("Message"),
                            QStringLiteral("MBRTU_Command_Error_Connection_Will_Be_Closed"));
}

} // namespace rigwell::link_serial
