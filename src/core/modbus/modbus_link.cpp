#include "core/modbus/modbus_link.h"

#include <QHostAddress>

namespace rigwell::modbus {

void ModbusLink::attach(QIODevice *device)
{
    m_device = device;
    connect(device, &QIODevice::readyRead, this, [this] { emit received(m_device->readAll()); });
}

bool ModbusLink::send(const QByteArray &frame)
{
    if (m_state != State::Ready || m_device->write(frame) != frame.size())
        return false;
    flushWrites();
    return true;
}

void ModbusLink::fail()
{
    if (m_state == State::Closed)
        return;
    stop();
    emit lost();
}

TcpLink::TcpLink(const QString &host, quint16 port, QObject *parent)
    : ModbusLink(parent), m_host(host), m_port(port), m_socket(this)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // Requests are small and each waits for its reply: send them at once (no Nagle delay).
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setState(State::Ready);
        emit ready();
    });
    attach(&m_socket);
    // A peer that closes gives RemoteHostClosedError; aborting from here is safe.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { fail(); });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { fail(); });
}

bool TcpLink::start()
{
    m_socket.abort();
    setState(State::Opening);
    m_socket.connectToHost(QHostAddress(m_host), m_port);
    return true;
}

void TcpLink::stop()
{
    setState(State::Closed);
    m_socket.abort();
}

SerialLink::SerialLink(const LinkSettings &settings, QObject *parent)
    : ModbusLink(parent), m_settings(settings), m_port(this)
{
    attach(&m_port);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
            || error == QSerialPort::WriteError)
            fail();
    });
}

bool SerialLink::start()
{
    m_port.setPortName(m_settings.device);
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    if (!m_port.setBaudRate(m_settings.baudRate) || !m_port.setDataBits(m_settings.dataBits)
        || !m_port.setParity(m_settings.parity) || !m_port.setStopBits(m_settings.stopBits)
        || !m_port.setFlowControl(QSerialPort::NoFlowControl)) {
        m_port.close();
        return false;
    }
    setState(State::Ready);
    return true;
}

void SerialLink::stop()
{
    setState(State::Closed);
    if (m_port.isOpen())
        m_port.close();
}

void SerialLink::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
}

} // namespace rigwell::modbus
