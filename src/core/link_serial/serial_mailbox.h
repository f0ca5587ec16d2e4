#pragma once

#include "core/modbus/awaited_runs.h"
#include "core/platform/confirmed_write.h"

#include <QList>
#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {

class SerialLinkResults;

// Deadlines and pause of the mailbox transactions.
struct MailboxTimings
{
    int writeDeadlineMs = 1500;   // each attempt of the write phase of a command with answer
    int readDeadlineMs = 1500;    // each attempt of its read phase
    int commandDeadlineMs = 500;  // each attempt of a command without answer
    int pauseMs = 1000;           // between attempts; events are processed meanwhile
};

// How a transaction ended.
enum class MailboxEnd {
    Done,     // acknowledged (and answered: the answer is stored)
    Failed,   // a phase failed after its attempts: message shown, link closed
    Unsent,   // the same, but none of its requests reached the line (the port could not be
              // opened, the adapter is gone): the controller is untouched
    NotOpen,  // the link was not open: nothing sent
    Closed,   // the link closed while the transaction waited
    Aborted,  // the main window closed
    Refused,  // a station, command or answer length that cannot be sent (reported)
    Rejected, // answered, but the answer was not whole or in range: nothing stored (reported)
};

// The command mailbox of the serial controller on `mbRTU`: a command block written into the
// holding registers from 1000 (handle 1) and, for a command with answer, the answer read from
// 1100 (handle 2), stored by the serial result handler under the pending code in `mbRTU.Tag`.
//
// A phase makes attempts until its request succeeds: each attempt sends the request and waits up
// to its deadline, never less than the line needs for the request and its answer
// (ModbusMaster::LineTimeMs: a long command at a low rate), counted from when the request goes on
// the line (it may wait there behind a poll whose answer was lost, or behind a reply window, for
// up to the master's time-out each);
// between attempts a pause that processes events, in which a late success ends the phase without
// a further attempt. A run still out when the next attempt starts (the master's time-out is the
// search's, far longer) is ended then and sent again as a copy of it (ModbusMaster::RunAgain), so
// every attempt really sends and one run of the handle is out at a time; a run ended so is no
// failure of the phase. Its late reply may still end the phase, but no later request shares the
// line with it: the next one waits until the ended copy's reply window has passed. The phase
// fails once RtuRetryCount has reached 3 after an attempt: the count goes up after each attempt without
// success and with each failed run of the phase (the result handler), so four silent attempts
// fail, and two when each run also fails in time. A failed phase shows its message, closes the
// link (CloseMBRTUConnection) and every later transaction returns at once.
//
// Every end without success leaves the pending code "-1". The waits end at once when the link
// closes or the main window closes.
//
//     mailbox.waitForIdle();
//     ctx.mbRTU.Tag = "136";
//     mailbox.prepareCommand(station, command::kSlotCount, {});
//     int code = 0;
//     mailbox.SendMBRTUCommandRead(code, station, 1);   // code becomes 136
class SerialMailbox
{
public:
    // A failed phase closes the link through the context's operations (CloseMBRTUConnection).
    SerialMailbox(CoreContext &ctx, SerialLinkResults &results);

    void setTimings(const MailboxTimings &timings) { m_timings = timings; }
    const MailboxTimings &timings() const { return m_timings; }
    // The tick count in the write phase's failure message (ms of a monotonic clock).
    void setTick(std::function<qint64()> tick) { m_tick = std::move(tick); }

    // The caller's part before a transaction: the block (guard words, command code, data words)
    // into the register buffer of handle 1 and the write of 3 + data words from 1000 defined
    // for unit `station`. False, with a status line, when the station or a word cannot be sent.
    bool prepareCommand(int station, int commandCode, const QList<int> &data);
    // Waits, processing events, until nothing is awaited on the link (pending code "-1"), at
    // most the default wait limit. False when the link stayed busy or the wait was ended.
    bool waitForIdle();

    // A command with answer, prepared: `code` takes the pending code, then the write phase and
    // the read phase of `count` words from 1100 for unit `station`.
    MailboxEnd SendMBRTUCommandRead(int &code, int station, int count);
    // A command without answer, prepared: the write phase only.
    MailboxEnd SendMBRTUCommand();

    // The whole protocol of one sender: wait until idle, set the pending code, prepare, send.
    MailboxEnd query(int pendingCode, int commandCode, const QList<int> &data, int station,
                     int answerWords);
    MailboxEnd command(int commandCode, const QList<int> &data, int station);

    // One awaited request of the other users of handles 1 and 2 (the probe, the read-backs, the
    // watchdog's reads and writes), defined on `handle` by the caller: waits until the link is
    // idle, sets `pendingCode`, runs the request once and waits for its own result, at most
    // `limitMs` (the default wait limit below 0). Its error ends the wait at once (Failed: no
    // message, the link stays open); every end without success leaves the link idle.
    MailboxEnd awaitRequest(int pendingCode, int handle, int limitMs = -1);
    // awaitRequest() with the attempts of a mailbox phase (each with the read deadline, a pause
    // between them): a lost answer is asked again. Failed after the attempts shows nothing and
    // leaves the link open; the caller says what failed.
    MailboxEnd requestWithAttempts(int pendingCode, int handle);
    // awaitRequest() ending as its run ended: taken, refused with an exception code, or without a
    // whole answer (a write the controller may have applied: a read-back must judge it).
    modbus::AwaitedRuns::RunEnd awaitRun(int pendingCode, int handle, int limitMs = -1);
    // A module page's plain write defined on `handle` (the DO and AO power-on/safe blocks and
    // store coils) awaited so.
    modbus::AwaitedRuns::RunEnd awaitWrite(int handle);

    // The exception code the controller answered the last transaction or request with when it
    // ended without success; 0 when no whole answer came (or it succeeded): only then may the
    // controller have taken it.
    int lastException() const { return m_lastException; }
    // How the last awaitRequest() (awaitRun(), awaitWrite()) ended: NotOpen or Refused when its
    // request never went out.
    MailboxEnd lastEnd() const { return m_lastEnd; }
    // Nothing of the transaction went out: the link was not open, stayed busy or could not carry
    // a request, or a value could not be sent. The controller is untouched.
    static bool neverSent(MailboxEnd end)
    {
        return end == MailboxEnd::NotOpen || end == MailboxEnd::Refused || end == MailboxEnd::Unsent;
    }
    // A command's end as a write's: taken when done, refused when the controller answered the
    // last attempt with an exception (lastException()), not sent when nothing went out, else
    // without a whole answer, which the read-back must judge.
    platform::ConfirmedWrite::Sent sentOf(MailboxEnd end) const;
    // The line of a mailbox write's end, `what` naming the write: empty when done; "<what> was
    // refused (exception N)"; "<what> was not sent" (with ": the link is not open" when it was
    // not); "the answer to <what> was not valid; ..."; else "no reply to <what>".
    QString endText(MailboxEnd end, const QString &what) const;
    // A mailbox write's end in `run`. One never sent fails the run with endText() and touches
    // nothing (the setting keeps its known or unknown mark); else as ConfirmedWrite::written()
    // with sentOf() and lastException(): a lost answer is left to the setting's read-back.
    bool written(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting, MailboxEnd end,
                 const QString &what) const;
    // The same for a flow that stops at any end but done: the setting counts as touched (read
    // back at the run's end) unless nothing went out.
    bool writtenOrStop(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                       MailboxEnd end, const QString &what) const;

private:
    enum class PhaseEnd { Succeeded, Failed, Unsent, Closed, Aborted };

    PhaseEnd runPhase(int handle, int deadlineMs);
    // One request of the other users of the handles: waits until idle, sets the pending code and
    // runs `run`; every end without success leaves the link idle.
    MailboxEnd runRequest(int pendingCode, const std::function<PhaseEnd()> &run);
    // The end of a transaction without success.
    MailboxEnd endWithout(PhaseEnd end, const QString &message);
    QString writeFailureText() const;
    QString commandFailureText() const;

    CoreContext &m_ctx;
    SerialLinkResults &m_results;
    std::function<qint64()> m_tick;
    MailboxTimings m_timings;
    modbus::AwaitedRuns::RunEnd m_lastRun;
    MailboxEnd m_lastEnd = MailboxEnd::NotOpen;
    int m_lastException = 0;
};

} // namespace rigwell::link_serial
