#pragma once

#include "core/platform/ip_address.h"

#include <QString>

namespace rigwell::testing {

// An address literal of a test, read by the program's own rule; the literal must pass it.
inline platform::IpAddress ipAddress(const char *text)
{
    return platform::parseIpAddress(QString::fromLatin1(text)).value();
}

inline platform::IpAddress loopbackAddress()
{
    return ipAddress("127.0.0.1");
}

} // namespace rigwell::testing
