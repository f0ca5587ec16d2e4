/*
 * Tests the maintenance client against a fake controller OS that listens on UDP at loopback and,
 * when a pty pair can be made, on a serial link. The OsClient fixture builds the fake state, its
 * server and the client, and open() connects over either link. On connect the client sends a bare
 * CR and waits for the prompt, which is why commandsAfterPrompt() drops the first recorded
 * command. Tests script the fake's replies, delay or repeat them, and stop or close the link. They
 * check the commands that went out, what the client parsed, and the message boxes the fixture's
 * prompter collected.
 */
#include "core/maintenance/kelvix_api.h"

#include "core/maintenance/os_settings.h"
#include "core/platform/wait.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"
#include "support/test_address.h"

#include <QElapsedTimer>
#include <QFile>
#include <QVariant>
#include <QSerialPort>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsFile;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;
using rigwell::platform::MessageIcon;

namespace {

// Text of the critical box shown when the controller does not answer the connect CR with a prompt;
// several tests compare the collected messages against it.
const QString kNoPromptText =
    QStringLiteral("Connect error! Please ensure the controller is under initial mode.");

// Link a parameterized test runs over; OsClientOnLink runs each of its tests once per value.
enum class Link { Udp, Serial };

std::string linkName(const ::testing::TestParamInfo<Link> &info)
{
    // Gives the instances readable suffixes in the test names, for example PromptPasses/Udp.
    return info.param == Link::Udp ? "Udp" : "Serial";
}

// Processes events until `condition` holds or `ms` have passed.
bool waitUntil(CoreContext &core, const std::function<bool()> &condition, int ms = 3000)
{
    // The wait ends early when core.abort fires; a 5 ms timer wakes it so `condition` is checked
    // again between events. Only a Replied result counts as success, so a timeout or an abort
    // returns false.
    platform::Wait wait(core.abort);
    QTimer poll;
    poll.start(5);
    wait.wakeOn(&poll, &QTimer::timeout);
    return wait.until(condition, ms) == platform::WaitResult::Replied;
}

// The client with the fake controller OS on the loopback address (UDP) and on a pty pair.
struct OsClient : ::testing::Test
{
    OsClient()
    {
        // Sets the English language up before the links, since the tests compare message texts in
        // English.
        core.language.ReCoverEnglishINI();
        client.Init_UDP(socket);
        client.Init(serialPort);
    }

    // The fake serves the serial link on one end of the pty pair and the client opens the other.
    // This returns false when either end cannot be used, and callers skip the test then.
    bool startSerial()
    {
        if (!pty.start())
            return false;
        if (!server.openSerial(pty.endB()))
            return false;
        client.setCommPort(pty.endA());
        return true;
    }

    // Connects over `link` with the reply times the tests use.
    bool open(Link link)
    {
        if (link == Link::Udp) {
            // A UDP reply gets 300 ms and a serial reply 400 ms. Tests that need other timing call
            // setTimeout again after opening.
            client.setTimeout(300);
            return client.Connect(rigwell::testing::ipAddress("127.0.0.1"));
        }
        client.setTimeout(400);
        return client.OpenCOM();
    }

    // Index 0 holds the bare CR of the connect's prompt test, as PromptPasses checks, so this
    // holds only the commands the test itself caused.
    QList<QByteArray> commandsAfterPrompt() const { return os.commands.mid(1); }

    // Members are built in declaration order. The fixture comes before `core`, which refers into
    // it. `os` comes before `server`, which uses it. `listening` binds the UDP port before
    // `client` reads server.udpPort().
    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeOsState os;
    FakeOsServer server{os};
    // Port 0 lets the system pick a free loopback port. Tests that depend on UDP assert this flag
    // first.
    bool listening = server.listenUdp(QHostAddress::LocalHost, 0);
    rigwell::testing::PtyPair pty;
    QUdpSocket socket;
    QSerialPort serialPort;
    // Arguments are the context, the local UDP port (0 for any), the fake's UDP port and the
    // loopback host.
    KelvixAPI client{core, 0, server.udpPort(), QHostAddress(QHostAddress::LocalHost)};
};

struct OsClientOnLink : OsClient, ::testing::WithParamInterface<Link>
{
    void SetUp() override
    {
        // The serial instance is skipped rather than failed when the pty pair or the fake's serial
        // end cannot be set up.
        if (GetParam() == Link::Serial && !startSerial())
            GTEST_SKIP() << "socat is needed for the serial link";
    }
};

TEST_P(OsClientOnLink, PromptPasses)
{
    ASSERT_TRUE(open(GetParam()));
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
    // Exactly one command goes out on a successful connect: the prompt test.
    ASSERT_EQ(os.commands.size(), 1);
    EXPECT_EQ(os.commands.at(0), QByteArray());   // a CR alone
    EXPECT_EQ(client.GetIP(), QStringLiteral("127.0.0.1"));
}

TEST_P(OsClientOnLink, NoPromptClosesTheLinkWithTheConnectError)
{
    // The reply to the bare CR has no '>' character, so the prompt test fails and open() must
    // report it.
    os.scripted.insert(QByteArray(), {QByteArrayLiteral("\r\nKelvix booting")});
    EXPECT_FALSE(open(GetParam()));
    ASSERT_EQ(fixture.prompter.prompts().size(), 1);
    const auto &box = fixture.prompter.prompts().at(0);
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Error!"));
    EXPECT_EQ(box.text, kNoPromptText);
    // After the failed prompt test both link objects are closed, whichever link was used.
    EXPECT_FALSE(serialPort.isOpen());
    EXPECT_NE(socket.state(), QAbstractSocket::BoundState);
    // Nothing goes out on the closed link.
    EXPECT_EQ(client.SendCommand(QStringLiteral("ver")), QString());
    EXPECT_EQ(os.commands.size(), 1);
}

TEST_P(OsClientOnLink, SilentControllerFailsThePromptTest)
{
    // With the server closed no reply arrives at all. The result is the same single no-prompt
    // message as for a wrong reply.
    server.close();
    EXPECT_FALSE(open(GetParam()));
    EXPECT_EQ(fixture.prompter.messageTexts(), QStringList{kNoPromptText});
}

TEST_P(OsClientOnLink, AnyPromptCharacterPasses)
{
    // A '>' anywhere in the reply to the CR passes the prompt test, even mid-line and with text
    // after it.
    os.scripted.insert(QByteArray(), {QByteArrayLiteral("\r\nready-> go")});
    EXPECT_TRUE(open(GetParam()));
}

TEST_P(OsClientOnLink, DateAndTimeRoundTrip)
{
    ASSERT_TRUE(open(GetParam()));
    const QDate date(2027, 2, 3);
    const QTime time(19, 8, 9);
    // osDateText and osTimeText give the text forms the fake receives, as the next check shows:
    // month/day/year and zero-padded hh:mm:ss.
    EXPECT_TRUE(client.SetDate(osDateText(date)));
    EXPECT_TRUE(client.SetTime(osTimeText(time)));
    EXPECT_EQ(commandsAfterPrompt(),
              (QList<QByteArray>{"date 02/03/2027", "time 19:08:09"}));
    EXPECT_EQ(client.GetDate(), date);
    EXPECT_EQ(client.GetTime(), time);
}

// The case of a clock left behind: each command takes the link's reply time on the PC's
// clock (1.5 s over UDP, 0.5 s over the serial port) and the controller's clock runs with it.
// The time sent is the PC's when it goes out, rounded: the controller ends within half a second
// of the PC (2.06 s and 1.10 s behind before).
TEST_P(OsClientOnLink, SaveLeavesTheControllersClockWithinHalfASecondOfThePcs)
{
    ASSERT_TRUE(open(GetParam()));
    const int replyMs = GetParam() == Link::Udp ? 1500 : 500;
    // The PC clock starts 900 ms into a second. With 1500 ms per command over UDP, the time read
    // before sending is already stale by the time the command is handled, which is what the
    // half-second bound tests.
    platform::FakeClock pc(QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 900)));
    os.clockMs = [&] { return pc.now().toMSecsSinceEpoch(); };
    // After the fake has taken the command, as the reply time runs.
    QObject::connect(&os, &FakeOsState::commandReceived, &os, [&] { pc.advanceMs(replyMs); }, Qt::QueuedConnection);
    // Returns an empty string on success and the failure text otherwise.
    const QString failure = writeDateTime(client, pc);
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    // The PC clock's reading after the save, compared with the fake controller's clock.
    const QDateTime wall(pc.now().date(), pc.now().time(), QTimeZone::utc());
    EXPECT_LE(std::abs(os.clockNow().msecsTo(wall)), 500) << qPrintable(os.clockNow().toString(Qt::ISODateWithMs));
}

TEST_P(OsClientOnLink, DirWithOneDiskTwoDisksAndNoFile)
{
    const QDateTime stamp(QDate(2026, 8, 28), QTime(9, 30, 0));
    // The fourth field is the disk index, with 0 for disk A; "FW 1.EXE" comes back below as
    // "FW1.EXE", without its blank.
    os.files = {{QStringLiteral("AUTOEXEC.BAT"), 112, stamp, 0},
                {QStringLiteral("FW 1.EXE"), 181234, stamp, 0}};
    ASSERT_TRUE(open(GetParam()));

    auto files = client.GetFileList();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2);
    EXPECT_EQ(files->at(0).Name, QStringLiteral("AUTOEXEC.BAT"));
    EXPECT_EQ(files->at(0).Size, 112);
    EXPECT_EQ(files->at(0).Date, stamp);
    EXPECT_EQ(files->at(1).Name, QStringLiteral("FW1.EXE"));
    EXPECT_EQ(files->at(1).Size, 181234);
    auto free = client.GetFreeSpace();
    ASSERT_TRUE(free);
    EXPECT_EQ(free->FreeSpaceA, os.freeSpace(0));
    // With one disk, disk B's free space is -1 rather than 0.
    EXPECT_EQ(free->FreeSpaceB, -1);

    // Giving disk B a size switches the listing to two-disk form: each name gets a " (Disk A)" or
    // " (Disk B)" suffix.
    os.diskB = 2;
    os.files.append({QStringLiteral("DATA.LOG"), 7, stamp, 1});
    files = client.GetFileList();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(files->at(0).Name, QStringLiteral("AUTOEXEC.BAT (Disk A)"));
    EXPECT_EQ(files->at(2).Name, QStringLiteral("DATA.LOG (Disk B)"));
    EXPECT_EQ(files->at(2).Size, 7);
    free = client.GetFreeSpace();
    ASSERT_TRUE(free);
    EXPECT_EQ(free->FreeSpaceA, os.freeSpace(0));
    // Disk B of size 2 holds 2 * 64 * 1024 = 131072 bytes; the 7-byte DATA.LOG leaves 131065 free.
    EXPECT_EQ(free->FreeSpaceB, 2 * 64 * 1024 - 7);

    // Erase of disk A and of disk B go out as "del /y" and "delb /y", and together they empty the
    // fake's file list.
    EXPECT_TRUE(client.EraseDisk());
    EXPECT_TRUE(client.EraseDiskB());
    EXPECT_TRUE(os.files.isEmpty());
    files = client.GetFileList();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1);
    // An empty listing still gives one entry: a placeholder name with size 0.
    EXPECT_EQ(files->at(0).Name, QStringLiteral("No file in list"));
    EXPECT_EQ(files->at(0).Size, 0);
    EXPECT_TRUE(os.commands.contains("del /y"));
    EXPECT_TRUE(os.commands.contains("delb /y"));
}

// A ">" inside a file line is no prompt: the listing is read whole.
TEST_F(OsClient, DirReadsEveryFileAlsoOneWithThePromptMarkInItsName)
{
    const QDateTime stamp(QDate(2026, 8, 28), QTime(9, 30, 0));
    os.files = {{QStringLiteral("AUTOEXEC.BAT"), 112, stamp, 0},
                {QStringLiteral("a>b.bin"), 20, stamp, 0},
                {QStringLiteral("FW.EXE"), 181234, stamp, 0}};
    // Run over UDP only; the fixture's listening flag must hold for the fake to answer.
    ASSERT_TRUE(listening);
    ASSERT_TRUE(open(Link::Udp));
    const auto files = client.GetFileList();
    ASSERT_TRUE(files);
    QStringList names;
    for (const DiskFileInfo &file : *files)
        names << file.Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("AUTOEXEC.BAT"), QStringLiteral("a>b.bin"), QStringLiteral("FW.EXE")}));
    const auto free = client.GetFreeSpace();
    ASSERT_TRUE(free);
    EXPECT_EQ(free->FreeSpaceA, os.freeSpace(0));
}

// An upload is stored under the name the user sees, or refused with the reason: never renamed.
TEST_F(OsClient, UploadRefusesANameTheControllerWouldKeepOtherwise)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(open(Link::Udp));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each name breaks one rule: 15 characters against the limit of 12, non-ASCII bytes, a '>' and
    // a blank. The reason text each refusal must contain is given beside it.
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"firmware_v2.bin", "at most 12 characters"},
        {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin", "plain ASCII"},
        {"a>b.bin", "plain ASCII"},
        {"a b.bin", "plain ASCII"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        // Cleared per case, so the check below proves the refusal happened before anything was
        // sent.
        os.commands.clear();
        const QString result = client.UpLoadFile(file.fileName());
        EXPECT_TRUE(result.startsWith(QStringLiteral("File did not upload")) && result.contains(QLatin1String(c.reason))
                    && result.contains(name))
            << qPrintable(result);
        EXPECT_TRUE(os.commands.isEmpty());
        EXPECT_TRUE(os.files.isEmpty());
        // The same check is available on its own, and the client's refusal agrees with it.
        EXPECT_FALSE(uploadNameRefusal(name).isEmpty());
    }
    // Twelve characters are allowed, and so are lower-case letters.
    EXPECT_TRUE(uploadNameRefusal(QStringLiteral("FIRMWARE.BIN")).isEmpty());
    EXPECT_TRUE(uploadNameRefusal(QStringLiteral("romkit.exe")).isEmpty());
}

TEST_P(OsClientOnLink, TextsWithLineEndsOrBeyondLatin1AreNotSent)
{
    ASSERT_TRUE(open(GetParam()));
    // A CR or LF could split one command into two on the controller, and the euro sign has no
    // Latin-1 byte. Each setter returns false and sends nothing.
    EXPECT_FALSE(client.SetIP(QStringLiteral("10.0.0.1\rreset")));
    EXPECT_FALSE(client.SetMask(QStringLiteral("255.0.0.0\n")));
    EXPECT_FALSE(client.SetGateway2(QStringLiteral("10.0.0.\u20AC")));
    EXPECT_EQ(client.SendCommand(QStringLiteral("dir\r\ndel /y")), QString());
    EXPECT_TRUE(commandsAfterPrompt().isEmpty());
    // Latin-1 goes out as one byte per character, and comes back the same way.
    os.scripted.insert(QByteArray("alias caf\xe9", 10), {QByteArray("alias caf\xe9\r\nAlias=caf\xe9\r\n>", 26)});
    EXPECT_EQ(client.SendCommand(QStringLiteral("alias caf\u00e9")),
              QStringLiteral("alias caf\u00e9\r\nAlias=caf\u00e9\r\n>"));
}

TEST_P(OsClientOnLink, SettingCommandsAsSent)
{
    ASSERT_TRUE(open(GetParam()));
    EXPECT_TRUE(client.SetIP(QStringLiteral("10.0.0.7")));
    EXPECT_TRUE(client.SetMask(QStringLiteral("255.255.255.0")));
    EXPECT_TRUE(client.SetGateway(QStringLiteral("10.0.0.254")));
    // An empty address still sends the command, with a trailing blank after "ip2".
    EXPECT_TRUE(client.SetIP2(QString()));
    EXPECT_TRUE(client.SetMask2(QStringLiteral("255.255.0.0")));
    EXPECT_TRUE(client.SetGateway2(QStringLiteral("192.168.0.1")));
    // Disk A and disk B sizes go in one command and the reserve in another; GetDiskSize reads all
    // three back in the order A, B, reserved.
    EXPECT_TRUE(client.SetDiskSize(3, 4));
    EXPECT_TRUE(client.SetReserved(2));
    EXPECT_EQ(commandsAfterPrompt(),
              (QList<QByteArray>{"ip 10.0.0.7", "mask 255.255.255.0", "gateway 10.0.0.254", "ip2 ",
                                 "mask2 255.255.0.0", "gateway2 192.168.0.1", "disksize 3 4",
                                 "reserve 2"}));
    EXPECT_EQ(client.GetMask(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(client.GetGateway2(), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(client.GetDiskSize(), (std::array<qint16, 3>{3, 4, 2}));
}

TEST_P(OsClientOnLink, StopEndsTheWaitClosesTheLinkAndSendsNothingMore)
{
    ASSERT_TRUE(open(GetParam()));
    // A reply time far above the 10 s bound below, so only Stop() can end the wait in time.
    client.setTimeout(20000);
    // Stop() is called from inside the fake's handling of "mask", while the client is waiting for
    // that reply.
    QObject::connect(&os, &FakeOsState::commandReceived, &os, [&](const QByteArray &line) {
        if (line == "mask")
            client.Stop();
    });
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(client.GetMask(), std::nullopt);   // the reply never counted
    EXPECT_LT(took.elapsed(), 10000);   // the wait ended, not its reply time
    EXPECT_TRUE(client.isStopped());
    EXPECT_FALSE(client.isLinkOpen());
    EXPECT_FALSE(serialPort.isOpen());
    EXPECT_NE(socket.state(), QAbstractSocket::BoundState);
    // Nothing goes out any more, not even through a new connection, and nobody is told.
    EXPECT_FALSE(client.SetIP(QStringLiteral("127.0.0.2")));
    // After Stop an upload returns "Upload cancel" without sending anything.
    EXPECT_EQ(client.UpLoadFile(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/CMakeLists.txt")),
              QStringLiteral("Upload cancel"));
    EXPECT_FALSE(open(GetParam()));
    // Lets events run for 200 ms, so anything the client might still send would reach the fake
    // before the check.
    waitUntil(core, [] { return false; }, 200);
    EXPECT_EQ(commandsAfterPrompt(), QList<QByteArray>{"mask"});
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
}

// Load Settings: the six address queries in the window's order.
QStringList loadSettings(KelvixAPI &c)
{
    QStringList shown;
    // A query that gives no value shows as an empty string, just as an empty field would in the
    // window.
    for (const std::optional<QString> &value : {c.GetIP(), c.GetMask(), c.GetGateway(), c.GetIP2(), c.GetMask2(), c.GetGateway2()})
        shown << value.value_or(QString());
    return shown;
}

// A reply that comes after its reply time, in front of the next command's reply, answers neither:
// the second Load Settings shows the controller's LAN 1 address, not the late LAN 2 gateway.
TEST_P(OsClientOnLink, ALateReplyAnswersNoLaterCommand)
{
    ASSERT_TRUE(open(GetParam()));
    os.gateway2 = QStringLiteral("10.0.0.254");
    int gateway2Asked = 0;
    // The first flag of ReplyTiming delays the reply past the reply time and the second sends it
    // twice. Here only the first "gateway2" is late.
    os.replyTiming = [&](const QByteArray &line) {
        return FakeOsState::ReplyTiming{line == "gateway2" && ++gateway2Asked == 1, false};
    };
    const QStringList held = {QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.254"),
                              QStringLiteral("192.168.255.1"), QStringLiteral("255.255.0.0"), QStringLiteral("10.0.0.254")};
    QStringList first = held;
    first[5].clear();   // its reply came too late
    EXPECT_EQ(loadSettings(client), first);
    // The late gateway2 reply arrives ahead of the second round's "ip" reply; the client must drop
    // it, so the IP stays the controller's own.
    EXPECT_EQ(loadSettings(client), held);
}

// Every reply sent twice, the copy in front of the next command's reply: each command still gets
// its own, and a copy of an earlier one never.
TEST_P(OsClientOnLink, ARepeatedReplyAnswersNoLaterCommand)
{
    ASSERT_TRUE(open(GetParam()));
    os.gateway2 = QStringLiteral("10.0.0.254");
    // Every reply is sent twice, so a copy of each arrives ahead of the next command's reply.
    os.replyTiming = [](const QByteArray &) { return FakeOsState::ReplyTiming{false, true}; };
    const QStringList held = {QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.254"),
                              QStringLiteral("192.168.255.1"), QStringLiteral("255.255.0.0"), QStringLiteral("10.0.0.254")};
    EXPECT_EQ(loadSettings(client), held);
    EXPECT_EQ(loadSettings(client), held);
    // Date and time still parse from their own replies when the copies come before them.
    EXPECT_EQ(client.GetDate(), QDate(2026, 8, 28));
    EXPECT_EQ(client.GetTime(), QTime(13, 5, 9));
}

INSTANTIATE_TEST_SUITE_P(Links, OsClientOnLink, ::testing::Values(Link::Udp, Link::Serial), linkName);

// What each query gives when the reply lacks its value, through the client over UDP: nothing
// for the window's values (no default stands in for them), the defaults for the rest.
TEST_F(OsClient, EveryQueryGivesNothingOrItsDefaultWhenTheReplyLacksItsField)
{
    ASSERT_TRUE(open(Link::Udp));
    // The reply echoes the command, then a line with no value, then the "A:\>" prompt.
    const QByteArray bare = "\r\nnothing here\r\nA:\\>";
    // Shows a present value through QVariant and an absent one as "none", so rows of different
    // types compare as text.
    const auto text = [](const auto &value) { return value ? QVariant(*value).toString() : QStringLiteral("none"); };
    const struct
    {
        const char *command;
        std::function<QString(KelvixAPI &)> query;
        const char *value;
    } table[] = {
        {"ip", [&](KelvixAPI &c) { return text(c.GetIP()); }, "none"},
        {"mask", [&](KelvixAPI &c) { return text(c.GetMask()); }, "none"},
        {"gateway", [&](KelvixAPI &c) { return text(c.GetGateway()); }, "none"},
        {"ip2", [&](KelvixAPI &c) { return text(c.GetIP2()); }, "none"},
        {"mask2", [&](KelvixAPI &c) { return text(c.GetMask2()); }, "none"},
        {"gateway2", [&](KelvixAPI &c) { return text(c.GetGateway2()); }, "none"},
        {"date", [&](KelvixAPI &c) { return text(c.GetDate()); }, "none"},
        {"time", [&](KelvixAPI &c) { return text(c.GetTime()); }, "none"},
        {"disksize",
         [](KelvixAPI &c) {
             // Disk size has defaults: all three fields are 0 when the reply lacks them.
             const auto s = c.GetDiskSize();
             return QStringLiteral("%1 %2 %3").arg(s[0]).arg(s[1]).arg(s[2]);
         },
         "0 0 0"},
        {"dir", [](KelvixAPI &c) { return c.GetFileList().value().at(0).Name; }, "No file in list"},
        {"dir",
         [](KelvixAPI &c) {
             // A listing without a free space tells none: never 0.
             const auto f = c.GetFreeSpace();
             return f ? QStringLiteral("%1 %2").arg(f->FreeSpaceA).arg(f->FreeSpaceB) : QStringLiteral("none");
         },
         "none"},
    };
    for (const auto &row : table) {
        // Each row scripts only its own command, and the check below makes sure that command was
        // the last one sent.
        os.scripted.insert(row.command, {QByteArray(row.command) + bare});
        EXPECT_EQ(row.query(client), QLatin1String(row.value)) << row.command;
        EXPECT_EQ(os.commands.last(), QByteArray(row.command));
    }
    // A listing that never came is no empty disk.
    os.scripted.insert("dir", {});
    EXPECT_FALSE(client.GetFileList().has_value());
}

// A "dir" answer lost, late or cut tells no free space: nothing, never 0 (Upload refused every
// file with "Free space =0" on it before). The MAC comes only from its own whole answer.
TEST_F(OsClient, FreeSpaceAndMacAreNothingWithoutTheirOwnWholeAnswer)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(open(Link::Udp));
    // The fake's prompt string, appended to the scripted replies so they look complete apart from
    // what each case removes.
    const QByteArray prompt = FakeOsState::prompt();
    const struct
    {
        const char *name;
        std::function<void()> disturb;
    } cases[] = {
        {"lost", [&] { os.scripted.insert("dir", {}); }},
        {"cut before the free space", [&] { os.scripted.insert("dir", {"dir\r\n Volume in drive A\r\n"}); }},
        {"no free space line", [&] { os.scripted.insert("dir", {"dir\r\nNo file\r\n" + prompt}); }},
        // Last: the late answer goes out in front of the next one.
        {"late", [&] { os.replyTiming = [](const QByteArray &l) { return FakeOsState::ReplyTiming{l == "dir", false}; }; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an undisturbed fake, so only its own disturbance applies.
        os.scripted.clear();
        os.replyTiming = {};
        c.disturb();
        EXPECT_FALSE(client.GetFreeSpace());
    }
    os.scripted.clear();
    os.replyTiming = {};
    // Once nothing disturbs the listing, free space is read again, which shows the late reply of
    // the last case was not taken as this answer.
    ASSERT_TRUE(client.GetFreeSpace());
    EXPECT_EQ(client.GetMAC(), os.mac);
    os.scripted.insert("mac", {});
    EXPECT_FALSE(client.GetMAC());
    // A MAC with only three of its octets is cut short and gives nothing.
    os.scripted.insert("mac", {"mac\r\nMAC=00:0D:E0\r\n" + prompt});
    EXPECT_FALSE(client.GetMAC());
}

TEST_F(OsClient, EveryReplyDatagramIsKeptAlsoARepeatedOne)
{
    ASSERT_TRUE(open(Link::Udp));
    // Four separate datagrams, two of them identical. The client must join them all in order
    // without dropping the repeat.
    os.scripted.insert("ver", {QByteArrayLiteral("ver\r\n"), QByteArrayLiteral("line\r\n"),
                               QByteArrayLiteral("line\r\n"), QByteArrayLiteral("A:\\>")});
    EXPECT_EQ(client.SendCommand(QStringLiteral("ver")),
              QStringLiteral("ver\r\nline\r\nline\r\nA:\\>"));
}

TEST_F(OsClient, DatagramsFromElsewhereAreNotPartOfTheReply)
{
    ASSERT_TRUE(open(Link::Udp));
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    // Sent from another port straight to the client's socket; a reply counts only when it comes
    // from the controller's address and port.
    stranger.writeDatagram("IP=6.6.6.6\r\n", QHostAddress::LocalHost, socket.localPort());
    // The stray datagram is pending before the query, so the query cannot finish before it
    // arrives.
    ASSERT_TRUE(waitUntil(core, [&] { return socket.hasPendingDatagrams(); }));
    EXPECT_EQ(client.GetIP(), QStringLiteral("127.0.0.1"));
}

// Over UDP as over the serial port: a reply waiting from before the command is dropped, also one
// that carries the same command's echo.
TEST_F(OsClient, UdpRepliesWaitingBeforeACommandAreDiscarded)
{
    ASSERT_TRUE(open(Link::Udp));
    os.ip = QStringLiteral("127.0.0.9");
    // An unrequested "ip" reply carrying a different address is sent first. The fake's address is
    // then restored, so a reply read from before the command would show the wrong value.
    server.answerUdp("ip", QHostAddress::LocalHost, socket.localPort());
    os.ip = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(waitUntil(core, [&] { return socket.hasPendingDatagrams(); }));
    EXPECT_EQ(client.GetIP(), QStringLiteral("127.0.0.1"));
}

TEST_F(OsClient, SerialBytesWaitingBeforeACommandAreDiscarded)
{
    if (!startSerial())
        GTEST_SKIP() << "socat is needed for the serial link";
    ASSERT_TRUE(open(Link::Serial));
    // Bytes pushed to the serial link before any command; the client must discard them when it
    // sends "ip".
    ASSERT_TRUE(server.sendSerial("IP=6.6.6.6\r\n"));
    ASSERT_TRUE(serialPort.waitForReadyRead(3000));
    EXPECT_EQ(client.GetIP(), QStringLiteral("127.0.0.1"));
}

TEST_F(OsClient, NothingIsSentBeforeAConnectOrAfterADisconnect)
{
    client.setTimeout(300);
    // Before any connect, no link is open: commands give nothing and the socket stays unbound.
    EXPECT_EQ(client.SendCommand(QStringLiteral("ver")), QString());
    EXPECT_FALSE(client.Reset());
    EXPECT_EQ(client.GetIP(), std::nullopt);
    EXPECT_NE(socket.state(), QAbstractSocket::BoundState);
    EXPECT_FALSE(serialPort.isOpen());

    ASSERT_TRUE(open(Link::Udp));
    // After DisConnect, sending is refused without a message box, and only the connect's CR was
    // ever recorded.
    client.DisConnect();
    EXPECT_EQ(client.SendCommand(QStringLiteral("ver")), QString());
    EXPECT_EQ(os.commands.size(), 1);
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
}

TEST_F(OsClient, ZeroReplyTimeCollectsNothingOverUdp)
{
    ASSERT_TRUE(open(Link::Udp));
    client.setTimeout(0);
    // With a reply time of 0 the result is empty, yet the command still goes out: the fake's count
    // reaches 2, the CR plus "ver".
    EXPECT_EQ(client.SendCommand(QStringLiteral("ver")), QString());
    EXPECT_TRUE(waitUntil(core, [&] { return os.commands.size() == 2; }));
}

TEST_F(OsClient, ConnectErrorWhenTheLocalPortIsTaken)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0));
    // The local UDP port is already bound by `holder`, so the client's bind fails before the
    // prompt test.
    KelvixAPI taken{core, holder.localPort(), server.udpPort(), QHostAddress(QHostAddress::LocalHost)};
    taken.Init_UDP(socket);
    taken.setTimeout(300);
    EXPECT_FALSE(taken.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    ASSERT_EQ(fixture.prompter.prompts().size(), 1);
    const auto &box = fixture.prompter.prompts().at(0);
    EXPECT_EQ(box.title, QStringLiteral("Connect error!"));
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_FALSE(box.text.isEmpty());
    // The failure comes from the bind, so not even the connect CR reaches the fake.
    EXPECT_TRUE(os.commands.isEmpty());
}

// The client takes only an address the rule has read: the box's hint text never becomes one,
// and a typed address with blanks around it reaches the controller it names.
TEST_F(OsClient, ConnectTakesTheAddressTheRuleRead)
{
    // The address parser rejects the box's hint text and trims the blanks around a typed address.
    EXPECT_FALSE(rigwell::platform::parseIpAddress(QStringLiteral("Input / Search IP")));
    const auto typed = rigwell::platform::parseIpAddress(QStringLiteral(" 127.0.0.1 "));
    ASSERT_TRUE(typed);
    client.setTimeout(300);
    EXPECT_TRUE(client.Connect(*typed));
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
    EXPECT_EQ(os.commands, QList<QByteArray>{""});
}

TEST_F(OsClient, OpenComErrorForAPortThatDoesNotExist)
{
    client.setCommPort(fixture.programFolder() + QStringLiteral("/ttyNone"));
    client.setTimeout(300);
    EXPECT_FALSE(client.OpenCOM());
    ASSERT_EQ(fixture.prompter.prompts().size(), 1);
    const auto &box = fixture.prompter.prompts().at(0);
    EXPECT_EQ(box.title, QStringLiteral("Open COM port error!"));
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_FALSE(box.text.isEmpty());
}

TEST_F(OsClient, SetIpResetAndReconnectToTheNewAddress)
{
    ASSERT_TRUE(open(Link::Udp));
    QList<bool> restarted;
    // The fake's restart signal carries whether it could bind its new address.
    QObject::connect(&server, &FakeOsServer::restarted, [&](bool listening) { restarted << listening; });
    EXPECT_TRUE(client.SetIP(QStringLiteral("127.0.0.2")));
    // SetIP alone changes nothing on the fake; it moves to the new address only after Reset.
    EXPECT_TRUE(client.Reset());
    ASSERT_TRUE(waitUntil(core, [&] { return restarted.count() == 1; }));
    ASSERT_TRUE(restarted.at(0)) << "127.0.0.2 could not be bound";
    EXPECT_EQ(server.udpAddress(), QHostAddress(QStringLiteral("127.0.0.2")));

    // The old address no longer answers; the new one does.
    EXPECT_FALSE(client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    // Connecting to the old address now fails with the no-prompt message.
    EXPECT_EQ(fixture.prompter.messageTexts(), QStringList{kNoPromptText});
    EXPECT_TRUE(client.Connect(rigwell::testing::ipAddress("127.0.0.2")));
    EXPECT_EQ(client.GetIP(), QStringLiteral("127.0.0.2"));
}

using Items = QList<std::pair<QString, QString>>;

Items itemsOf(const QList<InfoItem> &items)
{
    Items pairs;
    for (const InfoItem &item : items)
        pairs.append({item.Name, item.Value});
    return pairs;
}

// The seventeen commands GetInfo sends, in its order; both information tests compare against this
// list.
const QList<QByteArray> kInfoCommands{"ver",      "disksize", "date",    "time", "diag",     "setcom 1",
                                      "setcom 2", "setcom 3", "setcom 4", "alias", "ip",      "mask",
                                      "gateway",  "mac",      "ip2",      "mask2", "gateway2"};

TEST_F(OsClient, InformationListFromTheControllersReplies)
{
    os.model = QStringLiteral("Q-3500E");
    os.diskB = 2;
    os.alias = QStringLiteral("Pump 1");
    os.resetBy = QStringLiteral("Watchdog");
    os.comSettings[2] = QStringLiteral("57600,E,8,1");
    ASSERT_TRUE(open(Link::Udp));
    client.setTimeout(150);
    const std::optional<QList<InfoItem>> info = client.GetInfo();
    ASSERT_TRUE(info);
    // Items from Prompt to Serial number come from the lines of "ver". Disk sizes are shown in K.
    // Datetime joins the date and time replies. COM3 shows comSettings[2], since the index starts
    // at 0.
    const Items expected{
        {"Prompt", "A:\\>"},          {"OS", "2.1.4"},
        {"Hardware", "Q-3500E"},      {"Build", "1.08 0828"},
        {"OS Type", "0x3500"},        {"CPU", "AM186ES"},
        {"SRAM", "512"},              {"Flash Memory", "2048"},
        {"Serial number", "KX3500-00042"},
        {"Disk A", "384 K"},          {"Disk B", "128 K"},
        {"Reserved", "64 K"},         {"Datetime", "2026/08/28 13:05:09"},
        {"COM1", "115200,N,8,1"},     {"COM2", "9600,N,8,1"},
        {"COM3", "57600,E,8,1"},      {"COM4", "38400,O,7,2"},
        {"Init* pin", "OFF"},         {"Slot number", "8"},
        {"Reset by", "[Watchdog]"},   {"Alias", "Pump 1"},
        {"IP", "127.0.0.1"},          {"Mask", "255.0.0.0"},
        {"Gateway", "127.0.0.254"},   {"MAC", "00:0D:E0:12:34:56"},
        {"IP2", "192.168.255.1"},     {"Mask2", "255.255.0.0"},
        {"Gateway2", "0.0.0.0"},
    };
    EXPECT_EQ(itemsOf(*info), expected);
    EXPECT_EQ(commandsAfterPrompt(), kInfoCommands);
}

// A controller that answers nothing gives every item its default; the lines of "ver" give none.
TEST_F(OsClient, InformationListOfASilentController)
{
    ASSERT_TRUE(open(Link::Udp));
    client.setTimeout(100);
    for (const QByteArray &command : kInfoCommands)
        os.scripted.insert(command, {});
    const std::optional<QList<InfoItem>> info = client.GetInfo();
    ASSERT_TRUE(info);
    const Items expected{
        {"Disk A", "0 K"},   {"Disk B", "0 K"},       {"Reserved", "0 K"},  {"Datetime", "1000/01/01 00:00:00"},
        {"COM1", ""},        {"COM2", ""},            {"COM3", ""},         {"COM4", ""},
        {"Init* pin", ""},   {"Slot number", ""},     {"Reset by", ""},     {"Alias", ""},
        {"IP", "0.0.0.0"},   {"Mask", "0.0.0.0"},     {"Gateway", "0.0.0.0"}, {"MAC", ""},
        {"IP2", ""},         {"Mask2", ""},           {"Gateway2", ""},
    };
    EXPECT_EQ(itemsOf(*info), expected);
    EXPECT_EQ(commandsAfterPrompt(), kInfoCommands);
}

// No list is made of sizes that are not digits, nor of replies that never came because the link
// went away; nothing more is sent then.
struct OsClientRig : OsClient
{
    // ::testing::Test declares TestBody pure, so defining it empty lets each case build a fresh
    // fixture as a plain object.
    void TestBody() override {}
};

TEST(OsClientCases, InformationListFailures)
{
    const struct
    {
        const char *name;
        std::function<void(OsClientRig &)> arrange;
        QList<QByteArray> sent;
    } cases[] = {
        {"disk size not a digit",
         [](OsClientRig &t) {
             // A '?' where disk B's size should be makes GetInfo give up right after "disksize",
             // so no later command goes out.
             t.os.scripted.insert("disksize", {"disksize\r\nDisk A=6, Disk B=?, Reserve= 1\r\nA:\\>"});
         },
         {"ver", "disksize"}},
        {"disk size refused",
         [](OsClientRig &t) { t.os.scripted.insert("disksize", {"disksize\r\nBad command or file name\r\nA:\\>"}); },
         {"ver", "disksize"}},
        {"stopped on the way",
         [](OsClientRig &t) {
             // Stop() during "diag" ends GetInfo after its first five commands, "ver" through
             // "diag".
             QObject::connect(&t.os, &FakeOsState::commandReceived, &t.os, [&t](const QByteArray &line) {
                 if (line == "diag")
                     t.client.Stop();
             });
         },
         kInfoCommands.mid(0, 5)},
        {"link closed before", [](OsClientRig &t) { t.client.DisConnect(); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OsClientRig t;
        // A short reply time keeps the silent or refused cases quick; each case connects its own
        // client over UDP.
        t.client.setTimeout(100);
        ASSERT_TRUE(t.client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
        c.arrange(t);
        EXPECT_FALSE(t.client.GetInfo());
        EXPECT_EQ(t.commandsAfterPrompt(), c.sent);
    }
}

} // namespace
