/*
 * Gives the monitor's names for request handles and error codes and builds its status line from
 * them. TCP names come by array position, serial names only for 11 to 14, and error texts cover
 * time-out and reply error without exception detail.
 */
#include "core/monitor/modbus_result_texts.h"

#include "core/modbus/modbus_master.h"

#include <array>

namespace rigwell::monitor {

QString RequestName(int handle)
{
    static const std::array<const char *, 15> names{
        nullptr,
        "Read DI ",
        "Read DO ",
        "Read AI ",
        "Read AO ",
        "Write DO ",
        "Write AO ",
        "Read DO power on value",
        "Read DO safe value",
        "Read AO power on value",
        "Read AO safe value",
        "Read WDT Setting",
        "Set WDT",
        "Clear WDT event counts",
        "Clear CPU reset counts",
    };
    // Slot 0 holds nullptr and is never read because handle 0 is refused here; every other slot's
    // index equals its handle.
    if (handle < 1 || handle >= int(names.size()))
        return QStringLiteral("Unknown Handle");
    return QLatin1String(names[std::size_t(handle)]);
}

QString SerialRequestName(int handle)
{
    switch (handle) {
    case 11: return QStringLiteral("Read DI ");
    case 12: return QStringLiteral("Read DO ");
    case 13: return QStringLiteral("Read AI ");
    case 14: return QStringLiteral("Read AO ");
    default: return QString();
    }
}

QString ModbusErrorText(int code)
{
    switch (code) {
    case modbus::TimeOutError: return QStringLiteral(" time out.");
    case modbus::ReplyError: return QStringLiteral(" read error.");
    default: return QStringLiteral(" unknown error.");
    }
}

// Empty for NoError, otherwise prefix, name and suffix, e.g. " ModBus ResultError Set WDT read
// error.".
QString ModbusResultErrorLine(const QString &requestName, int code)
{
    if (code == modbus::NoError)
        return QString();
    return QStringLiteral(" ModBus ResultError ") + requestName + ModbusErrorText(code);
}

} // namespace rigwell::monitor
