#pragma once

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_stream_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QHash>

namespace rigwell::fake {

// What the console does with one command.
struct ConsoleAnswer
{
    enum class Action { Reply, Silent, Close };
    Action action = Action::Reply;
    QString text;
    int delayMs = 0;
    // The reply in parts: each cut ends a part at byte `at`, the next part follows `pauseMs`
    // later. Empty: one write.
    QList<LinkFault::Cut> cuts;
    bool nagle = false;   // two sends at once (at the first cut) with Nagle's algorithm on
    int copyAfterMs = -1; // Twice: a copy of the reply this long after it
};

// The command word a fault is keyed by: the bare text for "10", "22", "01", else the word after
// "19!" up to the first blank.
QString consoleCommandWord(const QString &command);

// Logs one command and answers it from the state, as the controller's console does; unknown
// commands answer "-1".
ConsoleAnswer answerConsoleCommand(FakeConsoleState &state, const QString &command);

// The controller's text console: each arrival of data is one command, each reply goes out in
// one write (in parts when a Split or Nagle fault says so).
class FakeConsoleServer : public FakeStreamServer
{
    Q_OBJECT
public:
    explicit FakeConsoleServer(FakeConsoleState &state, QObject *parent = nullptr)
        : FakeStreamServer(parent), m_state(state)
    {
    }

private:
    void received(QTcpSocket *socket, QByteArray &buffer) override;
    // With repliesInTurn: how long a reply must wait for the one before to be written whole;
    // `lastPartMs` is when this reply's last part goes out, counted from its start.
    int turnWaitMs(QTcpSocket *socket, int lastPartMs);

    FakeConsoleState &m_state;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, qint64> m_freeAtMs;
    // With repliesInTurn, every timed write of a connection in the order it was scheduled: a
    // write whose timer fires before the one scheduled ahead of it has gone waits for it (two
    // timers a few ms apart may fire in one pass of a loaded event loop).
    void writeInTurn(const QPointer<QTcpSocket> &socket, int ms, const QByteArray &part);
    void writeWhenDue(const QPointer<QTcpSocket> &socket, QTcpSocket *key, quint64 seq, const QByteArray &part);
    QHash<QTcpSocket *, quint64> m_scheduled;
    QHash<QTcpSocket *, quint64> m_written;
};

} // namespace rigwell::fake
