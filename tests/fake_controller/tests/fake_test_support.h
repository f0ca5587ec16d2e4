#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>

#include <functional>

namespace rigwell::fake::testing {

// Processes events until `done` holds or the time is up; the servers under test run in this
// thread, so nothing may block it.
bool waitFor(const std::function<bool()> &done, int timeoutMs);
// Processes events for the whole time.
void spin(int ms);

// "07 03 01 3C" to bytes.
QByteArray hex(const char *spaced);

struct ProcessResult
{
    bool finished = false;
    int exitCode = -1;
    QString output; // stdout and stderr
};
// Runs a program to its end without blocking the event loop.
ProcessResult runProcess(const QString &program, const QStringList &arguments, int timeoutMs = 20000);

// A client that writes bytes and collects whatever comes back.
class RawTcpClient
{
public:
    bool connectTo(quint16 port);
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // Waits until at least `count` bytes have arrived; returns them all and empties the buffer.
    QByteArray receive(int count, int timeoutMs = 3000);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

class RawSerialClient
{
public:
    bool open(const QString &path);
    void send(const QByteArray &bytes) { m_port.write(bytes); }
    QByteArray receive(int count, int timeoutMs = 3000);

private:
    QSerialPort m_port;
    QByteArray m_received;
};

} // namespace rigwell::fake::testing
