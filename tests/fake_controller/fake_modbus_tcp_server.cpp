/*
 * Splits each connection's byte stream into MBAP frames and answers them through the shared Modbus
 * request processor. received drains the buffer one frame at a time. serveModbusFrame parses the
 * header, removes the frame and skips frames whose protocol id is not zero. It then turns the
 * processor's answer into a dropped connection, silence, or one or more timed sends. A reply can
 * be split in two with a pause between the halves, and a copy of it can follow later.
 */
#include "fake_controller/fake_modbus_tcp_server.h"

#include "fake_controller/fake_modbus_frames.h"
#include "fake_controller/fake_modbus_processor.h"

#include <QTcpSocket>

#include <algorithm>

namespace rigwell::fake {

FakeModbusTcpServer::FakeModbusTcpServer(FakeControllerState &state, QObject *parent)
    : FakeStreamServer(parent), m_controller(state)
{
}

void FakeModbusTcpServer::received(QTcpSocket *socket, QByteArray &buffer)
{
    // Loops until a frame is incomplete or the connection is dropped, so several requests that
    // arrive in one read are all answered, in order.
    while (serveModbusFrame(socket, buffer)) {
    }
}

bool FakeModbusTcpServer::serveModbusFrame(QTcpSocket *socket, QByteArray &buffer)
{
    if (buffer.size() < kMbapSize)
        return false;
    const quint16 transaction = quint16((quint8(buffer[0]) << 8) | quint8(buffer[1]));
    const quint16 protocol = quint16((quint8(buffer[2]) << 8) | quint8(buffer[3]));
    // The length counts the unit byte plus the PDU, so a whole frame spans 6 + length bytes and
    // the PDU is length - 1 bytes.
    const int length = (quint8(buffer[4]) << 8) | quint8(buffer[5]);
    if (length < 2 || length > 254) {
        drop(socket); // no way to find the next frame: a controller closes such a connection
        return false;
    }
    // The frame is incomplete, so the header stays in the buffer and is parsed again once more
    // bytes arrive.
    if (buffer.size() < 6 + length)
        return false;
    const quint8 unit = quint8(buffer[6]);
    const QByteArray pdu = buffer.mid(kMbapSize, length - 1);
    // The frame leaves the buffer before it is answered, so a frame with a nonzero protocol id is
    // consumed and the loop moves on to the next one.
    buffer.remove(0, 6 + length);
    if (protocol != 0)
        return true; // not Modbus
    const ModbusAnswer answer = answerModbusRequest(m_controller, LinkKind::Tcp, unit, pdu);
    if (answer.action == ModbusAnswer::Action::DropConnection) {
        drop(socket);
        return false;
    }
    if (answer.action == ModbusAnswer::Action::Reply) {
        const QByteArray frame = encodeMbap(transaction, unit, answer.pdu);
        // A negative pauseAt counts back from the end of the frame: with a 12-byte frame, -3
        // splits it after byte 9.
        const int at = answer.pauseAt < 0 ? int(frame.size()) + answer.pauseAt : answer.pauseAt;
        // The frame is split only at a point strictly inside it, since a split at 0 or at the end
        // would leave one part empty; otherwise the frame goes out in one send.
        if (answer.pauseMs > 0 && at > 0 && at < frame.size()) {
            // LowDelayOption disables Nagle's algorithm, so the first part leaves as its own
            // segment instead of waiting to join the second.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            send(socket, frame.first(at), answer.delayMs);
            send(socket, frame.sliced(at), answer.delayMs + answer.pauseMs);
        } else {
            send(socket, frame, answer.delayMs);
        }
        // The copy goes out after both halves; std::max keeps it at least 1 ms behind the reply
        // even when copyAfterMs is 0.
        if (answer.copyAfterMs >= 0)
            send(socket, frame, answer.delayMs + answer.pauseMs + std::max(answer.copyAfterMs, 1));
    }
    return true;
}

} // namespace rigwell::fake
