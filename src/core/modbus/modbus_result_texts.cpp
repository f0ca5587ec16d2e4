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

QString ModbusErrorText(int code)
{
    switch (code) {
    case modbus::TimeOutError: return QStringLiteral(" time out.");
    case modbus::ReplyError: return QStringLiteral(" read error.");
    default: return QStringLiteral(" unknown error.");
    }
}

QString modbusResultErrorLine(const QString &requestName, int code)
{
    if (code == modbus::NoError)
        return QString();
    return QStringLiteral(" ModBus ResultError ") + requestName + ModbusErrorText(code);
}

} // namespace rigwell::modbus
