#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

// A scriptable Modbus slave for the master's behaviour tests, on a TCP port or a pty end. It keeps
// its own frame code (only the checksums are shared) and records every request it saw.
namespace rigwell::modbus::testing {

class RawPeer : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Answer,                 // the right reply
        Silent,                 // no reply at all
        Exception,              // exception 2 (illegal data address)
        OtherUnitFirst,         // a reply from another unit id, then the right one
        WrongTransactionFirst,  // TCP: a reply with another transaction id, then the right one
        Corrupt,                // bad CRC / LRC, or a bad MBAP protocol id on TCP
        Drop,                   // TCP: closes the connection instead of answering
    };
    enum class Framing { Tcp, Rtu, Ascii };

    struct Request
    {
        quint8 unit = 0;
        quint8 function = 0;
        quint16 address = 0;
        quint16 quantity = 0;
    };

    bool listenTcp();
    quint16 port() const { return m_server.serverPort(); }
    bool openSerial(const QString &device, bool ascii);

    // What the peer holds: distinct values per address.
    static quint16 registerAt(int address) { return quint16(address * 7 + 3); }
    static bool coilAt(int address) { return address % 3 == 0; }

    Mode mode = Mode::Answer;
    int delayMs = 0; // answers are written this long after the request came
    bool holdReplies = false; // keeps answers until releaseHeld()
    void releaseHeld();
    QList<Request> requests;
    int connections = 0;
    int repliesWritten = 0;

private:
    void onData(const QByteArray &data);
    void onRequest(quint16 transactionId, quint8 unit, const QByteArray &pdu);
    QByteArray replyPdu(const QByteArray &pdu) const;
    QByteArray frame(quint16 transactionId, quint8 unit, const QByteArray &pdu) const;
    void write(const QByteArray &bytes);

    Framing m_framing = Framing::Tcp;
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    QSerialPort m_port;
    QByteArray m_rx;
    QByteArray m_held;
};

} // namespace rigwell::modbus::testing
