#pragma once

#include "core/modbus/awaited_runs.h"

#include <QObject>
#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::watchdog {
class WatchdogResults;
}
namespace rigwell::link_serial {
class SerialMailbox;
enum class MailboxEnd;
}

namespace rigwell::config {

// The watchdog block of a slot controller (holding registers 316 to 319): the read behind
// `cmdWDT_Click` and the dialog `frmWDT`'s Set and two Clears. Over Ethernet the requests are
// handles 11 to 14 of `Modbus`; on the serial link handle 2 of `mbRTU` under the pending codes
// -6 to -9. The results land in watchdog::WatchdogResults (the link's result handlers write
// them), which the dialog shows.
//
// Every request first waits for its link to be idle and then for its own result, each at most
// the wait limit, processing events; nothing is sent on a closed link. One request at a time:
// a call while one is out is refused (false) and `busy` tells the dialog to hold its buttons.
class WatchdogSettings : public QObject
{
    Q_OBJECT
public:
    // Times up to this switch the watchdog off; below 0 a set is refused.
    static constexpr int kHighestTime = 32767;

    WatchdogSettings(CoreContext &ctx, watchdog::WatchdogResults &results, link_serial::SerialMailbox &mailbox,
                     QObject *parent = nullptr);

    // `cmdWDT_Click`'s reading by the communication mode: on line the block is read (its
    // result fills the boxes and WDTDuration); off line from a file the boxes take the file's
    // `Config` keys WDT, WDTEventCount, CPUStatus and CPUResetEvents unchanged; otherwise the
    // boxes keep what they hold. The caller shows the dialog afterwards. False when the read was
    // refused because another flow runs (the runner's line says so): nothing was read.
    bool cmdWDT_Click();

    // `cmdWDTSet_Click` with the text of txtWDTTimer. A text that is not a whole number from 0
    // to 32767 writes the line " Set WDT abort. " and sends nothing. On a link that is not open
    // nothing at all happens (the Clears too). Each write is read back (the whole block, which
    // fills the boxes, WDTDuration and the texts a save writes) and compared with the value
    // sent; "OK!" only when they match.
    bool cmdWDTSet_Click(const QString &timeText);
    // The two Clears: 0 into register 319 (event count) or 317 (CPU reset count).
    bool cmdWDTEventCountClear_Click();
    bool cmdCPUResetEventsClear_Click();

    bool isBusy() const { return m_busy; }
    // The wait limit of each phase; below 0 the abort token's default.
    void setLimitMs(int ms) { m_limitMs = ms; }

signals:
    void busy(bool on);

private:
    // One request: `tcpHandle` on `Modbus`, or handle 2 of `mbRTU` under `serialCode`. The
    // request's definition and buffer are set by `define(handle)` right before it is run.
    // Ends as the run ended: taken, refused with an exception, or without a whole answer.
    modbus::AwaitedRuns::RunEnd run(int tcpHandle, int serialCode, const std::function<void(int handle)> &define);
    // `requireOpen`: a closed link sends nothing; else the master reports the run as failed.
    bool runTcp(int handle, const std::function<void(int handle)> &define, bool requireOpen);
    bool runSerial(int pendingCode, const std::function<void(int handle)> &define);
    modbus::AwaitedRuns::RunEnd awaitTcp(int handle, const std::function<void(int handle)> &define, bool requireOpen);
    modbus::AwaitedRuns::RunEnd awaitSerial(int pendingCode, const std::function<void(int handle)> &define);
    // Writes `value` into `reg`, reads the block back and compares: the "ok" line only when
    // the controller holds it; otherwise the error line names what failed.
    bool confirmedWrite(int tcpHandle, int serialCode, int reg, int value, const QString &name);
    void setBusy(bool on);
    // The link of the set and clears: `mbRTU` in serial mode, else `Modbus`.
    bool isLinkOpen() const;
    // A count the controller cannot get back: the user says yes first.
    bool clearAsked(const QString &count) const;

    CoreContext &m_ctx;
    watchdog::WatchdogResults &m_results;
    link_serial::SerialMailbox &m_mailbox;
    // How the last serial request's transaction ended (NotOpen or Refused: nothing went out).
    link_serial::MailboxEnd m_serialEnd{};
    bool m_busy = false;
    int m_limitMs = -1;
};

} // namespace rigwell::config
