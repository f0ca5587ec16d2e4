#pragma once

#include "fake_controller/fake_controller_state.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

namespace rigwell::fake {

// Modbus RTU or ASCII on a serial device (a pty end in the tests). Frames are found by their
// length and checksum, not by line timing: a pty does not keep the gaps of a real line.
class FakeModbusSerialServer : public QObject
{
    Q_OBJECT
public:
    enum class Framing { Rtu, Ascii };

    explicit FakeModbusSerialServer(FakeControllerState &state, QObject *parent = nullptr);
    ~FakeModbusSerialServer() override;

    bool open(const QString &devicePath, Framing framing = Framing::Rtu, qint32 baudRate = 9600);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString errorString() const { return m_port.errorString(); }
    Framing framing() const { return m_framing; }

    // Bytes that never became a frame are dropped after this much quiet on the line.
    static constexpr int kStaleInputMs = 200;

private:
    void readInput();
    void takeRtuFrames();
    void takeAsciiFrames();
    void serve(quint8 unit, const QByteArray &pdu);

    FakeControllerState &m_state;
    QSerialPort m_port;
    Framing m_framing = Framing::Rtu;
    QByteArray m_buffer;
    QTimer m_staleTimer;
};

} // namespace rigwell::fake
