/*
 * Runs a helper peer as a child process: start() waits for its ready line, command() writes one
 * line and waits for one answer line while processing events, outputLines() collects what it
 * printed, and the destructor ends it by closing its stdin.
 */
#include "support/peer_process.h"

#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace rigwell::testing {

PeerProcess::~PeerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing stdin is what ends the peer; it is killed only if it has not finished within 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PeerProcess::start(const QString &program, const QStringList &arguments, const QString &readyWord,
                        int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    return waitForReadyLine(m_process, readyWord, timeoutMs, &m_readyLine);
}

QString PeerProcess::command(const QString &line, int timeoutMs)
{
    // Also drops output that outputLines() has already gathered, so its lines start again after
    // each command.
    m_process.readAllStandardOutput(); // the ready line and anything before
    m_output.clear();
    m_process.write(line.toUtf8() + '\n');
    QByteArray answer;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        answer += m_process.readAllStandardOutput();
        if (answer.endsWith('\n'))
            break;
        // The client under test may run in this thread: keep its events going.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return QString::fromUtf8(answer).trimmed();
}

QStringList PeerProcess::outputLines()
{
    m_output += m_process.readAllStandardOutput();
    return QString::fromLatin1(m_output).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace rigwell::testing
