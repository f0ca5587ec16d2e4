/*
 * Tests the alias client, which talks to a controller over UDP. It parses reports and
 * acknowledgements, builds query and write datagrams and checks who sent a datagram, and the query
 * and write exchanges run against a fake controller. A write names the controller by its MAC,
 * learned first by a query if needed, and counts as done only when the report that follows holds
 * the new alias. Entries with separators or line breaks, and MACs with control characters, send no
 * write. Reports are heard only from the controller's address and port, and long ones are cut to
 * 64 characters.
 */
#include "support/writable_state.h"
#include "core/link_ethernet/alias_client.h"

#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;

namespace {

// Keys match without regard to case, and values are lowercased with outer spaces trimmed. The
// prefix may follow other text, and a later key wins over an earlier one with the same name.
TEST(AliasReport, ParsesKeysWithoutCaseAndOuterBlanks)
{
    const struct
    {
        const char *text;
        bool report;
        const char *alias;
        const char *mac;
    } table[] = {
        {"NORVEL4988E,80,NAME=x,ALIAS=  Line 1 ,MAC= 00:0E:C6:AA:BB:CC ", true, "line 1", "00:0e:c6:aa:bb:cc"},
        {"xx norvel4988e,80,alias=pump", true, "pump", ""},
        {"NORVEL4988E,80,MAC=01:02", true, "", "01:02"},
        {"NORVEL4988E,80,alias=a=b=c,alias=second", true, "second", ""},
        {"NORVEL4988E,80,ALIAS=\ttab\r", true, "\ttab\r", ""},
        {"NORVEL4988E,81", false, "", ""},
        {"hello", false, "", ""},
    };
    for (const auto &row : table) {
        const auto report = parseAliasReport(QLatin1String(row.text));
        EXPECT_EQ(bool(report), row.report) << row.text;
        if (report) {
            EXPECT_EQ(report->alias, QLatin1String(row.alias)) << row.text;
            EXPECT_EQ(report->mac, QLatin1String(row.mac)) << row.text;
        }
    }
    // A value ends at the next '=', so a=b gives a.
    EXPECT_EQ(parseAliasReport(QStringLiteral("NORVEL4988E,80,alias=a=b"))->alias, QStringLiteral("a"));
    // The acknowledgement is found anywhere in the text, without regard to case.
    EXPECT_TRUE(isAliasAcknowledgement(QStringLiteral("..norvel4988e,81..")));
}

TEST(AliasReport, DatagramsAndSenderCheck)
{
    // Datagrams end in CR. The write puts the alias in as given, comma and all, and an empty MAC
    // gives an empty TO=.
    EXPECT_EQ(aliasQueryDatagram(), QByteArray("NORVEL4988E,00\r"));
    EXPECT_EQ(aliasWriteDatagram(QString(), QStringLiteral("a,b")), QByteArray("NORVEL4988E,01,TO=,ALIAS=a,b\r"));
    const platform::IpAddress controller = rigwell::testing::loopbackAddress();
    // The IPv4-mapped IPv6 form of the controller's address counts as the controller; ::1 and a
    // null address do not.
    EXPECT_TRUE(isControllerAddress(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), controller));
    EXPECT_TRUE(isControllerAddress(QHostAddress(QStringLiteral("127.0.0.1")), controller));
    EXPECT_FALSE(isControllerAddress(QHostAddress(QStringLiteral("10.1.1.2")), controller));
    EXPECT_FALSE(isControllerAddress(QHostAddress(QStringLiteral("::1")), controller));
    EXPECT_FALSE(isControllerAddress(QHostAddress(), controller));
}

struct AliasService : ::testing::Test
{
    AliasService()
    {
        // The name and NetID here are the ones the caption test expects.
        rigwell::testing::writable(core).ControllerName = QStringLiteral("Q-3831");
        rigwell::testing::writable(core).NetID = 3;
        client.setControllerAddress(rigwell::testing::ipAddress("127.0.0.1"));
    }

    // Waits until the fake has `count` datagrams and the replies have been handled.
    bool aliasCount(int count)
    {
        // Waits for at least count datagrams, then waits out 100 ms more so late ones show up; the
        // result is true only if exactly count arrived.
        const bool ok = waitUntil([&] { return fake.console.aliasLog.size() >= count; });
        waitUntil([] { return false; }, 100);
        return ok && fake.console.aliasLog.size() == count;
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeEthernetController fake;
    LinkEvents events;
    EventLog log{events, core.events};
    // Built last, after fake, whose responder port it is given.
    AliasClient client{core, events, 0, fake.aliasResponder.port()};
};

TEST_F(AliasService, QueryShowsAliasAndCaption)
{
    ASSERT_TRUE(client.QueryAlias());
    ASSERT_TRUE(waitUntil([&] { return !log.named("aliasShown").isEmpty(); }));
    EXPECT_EQ(core.state.ControllerAlias, QStringLiteral("line-1"));
    EXPECT_EQ(client.ControllerMAC(), QStringLiteral("00:0e:c6:12:34:56"));
    // The caption joins name, NetID and alias with two spaces between them.
    EXPECT_TRUE(log.contains(QStringLiteral("controllerCaptionShown Q-3831  NetID=3  Alias=line-1")));
}

TEST_F(AliasService, WriteIsAcknowledgedAndReadBack)
{
    client.QueryAlias();
    ASSERT_TRUE(aliasCount(1));
    // The queued text answers the prompt that cmdAlias_Click raises.
    fixture.prompter.queueInput(QStringLiteral("Pump north"));
    client.cmdAlias_Click();
    ASSERT_TRUE(aliasCount(3)); // write, then the query the acknowledgement triggers
    // The write uses the MAC learned from the first query.
    EXPECT_EQ(fake.console.aliasLog.at(1), QByteArray("NORVEL4988E,01,TO=00:0e:c6:12:34:56,ALIAS=Pump north\r"));
    EXPECT_EQ(fake.console.aliasLog.at(2), QByteArray("NORVEL4988E,00\r"));
    // The read-back alias is stored in lowercase.
    ASSERT_TRUE(waitUntil([&] { return core.state.ControllerAlias == QStringLiteral("pump north"); }));
    EXPECT_EQ(log.named("hourglass"), (QStringList{"hourglass 1", "hourglass 0"}));
}

// The datagram names the controller by its MAC: a write before any report reads it first, and
// without it sends nothing.
TEST_F(AliasService, WriteBeforeAnyReportReadsTheMacFirst)
{
    // A shorter reply limit keeps the waits short when an answer never comes.
    client.setReplyLimitMs(300);
    // With no report yet, three datagrams go out: a query for the MAC, the write, and the
    // read-back query.
    EXPECT_TRUE(client.cmdSetAlias_Click(QStringLiteral("x")));
    ASSERT_TRUE(aliasCount(3));
    EXPECT_EQ(fake.console.aliasLog.at(0), QByteArray("NORVEL4988E,00\r"));
    EXPECT_EQ(fake.console.aliasLog.at(1), QByteArray("NORVEL4988E,01,TO=00:0e:c6:12:34:56,ALIAS=x\r"));
    EXPECT_EQ(core.state.ControllerAlias, QStringLiteral("x"));
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("Set alias OK"))) << core.status.text().toStdString();
}

TEST_F(AliasService, WriteWithoutAMacReadSendsNothing)
{
    client.setReplyLimitMs(300);
    // The fake answers with text that is not a report, so no MAC is learned.
    fake.console.aliasReportOverride = QStringLiteral("no report here");
    EXPECT_FALSE(client.cmdSetAlias_Click(QStringLiteral("x")));
    // Queries may go out, but none of them carries ALIAS=.
    for (const QByteArray &datagram : std::as_const(fake.console.aliasLog))
        EXPECT_FALSE(datagram.contains("ALIAS=")) << datagram.toStdString();
    EXPECT_EQ(core.state.ControllerAlias, QString());
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("MAC address could not be read; nothing was sent")))
        << core.status.text().toStdString();
}

// The write is confirmed by the report that follows it: an acknowledgement of a write not
// carried out, or a report of another alias, is a failure naming what the controller holds,
// and the alias kept is the controller's.
TEST_F(AliasService, WriteIsConfirmedOnlyByTheAliasReadBack)
{
    client.setReplyLimitMs(300);
    // The MAC is read first, so each case goes straight to the write.
    ASSERT_TRUE(client.readAlias());
    const struct
    {
        const char *what;
        const char *code;
        const char *kept;
        const char *said;
    } cases[] = {
        {"acknowledged, not carried out", "01", "line-1", "the alias: the controller holds \"line-1\", not \"pump\""},
        {"report of another alias", "00", "pump", "the alias: the controller holds \"pump2\", not \"pump\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset in each case so both start from line-1.
        fake.console.alias = QStringLiteral("line-1");
        fake::LinkFault fault{fake::LinkFault::Action::Answer};
        // With remaining set to 1, the fault hits only the next datagram with that code, so the
        // last write below goes through.
        fault.remaining = 1;
        fake.console.addAliasFault(QLatin1String(c.code), fault);
        EXPECT_FALSE(client.cmdSetAlias_Click(QStringLiteral("Pump")));
        EXPECT_EQ(core.state.ControllerAlias, QLatin1String(c.kept));
        EXPECT_EQ(fake.console.alias.toLower(), QLatin1String(c.kept));
        EXPECT_TRUE(core.status.text().contains(QLatin1String(c.said))) << core.status.text().toStdString();
    }
    EXPECT_TRUE(client.cmdSetAlias_Click(QStringLiteral("Pump")));
    EXPECT_EQ(core.state.ControllerAlias, QStringLiteral("pump"));
}

TEST_F(AliasService, CancelEmptyOrLineBreakSendsNothing)
{
    // A cancelled prompt, an empty entry, an empty alias and one with CR: none sends a datagram or
    // shows the hourglass.
    fixture.prompter.queueInput(std::nullopt);
    client.cmdAlias_Click();
    fixture.prompter.queueInput(QString());
    client.cmdAlias_Click();
    client.cmdSetAlias_Click(QString());
    client.cmdSetAlias_Click(QStringLiteral("a\rb"));
    EXPECT_TRUE(aliasCount(0));
    EXPECT_TRUE(log.named("hourglass").isEmpty());
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("Alias not sent")));
}

TEST_F(AliasService, SeparatorsOfTheDatagramAreRefused)
{
    // Both entry points refuse comma and equals, which would split the datagram's fields, and both
    // give the same status text.
    for (const char *typed : {"Pump, north", "a=b", ",", "x,ALIAS=y"}) {
        core.status.clear();
        fixture.prompter.queueInput(QString::fromLatin1(typed));
        client.cmdAlias_Click();
        client.cmdSetAlias_Click(QString::fromLatin1(typed));
        EXPECT_EQ(core.status.text(),
                  QStringLiteral("03:04:05 Alias not sent: it must not hold \",\" or \"=\"."))
            << typed;
    }
    EXPECT_TRUE(aliasCount(0));
}

TEST_F(AliasService, MacWithAControlCharacterSendsNoWrite)
{
    // The control characters sit in different places: CR in the middle, LF at the end, tab, DEL
    // and 0x01.
    const char *const macs[] = {"00:0e:c6\r:12:34:56", "00:0e:c6:12:34:56\n", "00\t0e", "00:0e\x7f",
                                "\x01"};
    int sent = 0;
    for (const char *mac : macs) {
        SCOPED_TRACE(QString::fromLatin1(mac).toStdString());
        fake.console.mac = QLatin1String(mac);
        log.clear();
        client.QueryAlias();
        // One query is made per MAC and sent counts them, so the same count after the write proves
        // no write datagram was added.
        ASSERT_TRUE(aliasCount(++sent));
        // The MAC is stored lowercased but otherwise as reported, control characters included.
        ASSERT_EQ(client.ControllerMAC(), QString::fromLatin1(mac).toLower());
        client.cmdSetAlias_Click(QStringLiteral("pump"));
        EXPECT_TRUE(aliasCount(sent));
        EXPECT_TRUE(log.named("hourglass").isEmpty());
        EXPECT_TRUE(core.status.text().endsWith(
            QStringLiteral(" Alias not sent: the controller's MAC holds control characters.")));
    }
}

TEST_F(AliasService, ControllerAliasWithControlCharactersIsStoredWithBlanks)
{
    // The literal is split so that b is not read as part of the \x01 escape.
    fake.console.alias = QStringLiteral("a\t\x01" "b");
    client.QueryAlias();
    ASSERT_TRUE(aliasCount(1));
    ASSERT_TRUE(waitUntil([&] { return !log.named("aliasShown").isEmpty(); }));
    // Shown and saved as stored; a caption with it can always go into a settings file.
    EXPECT_EQ(core.state.ControllerAlias, QStringLiteral("a b"));
    EXPECT_TRUE(core.state.ControllerCaption.endsWith(QStringLiteral("Alias=a b"))) << core.state.ControllerCaption.toStdString();
}

TEST_F(AliasService, LongReportIsKeptBoundedAndSaidOnce)
{
    // Both the alias and the MAC are 100 characters long and are each cut to 64, yet the status
    // box gets exactly one line.
    fake.console.alias = QString(100, u'x');
    fake.console.mac = QString(100, u'0');
    QStringList lines;
    QObject::connect(&core.status, &state::StatusBox::textChanged,
                     [&](const QString &text) { lines << text; });
    client.QueryAlias();
    ASSERT_TRUE(waitUntil([&] { return !log.named("aliasShown").isEmpty(); }));
    EXPECT_EQ(core.state.ControllerAlias, QString(64, u'x'));
    EXPECT_EQ(client.ControllerMAC(), QString(64, u'0'));
    EXPECT_EQ(lines, QStringList{QStringLiteral("03:04:05 Alias report cut to 64 characters.")});
}

TEST_F(AliasService, UnansweredQueryKeepsTheValuesAndTheNextOneWorks)
{
    // The fake stays silent for one query.
    fake.console.silenceAlias(1);
    rigwell::testing::writable(core).ControllerAlias = QStringLiteral("old");
    client.QueryAlias();
    ASSERT_TRUE(aliasCount(1));
    EXPECT_EQ(core.state.ControllerAlias, QStringLiteral("old"));
    EXPECT_TRUE(client.QueryAlias()); // the socket still bound from the first query is used
    ASSERT_TRUE(waitUntil([&] { return core.state.ControllerAlias == QStringLiteral("line-1"); }));
}

TEST_F(AliasService, DatagramFromAnotherAddressIsIgnored)
{
    fake.console.silenceAlias(1);
    ASSERT_TRUE(client.QueryAlias()); // unanswered: the socket stays bound
    ASSERT_TRUE(aliasCount(1));
    // The port the client listens on; it stays the same across queries.
    const quint16 bound = client.boundPort();
    ASSERT_NE(bound, 0);
    // The controller is now known under another address; nothing is sent there.
    client.setControllerAddress(rigwell::testing::ipAddress("10.9.9.9"));
    // A second socket on localhost plays another program.
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    stranger.writeDatagram("NORVEL4988E,80,ALIAS=intruder", QHostAddress::LocalHost, bound);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(core.state.ControllerAlias, QString());
    EXPECT_TRUE(log.named("aliasShown").isEmpty());
    EXPECT_EQ(client.boundPort(), bound);

    // From the controller's address but another port: another program there, not the controller.
    client.setControllerAddress(rigwell::testing::ipAddress("127.0.0.1"));
    // It has the right address but the wrong port, so it is still dropped.
    stranger.writeDatagram("NORVEL4988E,80,ALIAS=Welcome", QHostAddress::LocalHost, bound);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(core.state.ControllerAlias, QString());
    EXPECT_EQ(client.boundPort(), bound);

    // The controller's own port is heard.
    ASSERT_TRUE(client.QueryAlias());
    EXPECT_TRUE(waitUntil([&] { return core.state.ControllerAlias == QStringLiteral("line-1"); }));
}

} // namespace
