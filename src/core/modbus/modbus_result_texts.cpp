/*
 * Turns request handles and the master's error codes into the English text of status-box error
 * reports. nameOf searches a short table of handle and name pairs: RequestName covers the TCP
 * master's handles 1 to 14 and falls back to "Unknown Handle", while serialRequestName covers only
 * the serial cyclic reads 11 to 14 and falls back to an empty string. ModbusErrorText gives the
 * suffix for an error code, naming the exception for a reply error. modbusResultErrorLine joins
 * the fixed prefix, a request name and that suffix, and is empty when there is no error.
 */
#include "core/modbus/modbus_result_texts.h"

#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"

namespace rigwell::modbus {

namespace {

struct HandleName
{
    int handle;
    const char *name;
};

// Linear search where the first matching entry wins, so a handle listed twice takes its earlier
// name; no match returns `unknown` unchanged. Names are read as Latin-1.
QString nameOf(int handle, std::initializer_list<HandleName> names, const QString &unknown)
{
    for (const HandleName &entry : names) {
        if (entry.handle == handle)
            return QLatin1String(entry.name);
    }
    return unknown;
}

} // namespace

QString RequestName(int handle)
{
    using namespace modbus::tcp_handle;
    return nameOf(handle,
                  {
                      {kPollDI, "Read DI "},
                      {kPollDO, "Read DO "},
                      {kPollAI, "Read AI "},
                      {kPollAO, "Read AO "},
                      {kWriteDO, "Write DO "},
                      {kWriteAO, "Write AO "},
                      {kReadBackDOPowerOn, "Read DO power on value"},
                      {kReadBackDOSafe, "Read DO safe value"},
                      {kReadBackAOPowerOn, "Read AO power on value"},
                      {kReadBackAOSafe, "Read AO safe value"},
                      {kWatchdogRead, "Read WDT Setting"},
                      {kWatchdogSet, "Set WDT"},
                      {kClearWatchdogEvents, "Clear WDT event counts"},
                      {kClearCpuResets, "Clear CPU reset counts"},
                  },
                  QStringLiteral("Unknown Handle"));
}

QString serialRequestName(int handle)
{
    using namespace modbus::serial_handle;
    return nameOf(handle,
                  {
                      {kPollDI, "Read DI "},
                      {kPollDO, "Read DO "},
                      {kPollAI, "Read AI "},
                      {kPollAO, "Read AO "},
                  },
                  QString());
}

namespace {

// The exception codes of the Modbus application protocol.
const char *exceptionName(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "server device failure";
    case 5: return "acknowledge";
    case 6: return "server device busy";
    case 8: return "memory parity error";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target device failed to respond";
    default: return "unknown exception";
    }
}

} // namespace

QString ModbusErrorText(int code, int exceptionCode)
{
    switch (code) {
    case modbus::TimeOutError: return QStringLiteral(" time out.");
    case modbus::ReplyError:
        // A code of 0 or less means no exception was reported, so the text says "bad frame". The
        // code is zero-padded to two decimal digits: 2 gives " read error, exception 02 (illegal
        // data address).", and 7 or 9 get "unknown exception".
        if (exceptionCode > 0)
            return QStringLiteral(" read error, exception %1 (%2).")
                .arg(exceptionCode, 2, 10, QLatin1Char('0'))
                .arg(QLatin1String(exceptionName(exceptionCode)));
        return QStringLiteral(" read error, bad frame.");
    case modbus::LinkClosedError: return QStringLiteral(" connection closed.");
    case modbus::LinkFailedError: return QStringLiteral(" connection failed.");
    case modbus::NotDefinedError: return QStringLiteral(" request not defined.");
    default: return QStringLiteral(" unknown error.");
    }
}

QString modbusResultErrorLine(const QString &requestName, int code, int exceptionCode)
{
    if (code == modbus::NoError)
        return QString();
    // "Read DI " with a time-out gives " ModBus ResultError Read DI  time out.", with two blanks
    // from the name's trailing blank and the suffix's leading one.
    return QStringLiteral(" ModBus ResultError ") + requestName
           + ModbusErrorText(code, exceptionCode);
}

} // namespace rigwell::modbus
