#pragma once

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_stream_server.h"

class QTcpSocket;

namespace rigwell::fake {

// Modbus TCP on the controller's side: any number of connections, each request answered in
// order unless a fault says otherwise.
class FakeModbusTcpServer : public FakeStreamServer
{
    Q_OBJECT
public:
    explicit FakeModbusTcpServer(FakeControllerState &state, QObject *parent = nullptr);

protected:
    void received(QTcpSocket *socket, QByteArray &buffer) override;
    // Takes one MBAP frame off the front of `buffer` and answers it. False when more bytes are
    // needed or the connection was dropped (and `buffer` with it).
    bool serveModbusFrame(QTcpSocket *socket, QByteArray &buffer);

private:
    FakeControllerState &m_controller;
};

} // namespace rigwell::fake
