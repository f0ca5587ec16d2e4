#pragma once

#include <QHostAddress>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace rigwell::platform {

// What an address box holds, which decides the values it takes beyond the common form.
enum class AddressUse {
    Host,      // a controller's own address, or the one to talk to
    Gateway,   // as Host, and 0.0.0.0 for "no gateway"
    Mask,      // a subnet mask: ones then zeros (0.0.0.0 and 255.255.255.255 included)
    Bound,     // an end of a whitelist range: any four numbers (its .0 and .255 included)
};

// An IPv4 address that passed the rule of parseIpAddress. It is the one form in which an address
// typed by the user reaches a link: links take this value (or the QHostAddress it converts to),
// never text, so every link talks to the address that was checked.
class IpAddress
{
public:
    // An address that already is a number (a datagram's sender, a mask of the PC), not text.
    static IpAddress fromIPv4(quint32 value) { return IpAddress(value); }

    quint32 toIPv4() const { return m_value; }
    // Octet 1 to 4, the first the highest.
    int octet(int index) const { return int((m_value >> (8 * (4 - index))) & 0xFFu); }
    QHostAddress toHostAddress() const { return QHostAddress(m_value); }
    operator QHostAddress() const { return toHostAddress(); }
    // Four decimal numbers without leading zeros: the text sent in commands and shown.
    QString toString() const;

    friend bool operator==(IpAddress a, IpAddress b) { return a.m_value == b.m_value; }
    friend bool operator!=(IpAddress a, IpAddress b) { return a.m_value != b.m_value; }

private:
    explicit IpAddress(quint32 value) : m_value(value) {}
    quint32 m_value = 0;
};

// The text of an address that may be missing: "" when there is none.
inline QString addressText(const std::optional<IpAddress> &address)
{
    return address ? address->toString() : QString();
}

// One IPv4 network of the PC: an address of one of its interfaces and that address's mask.
struct IpNetwork
{
    quint32 address = 0;
    quint32 mask = 0;
};
using IpNetworks = std::vector<IpNetwork>;
// Where the PC's networks come from: the system's interfaces in the program, a list in tests.
using IpNetworkSource = std::function<IpNetworks()>;
// The IPv4 networks of the PC's interfaces that are up.
IpNetworks systemIpNetworks();

// An IPv4 address typed by the user: four decimal numbers 0 to 255 joined by dots, without
// leading zeros ("010" would be octal to some readers and decimal to others), blanks around the
// whole allowed. A Host is never 0.0.0.0, 255.255.255.255 or multicast (224-239 first); given
// the PC's networks, neither is it the network or broadcast address of one of them (that would
// reach every controller there). Nothing when the text breaks the rule. Callers use the address
// this returns, never the text re-read, so what was checked is what is used.
std::optional<IpAddress> parseIpAddress(const QString &text, AddressUse use = AddressUse::Host,
                                        const IpNetworks &pcNetworks = {});

// Whether `address` is the network address (host part all zeros) or the broadcast address (host
// part all ones) of the subnet `mask` gives it. Masks of 31 and 32 bits have no such address.
bool isSubnetEdge(quint32 address, quint32 mask);
// The first of the PC's networks whose network or broadcast address `address` is.
std::optional<IpNetwork> pcNetworkEdgeOf(quint32 address, const IpNetworks &pcNetworks);

// Whether one of the PC's interfaces holds `address`.
bool isPcAddress(quint32 address, const IpNetworks &pcNetworks);

// The IP, mask and gateway of one network interface, each already read by parseIpAddress for its
// use, checked as a whole. Per box (0 IP, 1 mask, 2 gateway) the rule it breaks, one sentence,
// or an empty text: the mask has at least one leading one (0.0.0.0 is no network); the IP is
// neither the network nor the broadcast address of its own mask nor of one of the PC's networks
// under that network's mask; the gateway is 0.0.0.0 (none) or lies inside the IP's subnet and is
// neither its network nor its broadcast address nor the IP. The IP is no address of the PC (on
// any of its interfaces), nor `otherLanIp`, the IP of the controller's other interface.
using LanFaults = std::array<QString, 3>;
LanFaults lanSettingsFaults(IpAddress ip, IpAddress mask, IpAddress gateway, const IpNetworks &pcNetworks = {},
                            std::optional<IpAddress> otherLanIp = std::nullopt);

// The rule for `use`, one sentence.
QString ipAddressRule(AddressUse use = AddressUse::Host);
// The rule for an address of a LAN box and its mask.
QString subnetEdgeRule();
// The message that refuses the text of the box named `boxName`: the box, its text and the rule,
// or, for an address the rule takes but that is an edge of one of the PC's networks, that
// network.
QString refusedAddressText(const QString &boxName, const QString &text, AddressUse use = AddressUse::Host,
                           const IpNetworks &pcNetworks = {});

} // namespace rigwell::platform
