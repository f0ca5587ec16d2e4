#include "core/watchdog/watchdog_results.h"

#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"
#include "core/platform/clock.h"
#include "core/state/controller_state.h"

namespace rigwell::watchdog {

using namespace modbus::tcp_handle;

namespace {
// Positions in the watchdog read (holding registers 316 to 319).
constexpr int kResetCause = 0, kResetCount = 1, kWatchdogTime = 2, kEventCount = 3;
// Times up to this switch the watchdog off.
constexpr int kDisabledUpTo = 5;
} // namespace

QString ResetCauseText(int cause)
{
    switch (cause) {
    case 1: return QStringLiteral("By Power-on");
    case 2: return QStringLiteral("By 0.8 second WDT");
    default: return QStringLiteral("Unknow");
    }
}

WatchdogResults::WatchdogResults(platform::Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
}

std::optional<QString> WatchdogResults::takeResult(int handle, const modbus::ModbusMaster &master,
                                                   state::ControllerState &s, int buffer)
{
    if (buffer < 0)
        buffer = handle;
    switch (handle) {
    case kWatchdogRead: {
        m_resetCause = ResetCauseText(master.RegisterValue(buffer, kResetCause));
        m_resetCount = QString::number(master.RegisterValue(buffer, kResetCount));
        const qint16 time = master.RegisterValue(buffer, kWatchdogTime);
        m_watchdogTime = QString::number(time);
        m_eventCount = QString::number(master.RegisterValue(buffer, kEventCount));
        s.WDTDuration = time;
        // Kept in the state too: the dialog's boxes go when it closes, a save still needs them.
        s.WDTText = m_watchdogTime;
        s.WDTEventCountText = m_eventCount;
        s.CPUStatusText = m_resetCause;
        s.CPUResetEventsText = m_resetCount;
        emit changed();
        return std::nullopt;
    }
    // A write's acknowledgement confirms nothing: the value shown and kept is the one read
    // back after it (WatchdogSettings), which then calls confirmed(). The time the request
    // carried was checked by its sender (the dialog refuses any other text before sending; a
    // recovery writes the file's time), so the dialog's box has no say here: a recovery's write
    // with nothing typed is no failure.
    case kWatchdogSet:
    case kClearWatchdogEvents:
    case kClearCpuResets:
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void WatchdogResults::confirmed(int handle, int value)
{
    switch (handle) {
    case kWatchdogSet:
        writeLine(value <= kDisabledUpTo ? QStringLiteral(" Set WDT disable  OK!")
                                         : QStringLiteral(" Set WDT=%1  OK!").arg(value));
        break;
    case kClearWatchdogEvents: writeLine(QStringLiteral(" Clear WDT event counts ok!")); break;
    case kClearCpuResets: writeLine(QStringLiteral(" Clear CPU reset event counts ok!")); break;
    default: break;
    }
}

void WatchdogResults::takeError(int handle, bool notReadBack, const QString &how)
{
    const QString end = how.isEmpty() ? QString() : QLatin1Char(' ') + how + QLatin1Char('.');
    switch (handle) {
    case kWatchdogSet:
        // The box goes back to the time the controller holds. A write taken whose read-back
        // failed may well have been carried out.
        if (!how.isEmpty())
            writeLine(QStringLiteral(" Set WDT error!") + end);
        else
            writeLine(notReadBack ? QStringLiteral(" Set WDT error! %1 was sent but not read back.").arg(m_timeToSet)
                                  : QStringLiteral(" Set WDT error! %1 was not taken.").arg(m_timeToSet));
        break;
    case kClearWatchdogEvents: writeLine(QStringLiteral(" Clear WDT event counts error!") + end); break;
    case kClearCpuResets: writeLine(QStringLiteral(" Clear CPU reset counts error!") + end); break;
    default: break;
    }
}

void WatchdogResults::showHeld(const state::ControllerState &s)
{
    const auto texts = s.watchdogTexts().value().value_or(state::ControllerState::WatchdogTexts{});
    m_resetCause = texts.cpuStatus;
    m_resetCount = texts.cpuResetEvents;
    m_watchdogTime = texts.time;
    m_eventCount = texts.eventCount;
    emit changed();
}

void WatchdogResults::clear()
{
    m_resetCause.clear();
    m_resetCount.clear();
    m_watchdogTime.clear();
    m_eventCount.clear();
    m_log.clear();
    emit changed();
}

void WatchdogResults::writeLine(const QString &line)
{
    m_log = m_clock.timeOfDayText() + line + QStringLiteral("\r\n") + m_log;
    emit changed();
}

} // namespace rigwell::watchdog
