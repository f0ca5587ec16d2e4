/*
 * Parses and checks IPv4 addresses as typed by the user, held as 32-bit values with the first
 * octet highest. checkedValue() applies the strict dotted form of dottedQuad() and then the rule
 * of each AddressUse. parseIpAddress() and refusedAddressText() both build on it, the second to
 * say why a text was refused. systemIpNetworks() turns the PC's IPv4 interfaces that are up into
 * address and mask pairs. The subnet-edge and PC-address checks and lanSettingsFaults() compare
 * addresses against those pairs.
 */
#include "core/platform/ip_address.h"

#include <QNetworkInterface>
#include <QStringList>

#include <algorithm>

namespace rigwell::platform {

namespace {

std::optional<quint32> dottedQuad(const QString &text)
{
    // Only the whole text is trimmed: a blank inside a part fails the digit test. split keeps
    // empty parts, so "1..2.3" fails.
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        // At most three digits and no leading zero: "0" passes, while "00" and "010" fail.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        quint32 octet = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            octet = octet * 10 + quint32(c.unicode() - u'0');
        }
        // Three digits reach 999, hence the range check.
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

bool isMulticast(quint32 v)
{
    return (v >> 28) == 0xE;
}

bool isContiguousMask(quint32 v)
{
    const quint32 hostBits = ~v;
    return (hostBits & (hostBits + 1)) == 0;
}

std::optional<quint32> checkedValue(const QString &text, AddressUse use)
{
    const std::optional<quint32> v = dottedQuad(text);
    if (!v)
        return std::nullopt;
    switch (use) {
    case AddressUse::Bound:
        break;
    case AddressUse::Mask:
        if (!isContiguousMask(*v))
            return std::nullopt;
        break;
    case AddressUse::Gateway:
        if (*v == 0)
            break;
        [[fallthrough]];
    case AddressUse::Host:
        if (*v == 0 || *v == 0xFFFFFFFFu || isMulticast(*v))
            return std::nullopt;
        break;
    }
    return v;
}

int prefixLength(quint32 mask)
{
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

} // namespace

QString IpAddress::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(octet(1)).arg(octet(2)).arg(octet(3)).arg(octet(4));
}

IpNetworks systemIpNetworks()
{
    IpNetworks networks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            bool isIpv4 = false;
            const quint32 address = entry.ip().toIPv4Address(&isIpv4);
            if (!isIpv4)
                continue;
            const int prefix = entry.prefixLength();
            // A shift by 32 is undefined, so full and empty prefixes are set directly, and an
            // unknown prefix (-1) gives mask 0. Prefix 24 gives ~(0xFFFFFFFF >> 24) = 0xFFFFFF00.
            const quint32 mask = prefix <= 0 ? 0u : (prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix));
            networks.push_back({address, mask});
        }
    }
    return networks;
}

bool isSubnetEdge(quint32 address, quint32 mask)
{
    if (!isContiguousMask(mask) || prefixLength(mask) > 30)
        return false;
    const quint32 host = address & ~mask;
    return host == 0 || host == ~mask;
}

std::optional<IpNetwork> pcNetworkEdgeOf(quint32 address, const IpNetworks &pcNetworks)
{
    for (const IpNetwork &network : pcNetworks) {
        // The address must lie in that network and be an edge under that network's own mask.
        if ((address & network.mask) == (network.address & network.mask) && isSubnetEdge(address, network.mask))
            return network;
    }
    return std::nullopt;
}

bool isPcAddress(quint32 address, const IpNetworks &pcNetworks)
{
    return std::any_of(pcNetworks.begin(), pcNetworks.end(),
                       [address](const IpNetwork &network) { return network.address == address; });
}

LanFaults lanSettingsFaults(IpAddress ip, IpAddress mask, IpAddress gateway, const IpNetworks &pcNetworks,
                            std::optional<IpAddress> otherLanIp)
{
    LanFaults faults;
    const quint32 m = mask.toIPv4();
    if (!isContiguousMask(m) || m == 0)
        faults[1] = QStringLiteral("A LAN's mask is ones before zeros and not 0.0.0.0 (such as 255.255.255.0).");
    const quint32 a = ip.toIPv4();
    // The edge of the IP's own mask is checked only when the mask is valid. The else-if chain
    // reports one IP fault: own edge, PC network edge, an address the PC holds, then the other
    // LAN's IP.
    if (faults[1].isEmpty() && isSubnetEdge(a, m))
        faults[0] = subnetEdgeRule();
    else if (const std::optional<IpNetwork> network = pcNetworkEdgeOf(a, pcNetworks))
        faults[0] = QStringLiteral("An IP address is neither the network nor the broadcast address of one of the "
                                   "PC's networks (%1/%2), whatever its own mask.")
                        .arg(IpAddress::fromIPv4(network->address & network->mask).toString())
                        .arg(prefixLength(network->mask));
    // Two holders of one address: neither answers reliably.
    else if (isPcAddress(a, pcNetworks))
        faults[0] = QStringLiteral("An IP address is none the PC holds on one of its networks.");
    else if (otherLanIp && *otherLanIp == ip)
        faults[0] = QStringLiteral("LAN 2's IP address is not LAN 1's.");
    const quint32 g = gateway.toIPv4();
    if (g != 0 && faults[1].isEmpty()) {
        const bool inside = (g & m) == (a & m);
        if (!inside || isSubnetEdge(g, m) || g == a)
            faults[2] = QStringLiteral("A gateway is 0.0.0.0 (none) or an address inside the subnet of its LAN's IP "
                                       "and mask, neither that subnet's network or broadcast address nor the IP.");
    }
    return faults;
}

std::optional<IpAddress> parseIpAddress(const QString &text, AddressUse use, const IpNetworks &pcNetworks)
{
    const std::optional<quint32> v = checkedValue(text, use);
    if (!v)
        return std::nullopt;
    // Only a Host is refused for being an edge of a PC network; a Gateway is not.
    if (use == AddressUse::Host && pcNetworkEdgeOf(*v, pcNetworks))
        return std::nullopt;
    return IpAddress::fromIPv4(*v);
}

QString ipAddressRule(AddressUse use)
{
    const QString form = QStringLiteral("four numbers from 0 to 255 without leading zeros, joined by dots");
    switch (use) {
    case AddressUse::Bound:
        return QStringLiteral("A range end is ") + form + QStringLiteral(" (such as 192.168.0.255).");
    case AddressUse::Mask:
        return QStringLiteral("A mask is ") + form + QStringLiteral(", ones before zeros (such as 255.255.255.0).");
    case AddressUse::Gateway:
        return QStringLiteral("A gateway is ") + form
               + QStringLiteral(" (such as 192.168.0.1), or 0.0.0.0 for none; not 255.255.255.255 or multicast.");
    case AddressUse::Host:
        break;
    }
    return QStringLiteral("An IP address is ") + form
           + QStringLiteral(" (such as 192.168.0.10); not 0.0.0.0, 255.255.255.255 or multicast.");
}

QString subnetEdgeRule()
{
    return QStringLiteral("An IP address is neither the network address nor the broadcast address of its "
                          "mask: its host part is not all zeros or all ones.");
}

QString refusedAddressText(const QString &boxName, const QString &text, AddressUse use, const IpNetworks &pcNetworks)
{
    const QString lead = QStringLiteral("%1 \"%2\" cannot be used.\r\n").arg(boxName, text);
    // The PC network is named only for a Host text that passes checkedValue; every other refusal
    // states the rule for its use.
    if (const std::optional<quint32> v = checkedValue(text, use); v && use == AddressUse::Host) {
        if (const std::optional<IpNetwork> network = pcNetworkEdgeOf(*v, pcNetworks)) {
            // The host bits all ones means the broadcast address; otherwise it is the network
            // address.
            const bool broadcast = (*v & ~network->mask) == ~network->mask;
            return lead
                   + QStringLiteral("It is the %1 address of the PC's network %2/%3.")
                         .arg(broadcast ? QStringLiteral("broadcast") : QStringLiteral("network"),
                              IpAddress::fromIPv4(network->address & network->mask).toString())
                         .arg(prefixLength(network->mask));
        }
    }
    return lead + ipAddressRule(use);
}

} // namespace rigwell::platform
