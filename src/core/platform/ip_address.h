#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace rigwell::platform {

// What an address box holds, which decides the values it takes beyond the common form.
enum class AddressUse {
    Host,      // a controller's own address, or the one to talk to
    Gateway,   // as Host, and 0.0.0.0 for "no gateway"
    Mask,      // a subnet mask: ones then zeros (0.0.0.0 and 255.255.255.255 included)
};

// An IPv4 address typed by the user: four decimal numbers 0 to 255 joined by dots, without
// leading zeros ("010" would be octal to some readers and decimal to others), blanks around the
// whole allowed. A Host is never 0.0.0.0, 255.255.255.255 or multicast (224-239 first). Nothing
// when the text breaks the rule. Callers use the address this returns, never the text re-read,
// so what was checked is what is used; toString() gives the text to send.
std::optional<QHostAddress> parseIpAddress(const QString &text, AddressUse use = AddressUse::Host);

// The rule for `use`, one sentence.
QString ipAddressRule(AddressUse use = AddressUse::Host);
// The message that refuses the text of the box named `boxName`: the box, its text and the rule.
QString refusedAddressText(const QString &boxName, const QString &text, AddressUse use = AddressUse::Host);

} // namespace rigwell::platform
