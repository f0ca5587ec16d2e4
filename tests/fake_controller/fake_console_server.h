#pragma once

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_stream_server.h"

namespace rigwell::fake {

// What the console does with one command.
struct ConsoleAnswer
{
    enum class Action { Reply, Silent, Close };
    Action action = Action::Reply;
    QString text;
    int delayMs = 0;
    int splitAt = 0;      // above 0: the first splitAt bytes, the rest partGapMs later
    int partGapMs = 0;
};

// The command word a fault is keyed by: the bare text for "10", "22", "01", else the word after
// "19!" up to the first blank.
QString consoleCommandWord(const QString &command);

// Logs one command and answers it from the state, as the controller's console does; unknown
// commands answer "-1".
ConsoleAnswer answerConsoleCommand(FakeConsoleState &state, const QString &command);

// The controller's text console: each arrival of data is one command, each reply goes out in
// one write (in two when a Split fault says so).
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

    FakeConsoleState &m_state;
};

} // namespace rigwell::fake
