#include "core/platform/ip_address.h"

#include <gtest/gtest.h>

#include <array>

using namespace rigwell::platform;

namespace {

// Short aliases keep each table row on one line.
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
        // The row's nullptr decides whether parsing must succeed, and an accepted text must print
        // back as the expected address.
        ASSERT_EQ(parsed.has_value(), c.address != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->toString(), QLatin1String(c.address));
        }
    }
}

// The PC's networks, as a test gives them: 127.1.2.1/24, 10.0.0.5/8 and a point-to-point /31.
const IpNetworks kPcNetworks = {{0x7F010201u, 0xFFFFFF00u}, {0x0A000005u, 0xFF000000u}, {0xC0A80700u, 0xFFFFFFFEu}};

// Only a host is checked against the PC's networks: it is refused when it is the network address
// (host bits all zero) or the broadcast address (host bits all one) of any of them. A /31 has no
// such addresses, and gateways and masks pass. With no network list every row here parses.
TEST(IpAddress, AHostIsNoEdgeOfOneOfThePcsNetworks)
{
    const struct
    {
        const char *text;
        AddressUse use;
        bool taken;
    } cases[] = {
        {"127.1.2.255", H, false},   // the subnet's broadcast: every controller there
        {"127.1.2.0", H, false},
        {"10.255.255.255", H, false},
        {"10.0.0.0", H, false},
        {"127.1.2.1", H, true},
        {"127.1.2.254", H, true},
        {"127.1.3.255", H, true},    // another subnet
        {"10.1.0.0", H, true},       // host part not all zeros under /8
        {"10.0.255.255", H, true},
        {"192.168.7.0", H, true},    // a /31 has no such addresses
        {"192.168.7.1", H, true},
        {"11.255.255.255", H, true},
        {"127.1.2.255", G, true},    // the rule of the PC's networks is for a controller's address
        {"255.255.255.0", M, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Under mask 0xFFFFFF00, the address 0x7F0102FF leaves host bits 0xFF, which are all ones,
        // so it is refused as the broadcast edge.
        const std::optional<IpAddress> parsed = parseIpAddress(QString::fromLatin1(c.text), c.use, kPcNetworks);
        EXPECT_EQ(parsed.has_value(), c.taken);
        if (parsed) {
            EXPECT_EQ(parsed->toString(), QLatin1String(c.text));
        }
        // Without networks only the common rule counts.
        EXPECT_TRUE(parseIpAddress(QString::fromLatin1(c.text), c.use).has_value());
    }
    // The text gives the box label, the quoted input, a CRLF, then the reason naming the PC
    // network in prefix form. Malformed input gets the rule text of its use instead.
    EXPECT_EQ(refusedAddressText(QStringLiteral("IP"), QStringLiteral("127.1.2.255"), H, kPcNetworks),
              QStringLiteral("IP \"127.1.2.255\" cannot be used.\r\nIt is the broadcast address of the PC's "
                             "network 127.1.2.0/24."));
    EXPECT_EQ(refusedAddressText(QStringLiteral("IP"), QStringLiteral("10.0.0.0"), H, kPcNetworks),
              QStringLiteral("IP \"10.0.0.0\" cannot be used.\r\nIt is the network address of the PC's "
                             "network 10.0.0.0/8."));
    EXPECT_EQ(refusedAddressText(QStringLiteral("IP"), QStringLiteral("10.0.0.010"), H, kPcNetworks),
              QStringLiteral("IP \"10.0.0.010\" cannot be used.\r\n") + ipAddressRule(H));
}

// An address is an edge when its host bits are all zero or all one: 0xC0A80703 under 0xFFFFFFFC
// leaves 3, the last of four. A /31, a /32, an empty mask and a non-contiguous mask never give an
// edge.
TEST(IpAddress, SubnetEdgesUnderAMask)
{
    const struct
    {
        quint32 address;
        quint32 mask;
        bool edge;
    } cases[] = {
        {0x7F0102FFu, 0xFFFFFF00u, true},
        {0x7F010200u, 0xFFFFFF00u, true},
        {0x7F010201u, 0xFFFFFF00u, false},
        {0x7F0102FFu, 0xFFFF0000u, false},
        {0x7F01FFFFu, 0xFFFF0000u, true},
        {0xC0A80703u, 0xFFFFFFFCu, true},    // /30: the last of four
        {0xC0A80701u, 0xFFFFFFFEu, false},   // /31: both are hosts
        {0xC0A80700u, 0xFFFFFFFFu, false},   // /32
        {0x0A000001u, 0x00000000u, false},   // no mask: 0.0.0.0 and broadcast are refused anyway
        {0x7F0102FFu, 0xFF00FF00u, false},   // not a mask
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSubnetEdge(c.address, c.mask), c.edge) << std::hex << c.address << " " << c.mask;
}

TEST(IpAddress, OneValueForEveryLink)
{
    // The integer 0xC0A8000A splits into octets 1 to 4 from the high byte. The same address must
    // survive conversion to QHostAddress both through the method and through the conversion
    // operator.
    const IpAddress a = *parseIpAddress(QStringLiteral(" 192.168.0.10 "));
    EXPECT_EQ(a.toIPv4(), 0xC0A8000Au);
    EXPECT_EQ((std::array<int, 4>{a.octet(1), a.octet(2), a.octet(3), a.octet(4)}), (std::array<int, 4>{192, 168, 0, 10}));
    EXPECT_EQ(a.toHostAddress(), QHostAddress(0xC0A8000Au));
    EXPECT_EQ(QHostAddress(a), QHostAddress(0xC0A8000Au));
    // Equality compares the 32-bit value, so a different last octet makes the addresses unequal.
    EXPECT_EQ(a, IpAddress::fromIPv4(0xC0A8000Au));
    EXPECT_NE(a, IpAddress::fromIPv4(0xC0A80008u));
}

TEST(IpAddress, RefusalNamesTheBoxAndTheRule)
{
    // The label is kept verbatim, colon included, and a leading zero in an octet gives the reason
    // about leading zeros.
    const QString text = refusedAddressText(QStringLiteral("LAN 1 IP:"), QStringLiteral("010.0.0.1"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("LAN 1 IP: \"010.0.0.1\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("without leading zeros"))) << qPrintable(text);
    // A mask refusal quotes a sample mask even when the text is empty.
    EXPECT_TRUE(refusedAddressText(QStringLiteral("Mask"), QString(), AddressUse::Mask).contains(QStringLiteral("255.255.255.0")));
}

} // namespace
