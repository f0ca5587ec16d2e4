#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <ostream>

#include "core/modbus/modbus_master.h"

namespace rigwell::modbus::testing {

enum class Transport { Tcp, Rtu, Ascii };

QString transportName(Transport transport);
// For test names and messages.
void PrintTo(Transport transport, std::ostream *out);

// Processes events until `done` holds or `timeoutMs` passes; true when it held.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);
void spinFor(int ms);

// Points a master at a TCP port on 127.0.0.1 or at a pty end.
void configureTcp(ModbusMaster &master, quint16 port);
void configureSerial(ModbusMaster &master, const QString &device, bool ascii);

// Records every result event of a master, with the time it came.
class ResultRecorder : public QObject
{
    Q_OBJECT
public:
    struct Event
    {
        int handle = 0;
        int code = 0; // NoError for ResultOk
        qint64 atMs = 0;
    };

    explicit ResultRecorder(ModbusMaster &master);
    const QList<Event> &events() const { return m_events; }
    int count(int handle) const;
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    void restartClock() { m_clock.restart(); }
    void clear() { m_events.clear(); }
    // Waits for at least `n` events in total.
    bool waitForCount(int n, int timeoutMs = 5000);
    // Waits for the next event of `handle` after the ones already seen and returns its code
    // (-1 when none came).
    int waitForResult(int handle, int timeoutMs = 5000);

private:
    QList<Event> m_events;
    QElapsedTimer m_clock;
};

} // namespace rigwell::modbus::testing
