#pragma once

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <QByteArray>

#include <optional>

namespace rigwell::fake {

// Request length of a settings frame by its sub-function (byte 8); nothing for an unknown one.
std::optional<int> settingsFrameLength(quint8 subFunction);

// The key of a settings frame for faults and reply overrides: 10700 + item, 1071, 1072,
// 10730 + port, 10740 + port.
int settingsFrameKey(const QByteArray &frame);

// What the controller does with one settings frame (already logged by the server).
struct SettingsAnswer
{
    enum class Action { Reply, Silent, Close };
    Action action = Action::Reply;
    QByteArray bytes;
    int delayMs = 0;
    QList<LinkFault::Cut> cuts;   // the reply in parts (Split)
    int copyAfterMs = -1;         // Twice: a copy this long after the reply
};
SettingsAnswer answerSettingsFrame(FakeConsoleState &state, const QByteArray &frame);

// TCP port 502 of the controller: settings frames and Modbus TCP on the same connection. A frame
// whose byte 7 is 0x6B is a settings frame of the fixed length of its sub-function; anything else
// is read as Modbus TCP by its MBAP header.
class FakeSettingsServer : public FakeModbusTcpServer
{
    Q_OBJECT
public:
    explicit FakeSettingsServer(FakeConsoleState &state, QObject *parent = nullptr)
        : FakeModbusTcpServer(state.controller(), parent), m_state(state)
    {
    }

private:
    void received(QTcpSocket *socket, QByteArray &buffer) override;
    // Takes one complete frame off the front of `buffer` and answers it. False when more bytes
    // are needed or the connection was dropped.
    bool serveOne(QTcpSocket *socket, QByteArray &buffer);

    FakeConsoleState &m_state;
};

} // namespace rigwell::fake
