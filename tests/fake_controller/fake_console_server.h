#pragma once

#include "fake_controller/fake_console_state.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpServer>

class QTcpSocket;

namespace rigwell::fake {

// What the console does with one command.
struct ConsoleAnswer
{
    enum class Action { Reply, Silent, Close };
    Action action = Action::Reply;
    QString text;
    int delayMs = 0;
};

// The command word a fault is keyed by: the bare text for "10", "22", "01", else the word after
// "19!" up to the first blank.
QString consoleCommandWord(const QString &command);

// Logs one command and answers it from the state, as the controller's console does; unknown
// commands answer "-1".
ConsoleAnswer answerConsoleCommand(FakeConsoleState &state, const QString &command);

// The controller's text console: each arrival of data is one command, each reply goes out in
// one write.
class FakeConsoleServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeConsoleServer(FakeConsoleState &state, QObject *parent = nullptr);
    ~FakeConsoleServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();                  // stops listening and drops every connection
    void dropConnections();        // drops every connection, keeps listening
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int connectionCount() const { return int(m_sockets.size()); }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void drop(QTcpSocket *socket);

    FakeConsoleState &m_state;
    QTcpServer m_server;
    QSet<QTcpSocket *> m_sockets;
};

} // namespace rigwell::fake
