// The watchdog block's read, set and clears against the fake controller: over Modbus TCP
// (handles 11 to 14) and over the serial link on a pty (handle 2 under -6 to -9), and off line
// from a settings file.
#include "support/writable_state.h"
#include "core/config/watchdog_settings.h"
#include "core/files/settings_file_writer.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/watchdog/watchdog_results.h"
#include "support/core_fixture.h"
#include "support/serial_rig.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "fake_controller/tests/fake_test_support.h"
#include "support/test_address.h"

#include <QCoreApplication>
#include <functional>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using config::WatchdogSettings;
using watchdog::WatchdogResults;

namespace {

constexpr int kUnit = 3;
constexpr int kWriteSingle = 6;

// The requests that touched the watchdog block, "fn:address=value".
QStringList watchdogRequests(const fake::FakeControllerState &controller)
{
    QStringList lines;
    for (const fake::RequestLogEntry &e : controller.requestLog()) {
        if (e.address < 316 || e.address > 319)
            continue;
        QString line = QStringLiteral("%1:%2").arg(e.function).arg(e.address);
        if (e.function == kWriteSingle && !e.values.isEmpty())
            line += QStringLiteral("=%1").arg(e.values.first());
        lines << line;
    }
    return lines;
}

// The newest line of the dialog's description (the time in front stripped off).
QString newestLine(const WatchdogResults &results)
{
    return results.log().section(QStringLiteral("\r\n"), 0, 0).mid(8);
}

// The set cases every link must pass: what is typed, the line written, the value sent (nothing
// sent: -1).
struct SetCase
{
    const char *typed;
    const char *line;
    int sent;
};
const SetCase kSetCases[] = {
    {"5", " Set WDT disable  OK!", 5},
    {"6", " Set WDT=6  OK!", 6},
    {"-1", " Set WDT abort. ", -1},
    {"abc", " Set WDT abort. ", -1},
    {"", " Set WDT abort. ", -1},
    {"32768", " Set WDT abort. ", -1},
    {"32767", " Set WDT=32767  OK!", 32767},
};

void runSetCases(WatchdogSettings &settings, const WatchdogResults &results, fake::FakeControllerState &controller,
                 state::ControllerState &s)
{
    for (const SetCase &c : kSetCases) {
        controller.clearRequestLog();
        s.WDTDuration = 1234;
        settings.cmdWDTSet_Click(QLatin1String(c.typed));
        EXPECT_EQ(newestLine(results), QLatin1String(c.line)) << c.typed;
        if (c.sent < 0) {
            EXPECT_TRUE(watchdogRequests(controller).isEmpty()) << c.typed;
            EXPECT_EQ(s.WDTDuration, 1234) << c.typed;
        } else {
            // Each write is read back with the whole block.
            EXPECT_EQ(watchdogRequests(controller), (QStringList{QStringLiteral("6:318=%1").arg(c.sent), "3:316"}))
                << c.typed;
            EXPECT_EQ(controller.holdingRegister(318), c.sent) << c.typed;
            EXPECT_EQ(s.WDTDuration, c.sent) << c.typed;
        }
        EXPECT_FALSE(settings.isBusy());
    }
}

void serveBlock(fake::FakeControllerState &controller, int cause, int resets, int time, int events)
{
    controller.setHoldingRegister(316, quint16(cause));
    controller.setHoldingRegister(317, quint16(resets));
    controller.setHoldingRegister(318, quint16(time));
    controller.setHoldingRegister(319, quint16(events));
}

class WatchdogTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx.abort.setDefaultLimitMs(5000);
        controller.setUnitId(kUnit);
        ASSERT_TRUE(server.listen());
        tcp.setModbusPort(server.port());
        ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rigwell::testing::writable(ctx).NetID = kUnit;
        ctx.session.CommunicationMode = state::kModeOnlineEthernet;
        ASSERT_TRUE(tcp.OpenMBTCPConnection());
        ASSERT_TRUE(fake::testing::waitFor([&] { return ctx.Modbus.IsLinkOpen(); }, 5000));
    }
    void TearDown() override
    {
        ctx.Modbus.CloseLink();
        QCoreApplication::processEvents();
    }

    CoreFixture f;
    CoreContext &ctx = *f.core;
    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    link_ethernet::ModbusTcpLink tcp{ctx};
    link_serial::SerialLinkResults serialResults{ctx};
    link_serial::SerialLink serial{ctx, serialResults};
    WatchdogSettings settings{ctx, tcp.watchdog(), serial.mailbox()};
    WatchdogResults &results = tcp.watchdog();
};

} // namespace

TEST_F(WatchdogTcp, ReadShowsTheFourRegisters)
{
    serveBlock(controller, 3, 4, 30, 2);
    settings.cmdWDT_Click();
    EXPECT_EQ(watchdogRequests(controller), QStringList{QStringLiteral("3:316")});
    EXPECT_EQ(results.resetCause(), QStringLiteral("Unknow"));
    EXPECT_EQ(results.resetCount(), QStringLiteral("4"));
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("30"));
    EXPECT_EQ(results.eventCount(), QStringLiteral("2"));
    EXPECT_EQ(ctx.state.WDTDuration, 30);

    serveBlock(controller, 2, 0, 500, 0);
    settings.cmdWDT_Click();
    EXPECT_EQ(results.resetCause(), QStringLiteral("By 0.8 second WDT"));
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("500"));
}

TEST_F(WatchdogTcp, SetSendsAValidTimeAndRefusesTheRest)
{
    runSetCases(settings, results, controller, rigwell::testing::writable(ctx));
}

TEST_F(WatchdogTcp, ConfirmedClearsWriteZeroAndShowTheCountAsZero)
{
    serveBlock(controller, 1, 4, 30, 2);
    settings.cmdWDT_Click();
    controller.clearRequestLog();

    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(settings.cmdWDTEventCountClear_Click());
    EXPECT_EQ(newestLine(results), QStringLiteral(" Clear WDT event counts ok!"));
    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(settings.cmdCPUResetEventsClear_Click());
    EXPECT_EQ(newestLine(results), QStringLiteral(" Clear CPU reset event counts ok!"));
    EXPECT_EQ(watchdogRequests(controller), (QStringList{"6:319=0", "3:316", "6:317=0", "3:316"}));
    EXPECT_EQ(controller.holdingRegister(319), 0);
    EXPECT_EQ(controller.holdingRegister(317), 0);
    EXPECT_EQ(results.eventCount(), QStringLiteral("0"));
    EXPECT_EQ(results.resetCount(), QStringLiteral("0"));
}

// A write the controller refuses or that never reaches it changes neither the box, nor
// WDTDuration (what the next settings file saves), and the line says how the write ended:
// "refused" only for an exception answer, else what the read-back found.
TEST_F(WatchdogTcp, OnlyAConfirmedTimeIsShownAndKept)
{
    serveBlock(controller, 1, 4, 6, 2);
    settings.cmdWDT_Click();
    ASSERT_EQ(ctx.state.WDTDuration, 6);
    const struct
    {
        const char *what;
        std::function<void()> fault;
        const char *line;
    } faults[] = {
        {"exception 04", [&] { controller.addException(kWriteSingle, 318, 4, 1); },
         " Set WDT error! 777 was refused (exception 4)."},
        {"exception 06", [&] { controller.addException(kWriteSingle, 318, 6, 1); },
         " Set WDT error! 777 was refused (exception 6)."},
        {"silent", [&] { controller.addSilence(kWriteSingle, 318, 1); },
         " Set WDT error! no reply to the write of 777; the controller holds 6."},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        f.fault();
        EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("777")));
        EXPECT_EQ(ctx.state.WDTDuration, 6);
        EXPECT_EQ(results.watchdogTime(), QStringLiteral("6"));
        EXPECT_EQ(controller.holdingRegister(318), 6);
        if (!ctx.Modbus.IsLinkOpen())
            break;
        EXPECT_EQ(newestLine(results), QLatin1String(f.line));
    }
    // The next settings file saves the time the controller holds.
    const QString path = f.programFolder() + QStringLiteral("/after_refusal.ini");
    files::SettingsFileWriter writer(ctx);
    ASSERT_TRUE(writer.SaveProjectFile(path)) << writer.lastError().toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.contains("\r\nWDT=6\r\n")) << bytes.toStdString();
}

TEST_F(WatchdogTcp, AWriteTakenWhoseReadBackFailsIsNotCalledNotTaken)
{
    serveBlock(controller, 1, 4, 6, 2);
    settings.cmdWDT_Click();
    ASSERT_EQ(ctx.state.WDTDuration, 6);
    // The time is written; every read of the block after it is refused.
    controller.addException(3, 316, 4, 2);
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("9")));
    EXPECT_EQ(controller.holdingRegister(318), 9);
    const QStringList lines = results.log().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" Set WDT error! 9 was sent but not read back."))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("not read back, may differ"))) << lines[0].toStdString();
    // Nothing read: the time is not known, not the one confirmed before.
    EXPECT_TRUE(ctx.state.WDTDuration.lost());
    EXPECT_TRUE(results.watchdogTime().isEmpty()) << results.watchdogTime().toStdString();
}

// The controller takes the time but the write's reply is lost: the read-back decides the line,
// which never says "not taken" of a time the controller holds, and is written only after it.
TEST_F(WatchdogTcp, AWriteWhoseReplyIsLostIsJudgedByItsReadBack)
{
    serveBlock(controller, 1, 4, 6, 2);
    settings.cmdWDT_Click();
    ctx.Modbus.TimeoutMs = 300;
    controller.addDelay(kWriteSingle, 318, 800, 1);
    QStringList linesAtRead;
    QObject::connect(&controller, &fake::FakeControllerState::requestLogged, [&](const fake::RequestLogEntry &e) {
        if (e.function == 3)
            linesAtRead << results.log();
    });
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("9")));
    EXPECT_EQ(controller.holdingRegister(318), 9);
    EXPECT_EQ(ctx.state.WDTDuration, 9);
    ASSERT_FALSE(linesAtRead.isEmpty());
    EXPECT_FALSE(linesAtRead.first().contains(QStringLiteral("Set WDT"))) << linesAtRead.first().toStdString();
    EXPECT_FALSE(results.log().contains(QStringLiteral("not taken"))) << results.log().toStdString();
    EXPECT_TRUE(newestLine(results).endsWith(QStringLiteral("the controller holds 9."))) << results.log().toStdString();
}

// The counts move on their own: a read of the block that fails (a refusal, a lost reply, the link
// closed in its place) leaves what an earlier read found unknown, so a save refuses naming the
// block instead of writing the old counts; the next whole read confirms them.
TEST_F(WatchdogTcp, AFailedReadLeavesTheBlockUnknownUntilAReadConfirmsIt)
{
    ctx.Modbus.TimeoutMs = 300;
    const struct
    {
        const char *what;
        std::function<void()> fault;
    } faults[] = {
        {"exception 06", [&] { controller.addException(3, 316, 6, 1); }},
        {"lost reply", [&] { controller.addSilence(3, 316, 1); }},
        {"link closed", [&] { controller.dropConnectionOnNextRequest(); }},
    };
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.what);
        serveBlock(controller, 1, 0, 6, 0);
        settings.cmdWDT_Click();
        ASSERT_TRUE(ctx.state.watchdogTexts().known());
        ASSERT_EQ(ctx.state.CPUResetEventsText, QStringLiteral("0"));
        serveBlock(controller, 1, 1, 6, 0);
        fault.fault();
        settings.cmdWDT_Click();
        EXPECT_FALSE(ctx.state.watchdogTexts().known());
        // The dialog shows the block blank, not the counts of the read before.
        for (const QString &box : {results.resetCause(), results.resetCount(), results.watchdogTime(), results.eventCount()})
            EXPECT_TRUE(box.isEmpty()) << box.toStdString();
        files::SettingsFileWriter writer(ctx);
        EXPECT_FALSE(writer.SaveProjectFile(f.programFolder() + QStringLiteral("/after_failed_read.ini")));
        EXPECT_TRUE(writer.lastError().contains(QStringLiteral("watchdog"))) << writer.lastError().toStdString();
        if (!ctx.Modbus.IsLinkOpen())
            break;
        settings.cmdWDT_Click();
        EXPECT_TRUE(ctx.state.watchdogTexts().known());
        EXPECT_EQ(ctx.state.CPUResetEventsText, QStringLiteral("1"));
    }
}

TEST_F(WatchdogTcp, AnExceptionWritesTheErrorLine)
{
    controller.addException(kWriteSingle, 318, 2);
    controller.addException(kWriteSingle, 319, 2);
    settings.cmdWDTSet_Click(QStringLiteral("8"));
    EXPECT_EQ(newestLine(results), QStringLiteral(" Set WDT error! 8 was refused (exception 2)."));
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("Set WDT"))) << ctx.status.text().toStdString();
    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    settings.cmdWDTEventCountClear_Click();
    EXPECT_EQ(newestLine(results), QStringLiteral(" Clear WDT event counts error! the write of 0 was refused (exception 2)."));
    EXPECT_FALSE(settings.isBusy());
}

TEST_F(WatchdogTcp, NothingIsSentOnAClosedLink)
{
    ctx.Modbus.CloseLink();
    QCoreApplication::processEvents();
    controller.clearRequestLog();
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("6")));
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("-1")));
    EXPECT_FALSE(settings.cmdWDTEventCountClear_Click());
    EXPECT_FALSE(settings.cmdCPUResetEventsClear_Click());
    EXPECT_TRUE(results.log().isEmpty());
    // The read ends at once with the master's failure line; the boxes stay as they were.
    settings.cmdWDT_Click();
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("Read WDT Setting"))) << ctx.status.text().toStdString();
    EXPECT_TRUE(results.watchdogTime().isEmpty());
    EXPECT_TRUE(controller.requestLog().isEmpty());
}

TEST_F(WatchdogTcp, OffLineShowsTheLoadedFileTextsUnchanged)
{
    ctx.Modbus.CloseLink();
    // The texts as the load of the file left them; the file on disk was replaced since (a
    // second instance's save): the dialog does not read it again.
    rigwell::testing::writable(ctx).WDTText = QStringLiteral("250");
    rigwell::testing::writable(ctx).WDTEventCountText = QStringLiteral("7");
    rigwell::testing::writable(ctx).CPUResetEventsText = QStringLiteral("x1");
    rigwell::testing::writable(ctx).CPUStatusText = QString(); // an empty key
    const QString path = QDir(f.programFolder()).filePath(QStringLiteral("plant.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Config]\r\nWDT=999\r\nWDTEventCount=1\r\nCPUStatus=Other\r\nCPUResetEvents=9\r\n");
    file.close();
    ctx.iniFile.setFileName(path);
    ctx.session.CommunicationMode = state::kModeOfflineFile;
    settings.cmdWDT_Click();
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("250"));
    EXPECT_EQ(results.eventCount(), QStringLiteral("7"));
    EXPECT_EQ(results.resetCount(), QStringLiteral("x1"));
    EXPECT_EQ(results.resetCause(), QString());

    // Off line without a file the boxes keep what they hold.
    ctx.session.CommunicationMode = state::kModeOffline;
    settings.cmdWDT_Click();
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("250"));
}

namespace {

class WatchdogSerial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx.abort.setDefaultLimitMs(8000);
        ASSERT_TRUE(rig.start({.units = {kUnit}, .englishTexts = false})) << rig.errorString().toStdString();
        rig.goOnline();
        rig.results.setWatchdog(&results);
    }
    void TearDown() override { rig.stop(); }

    SerialRig rig;
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    WatchdogResults results{ctx.platform.clock};
    WatchdogSettings settings{ctx, results, rig.link.mailbox()};
};

} // namespace

TEST_F(WatchdogSerial, ReadSetAndClearsGoThroughHandleTwo)
{
    serveBlock(controller, 1, 9, 40, 3);
    settings.cmdWDT_Click();
    EXPECT_EQ(results.resetCause(), QStringLiteral("By Power-on"));
    EXPECT_EQ(results.resetCount(), QStringLiteral("9"));
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("40"));
    EXPECT_EQ(results.eventCount(), QStringLiteral("3"));
    EXPECT_EQ(ctx.state.WDTDuration, 40);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));

    runSetCases(settings, results, controller, rigwell::testing::writable(ctx));

    controller.clearRequestLog();
    rig.fixture().prompter.queueAnswer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(settings.cmdWDTEventCountClear_Click());
    EXPECT_EQ(newestLine(results), QStringLiteral(" Clear WDT event counts ok!"));
    rig.fixture().prompter.queueAnswer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(settings.cmdCPUResetEventsClear_Click());
    EXPECT_EQ(newestLine(results), QStringLiteral(" Clear CPU reset event counts ok!"));
    EXPECT_EQ(watchdogRequests(controller), (QStringList{"6:319=0", "3:316", "6:317=0", "3:316"}));
    EXPECT_EQ(results.eventCount(), QStringLiteral("0"));
    EXPECT_EQ(results.resetCount(), QStringLiteral("0"));
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_F(WatchdogSerial, AFailedWriteLeavesTheLinkIdleAndKeepsTheConfirmedTime)
{
    serveBlock(controller, 1, 9, 40, 3);
    settings.cmdWDT_Click();
    controller.addException(kWriteSingle, 318, 2, 1);
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("9")));
    // The dialog says which time failed, as on the Ethernet link; nothing of it is kept.
    EXPECT_EQ(newestLine(results), QStringLiteral(" Set WDT error! 9 was refused (exception 2)."));
    EXPECT_EQ(results.watchdogTime(), QStringLiteral("40"));
    EXPECT_EQ(ctx.state.WDTDuration, 40);
    EXPECT_FALSE(ctx.status.text().isEmpty());
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    // The link is free for the next request.
    EXPECT_TRUE(settings.cmdWDTSet_Click(QStringLiteral("9")));
    EXPECT_EQ(newestLine(results), QStringLiteral(" Set WDT=9  OK!"));
}

// Each end of a set on the serial line, said as such: refused only for an exception answer; a
// lost answer is judged by the block's read-back (taken: the controller holds the time; not
// taken: it holds the old one). Only the confirmed time is kept.
TEST_F(WatchdogSerial, EachEndOfASetIsSaidAsTheReadBackFoundIt)
{
    ctx.mbRTU.TimeoutMs = 400;
    const struct
    {
        const char *what;
        std::function<void()> fault;
        const char *line;
        int held;
    } faults[] = {
        {"exception 04", [&] { controller.addException(kWriteSingle, 318, 4, 1); },
         " Set WDT error! 9 was refused (exception 4).", 40},
        {"exception 06", [&] { controller.addException(kWriteSingle, 318, 6, 1); },
         " Set WDT error! 9 was refused (exception 6).", 40},
        {"taken, its reply cut", [&] { controller.addCut(kWriteSingle, 318, 2, 1); },
         " the watchdog time: no reply to the write of 9; the controller holds 9.", 9},
        {"lost", [&] { controller.addSilence(kWriteSingle, 318, 1); },
         " Set WDT error! no reply to the write of 9; the controller holds 40.", 40},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        serveBlock(controller, 1, 9, 40, 3);
        settings.cmdWDT_Click();
        ASSERT_EQ(ctx.state.WDTDuration, 40);
        f.fault();
        EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("9")));
        EXPECT_EQ(newestLine(results), QLatin1String(f.line));
        EXPECT_EQ(controller.holdingRegister(318), f.held);
        EXPECT_EQ(ctx.state.WDTDuration, f.held);
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
        controller.clearFaults();
    }
}

TEST_F(WatchdogSerial, NothingIsSentOnAClosedLink)
{
    ctx.mbRTU.CloseLink();
    QCoreApplication::processEvents();
    controller.clearRequestLog();
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("6")));
    EXPECT_FALSE(settings.cmdWDTSet_Click(QStringLiteral("-1")));
    EXPECT_FALSE(settings.cmdWDTEventCountClear_Click());
    settings.cmdWDT_Click();
    EXPECT_TRUE(results.log().isEmpty());
    EXPECT_TRUE(controller.requestLog().isEmpty());
    EXPECT_TRUE(results.watchdogTime().isEmpty());
}
