/*
 * Serves Modbus RTU or ASCII on a QSerialPort. readInput appends incoming bytes to a buffer, and
 * the framing's take function cuts complete frames off its front and hands unit and PDU to serve.
 * serve gets the answer from answerModbusRequest and writes the encoded reply, either at once or
 * from a timer. A single-shot stale timer restarts after every read that leaves bytes behind and
 * clears the buffer after kStaleInputMs of quiet, so a partial frame cannot block later ones. open
 * closes any earlier port first, and close stops the timer and drops buffered input.
 */
#include "fake_controller/fake_modbus_serial_server.h"

#include "fake_controller/fake_modbus_frames.h"
#include "fake_controller/fake_modbus_processor.h"

namespace rigwell::fake {

namespace {
constexpr int kMaxRtuFrame = 256;
constexpr int kMaxAsciiFrame = 513; // ':' + 2 x 255 hex digits + CR LF
} // namespace

FakeModbusSerialServer::FakeModbusSerialServer(FakeControllerState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    m_staleTimer.setSingleShot(true);
    m_staleTimer.setInterval(kStaleInputMs);
    connect(&m_staleTimer, &QTimer::timeout, this, [this] { m_buffer.clear(); });
    connect(&m_port, &QSerialPort::readyRead, this, &FakeModbusSerialServer::readInput);
}

FakeModbusSerialServer::~FakeModbusSerialServer()
{
    close();
}

bool FakeModbusSerialServer::open(const QString &devicePath, Framing framing, qint32 baudRate)
{
    close();
    m_framing = framing;
    m_port.setPortName(devicePath);
    m_port.setBaudRate(baudRate);
    // The line is always 8 data bits, no parity, one stop bit and no flow control; only the baud
    // rate can be chosen.
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    return m_port.open(QIODevice::ReadWrite);
}

void FakeModbusSerialServer::close()
{
    m_staleTimer.stop();
    m_buffer.clear();
    if (m_port.isOpen())
        m_port.close();
}

void FakeModbusSerialServer::readInput()
{
    m_buffer.append(m_port.readAll());
    if (m_framing == Framing::Rtu)
        takeRtuFrames();
    else
        takeAsciiFrames();
    if (m_buffer.isEmpty())
        m_staleTimer.stop();
    else
        m_staleTimer.start();
}

void FakeModbusSerialServer::takeRtuFrames()
{
    auto crcOk = [](QByteArrayView frame) {
        const quint16 crc = crc16Modbus(frame.first(frame.size() - 2));
        return quint8(frame[frame.size() - 2]) == (crc & 0xFF)
               && quint8(frame[frame.size() - 1]) == (crc >> 8);
    };
    // Four bytes is the shortest possible frame: unit, function and two CRC bytes.
    while (m_buffer.size() >= 4) {
        int length = rtuRequestLength(m_buffer);
        if (length == 0)
            return; // not enough yet to tell the length
        if (length < 0) {
            // A function whose length we do not know: the shortest run that ends in its CRC.
            length = 0;
            // Every prefix from 4 bytes up to the buffer size (at most 256) is tried, and the
            // first whose last two bytes match its CRC is taken.
            for (int n = 4; n <= std::min<int>(int(m_buffer.size()), kMaxRtuFrame); ++n) {
                if (crcOk(QByteArrayView(m_buffer).first(n))) {
                    length = n;
                    break;
                }
            }
            if (length == 0) {
                // If 256 bytes hold no matching CRC they can never form a frame and are dropped; a
                // shorter buffer waits for more bytes or for the stale timer.
                if (m_buffer.size() >= kMaxRtuFrame)
                    m_buffer.clear();
                return;
            }
        }
        if (length > m_buffer.size())
            return; // wait for the rest
        const QByteArray frame = m_buffer.left(length);
        if (!crcOk(frame)) {
            // A damaged frame: the rest of what arrived with it cannot be trusted either.
            m_buffer.clear();
            return;
        }
        m_buffer.remove(0, length);
        // The PDU is the frame without its unit byte and two CRC bytes.
        serve(quint8(frame[0]), frame.mid(1, length - 3));
    }
}

void FakeModbusSerialServer::takeAsciiFrames()
{
    for (;;) {
        // Anything before the first ':' is discarded; with no ':' at all the whole buffer goes.
        const qsizetype start = m_buffer.indexOf(':');
        if (start < 0) {
            m_buffer.clear();
            return;
        }
        m_buffer.remove(0, start);
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0) {
            // Without CR LF the bytes wait, unless they already exceed the longest frame.
            if (m_buffer.size() > kMaxAsciiFrame)
                m_buffer.clear();
            return;
        }
        // A later ':' starts the frame again.
        const qsizetype frameStart = m_buffer.lastIndexOf(':', end);
        const QByteArray body = m_buffer.mid(frameStart + 1, end - frameStart - 1);
        // Everything through CR LF is consumed even when decoding then fails, so a bad frame is
        // dropped without any reply.
        m_buffer.remove(0, end + 2);
        if (const auto frame = decodeAsciiBody(body))
            serve(frame->unit, frame->pdu);
    }
}

void FakeModbusSerialServer::serve(quint8 unit, const QByteArray &pdu)
{
    const LinkKind link = m_framing == Framing::Rtu ? LinkKind::SerialRtu : LinkKind::SerialAscii;
    const ModbusAnswer answer = answerModbusRequest(m_state, link, unit, pdu);
    // Silent and DropConnection both send nothing on a serial line.
    if (answer.action != ModbusAnswer::Action::Reply)
        return;
    QByteArray frame = m_framing == Framing::Rtu ? encodeRtu(unit, answer.pdu)
                                                 : encodeAscii(unit, answer.pdu);
    if (answer.corruptChecksum) {
        // RTU: the last CRC byte; ASCII: the last LRC digit (still a hex digit).
        const qsizetype at = m_framing == Framing::Rtu ? frame.size() - 1 : frame.size() - 3;
        if (m_framing == Framing::Rtu)
            frame[at] = char(quint8(frame[at]) ^ 0xFF);
        else
            frame[at] = frame[at] == '0' ? '1' : '0';
    }
    if (answer.noiseBytes > 0) {
        // Bytes that look like a frame's start, then a silence far longer than 3.5 characters.
        m_port.write(QByteArray(answer.noiseBytes, m_framing == Framing::Rtu ? char(unit) : ':'));
        m_port.flush();
        QTimer::singleShot(answer.delayMs + answer.noiseMs, Qt::PreciseTimer, this, [this, frame] {
            if (m_port.isOpen())
                m_port.write(frame);
        });
    } else if (answer.delayMs <= 0) {
        m_port.write(frame);
    } else {
        // The port is checked again when the timer fires, because close may have run during the
        // delay.
        QTimer::singleShot(answer.delayMs, this, [this, frame] {
            if (m_port.isOpen())
                m_port.write(frame);
        });
    }
}

} // namespace rigwell::fake
