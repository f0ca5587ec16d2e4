#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include "core/modbus/modbus_frame.h"

// The byte transports under the Modbus master: a TCP connection or a serial port.
namespace rigwell::modbus {

struct LinkSettings
{
    bool serial = false;
    QString host;
    quint16 tcpPort = 502;
    QString device;
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool ascii = false;

    Framing framing() const { return serial ? (ascii ? Framing::Ascii : Framing::Rtu) : Framing::Tcp; }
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
    // Writes the whole frame at once; false when the link is not ready or the write failed.
    bool send(const QByteArray &frame);
    // Drops whatever has arrived and not been read yet.
    virtual void discardInput() {}

signals:
    void ready();
    void received(const QByteArray &data);
    // An opening or open link failed or was closed by the other side; the link is Closed now.
    void lost();

protected:
    // The device the bytes go through; its arrivals become received().
    void attach(QIODevice *device);
    // Pushes the written bytes out now instead of on the next event loop pass.
    virtual void flushWrites() = 0;
    void setState(State state) { m_state = state; }
    void fail();

private:
    State m_state = State::Closed;
    QIODevice *m_device = nullptr;
};

class TcpLink : public ModbusLink
{
    Q_OBJECT
public:
    TcpLink(const QString &host, quint16 port, QObject *parent = nullptr);
    bool start() override;
    void stop() override;

protected:
    void flushWrites() override { m_socket.flush(); }

private:
    QString m_host;
    quint16 m_port;
    QTcpSocket m_socket;
};

class SerialLink : public ModbusLink
{
    Q_OBJECT
public:
    SerialLink(const LinkSettings &settings, QObject *parent = nullptr);
    bool start() override;
    void stop() override;
    void discardInput() override;

protected:
    void flushWrites() override { m_port.flush(); }

private:
    LinkSettings m_settings;
    QSerialPort m_port;
};

} // namespace rigwell::modbus
