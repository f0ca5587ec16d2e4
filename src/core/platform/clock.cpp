/*
 * Formats the time of day taken from now(); SystemClock takes it from the system's local time.
 */
#include "core/platform/clock.h"

namespace rigwell::platform {

QString Clock::timeOfDayText() const
{
    return now().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

} // namespace rigwell::platform
