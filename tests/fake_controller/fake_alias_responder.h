#pragma once

#include "fake_controller/fake_console_state.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace rigwell::fake {

// The answer to one alias datagram; empty for none.
QByteArray answerAliasDatagram(FakeConsoleState &state, const QByteArray &datagram);
// The code of an alias datagram ("00" query, "01" write), the key of its faults; empty for none.
QString aliasDatagramCode(const QByteArray &datagram);

// The controller's UDP alias service: a query ("NORVEL4988E,00") gets the report
// "NORVEL4988E,80,NAME=...,ALIAS=...,MAC=..."; a write ("NORVEL4988E,01,TO=<mac>,ALIAS=<alias>")
// addressed to this MAC sets the alias and gets "NORVEL4988E,81". Answers go to the sender.
class FakeAliasResponder : public QObject
{
    Q_OBJECT
public:
    explicit FakeAliasResponder(FakeConsoleState &state, QObject *parent = nullptr);

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close() { m_socket.close(); }
    quint16 port() const { return m_socket.localPort(); }
    QString errorString() const { return m_socket.errorString(); }

    // Sends a datagram of our own to `port` on `address` (a report nobody asked for, say).
    bool sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port);

private:
    void readPending();

    FakeConsoleState &m_state;
    QUdpSocket m_socket;
};

} // namespace rigwell::fake
