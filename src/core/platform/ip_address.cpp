#include "core/platform/ip_address.h"

#include <QStringList>

namespace rigwell::platform {

namespace {

std::optional<quint32> dottedQuad(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        quint32 octet = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            octet = octet * 10 + quint32(c.unicode() - u'0');
        }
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

} // namespace

std::optional<QHostAddress> parseIpAddress(const QString &text, AddressUse use)
{
    const std::optional<quint32> v = dottedQuad(text);
    if (!v)
        return std::nullopt;
    switch (use) {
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
    return QHostAddress(*v);
}

QString ipAddressRule(AddressUse use)
{
    const QString form = QStringLiteral("four numbers from 0 to 255 without leading zeros, joined by dots");
    switch (use) {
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

QString refusedAddressText(const QString &boxName, const QString &text, AddressUse use)
{
    return QStringLiteral("%1 \"%2\" cannot be used.\r\n").arg(boxName, text) + ipAddressRule(use);
}

} // namespace rigwell::platform
