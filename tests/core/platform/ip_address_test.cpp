#include "core/platform/ip_address.h"

#include <gtest/gtest.h>

using namespace rigwell::platform;

namespace {

constexpr auto H = AddressUse::Host;
constexpr auto G = AddressUse::Gateway;
constexpr auto M = AddressUse::Mask;

TEST(IpAddress, OneRuleReadsWhatItChecks)
{
    const struct
    {
        const char *text;
        AddressUse use;
        const char *address;   // nullptr when refused
    } cases[] = {
        {"192.168.0.10", H, "192.168.0.10"},
        {" 10.0.0.1 ", H, "10.0.0.1"},
        {"1.0.0.0", H, "1.0.0.0"},
        {"223.255.255.254", H, "223.255.255.254"},
        {"240.0.0.1", H, "240.0.0.1"},
        // leading zeros: octal to some readers
        {"127.0.0.010", H, nullptr},
        {"192.168.000.010", H, nullptr},
        {"00.1.2.3", H, nullptr},
        // short and long forms
        {"1.2.3", H, nullptr},
        {"127.1", H, nullptr},
        {"2130706433", H, nullptr},
        {"1.2.3.4.5", H, nullptr},
        {"1..3.4", H, nullptr},
        {"1.2.3.", H, nullptr},
        // hex and other spellings
        {"0x7f.0.0.1", H, nullptr},
        {"7f.0.0.1", H, nullptr},
        {"+1.2.3.4", H, nullptr},
        {"1.2.3.-4", H, nullptr},
        {"\xef\xbc\x91.2.3.4", H, nullptr},   // a full-width digit
        {"1.2.3.4\rreset", H, nullptr},
        {"1.2 .3.4", H, nullptr},
        {"256.1.1.1", H, nullptr},
        {"1234.1.1.1", H, nullptr},
        {"", H, nullptr},
        {"Input / Search IP", H, nullptr},
        // no host is these
        {"0.0.0.0", H, nullptr},
        {"255.255.255.255", H, nullptr},
        {"224.0.0.1", H, nullptr},
        {"239.255.255.255", H, nullptr},
        // a gateway may be none
        {"0.0.0.0", G, "0.0.0.0"},
        {"192.168.0.1", G, "192.168.0.1"},
        {"255.255.255.255", G, nullptr},
        {"224.0.0.1", G, nullptr},
        {"192.168.00.1", G, nullptr},
        // masks: ones, then zeros
        {"255.255.255.0", M, "255.255.255.0"},
        {"255.255.240.0", M, "255.255.240.0"},
        {"0.0.0.0", M, "0.0.0.0"},
        {"255.255.255.255", M, "255.255.255.255"},
        {"224.0.0.0", M, "224.0.0.0"},
        {"255.0.255.0", M, nullptr},
        {"255.255.255.1", M, nullptr},
        {"255.255.0", M, nullptr},
        {"255.255.255.000", M, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QHostAddress> parsed = parseIpAddress(QString::fromUtf8(c.text), c.use);
        ASSERT_EQ(parsed.has_value(), c.address != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->toString(), QLatin1String(c.address));
        }
    }
}

TEST(IpAddress, RefusalNamesTheBoxAndTheRule)
{
    const QString text = refusedAddressText(QStringLiteral("LAN 1 IP:"), QStringLiteral("010.0.0.1"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("LAN 1 IP: \"010.0.0.1\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("without leading zeros"))) << qPrintable(text);
    EXPECT_TRUE(refusedAddressText(QStringLiteral("Mask"), QString(), AddressUse::Mask).contains(QStringLiteral("255.255.255.0")));
}

} // namespace
