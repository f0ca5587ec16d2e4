// The controller-wide steps of a recovery, after its slots: the AI filter count, the system and
// COM port settings on port 502 and the watchdog time.
#include "core/files/recovery.h"

#include "core/app/core_context.h"
#include "core/files/settings_file_format.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/mapping/write_ends.h"
#include "core/modbus/request_handles.h"
#include "core/platform/confirmed_write.h"
#include "core/state/controller_state.h"
#include "core/state/lost_values.h"

namespace rigwell::files {

namespace {

using link_ethernet::ConsoleAnswer;
using platform::ConfirmedWrite;
using link_ethernet::ExchangeResult;
using state::Integer;
namespace code = link_ethernet::console_code;

} // namespace

bool Recovery::aiFilter(int &line)
{
    if (!m_fileAIFilterFIFO) {
        print(line++, QStringLiteral("No AI filter count in the file: the controller's is left as it is."));
        return true;
    }
    const Integer fileCount = *m_fileAIFilterFIFO;
    const state::ControllerState &st = m_ctx.state;
    auto &console = m_link.wsk3500();
    // Only a read-back is stored (the set's echo is not one): when every read fails the last
    // confirmed count stays for the page and the next save, and the line shows 0, as no count
    // was read.
    bool read = false;
    const ConfirmedWrite::Setting setting{QStringLiteral("the AI filter count"), [&]() -> std::optional<QString> {
                                              if (!console.ask(code::kGetFilter, QStringLiteral("19!get_filter_n"),
                                                               m_limits.filterMs)
                                                       .accepted())
                                                  return std::nullopt;
                                              read = st.AIFilterFIFO.known();
                                              return st.AIFilterFIFO.map([](Integer n) { return QString::number(n); });
                                          },
                                          state::LostValues::hook(m_ctx, {{state::ValueKind::AIFilter}})};
    const ConsoleAnswer set =
        console.ask(code::kSetFilter, QStringLiteral("19!set_filter_n %1").arg(fileCount), m_limits.filterMs);
    // A set whose answer was lost may have been applied: the read-back decides.
    if (m_run.written(setting, mapping::sentOf(set), QStringLiteral("\"set_filter_n %1\"").arg(fileCount)))
        m_run.confirm(setting, QString::number(fileCount));
    if (m_run.ok()) {
        if (fileCount != 0)
            print(line++, QStringLiteral("Set AI filter=%1 ok.").arg(fileCount));
        return true;
    }
    restoreAfterFailure();
    return fail(line, QStringLiteral("Set AI filter=%1 fail.").arg(read ? st.AIFilterFIFO.valueOr(0) : 0));
}

bool Recovery::settingsFrames(int &line)
{
    const state::ControllerState &st = m_ctx.state;
    link_ethernet::SettingsLink &settings = m_link.wsk502();
    const ConfirmedWrite::Setting setting{QStringLiteral("the system and COM port settings"),
                                          [&]() -> std::optional<QString> {
                                              if (!settings.ReadSystemSettings())
                                                  return std::nullopt;
                                              return QString();
                                          }};
    const QString systemFail = QStringLiteral("Set system settings fail.");
    const QString portFail = QStringLiteral("Set COM port settings fail.");
    if (!m_fileSettings) {
        // Two lines: one would not fit the Recover Info window.
        print(line++, QStringLiteral("The file holds no system or COM port settings (saved under Modbus library"));
        print(line++, QStringLiteral("below 1.6.6): the controller's are left as they are."));
        return true;
    }
    // What the file gave before the first send; checked whole then.
    const link_ethernet::SettingsLink::FileSettings &file = *m_fileSettings;
    // A refusal is said with its exception; a lost answer as such (the controller may have taken it).
    const auto written = [&](ExchangeResult result, const QString &what) {
        return m_run.written(setting, result == ExchangeResult::Replied, settings.notTakenText(result, what));
    };
    if (!written(settings.WriteSystemSettings(file.netIdText, file.stationsText), QStringLiteral("the system settings")))
        return fail(line, systemFail);
    if (!written(settings.WriteCOMPortSettings(file.ports), QStringLiteral("the COM port settings")))
        return fail(line, portFail);
    // The echoes are answers: the settings read back tell what the controller holds.
    if (!m_run.refresh(setting)) {
        m_run.fail(QStringLiteral("%1 could not be read back").arg(setting.name));
        return fail(line, systemFail);
    }
    const auto differs = [&](const QString &name, qint64 held, const QString &wantedText) {
        const std::optional<qint64> wanted = readDecimal(wantedText);
        if (!wanted || *wanted == held)
            return false;
        mismatch(setting, QStringLiteral("%1: the controller holds %2, not %3").arg(name).arg(held).arg(*wanted));
        return true;
    };
    if (differs(QStringLiteral("NetID"), st.NetID, file.netIdText)
        || differs(QStringLiteral("stations per COM port"), st.StationPerCOMPort, file.stationsText))
        return fail(line, systemFail);
    // Every port written is one the read-back read: a port it did not read is not confirmed by
    // what its write's echo left.
    if (!file.ports.empty() && file.ports.back().port > st.TotalCOMPort) {
        mismatch(setting, QStringLiteral("COM%1 was not read back: the controller reports %2 COM ports")
                              .arg(st.TotalCOMPort + 1)
                              .arg(st.TotalCOMPort));
        return fail(line, portFail);
    }
    for (const link_ethernet::PortRecord &record : file.ports) {
        const auto p = std::size_t(record.port);
        const auto portDiffers = [&](const char *key, qint64 held, qint64 wanted) {
            return differs(QStringLiteral("COM%1 %2").arg(record.port).arg(QLatin1String(key)), held,
                           QString::number(wanted));
        };
        if (portDiffers("EnableMode", st.COMEnableMode[p], record.mode)
            || portDiffers("Timeout", st.COMTimeout[p], record.timeout)
            || portDiffers("Baudrate", st.COMBaudrate[p], record.baudRate)
            || portDiffers("DataBit", st.COMDataBit[p], record.dataBits)
            || portDiffers("Parity", st.COMParity[p], record.parity)
            || portDiffers("StopBit", st.COMStopBit[p], record.stopBits))
            return fail(line, portFail);
    }
    return true;
}

bool Recovery::watchdog(int &line)
{
    using namespace modbus::tcp_handle;
    if (!m_fileWDT) {
        print(line++, QStringLiteral("No watchdog timer duration in the file: the controller's is left as it is."));
        return true;
    }
    const QString &text = m_fileWDTText;
    const std::optional<qint16> time = m_fileWDT;
    if (*time < 0)
        return true;
    const state::ControllerState &st = m_ctx.state;
    modbus::ModbusMaster &master = m_ctx.Modbus;
    const int period = 700;
    // Confirmed by what the controller reads back, never by the time held before: only a
    // successful read stores WDTDuration.
    const ConfirmedWrite::Setting setting{
        QStringLiteral("the watchdog time"), [&]() -> std::optional<QString> {
            master.DefineReadHoldingRegisters(kWatchdogRead, st.NetID, 316, 4, period);
            m_ctx.session.RequestDone[std::size_t(kWatchdogRead)] = false;
            if (!m_ctx.tcpAwaited.await(kWatchdogRead, QStringLiteral("Recover Modbus request %1").arg(kWatchdogRead),
                                        m_limits.modbusMs)
                     .ok())
                return std::nullopt;
            return st.WDTDuration.map([](state::Integer time) { return QString::number(time); });
        },
        state::LostValues::hook(m_ctx, {{state::ValueKind::Watchdog}})};
    master.DefineWriteRegister(kWatchdogSet, st.NetID, 318, period);
    master.setRegisterValue(kWatchdogSet, 0, *time);
    m_ctx.session.RequestDone[std::size_t(kWatchdogSet)] = false;
    if (mapping::writtenOrStop(
            m_run, setting,
            m_ctx.tcpAwaited.await(kWatchdogSet, QStringLiteral("Recover Modbus request %1").arg(kWatchdogSet),
                                   m_limits.modbusMs),
            QStringLiteral("the watchdog time write")))
        m_run.confirm(setting, QString::number(*time));
    const QString line0 = QStringLiteral("Set Watchdog timer duration=") + text;
    if (!m_run.ok())
        return fail(line, line0 + QStringLiteral(" (sec) fail."));
    print(line++, line0 + QStringLiteral(" (sec) ok."));
    return true;
}

} // namespace rigwell::files
