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

// A clock that shows what it is set to (tests).
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace rigwell::platform
