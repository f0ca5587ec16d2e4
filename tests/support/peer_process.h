#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace rigwell::testing {

// A peer server we did not write (pymodbus, a libmodbus program) run as a helper process: it
// prints a ready line once it serves, takes one-line commands on stdin answered by one line, and
// ends when its stdin closes.
class PeerProcess
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts `program` and waits for a line holding `readyWord` on its stdout.
    bool start(const QString &program, const QStringList &arguments, const QString &readyWord,
               int timeoutMs = 15000);
    // A pymodbus server script run by the system's Python, ready at "READY".
    bool startPymodbus(const QString &script, const QStringList &arguments)
    {
        return start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments, QStringLiteral("READY"));
    }
    const QString &readyLine() const { return m_readyLine; }

    // One command line and its one-line answer (trimmed; empty when none came in time); events
    // are processed while waiting.
    QString command(const QString &line, int timeoutMs = 5000);
    // Every line the process printed after its ready line and not taken by command().
    QStringList outputLines();

private:
    QProcess m_process;
    QString m_readyLine;
    QByteArray m_output;
};

} // namespace rigwell::testing
