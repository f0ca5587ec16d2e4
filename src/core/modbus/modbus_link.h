#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include <memory>

#include "core/modbus/modbus_frame.h"

// The byte transports under the Modbus master: a TCP connection or a serial port.
namespace rigwell::modbus {

struct LinkSettings
{
    bool serial = false;
    QHostAddress host;
    quint16 tcpPort = 502;
    QString device;
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool ascii = false;

    Framing framing() const { return serial ? (ascii ? Framing::Ascii : Framing::Rtu) : Framing::Tcp; }
    // Bits one character takes on the line: start, data, parity and stop bits.
    int characterBits() const;
    // Silence an RTU frame needs before it: 3.5 characters, fixed at 1.75 ms above 19200 baud.
    qint64 frameSilenceNs() const;
    qint64 wireTimeNs(qsizetype bytes) const;
    bool operator==(const LinkSettings &) const = default;
};

class ModbusLink : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Opening, Ready };

    using QObject::QObject;
    State state() const { return m_state; }

    // Closed -> Opening (TCP, ends in ready() or lost()) or Ready (serial). False when it failed at
    // once; the link stays Closed then.
    virtual bool start() = 0;
    // Back to Closed without any signal.
    virtual void stop() = 0;
    // Hands over the whole frame, written in one write (an RTU line may hold it back until the
    // line has been silent long enough); false when the link is not ready or the write failed.
    bool send(const QByteArray &frame);
    // Drops whatever has arrived and not been read yet.
    virtual void discardInput() {}
    // How long the frame just sent waits before it goes on the wire, in ms rounded up.
    virtual int sendDelayMs() const { return 0; }

signals:
    void ready();
    void received(const QByteArray &data);
    // RTU: nothing arrived for 3.5 characters before the bytes received() hands on next. A PC
    // sees pieces, not the line's timing, so this is only a place where a frame may begin.
    void frameGap();
    // An opening or open link failed or was closed by the other side; the link is Closed now.
    void lost();

protected:
    // The device the bytes go through; its arrivals become received().
    void attach(QIODevice *device);
    // Pushes the written bytes out now instead of on the next event loop pass.
    virtual void flushWrites() = 0;
    // Puts a frame on the wire; the link is ready.
    virtual bool writeFrame(const QByteArray &frame);
    // Bytes that arrived; by default they go out as received().
    virtual void onArrived(const QByteArray &data) { emit received(data); }
    void setState(State state) { m_state = state; }
    void fail();

private:
    void readArrivals();

    State m_state = State::Closed;
    QIODevice *m_device = nullptr;
};

class TcpLink : public ModbusLink
{
    Q_OBJECT
public:
    TcpLink(const QHostAddress &host, quint16 port, QObject *parent = nullptr);
    bool start() override;
    void stop() override;

protected:
    void flushWrites() override { m_socket.flush(); }

private:
    QHostAddress m_host;
    quint16 m_port;
    QTcpSocket m_socket;
};

class PreciseTimer;

// On RTU, a frame goes out only after the line has been silent for 3.5 characters since the
// last byte received or sent; meanwhile it waits on a timer and bytes that arrive are stale.
class SerialLink : public ModbusLink
{
    Q_OBJECT
public:
    SerialLink(const LinkSettings &settings, QObject *parent = nullptr);
    ~SerialLink() override;
    bool start() override;
    void stop() override;
    void discardInput() override;
    int sendDelayMs() const override;

protected:
    void flushWrites() override { m_port.flush(); }
    bool writeFrame(const QByteArray &frame) override;
    void onArrived(const QByteArray &data) override;

private:
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    void writeHeldFrame();
    bool writeNow(const QByteArray &frame);

    LinkSettings m_settings;
    QSerialPort m_port;
    QElapsedTimer m_clock;
    qint64 m_lineBusyUntilNs = 0; // end of the last byte received or sent
    qint64 m_lastHeardNs = -1;    // when bytes were received last
    QByteArray m_heldFrame;       // waits for the silence
    std::unique_ptr<PreciseTimer> m_silenceTimer;
};

} // namespace rigwell::modbus
