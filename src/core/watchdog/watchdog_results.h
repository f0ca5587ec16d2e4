#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace rigwell::platform {
class Clock;
}
namespace rigwell::state {
struct ControllerState;
}
namespace rigwell::modbus {
class ModbusMaster;
}

namespace rigwell::watchdog {

// Text of the controller's reset cause (holding register 316): 1 "By Power-on", 2 "By 0.8 second
// WDT", anything else "Unknow" (the fixed text, spelled so).
QString ResetCauseText(int cause);

// What the watchdog dialog `frmWDT` shows, kept here so the results of its requests land while
// the dialog is closed (or not built): the four boxes and the log, newest line first. The
// dialog shows them on `changed` and hands back the time the user types (setWatchdogTime).
//
//     WatchdogResults &wdt = tcpLink.watchdog();
//     connect(&wdt, &WatchdogResults::changed, dialog, &frmWDT::showResults);
class WatchdogResults : public QObject
{
    Q_OBJECT
public:
    explicit WatchdogResults(platform::Clock &clock, QObject *parent = nullptr);

    const QString &resetCause() const { return m_resetCause; }       // txtCPUStatus
    const QString &resetCount() const { return m_resetCount; }       // txtCPUResetEvents
    const QString &watchdogTime() const { return m_watchdogTime; }   // txtWDTTimer
    const QString &eventCount() const { return m_eventCount; }       // txtWDTEventCount
    const QString &log() const { return m_log; }                     // txtWDTDescription

    // The time as typed in the dialog, about to be written. It becomes the shown time (and
    // WDTDuration) only when the controller confirms the write; a failed write shows the time
    // confirmed before.
    void setWatchdogTime(const QString &text) { m_timeToSet = text; }
    // The four boxes as the state holds the block (a loaded file's texts unchanged): all blank
    // when it is unknown, never an earlier read's.
    void showHeld(const state::ControllerState &s);
    // A line of the dialog itself (" Set WDT abort. "), written like the results' lines.
    void addLine(const QString &line) { writeLine(line); }
    // The dialog unloaded: boxes and lines empty until filled again.
    void clear();

    // A successful watchdog request of `Modbus` (handles 11 to 14), its values in `master`.
    // Only the read (11) stores: the boxes, WDTDuration and the texts a save writes. Gives the
    // failure's description when the handling fails, nothing otherwise (a set's result does not
    // look at the typed time: its sender checked the time it wrote). The serial link names
    // its requests by these handles too and reads the values from its own buffer (`buffer`,
    // below 0: the request's handle).
    std::optional<QString> takeResult(int handle, const modbus::ModbusMaster &master,
                                      state::ControllerState &s, int buffer = -1);
    // A set or clear result stores nothing: only the read after it does. A failed set or
    // clear (12 to 14) writes its error line; other handles write nothing. `notReadBack`: the
    // write may have been taken and only its read-back failed; `how`, when given, says how the
    // write ended ("8 was refused (exception 4)", "no reply to ...; the controller holds 6").
    void takeError(int handle, bool notReadBack = false, const QString &how = {});
    // A set (12) or clear (13, 14) whose read-back showed `value` in its register: its "ok"
    // line.
    void confirmed(int handle, int value);

signals:
    void changed();

private:
    // "<time of day><line>" CR LF above the earlier lines.
    void writeLine(const QString &line);

    platform::Clock &m_clock;
    QString m_resetCause;
    QString m_resetCount;
    QString m_watchdogTime;
    QString m_timeToSet;   // typed, not yet confirmed
    QString m_eventCount;
    QString m_log;
};

} // namespace rigwell::watchdog
