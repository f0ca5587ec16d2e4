/*
 * Provides test helpers that wait without blocking the one thread the servers under test also run
 * in. Waits run short nested event loops. The raw TCP and serial clients collect incoming bytes
 * into a buffer from their readyRead signals, and receive() drains that buffer.
 */
#include "fake_test_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace rigwell::fake::testing {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one met just as time runs out still counts;
    // each round lets events run for 5 ms.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

ProcessResult runProcess(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    // Waits through waitFor rather than blocking, so the event loop keeps running; on timeout the
    // process is killed and then given 2 s to finish.
    result.finished = waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // A crash yields -1 instead of an exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

bool RawTcpClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Every readyRead appends to m_received, which receive() later drains.
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    return waitFor([this] { return isConnected(); }, 3000);
}

QByteArray RawTcpClient::receive(int count, int timeoutMs)
{
    waitFor([&] { return m_received.size() >= count; }, timeoutMs);
    // Returns all bytes received so far, fewer than count if the wait timed out, and leaves the
    // buffer empty.
    return std::exchange(m_received, {});
}

bool RawSerialClient::open(const QString &path)
{
    m_port.setPortName(path);
    QObject::connect(&m_port, &QSerialPort::readyRead, [this] { m_received += m_port.readAll(); });
    // The readyRead connection is already in place when the port opens.
    return m_port.open(QIODevice::ReadWrite);
}

QByteArray RawSerialClient::receive(int count, int timeoutMs)
{
    waitFor([&] { return m_received.size() >= count; }, timeoutMs);
    return std::exchange(m_received, {});
}

} // namespace rigwell::fake::testing
