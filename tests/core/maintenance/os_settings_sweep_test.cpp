// The fault sweep of the maintenance window's two settings flows, the LAN settings and the
// controller's clock: every command of each flow in turn is left unanswered, answered wrong
// (a set that the controller did not take, a read-back with another value), answered late (after
// its reply time, in front of the next reply) and answered twice. After each run the result and
// the controller must agree: success only when the controller holds every value, a failure names
// the value, and the LAN settings' reset is sent only after every value was confirmed.
#include "core/maintenance/os_settings.h"

#include "core/maintenance/kelvix_api.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include <QSerialPort>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;

namespace {

enum class Flow { Lan, Clock };
enum class Fault { Silent, Wrong, Late, Repeated };

struct Row
{
    Flow flow;
    const char *line;    // the command line disturbed
    const char *value;   // the name its failure line carries
    Fault fault;
};

const IpBoxes kLan = {QStringLiteral("127.0.0.5"), QStringLiteral("255.255.0.0"), QStringLiteral("127.0.0.9"),
                      QStringLiteral("192.168.7.7"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.7.1")};
const QDateTime kNow(QDate(2027, 3, 4), QTime(5, 6, 7));

// A reply with the echo and another value: for a set, the value is not taken.
QByteArray wrongReply(const QByteArray &line)
{
    const QByteArray command = line.split(' ').first();
    QByteArray body;
    if (command == "date")
        body = "Current date is 2001/01/01 (Mon)";
    else if (command == "time")
        body = "Current time is 09:09:09";
    else
        body = command.toUpper() + "=10.9.9.9";
    return line + "\r\n" + body + "\r\nA:\\>";
}

std::vector<Row> rows()
{
    const struct
    {
        Flow flow;
        const char *line;
        const char *value;
    } lines[] = {
        {Flow::Lan, "ip 127.0.0.5", "LAN 1 IP"},       {Flow::Lan, "ip", "LAN 1 IP"},
        {Flow::Lan, "mask 255.255.0.0", "LAN 1 Mask"}, {Flow::Lan, "mask", "LAN 1 Mask"},
        {Flow::Lan, "gateway 127.0.0.9", "LAN 1 Gateway"}, {Flow::Lan, "gateway", "LAN 1 Gateway"},
        {Flow::Lan, "ip2 192.168.7.7", "LAN 2 IP"},    {Flow::Lan, "ip2", "LAN 2 IP"},
        {Flow::Lan, "mask2 255.255.255.0", "LAN 2 Mask"}, {Flow::Lan, "mask2", "LAN 2 Mask"},
        {Flow::Lan, "gateway2 192.168.7.1", "LAN 2 Gateway"}, {Flow::Lan, "gateway2", "LAN 2 Gateway"},
        {Flow::Clock, "date 03/04/2027", "date and time"}, {Flow::Clock, "time 05:06:07", "date and time"},
        {Flow::Clock, "date", "date and time"},         {Flow::Clock, "time", "date and time"},
    };
    std::vector<Row> all;
    for (const auto &l : lines) {
        for (Fault fault : {Fault::Silent, Fault::Wrong, Fault::Late, Fault::Repeated})
            all.push_back({l.flow, l.line, l.value, fault});
    }
    return all;
}

// The row as ctest lists it.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.line;
}

std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    static const char *const faults[] = {"Silent", "Wrong", "Late", "Repeated"};
    std::string name = std::string(info.param.line) + "_" + faults[int(info.param.fault)];
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

struct OsSettingsSweep : ::testing::TestWithParam<Row>
{
    OsSettingsSweep()
    {
        core.language.ReCoverEnglishINI();
        client.Init_UDP(socket);
        client.Init(serialPort);
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeOsState os;
    FakeOsServer server{os};
    bool listening = server.listenUdp(QHostAddress::LocalHost, 0);
    QUdpSocket socket;
    QSerialPort serialPort;
    KelvixAPI client{core, 0, server.udpPort(), QHostAddress(QHostAddress::LocalHost)};
};

TEST_P(OsSettingsSweep, ResultAgreesWithTheController)
{
    const Row &row = GetParam();
    ASSERT_TRUE(listening);
    client.setTimeout(150);
    ASSERT_TRUE(client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    const QByteArray line(row.line);
    switch (row.fault) {
    case Fault::Silent:
        os.scripted.insert(line, {});
        break;
    case Fault::Wrong:
        os.scripted.insert(line, {wrongReply(line)});
        break;
    case Fault::Late:
    case Fault::Repeated: {
        const bool late = row.fault == Fault::Late;
        os.replyTiming = [line, late](const QByteArray &l) {
            return l == line ? FakeOsState::ReplyTiming{late, !late} : FakeOsState::ReplyTiming{};
        };
        break;
    }
    }
    const bool isSet = line.contains(' ');
    // A set whose reply is late or doubled was taken; a read-back late, lost or wrong confirms
    // nothing, and neither does a set the controller did not take.
    const bool succeeds = row.fault == Fault::Repeated || (isSet && row.fault == Fault::Late);
    os.commands.clear();

    const QString failure = row.flow == Flow::Lan ? writeLanSettings(client, kLan) : writeDateTime(client, kNow);
    ASSERT_TRUE(os.commands.contains(line));
    if (succeeds) {
        EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    } else {
        EXPECT_TRUE(failure.contains(QLatin1String(row.value))) << qPrintable(failure);
    }
    if (row.flow == Flow::Lan) {
        // The reset only after every value was confirmed; then the controller holds them all.
        EXPECT_EQ(os.commands.contains("reset"), succeeds);
        if (succeeds) {
            EXPECT_EQ(os.commands.last(), QByteArray("reset"));
            EXPECT_EQ((QStringList{os.ip, os.mask, os.gateway, os.ip2, os.mask2, os.gateway2}),
                      QStringList(kLan.begin(), kLan.end()));
        }
    } else if (succeeds) {
        EXPECT_EQ(QDateTime(os.date, os.time), kNow);
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, OsSettingsSweep, ::testing::ValuesIn(rows()), rowName);

} // namespace
