/*
 * Starts socat to join two pseudo-terminals, each reached through a link in a temporary folder,
 * and waits until both links exist. It stops socat with terminate and then kill. Two helpers sit
 * beside it: one picks a free local TCP port, the other reads a child process's stdout until a
 * line holding a given word arrives.
 */
#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

namespace rigwell::testing {

PtyPair::PtyPair() = default;

PtyPair::~PtyPair() { stop(); }

bool PtyPair::start(int timeoutMs)
{
    m_socat.setProgram(QStringLiteral("socat"));
    // socat makes the link= paths only after it has opened the ptys, so start() polls for them
    // below.
    m_socat.setArguments({QStringLiteral("pty,raw,echo=0,link=") + endA(),
                          QStringLiteral("pty,raw,echo=0,link=") + endB()});
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start();
    if (!m_socat.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(endA()) && QFileInfo::exists(endB()))
            return true;
        // When socat has already exited, the links will never appear, so this returns at once
        // instead of waiting out the deadline.
        if (m_socat.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void PtyPair::stop()
{
    // Does nothing when socat never ran or has already ended, so the destructor may call this
    // after an explicit stop().
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(2000)) {
            m_socat.kill();
            m_socat.waitForFinished(2000);
        }
    }
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a port. The probe closes when it goes out of scope, so another
    // process may take the port before the caller binds it. Returns 0 when listening fails.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool waitForReadyLine(QProcess &process, const QString &readyWord, int timeoutMs, QString *line)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        // The whole buffer is searched on each pass, so a word split across two reads is still
        // found.
        const qsizetype at = seen.indexOf(readyWord.toUtf8());
        if (at >= 0) {
            // When no newline comes before the word, lastIndexOf gives -1 and the line starts at
            // 0. For example, with "a\nREADY 5\n" the word is at 2, start is 2, end is 9 and the
            // line is "READY 5".
            const qsizetype start = seen.lastIndexOf('\n', at) + 1;
            qsizetype end = seen.indexOf('\n', at);
            while (end < 0 && !deadline.hasExpired() && process.waitForReadyRead(50)) {
                seen += process.readAllStandardOutput();
                end = seen.indexOf('\n', at);
            }
            // When no line end arrives in time, the rest of the buffer is taken and the result is
            // still true.
            if (line)
                *line = QString::fromUtf8(seen.mid(start, end < 0 ? -1 : end - start)).trimmed();
            return true;
        }
    }
    return false;
}

} // namespace rigwell::testing
