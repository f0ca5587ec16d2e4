#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace rigwell::testing {

// The fake-controller program as a peer on loopback: started with its command line, the ports it
// picked read from its "ready" line, and commands written to its standard input while it runs.
class FakeControllerProcess
{
public:
    explicit FakeControllerProcess(QString program) : m_program(std::move(program)) {}
    ~FakeControllerProcess();
    FakeControllerProcess(const FakeControllerProcess &) = delete;
    FakeControllerProcess &operator=(const FakeControllerProcess &) = delete;

    // Starts the program and waits for its "ready" line; false (see errorString) when it ends or
    // stays silent.
    bool start(const QStringList &arguments, int timeoutMs = 10000);
    void stop();
    // A "name=value" item of the ready line as a port ("console-port", "os-udp", ...); 0 when absent.
    quint16 port(const QString &name) const;
    QString readyLine() const { return m_ready; }
    // Writes one command line ("online 2 0") and processes events until the program confirms it.
    bool command(const QString &line, int timeoutMs = 5000);
    QString errorString() const { return m_error; }

private:
    QString m_program;
    QProcess m_process;
    QString m_ready;
    QString m_error;
    QByteArray m_output;
};

} // namespace rigwell::testing
