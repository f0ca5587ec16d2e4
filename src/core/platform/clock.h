#pragma once

#include <QDateTime>
#include <QString>

namespace rigwell::platform {

// The time of day as the program shows and logs it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // "HH:mm:ss", the time that leads status lines.
    QString timeOfDayText() const;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

} // namespace rigwell::platform
