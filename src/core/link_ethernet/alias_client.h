#pragma once

#include "core/link_ethernet/link_events.h"
#include "core/platform/ip_address.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

inline constexpr quint16 kAliasLocalPort = 54321;
inline constexpr quint16 kAliasRemotePort = 54988;
// How long a query or write waits for its answer before the local port is given up again.
inline constexpr int kAliasReplyLimitMs = 2000;

// The alias and MAC address of an alias report.
struct AliasReport
{
    QString alias;
    QString mac;
};

// Datagrams of the alias service; each request ends with a carriage return.
QByteArray aliasQueryDatagram();
QByteArray aliasWriteDatagram(const QString &mac, const QString &alias);
// The report in `text` ("NORVEL4988E,80" anywhere, any letter case), or nothing. Keys and
// values are lower-cased and stripped of outer blanks; of repeated keys the last counts.
std::optional<AliasReport> parseAliasReport(const QString &text);
// Whether `text` acknowledges a write ("NORVEL4988E,81" anywhere, any letter case).
bool isAliasAcknowledgement(const QString &text);
// Whether a datagram from `sender` comes from the controller at `controller`, also when the
// socket reports the sender IPv4-mapped.
bool isControllerAddress(const QHostAddress &sender, const platform::IpAddress &controller);

// The UDP alias service (`Winsock1`): asks the controller for its alias and MAC address, shows
// them, and writes a new alias. The socket is bound (local port 54321) by a send and closed by
// the reply handler, or when no answer has come within the reply limit: the broadcast search of
// the maintenance window binds the same local port. Datagrams from any address other than the
// controller's are ignored. The
// alias and MAC of a report are kept to kMaxControllerText characters; a write is refused when
// the MAC, or the controller's own alias sent back unchanged, holds a control character.
class AliasClient : public QObject
{
    Q_OBJECT
public:
    AliasClient(CoreContext &core, LinkEvents &events, quint16 localPort = kAliasLocalPort,
                quint16 remotePort = kAliasRemotePort, QObject *parent = nullptr);

    // The controller's address, as Connect read it from `txtIP`.
    void setControllerAddress(const platform::IpAddress &address) { m_controller = address; }
    // The connection has ended: a query or write still out is given up, and a late answer to
    // it is never stored (the next controller's, or a loaded file's, alias stays).
    void close();

    // Sends the query; false when the socket could not be bound or the send failed.
    bool QueryAlias();
    // Sends the query and waits, up to the reply limit, for the report (which the reply handler
    // stores). False when none came.
    bool readAlias();
    // The "Set Alias" button: the alias from an input box, then the write.
    bool cmdAlias_Click();
    // The alias box's Set button: the text of `txtAlias`, then the write.
    bool cmdSetAlias_Click(const QString &aliasText);
    // Writes `alias`, waits for the acknowledgement, reads the alias back and compares: only
    // the report is stored. True only when the controller reports the alias written; otherwise
    // a status line says what failed and what the controller holds.
    bool setAlias(const QString &alias);

    const QString &ControllerMAC() const { return m_mac; }
    // The local port actually bound (when the given one was 0), 0 while unbound.
    quint16 boundPort() const { return m_socket.localPort(); }
    // How long the socket stays bound without an answer (tests shorten it).
    void setReplyLimitMs(int ms) { m_release.setInterval(ms); }

signals:
    // A datagram of the controller has been handled.
    void datagramHandled();
    // close() has given up whatever was out; ends a wait for an answer.
    void closed();

private:
    bool send(const QByteArray &datagram);
    // Waits until `count` has grown past `before`; false at the reply limit.
    bool awaitAnswer(const int &count, int before);
    void Winsock1_DataArrival();

    CoreContext &m_core;
    LinkEvents &m_events;
    quint16 m_localPort;
    quint16 m_remotePort;
    std::optional<platform::IpAddress> m_controller;
    QString m_mac;
    QUdpSocket m_socket;
    QTimer m_release;   // ends a query or write that got no answer
    int m_reports = 0;  // alias reports handled
    int m_acks = 0;     // acknowledgements handled
    bool m_writing = false; // setAlias runs: it reads the alias back itself
};

} // namespace rigwell::link_ethernet
