#pragma once

#include <QString>

namespace rigwell::modbus {

// Name of a request of the Modbus TCP master in error reports ("Read DI " ... "Clear CPU reset
// counts"; the trailing blank of the first six is part of the name), "Unknown Handle" for others.
QString RequestName(int handle);

// Name of a request of the serial master: only the cyclic reads 11 to 14 have one.
QString serialRequestName(int handle);

// Suffix of an error code, saying what happened: " time out." (10); for 15 " read error," with
// the exception's code and name (`exceptionCode` as the master reports it) or "bad frame";
// " connection closed." (20), " connection failed." (21), " request not defined." (22),
// " unknown error." (others).
QString ModbusErrorText(int code, int exceptionCode = 0);

// The status line of a failed request after the time of day: " ModBus ResultError ", the name
// and the suffix; empty for code 0 (which clears the status box).
QString modbusResultErrorLine(const QString &requestName, int code, int exceptionCode = 0);

} // namespace rigwell::modbus
