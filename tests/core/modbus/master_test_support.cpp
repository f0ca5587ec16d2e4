/*
 * Shared helpers for the master tests. They name transports for parameterised test names, pump the
 * Qt event loop until a condition holds, point a master at a loopback TCP port or a serial device,
 * and record result signals with the time they came. ResultRecorder connects to ResultOk and
 * ResultError when it is built, so only results emitted after its construction are seen. Its waits
 * run through spinUntil, which gives queued signals the chance to be delivered.
 */
#include "master_test_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace rigwell::modbus::testing {

QString transportName(Transport transport)
{
    switch (transport) {
    case Transport::Tcp: return QStringLiteral("Tcp");
    case Transport::Rtu: return QStringLiteral("Rtu");
    case Transport::Ascii: return QStringLiteral("Ascii");
    }
    return {};
}

void PrintTo(Transport transport, std::ostream *out)
{
    *out << transportName(transport).toStdString();
}

// The 5 ms tick quits the inner loop, so `done` and the deadline are checked again even when no
// other event comes. `done` is tested before the deadline, so a condition that already holds
// returns true even with a time-out of 0.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        loop.exec();
    }
    return true;
}

void spinFor(int ms)
{
    // The condition never holds, so the events of the whole `ms` are processed and the call always
    // returns false.
    spinUntil([] { return false; }, ms);
}

void configureTcp(ModbusMaster &master, quint16 port)
{
    // ComPort 0 selects the TCP link here, and 1 the serial link in configureSerial.
    master.ComPort = 0;
    master.IPOctet1 = 127;
    master.IPOctet2 = 0;
    master.IPOctet3 = 0;
    master.IPOctet4 = 1;
    master.TcpPort = port;
}

void configureSerial(ModbusMaster &master, const QString &device, bool ascii)
{
    master.ComPort = 1;
    master.SerialDevice = device;
    master.BaudIndex = 5; // 9600; a pty ignores it
    master.DataBitsCode = 1;
    master.ParityCode = 0;
    master.StopBitsCode = 0;
    master.AsciiMode = ascii ? 1 : 0;
}

ResultRecorder::ResultRecorder(ModbusMaster &master)
{
    m_clock.start();
    connect(&master, &ModbusMaster::ResultOk, this,
            [this](int handle) { m_events.append({handle, NoError, m_clock.elapsed()}); });
    connect(&master, &ModbusMaster::ResultError, this,
            [this](int handle, int code) { m_events.append({handle, code, m_clock.elapsed()}); });
}

int ResultRecorder::count(int handle) const
{
    return int(std::count_if(m_events.begin(), m_events.end(), [handle](const Event &e) { return e.handle == handle; }));
}

// Counts events of every handle, including any recorded before the call; clear() first to wait for
// new ones only.
bool ResultRecorder::waitForCount(int n, int timeoutMs)
{
    return spinUntil([this, n] { return m_events.size() >= n; }, timeoutMs);
}

int ResultRecorder::waitForResult(int handle, int timeoutMs)
{
    // Remembers how many events of this handle came before, so that only a later one ends the
    // wait.
    const int before = count(handle);
    if (!spinUntil([this, handle, before] { return count(handle) > before; }, timeoutMs))
        return -1;
    // Walks to this handle's event number `before`, the first new one. With two older events of
    // the handle, the code of its third event is returned.
    int seen = 0;
    for (const Event &event : m_events) {
        if (event.handle == handle && seen++ == before)
            return event.code;
    }
    return -1;
}

} // namespace rigwell::modbus::testing
