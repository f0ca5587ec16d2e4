/*
 * Runs the fake controller as a child process. start() launches it and keeps its ready line, from
 * which port() reads the ports it chose. command() writes one line to its stdin and waits for the
 * matching "ok" or an "error" reply. stop() or the destructor ends it.
 */
#include "support/fake_controller_process.h"

#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace rigwell::testing {

FakeControllerProcess::~FakeControllerProcess()
{
    stop();
}

bool FakeControllerProcess::start(const QStringList &arguments, int timeoutMs)
{
    // Its stderr goes straight to the test's, so stdout carries only the ready line and the
    // command answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_program, arguments);
    if (!waitForReadyLine(m_process, QStringLiteral("ready"), timeoutMs, &m_ready)) {
        m_error = QStringLiteral("%1 %2 did not report ready: %3")
                      .arg(m_program, arguments.join(u' '), m_process.errorString());
        stop();
        return false;
    }
    return true;
}

void FakeControllerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Terminate first, and kill only if it has not ended within 3 s.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

quint16 FakeControllerProcess::port(const QString &name) const
{
    const QString prefix = name + u'=';
    // With name "os-udp", the item "os-udp=5021" gives 5021; an item with no number after the sign
    // gives 0.
    for (const QString &item : m_ready.split(u' ', Qt::SkipEmptyParts)) {
        if (item.startsWith(prefix))
            return quint16(item.mid(prefix.size()).toUInt());
    }
    return 0;
}

bool FakeControllerProcess::command(const QString &line, int timeoutMs)
{
    // Output from earlier commands is dropped so that an old "ok" cannot confirm this one.
    m_output.clear();
    m_process.write(line.toLatin1() + '\n');
    const QByteArray ok = "ok " + line.toLatin1() + '\n';
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_output += m_process.readAllStandardOutput();
        if (m_output.contains(ok))
            return true;
        // Any error text since the command was written ends the wait.
        if (m_output.contains("error ")) {
            m_error = QString::fromLatin1(m_output).trimmed();
            return false;
        }
        // The link under test runs in this thread: keep its events going while waiting.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_error = QStringLiteral("no answer to \"%1\"").arg(line);
    return false;
}

} // namespace rigwell::testing
