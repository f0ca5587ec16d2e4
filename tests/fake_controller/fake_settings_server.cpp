/*
 * Serves the settings frames, function 0x6B, that share the controller's Modbus port, and passes
 * every other frame to the Modbus TCP base. serveOne cuts frames off the connection buffer by the
 * fixed length of their sub-function. answerSettingsFrame then looks up the frame's key in the
 * shared FakeConsoleState for an injected fault or a reply override. computeReply reads or changes
 * the console and controller state. The resulting answer is written whole, split into timed parts,
 * delayed, sent twice, withheld, or followed by closing the connection.
 */
#include "fake_controller/fake_settings_server.h"

#include "fake_controller/fake_modbus_frames.h"
#include "fake_controller/fake_modbus_processor.h"

#include <QTcpSocket>

#include <algorithm>

namespace rigwell::fake {

namespace {

constexpr quint8 kSettingsFunction = 0x6B;

quint8 byteAt(const QByteArray &bytes, int index)
{
    return index < bytes.size() ? quint8(bytes.at(index)) : 0;
}

// A reply of `length` bytes: the request's bytes 0-5 with the length filled in, the unit, the
// function, the sub-function and byte 9 of the request.
QByteArray replyFrame(const QByteArray &request, int length)
{
    QByteArray reply(length, '\0');
    for (int i = 0; i < 4; ++i)
        reply[i] = request.at(i);
    // The MBAP length counts the bytes after byte 5, so a 16-byte reply carries 10.
    reply[4] = char((length - 6) >> 8);
    reply[5] = char((length - 6) & 0xFF);
    for (int i = 6; i < 10 && i < request.size(); ++i)
        reply[i] = request.at(i);
    return reply;
}

void putVersion(QByteArray &reply, int number)
{
    // One decimal digit per byte: version 123 is written as 1, 2, 3.
    reply[10] = char(number / 100 % 10);
    reply[11] = char(number / 10 % 10);
    reply[12] = char(number % 10);
}

void putPort(QByteArray &reply, const FakeComPort &p)
{
    // The baud rate goes out as LE32 at 10..13, and the timeout as LE16 at 18..19.
    for (int i = 0; i < 4; ++i)
        reply[10 + i] = char((p.baudRate >> (8 * i)) & 0xFF);
    reply[14] = char(p.dataBits);
    reply[15] = char(p.parity);
    reply[16] = char(p.stopBits);
    reply[17] = char(p.mode);
    reply[18] = char(p.timeout & 0xFF);
    reply[19] = char(p.timeout >> 8);
}

FakeComPort portOf(const QByteArray &frame)
{
    FakeComPort p;
    p.baudRate = quint32(byteAt(frame, 10)) | quint32(byteAt(frame, 11)) << 8
                 | quint32(byteAt(frame, 12)) << 16 | quint32(byteAt(frame, 13)) << 24;
    p.dataBits = byteAt(frame, 14);
    p.parity = byteAt(frame, 15);
    p.stopBits = byteAt(frame, 16);
    p.mode = byteAt(frame, 17);
    p.timeout = quint16(byteAt(frame, 18) | byteAt(frame, 19) << 8);
    return p;
}

int tcpipPart(const QString &version, int index)
{
    // "4.12.3" with index 1 gives 12. A missing or non-numeric part gives 0.
    return version.section(QLatin1Char('.'), index, index).toInt();
}

QByteArray computeReply(FakeConsoleState &s, const QByteArray &frame)
{
    FakeControllerState &c = s.controller();
    const quint8 sub = byteAt(frame, 8);
    const quint8 arg = byteAt(frame, 9);
    switch (sub) {
    case 0: {
        // Item 0 is the Modbus library version together with its date. Item 1 is that version
        // alone, and any other item gets the TCP/IP library version in the same 13-byte shape.
        if (arg == 0) {
            QByteArray reply = replyFrame(frame, 16);
            putVersion(reply, c.versions().modbusLib);
            reply[13] = char(s.libraryYear);
            reply[14] = char(s.libraryMonth);
            reply[15] = char(s.libraryDay);
            return reply;
        }
        QByteArray reply = replyFrame(frame, 13);
        if (arg == 1) {
            putVersion(reply, c.versions().modbusLib);
        } else {
            reply[10] = char(tcpipPart(s.tcpipLibVersion, 0));
            reply[11] = char(tcpipPart(s.tcpipLibVersion, 1));
            reply[12] = char(tcpipPart(s.tcpipLibVersion, 2));
        }
        return reply;
    }
    case 1: {
        QByteArray reply = replyFrame(frame, 13);
        // This reply's byte 9 carries the COM port count instead of the request's item byte.
        reply[9] = char(s.comPortCount);
        reply[10] = char(s.reservedSystemByte);
        reply[11] = char(c.unitId());
        reply[12] = char(s.stationsPerPort);
        return reply;
    }
    case 2:
        // Byte 9 goes back unchanged; the unit id and the stations per port take effect.
        c.setUnitId(byteAt(frame, 10));
        s.stationsPerPort = byteAt(frame, 11);
        return frame;
    case 3: {
        // Port numbers 1..kComPorts index comPorts directly. A port outside that range gets its
        // request echoed back and nothing read.
        if (arg < 1 || arg > FakeConsoleState::kComPorts)
            return frame;
        QByteArray reply = replyFrame(frame, 20);
        putPort(reply, s.comPorts[arg]);
        return reply;
    }
    case 4:
        if (arg >= 1 && arg <= FakeConsoleState::kComPorts)
            s.comPorts[arg] = portOf(frame);
        return frame;
    default:
        // An unknown sub-function gives an empty reply, and send writes nothing for an empty
        // reply.
        return {};
    }
}

} // namespace

std::optional<int> settingsFrameLength(quint8 subFunction)
{
    switch (subFunction) {
    // Sub-function 4 is the only one carrying a payload: a port's ten settings bytes at 10..19.
    case 0: return 10;
    case 1: return 9;
    case 2: return 13;
    case 3: return 10;
    case 4: return 20;
    default: return std::nullopt;
    }
}

int settingsFrameKey(const QByteArray &frame)
{
    const quint8 arg = byteAt(frame, 9);
    switch (byteAt(frame, 8)) {
    // Port 2 read with sub-function 3 gives key 10732. An unknown sub-function gives 0.
    case 0: return 10700 + arg;
    case 1: return 1071;
    case 2: return 1072;
    case 3: return 10730 + arg;
    case 4: return 10740 + arg;
    default: return 0;
    }
}

SettingsAnswer answerSettingsFrame(FakeConsoleState &state, const QByteArray &frame)
{
    const int key = settingsFrameKey(frame);
    SettingsAnswer answer;
    const auto fault = state.takeFrameFaultFor(key);
    // A refusal and a wrong answer are decided before anything is carried out.
    if (fault && fault->action == LinkFault::Action::MinusOne) {
        // The failure frame: the request's bytes with the last one inverted; nothing applied.
        answer.bytes = frame;
        // Because this returns before computeReply runs, a refused write changes no state.
        answer.bytes[answer.bytes.size() - 1] = char(~answer.bytes.back());
        return answer;
    }
    if (fault && fault->action == LinkFault::Action::Answer) {
        if (!fault->frame.isEmpty()) {
            answer.bytes = fault->frame;
        } else if (byteAt(frame, 8) == 2 || byteAt(frame, 8) == 4) {
            answer.bytes = frame; // a write echoed as if taken, not carried out
        } else {
            // Reads still run computeReply, so only the last byte differs, for example 0x05
            // becomes 0x06.
            answer.bytes = computeReply(state, frame); // a read whose last byte is one off
            if (!answer.bytes.isEmpty())
                answer.bytes[answer.bytes.size() - 1] = char(answer.bytes.back() + 1);
        }
        return answer;
    }
    answer.bytes = computeReply(state, frame);
    // An override replaces only the bytes sent, so a write has already been applied by
    // computeReply.
    if (const auto override = state.frameReplyOverride(key))
        answer.bytes = *override;
    if (fault) {
        switch (fault->action) {
        case LinkFault::Action::Silent: answer.action = SettingsAnswer::Action::Silent; break;
        case LinkFault::Action::Close:
            answer.action = SettingsAnswer::Action::Close;
            // The first fault->bytes bytes still go out before the connection is closed.
            answer.bytes = answer.bytes.left(fault->bytes);
            break;
        case LinkFault::Action::Delay: answer.delayMs = fault->delayMs; break;
        case LinkFault::Action::Short: answer.bytes = answer.bytes.left(fault->bytes); break;
        case LinkFault::Action::Corrupt:
            if (fault->bytes >= 0 && fault->bytes < answer.bytes.size())
                answer.bytes[fault->bytes] = char(~answer.bytes.at(fault->bytes));
            break;
        case LinkFault::Action::MinusOne:
        case LinkFault::Action::Answer: break; // answered above
        case LinkFault::Action::Split:
            answer.cuts = fault->cuts;
            if (answer.cuts.isEmpty())
                answer.cuts.append({fault->bytes > 0 ? fault->bytes : int(answer.bytes.size() / 2),
                                    fault->delayMs});
            break;
        case LinkFault::Action::Twice: answer.copyAfterMs = fault->delayMs; break;
        case LinkFault::Action::Nagle:    // console replies only
        case LinkFault::Action::Oversize: break;
        }
    }
    return answer;
}

void FakeSettingsServer::received(QTcpSocket *socket, QByteArray &buffer)
{
    // serveOne returns false once the connection is dropped, before `buffer` goes with it.
    while (serveOne(socket, buffer)) {
    }
}

bool FakeSettingsServer::serveOne(QTcpSocket *socket, QByteArray &buffer)
{
    // Eight bytes tell the kinds apart: a Modbus TCP frame is never shorter.
    if (buffer.size() < 8)
        return false;
    if (quint8(buffer.at(7)) == kSettingsFunction) {
        // Byte 8, the sub-function, is needed before the frame length is known.
        if (buffer.size() < 9)
            return false;
        const std::optional<int> length = settingsFrameLength(quint8(buffer.at(8)));
        if (!length) {
            drop(socket); // no way to find the next frame
            return false;
        }
        if (buffer.size() < *length)
            return false;
        const QByteArray frame = buffer.left(*length);
        buffer.remove(0, *length);
        m_state.logFrame(frame);
        const SettingsAnswer answer = answerSettingsFrame(m_state, frame);
        if (answer.action == SettingsAnswer::Action::Close) {
            drop(socket, answer.bytes);
            return false;
        }
        if (answer.action == SettingsAnswer::Action::Reply) {
            // Turning off Nagle's algorithm lets the timed parts leave as separate segments.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            int at = answer.delayMs;
            int from = 0;
            for (LinkFault::Cut cut : answer.cuts) {
                // A negative cut counts from the end: -3 on a 20-byte reply cuts at 17. Cuts that
                // do not move forward or reach the end are skipped.
                if (cut.at < 0)
                    cut.at += int(answer.bytes.size());
                if (cut.at <= from || cut.at >= answer.bytes.size())
                    continue;
                send(socket, answer.bytes.mid(from, cut.at - from), at);
                from = cut.at;
                at += cut.pauseMs;
            }
            // A delay of 0 writes at once, so keep the parts in order with at least 1 ms.
            send(socket, answer.bytes.mid(from), from > 0 ? std::max(at, 1) : at);
            if (answer.copyAfterMs >= 0)
                send(socket, answer.bytes, at + answer.copyAfterMs);
        }
        return true;
    }

    // Frames of any other function are left for the Modbus TCP parser, which takes them by their
    // MBAP length.
    return serveModbusFrame(socket, buffer);
}

} // namespace rigwell::fake
