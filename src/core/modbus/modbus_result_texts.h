#pragma once

#include <QString>

namespace rigwell::modbus {

// Name of a request of the Modbus TCP master in error reports ("Read DI " ... "Clear CPU reset
// counts"; the trailing blank of the first six is part of the name), "Unknown Handle" for others.
QString RequestName(int handle);

// Name of a request of the serial master: only the cyclic reads 11 to 14 have one.
QString serialRequestName(int handle);

// Suffix of an error code: " time out." (10), " read error." (15), " unknown error." (others).
QString ModbusErrorText(int code);

// The status line of a failed request after the time of day: " ModBus ResultError ", the name
// and the suffix; empty for code 0 (which clears the status box).
QString modbusResultErrorLine(const QString &requestName, int code);

} // namespace rigwell::modbus
