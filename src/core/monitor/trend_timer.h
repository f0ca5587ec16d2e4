#pragma once

#include <QObject>

namespace rigwell::monitor {

// The trend window's sampling timer (`Timer1` of `frmScope`): its interval and whether it runs.
// Timer Interval sets it whether or not the window exists, so it is kept here and the window
// follows `changed`. It starts as the window's timer does: 1000 ms, stopped.
class TrendTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kInitialIntervalMs = 1000;

    explicit TrendTimer(QObject *parent = nullptr) : QObject(parent) {}

    int intervalMs() const { return m_intervalMs; }
    bool isEnabled() const { return m_enabled; }

    void setIntervalMs(int ms) { set(ms, m_enabled); }
    void setEnabled(bool enabled) { set(m_intervalMs, enabled); }
    void set(int ms, bool enabled)
    {
        if (ms == m_intervalMs && enabled == m_enabled)
            return;
        m_intervalMs = ms;
        m_enabled = enabled;
        emit changed(m_intervalMs, m_enabled);
    }

signals:
    void changed(int intervalMs, bool enabled);

private:
    int m_intervalMs = kInitialIntervalMs;
    bool m_enabled = false;
};

} // namespace rigwell::monitor
