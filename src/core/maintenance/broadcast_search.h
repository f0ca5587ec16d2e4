#pragma once

#include "core/maintenance/kelvix_api.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QUdpSocket;

namespace rigwell {
class CoreContext;
}

namespace rigwell::maintenance {

// The search sends from local port 54321 to port 23 of every controller on the LAN.
inline constexpr quint16 kBroadcastLocalPort = 54321;

// One controller found by a search: five texts as the controller gave them ("N/A" where its
// answer lacked the value).
struct BrdDeviceInfo
{
    QString IP;
    QString Alias;
    QString Mask;
    QString Gateway;
    QString MAC;
    // More than one controller answers from this address (more than one answer to one
    // question, or more than one MAC): one row per MAC read, and one "N/A" row for each
    // controller whose MAC was not.
    bool SharedAddress = false;
    // Its answers to "ip" gave no one address (lost, or several that differ): IP is then the
    // address its answers came from.
    bool IpNotRead = false;

    bool operator==(const BrdDeviceInfo &) const = default;
};

// One datagram that answered a broadcast command.
struct BroadcastDatagram
{
    QHostAddress sender;
    QByteArray data;
};
using BroadcastReplies = QList<BroadcastDatagram>;

// Where the search binds and sends, and its times. Tests point the broadcast address at a
// loopback broadcast address and use ephemeral ports.
struct BroadcastSettings
{
    QHostAddress localAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 localPort = kBroadcastLocalPort;
    QHostAddress broadcastAddress = QHostAddress(QHostAddress::Broadcast);
    quint16 remotePort = kOsRemotePort;
    int replyMs = 1500;       // every command collects answers this long
    int setIpPauseMs = 1000;  // after the "reset" of a set-IP
    // Before a set-IP the new address is asked directly: "ip" to its OS port, and a connect to
    // this TCP port (Modbus, which a controller in normal mode answers; 0: not tried).
    quint16 probeTcpPort = 502;
};

// The devices of a search from the answers to "ip", "alias", "mask", "gateway" and "mac".
// Datagrams are grouped by sender address (compared exactly, as addresses); every sender of any
// answer is a device (a controller whose "ip" answer was lost still holds its address: IP is
// then the sender's address, IpNotRead set), in the order of their first answers, "ip" first.
// Each field comes from that same sender's answer to the field's command:
// - a command whose answers nowhere hold its word ("alias", "mask", "gateway", "mac", any case)
//   leaves the field empty for every device;
// - a sender that did not answer it, or whose answer lacks the marker ("as=", "mask=" in any
//   case, "way=", a ":" with two characters before it) or a line end behind the value, gives
//   "N/A". The MAC is the 17 characters from two before the first ":"; they must stay on one
//   line.
// A sender with more than one answer to one command, or whose answers to "mac" hold two or more
// different complete MACs, is several controllers on one address (new ones on their default
// address, an address conflict): as many rows as its most answered command or its MACs, one per
// MAC read and "N/A" for the rest, each marked SharedAddress, whose fields are shown only where
// all that sender's answers agree ("N/A" otherwise: which controller gave which cannot be told).
// Empty when nobody answered.
QList<BrdDeviceInfo> brdDevices(const BroadcastReplies &ip, const BroadcastReplies &alias,
                                const BroadcastReplies &mask, const BroadcastReplies &gateway,
                                const BroadcastReplies &mac);

// Of the datagrams that came while `cmd` waited, each sender's replies to it: its datagrams joined
// in arrival order and read by the one reply rule (replyTo: from the echo of `cmd` to the
// prompt), one entry per reply (several controllers on one address each give one), senders in
// the order of their first datagrams. A sender whose datagrams hold no echo of `cmd` (a late
// answer to an earlier command) has none.
BroadcastReplies answersTo(const QString &cmd, const BroadcastReplies &replies);
// The row a search shows when no controller answered.
BrdDeviceInfo noDeviceRow();

// A MAC text of six two-digit hex groups joined by colons ("00:0D:E0:12:34:56").
bool isCompleteMac(const QString &mac);

// The set-IP command names its controller only by the last three groups of the MAC, so every
// controller whose MAC ends alike takes the new address. Why device `chosen` of the devices a
// search `listed` cannot be given a new address: its MAC is not complete, another listed
// device's MAC ends in the same three groups (any letter case; the message names both), or
// another listed device's MAC could not be read ("N/A" or incomplete), so the tail is not proven
// unique among the controllers that answered. Empty when it can.
QString setIpRefusal(const QList<BrdDeviceInfo> &listed, int chosen);

// The argument of the set-IP command, "<new IP> /<last three groups of the MAC>", or the reason
// it cannot be sent: setIpRefusal, or a new address that is not a host address, nor one that is
// the network or broadcast address of one of `pcNetworks` (platform::parseIpAddress; the command
// carries the address so read), or an address the PC or a listed controller already holds.
struct SetIpArgument
{
    QString argument;  // empty when refused
    QString refusal;   // the message that says why
    QString oldIp;     // the chosen controller's address, as listed
    QString newIp;     // the address the command carries
};
// What `answers` (to the set-IP command, answersTo) tell: Confirmed when the controller at the old
// or the new address answered with the new address behind its echo; Refused when it answered
// with another address (`held`); Unknown when no answer of its own came (it may have taken the
// address all the same).
struct SetIpOutcome
{
    enum Result { Unknown, Confirmed, Refused };
    Result result = Unknown;
    QString held;   // the address the answer named
};
SetIpOutcome setIpOutcome(const SetIpArgument &arg, const BroadcastReplies &answers);
bool setIpConfirmed(const SetIpArgument &arg, const BroadcastReplies &answers);
// The line of a set-IP that was not confirmed, refused or unknown.
QString setIpNotConfirmedText(const SetIpArgument &arg, const SetIpOutcome &outcome);
SetIpArgument setIpArgument(const QString &newIp, const QList<BrdDeviceInfo> &listed, int chosen,
                            const platform::IpNetworks &pcNetworks = {});
// The box the new address is typed into, as the refusal names it.
inline const QString kNewIpBoxName = QStringLiteral("New IP");

// How a set-IP ended: refused before anything went out; the controller answered with another
// address, or no answer of its own came (it may have taken it); it took the new address but was
// stopped before "reset" went out (it moves at its next restart); or done, "reset" sent.
enum class SetIpEnd { NotSent, Refused, Unknown, TakenNoReset, Done };
// The line of a set-IP stopped part-way (the dialog closed), saying what was done and what not.
QString setIpStoppedText(const SetIpArgument &arg, SetIpEnd end);

// The broadcast search and set-IP of the maintenance window (frmBroadCast). It has its own UDP
// socket, so no command of the window ever goes to the broadcast address, and binds it only for
// the length of one search or set-IP: the main window's alias service uses the same local port.
// Like KelvixAPI it raises no events: each command is sent once to the broadcast address and
// every datagram that comes back from the OS port within the reply time is kept, window events
// running meanwhile. A failed bind is reported (errorString), not taken for "nobody answered".
//
//     BroadcastSearch search(core);
//     if (const auto devices = search.BrdSearch())
//         show(*devices);
//     else
//         prompter.critical(search.errorString());
class BroadcastSearch
{
public:
    explicit BroadcastSearch(CoreContext &core, const BroadcastSettings &settings = {});
    ~BroadcastSearch();
    BroadcastSearch(const BroadcastSearch &) = delete;
    BroadcastSearch &operator=(const BroadcastSearch &) = delete;

    const BroadcastSettings &settings() const { return m_settings; }
    void setReplyMs(int ms) { m_settings.replyMs = ms; }

    // Asks "ip" and, when somebody answered, "alias", "mask", "gateway" and "mac", each collected
    // whole before the next. Nobody answering gives the one row noDeviceRow(). Nothing when the
    // socket could not be bound or the search was stopped.
    std::optional<QList<BrdDeviceInfo>> BrdSearch();

    // Sends "ip <newIp> /<MAC tail>" for device `chosen` of `listed` (the devices of the search)
    // to the broadcast address; when the controller confirms it (setIpConfirmed), "reset" and a
    // pause follow. True only then. False, with nothing sent, when setIpArgument refuses, the
    // socket could not be bound, or something answers at the new address already (asked
    // directly first: "ip" to its OS port and a connect to probeTcpPort); false without the reset
    // when no controller confirmed (errorString says so) or when stopped before it (setIpEnd).
    bool BrdSetIP(const QString &newIp, const QList<BrdDeviceInfo> &listed, int chosen);
    // The same with the argument setIpArgument gave (nothing sent when it holds a refusal).
    bool BrdSetIP(const SetIpArgument &arg);

    // Ends the running search or set-IP at once: its wait ends, nothing more is sent and the
    // socket is closed. The next BrdSearch or BrdSetIP runs as usual.
    void Stop();
    // True from Stop until the next BrdSearch or BrdSetIP.
    bool isStopped() const { return m_stopped; }

    // Why the last BrdSearch or BrdSetIP failed.
    QString errorString() const { return m_error; }
    // How the last BrdSetIP ended.
    SetIpEnd setIpEnd() const { return m_setIpEnd; }

    // Sends one command to the broadcast address and returns every answer; nothing when the
    // socket is not open, and after a send error (shown as "Send to broadcast error. " and the
    // system's text).
    BroadcastReplies BrdSendCommand(const QString &cmd);

private:
    bool open();
    void close();
    BroadcastReplies BrdDataArr();
    // What answers at `address` already, named for the refusal; empty when nothing did.
    QString probe(const platform::IpAddress &address);

    CoreContext &m_core;
    BroadcastSettings m_settings;
    std::unique_ptr<QUdpSocket> m_socket;
    QString m_error;
    bool m_stopped = false;
    SetIpEnd m_setIpEnd = SetIpEnd::NotSent;
};

} // namespace rigwell::maintenance
