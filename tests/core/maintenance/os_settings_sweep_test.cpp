// The fault sweep of the maintenance window's two settings flows, the LAN settings and the
// controller's clock: every command of each flow in turn is left unanswered, answered wrong
// (a set that the controller did not take, a read-back with another value), answered late (after
// its reply time, in front of the next reply) and answered twice. After each run the result and
// the controller must agree: success only when the controller holds every value, a failure names
// the value, and the LAN settings' reset is sent only after every value was confirmed.
// Load Settings has each query left unanswered, answered late or answered with another command's
// echo: that box alone stays empty and is named, the others hold the controller's values.
// The clock is set at the end of a day, of a month, of 29 February and at both daylight-saving
// changes, the PC's clock given by the test and running on as the commands take their time.
#include "core/maintenance/os_settings.h"

#include "core/maintenance/kelvix_api.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/platform_doubles.h"
#include "support/test_address.h"

#include <QSerialPort>
#include <QTimeZone>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;

namespace {

enum class Flow { Lan, Clock, Load };
enum class Fault { Silent, Wrong, Late, Repeated, OtherEcho, LostOnce, LateOnce };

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
        for (Fault fault : {Fault::Silent, Fault::Wrong, Fault::Late, Fault::Repeated, Fault::LostOnce, Fault::LateOnce})
            all.push_back({l.flow, l.line, l.value, fault});
    }
    const struct
    {
        const char *line;
        const char *value;
    } loads[] = {{"ip", "LAN 1 IP"},   {"mask", "LAN 1 Mask"},   {"gateway", "LAN 1 Gateway"},
                 {"ip2", "LAN 2 IP"}, {"mask2", "LAN 2 Mask"}, {"gateway2", "LAN 2 Gateway"}};
    for (const auto &l : loads) {
        for (Fault fault : {Fault::Silent, Fault::Late, Fault::OtherEcho})
            all.push_back({Flow::Load, l.line, l.value, fault});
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
    static const char *const faults[] = {"Silent", "Wrong", "Late", "Repeated", "OtherEcho", "LostOnce", "LateOnce"};
    std::string name = std::string(info.param.flow == Flow::Load ? "load_" : "") + info.param.line + "_"
                       + faults[int(info.param.fault)];
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// The client on UDP with the fake controller OS.
struct SweepRig
{
    SweepRig()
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
    platform::FakeClock pc{kNow};
};

struct OsSettingsSweep : SweepRig, ::testing::TestWithParam<Row>
{
};

// Another command's reply where this one's should be.
QByteArray otherEchoReply(const QByteArray &line)
{
    const QByteArray other = line == "mask" ? "ip" : "mask";
    return other + "\r\n" + (other == "ip" ? "IP=10.9.9.9" : "Mask=255.255.255.0") + "\r\nA:\\>";
}

void loadSettingsAgree(const Row &row, const FakeOsState &os, const LanReading &reading)
{
    const QStringList held = {os.ip, os.mask, os.gateway, os.ip2, os.mask2, os.gateway2};
    for (int i = 0; i < 6; ++i) {
        const bool disturbed = ipValueName(i) == QLatin1String(row.value);
        EXPECT_EQ(reading.boxes[std::size_t(i)], disturbed ? QString() : held[i]) << qPrintable(ipValueName(i));
    }
    EXPECT_EQ(reading.unread, QStringList{QLatin1String(row.value)});
}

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
    case Fault::OtherEcho:
        os.scripted.insert(line, {otherEchoReply(line)});
        break;
    case Fault::LostOnce:
        os.lostAnswers.insert(line, 1);
        break;
    case Fault::LateOnce:
        os.replyTiming = [line, first = true](const QByteArray &l) mutable {
            const bool late = l == line && first;
            first = first && !late;
            return FakeOsState::ReplyTiming{late, false};
        };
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
    // A set whose reply is late, lost once or doubled was taken; a LAN read-back late, lost or
    // wrong confirms nothing, and neither does a set the controller did not take. The clock's
    // closing read judges it when one read-back got no reply.
    const bool once = row.fault == Fault::LostOnce || row.fault == Fault::LateOnce;
    const bool succeeds = row.fault == Fault::Repeated || (isSet && (once || row.fault == Fault::Late))
                          || (row.flow == Flow::Clock && once);
    os.commands.clear();

    if (row.flow == Flow::Load) {
        const LanReading reading = readLanSettings(client);
        EXPECT_EQ(os.commands, (QList<QByteArray>{"ip", "mask", "gateway", "ip2", "mask2", "gateway2"}));
        loadSettingsAgree(row, os, reading);
        return;
    }
    const QString failure = row.flow == Flow::Lan ? writeLanSettings(client, kLan) : writeDateTime(client, pc);
    ASSERT_TRUE(os.commands.contains(line));
    if (succeeds) {
        EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    } else {
        EXPECT_TRUE(failure.contains(QLatin1String(row.value))) << qPrintable(failure);
    }
    if (row.flow == Flow::Lan && !succeeds) {
        // A read-back that got no reply leaves the settings unknown: never "not saved".
        const bool unknown = !isSet && (row.fault == Fault::Silent || row.fault == Fault::Late || once);
        EXPECT_EQ(failure.contains(QStringLiteral("was not taken")) || failure.contains(QStringLiteral("could not be sent")),
                  !unknown)
            << qPrintable(failure);
        EXPECT_EQ(failure.contains(QStringLiteral("sent but not confirmed")), unknown) << qPrintable(failure);
        // What was read back equal before the run stopped is held by the controller and named.
        const QStringList values(kLan.begin(), kLan.end());
        for (int i = 0; i < 6 && ipValueName(i) != QLatin1String(row.value); ++i)
            EXPECT_TRUE(failure.contains(ipValueName(i) + u' ' + values[i])) << qPrintable(failure);
        if (ipValueName(0) != QLatin1String(row.value))
            EXPECT_TRUE(failure.contains(QStringLiteral("taken and appl"))) << qPrintable(failure);
    } else if (row.flow == Flow::Clock && !isSet && (row.fault == Fault::Silent || row.fault == Fault::Late)) {
        // No read-back answered: unknown, never "not saved".
        EXPECT_TRUE(failure.startsWith(QStringLiteral("The date and time were sent but not confirmed"))) << qPrintable(failure);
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

// A controller with one LAN answers "Bad command" to the LAN 2 queries: Load Settings fills LAN 1
// and names nothing as unread (it warned of LAN 2 at every load before).
TEST(OneLanController, LoadSettingsNamesNoLanItDoesNotHave)
{
    SweepRig rig;
    ASSERT_TRUE(rig.listening);
    rig.client.setTimeout(150);
    ASSERT_TRUE(rig.client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    for (const QByteArray command : {"ip2", "mask2", "gateway2"})
        rig.os.scripted.insert(command, {command + "\r\nBad command or file name\r\nA:\\>"});
    const LanReading reading = readLanSettings(rig.client);
    EXPECT_TRUE(reading.unread.isEmpty()) << qPrintable(reading.unread.join(u','));
    EXPECT_EQ(reading.boxes, (IpBoxes{rig.os.ip, rig.os.mask, rig.os.gateway, QString(), QString(), QString()}));
    // A LAN 1 value refused so is still not read.
    rig.os.scripted.insert("mask", {"mask\r\nBad command or file name\r\nA:\\>"});
    EXPECT_EQ(readLanSettings(rig.client).unread, QStringList{QStringLiteral("LAN 1 Mask")});
}

INSTANTIATE_TEST_SUITE_P(Flows, OsSettingsSweep, ::testing::ValuesIn(rows()), rowName);

// The PC's clock when Save is clicked.
struct ClockRow
{
    const char *name;
    QDateTime click;
};

void PrintTo(const ClockRow &row, std::ostream *out)
{
    *out << row.name;
}

QDateTime berlin(const char *utc)
{
    QDateTime at = QDateTime::fromString(QLatin1String(utc), Qt::ISODateWithMs);
    at.setTimeZone(QTimeZone::utc());
    return at.toTimeZone(QTimeZone("Europe/Berlin"));
}

std::vector<ClockRow> clockRows()
{
    const auto local = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    return {
        {"Midday", local(2027, 3, 4, 5, 6, 7, 900)},
        {"DayEnd", local(2026, 12, 15, 23, 59, 57, 300)},
        {"YearEnd", local(2026, 12, 31, 23, 59, 58, 700)},
        {"LeapDayEnd", local(2028, 2, 29, 23, 59, 59, 600)},
        {"FallBack", berlin("2026-10-25T00:59:59.200")},      // 02:59:59 summer time, then 02:00 again
        {"SpringForward", berlin("2026-03-29T00:59:59.200")}, // 01:59:59 winter time, then 03:00
    };
}

struct ClockSweep : SweepRig, ::testing::TestWithParam<ClockRow>
{
};

// Every command takes the reply time of a UDP link on the PC's clock (the fake's own clock runs
// with it); Save must succeed and leave the controller within half a second of the PC.
TEST_P(ClockSweep, SaveSetsTheControllersClockToThePcs)
{
    if (!QTimeZone("Europe/Berlin").isValid())
        GTEST_SKIP() << "no time zone data";
    ASSERT_TRUE(listening);
    client.setTimeout(150);
    ASSERT_TRUE(client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    pc.setNow(GetParam().click);
    os.clockMs = [this] { return pc.now().toMSecsSinceEpoch(); };
    // After the fake has taken the command: the controller acts on it at the moment it was sent.
    QObject::connect(&os, &FakeOsState::commandReceived, &os, [this] { pc.advanceMs(1500); }, Qt::QueuedConnection);
    os.commands.clear();

    const QString failure = writeDateTime(client, pc);
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    const QDateTime wall(pc.now().date(), pc.now().time(), QTimeZone::utc());
    EXPECT_LE(std::abs(os.clockNow().msecsTo(wall)), 500) << qPrintable(os.clockNow().toString(Qt::ISODateWithMs));
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockSweep, ::testing::ValuesIn(clockRows()),
                         [](const ::testing::TestParamInfo<ClockRow> &info) { return std::string(info.param.name); });

} // namespace
