#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace rigwell::testing {

// Two linked pseudo-terminals made by socat; whatever is written to one end is read at the other.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits until both ends exist; false when socat is missing or too slow.
    bool start(int timeoutMs = 5000);
    void stop();
    QString endA() const { return m_dir.path() + QStringLiteral("/ttyA"); }
    QString endB() const { return m_dir.path() + QStringLiteral("/ttyB"); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

// A local TCP port that was free a moment ago.
quint16 freeTcpPort();

// Waits until a helper process prints a line containing `readyWord` on stdout; that line (without
// its line end) goes to `line` when given.
bool waitForReadyLine(QProcess &process, const QString &readyWord, int timeoutMs = 10000,
                      QString *line = nullptr);

} // namespace rigwell::testing
