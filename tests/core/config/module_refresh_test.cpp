// Refresh and module identity check against the fake controller: the console over TCP and the
// command mailbox over a socat pty pair.
#include "support/writable_state.h"
#include "core/config/counter_config.h"
#include "core/config/module_refresh.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_serial/serial_readout.h"
#include "support/core_fixture.h"
#include "support/serial_rig.h"

#include "link_test_support.h"

#include "fake_controller/fake_mailbox.h"
#include "support/test_address.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using fake::LinkFault;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

// Every "EnableMonitorUI(True)" the sequence asks for.
struct MonitorCalls
{
    explicit MonitorCalls(app::ControllerEvents &events)
    {
        QObject::connect(&events, &app::ControllerEvents::monitorUiEnabled, [this](bool on) { calls << on; });
    }
    QList<bool> calls;
};

class RefreshEthernet : public ::testing::Test
{
protected:
    RefreshEthernet()
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(3000);
        core.session.ControllerType = state::kTypeSlotController;
        controller.setUnitId(3);
        controller.setSlotModels({QStringLiteral("3552"), QStringLiteral("34017"), QString(), QStringLiteral("3554")});
        console.consoleSlots[1].realModel = QStringLiteral("34018");
        // The read-out alone is the refresh's: the handshake does not start on connect.
        QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
        refresh.setPause([this](int ms) { pauses << qMakePair(ms, console.commandLog.size()); });
    }

    void connectAndWait()
    {
        core.session.IPText = kLocal;
        rigwell::testing::writable(core).ConnectedAddress = rigwell::testing::loopbackAddress();
        link.cmdConnect_Click();
        ASSERT_EQ(link.wsk3500().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        rigwell::testing::controllerAnswered(core);
        s.TotalSlot = 4;
        s.NetID = 3;
        core.session.Online = 1;
    }

    CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    link_ethernet::testing::FakeEthernetController fake;
    fake::FakeControllerState &controller = fake.controller;
    fake::FakeConsoleState &console = fake.console;
    link_ethernet::EthernetLink link{core, fake.ports()};
    link_serial::SerialLinkResults serialResults{core};
    link_serial::SerialLink serial{core, serialResults};
    link_serial::SerialReadout readout{core, serial};
    config::ModuleRefresh refresh{core, link, serial, readout};
    MonitorCalls monitor{core.events};
    QList<QPair<int, qsizetype>> pauses; // the pause asked, and the commands received before it
};

} // namespace

TEST_F(RefreshEthernet, IdentityCheckAsksEverySlotAndStoresTheDetectedModels)
{
    connectAndWait();
    s.RealModuleName[2] = QStringLiteral("stale");
    EXPECT_TRUE(refresh.cmdMoreInfo_IO_Match_3500E_Click());
    // "-1" after "34018", a name that may go on, could begin with its late tail: asked twice.
    EXPECT_EQ(console.commandLog, (QStringList{"19!idname_real 0", "19!idname_real 1", "19!idname_real 2",
                                               "19!idname_real 2", "19!idname_real 3"}));
    EXPECT_EQ(s.RealModuleName[0], QStringLiteral("3552"));
    EXPECT_EQ(s.RealModuleName[1], QStringLiteral("34018"));
    EXPECT_EQ(s.RealModuleName[2], QString()); // "-1": nothing detected
    EXPECT_EQ(s.RealModuleName[3], QStringLiteral("3554"));
}

TEST_F(RefreshEthernet, IdentityCheckWithoutConsoleOrWithASilentOneShowsNoWindow)
{
    EXPECT_FALSE(refresh.cmdMoreInfo_IO_Match_3500E_Click());
    EXPECT_TRUE(console.commandLog.isEmpty());

    connectAndWait();
    core.abort.setDefaultLimitMs(300);
    console.addConsoleFault(QStringLiteral("idname_real"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    EXPECT_FALSE(refresh.cmdMoreInfo_IO_Match_3500E_Click());
    EXPECT_EQ(console.commandLog, QStringList{"19!idname_real 0"});
    EXPECT_EQ(core.status.text(), QStringLiteral("03:04:05 Module identity check of slot 0: no reply from the controller."));
}

TEST_F(RefreshEthernet, RefreshClearsAndSetsTheFreezeFlagWaitsAndReadsEverythingAgain)
{
    connectAndWait();
    console.freezeIoConfig = false;
    refresh.cmdRefresh_3500E_Click();

    ASSERT_GE(console.commandLog.size(), 4);
    EXPECT_EQ(console.commandLog.mid(0, 2),
              (QStringList{"19!set_freeze_io_config 0", "19!set_freeze_io_config 1"}));
    // The pause comes between the flag and the read-out, which asks the versions first.
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_EQ(pauses[0], qMakePair(1500, qsizetype(2)));
    EXPECT_TRUE(console.commandLog.contains(QStringLiteral("19!TotalSlot")));
    EXPECT_EQ(console.commandLog.filter(QStringLiteral("set_freeze_io_config 1")).size(), 2);
    EXPECT_TRUE(console.freezeIoConfig);
    EXPECT_EQ(monitor.calls.value(monitor.calls.size() - 1, false), true);
}

TEST_F(RefreshEthernet, RefreshSendsNothingWhileTheFreezeQueryIsPendingOrOffLine)
{
    // Off line: nothing sent, monitoring stays as it is.
    core.session.Online = 0;
    refresh.cmdRefresh_3500E_Click();
    EXPECT_TRUE(console.commandLog.isEmpty());
    EXPECT_TRUE(monitor.calls.isEmpty());

    connectAndWait();
    link.wsk3500().pending().setCode(536);
    refresh.cmdRefresh_3500E_Click();
    link.wsk3500().pending().reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(console.commandLog.isEmpty());
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(monitor.calls, QList<bool>{true});
}

TEST_F(RefreshEthernet, RefusedRefreshThatReadsBackNotFrozenLeavesMonitoringOff)
{
    connectAndWait();
    console.freezeIoConfig = false;
    console.addConsoleFault(QStringLiteral("set_freeze_io_config"), LinkFault{LinkFault::Action::MinusOne});
    EXPECT_FALSE(refresh.cmdRefresh_3500E_Click());
    EXPECT_TRUE(console.commandLog.contains(QStringLiteral("19!get_freeze_io_config")));
    EXPECT_FALSE(s.FreezeIOConfig);
    ASSERT_FALSE(monitor.calls.isEmpty());
    EXPECT_FALSE(monitor.calls.last());
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("refused the freeze flag 0"))) << core.status.text().toStdString();
}

TEST_F(RefreshEthernet, AModuleNameCutShortIsNeverStored)
{
    connectAndWait();
    s.ModuleName[0] = QStringLiteral("3552");
    console.freezeIoConfig = false;
    // Every reply for slot 0's module cut to "35", the start of a known model.
    console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Short, 0, 2});
    EXPECT_FALSE(refresh.cmdRefresh_3500E_Click());
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("3552"));
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("Refresh:"))) << core.status.text().toStdString();
}

TEST_F(RefreshEthernet, RefreshThatLosesTheConsoleReadsNothingAndLeavesMonitoringOff)
{
    connectAndWait();
    console.addConsoleFault(QStringLiteral("set_freeze_io_config"), LinkFault{LinkFault::Action::Close, 0, 0, 1});
    refresh.cmdRefresh_3500E_Click();
    EXPECT_EQ(console.commandLog, QStringList{"19!set_freeze_io_config 0"});
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_FALSE(monitor.calls.contains(true)) << monitor.calls.size();
    EXPECT_EQ(core.session.Online, 0);
}

// After the read-out, the detected module of slot 0 gets no answer: the line says it could not
// be read, never that the controller detects no module there.
TEST_F(RefreshEthernet, ADetectedModuleLeftWithoutReplyIsSaidUnreadNeverEmpty)
{
    connectAndWait();
    console.freezeIoConfig = false;
    console.addConsoleFault(QStringLiteral("19!idname_real 0"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    core.abort.setDefaultLimitMs(500);
    EXPECT_FALSE(refresh.cmdRefresh_3500E_Click());
    const QString line = core.status.text();
    EXPECT_TRUE(line.contains(QStringLiteral(
        " Refresh: the module detected in slot 0 could not be read: no reply to 19!idname_real 0")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("not the detected"))) << line.toStdString();
}

// The module of slot 1 changed under the window. When the refresh finds it only after its
// read-back of the modules failed, no read-out of the new module came: what the state holds of
// the module before is no value of the new one (no Set All sends it, no save writes it). When
// the read-out read it whole, a refresh that fails later (here its identity check) keeps it.
TEST_F(RefreshEthernet, AnotherModuleFoundWithoutAWholeReadOutLeavesItsCodesUnknown)
{
    const struct
    {
        const char *name;
        int cutReplies;   // the replies to "19!IDName 1" cut short, from the first
        bool readWhole;
    } cases[] = {
        {"both askings of the read-back cut", 2, false},
        {"the second asking whole, the read-out whole", 1, true},
    };
    connectAndWait();
    for (const auto &c : cases) {
        s.ModuleName[0] = QStringLiteral("3552");
        s.ModuleName[1] = QStringLiteral("34017");
        s.ModuleName[3] = QStringLiteral("3554");
        s.Unknown.clear();
        controller.setSlotModels({QStringLiteral("3552"), QStringLiteral("34017D"), QString(), QStringLiteral("3554")});
        console.addConsoleFault(QStringLiteral("19!IDName 1"),
                                LinkFault{.action = LinkFault::Action::Short, .bytes = 2, .remaining = c.cutReplies});
        EXPECT_FALSE(refresh.cmdRefresh_3500E_Click()) << c.name;
        console.clearFaults();
        EXPECT_EQ(s.ModuleName[1], QStringLiteral("34017D")) << c.name;
        // Read whole: the module's eight AI channels read, the others never called for.
        for (int ch = 0; ch < state::kRangeCodesPerSlot; ++ch) {
            EXPECT_EQ(s.rangeCode(1, ch).known(), c.readWhole && ch < 8) << c.name << ", channel " << ch;
            EXPECT_EQ(s.SlotRec[1].RangeCode[std::size_t(ch)].lost(), !c.readWhole) << c.name << ", channel " << ch;
        }
        // The new module's offsets are none of the old one's: lost without a whole read-out, else
        // as its read stored them (this model's map has no AI channel, so none is stored).
        EXPECT_EQ(s.AIOffset[1][0].lost(), !c.readWhole) << c.name;
        EXPECT_FALSE(s.AIOffset[1][0].known()) << c.name;
        // The slots that hold the module read before keep what was read of it.
        EXPECT_TRUE(s.rangeCode(0, 0).known()) << c.name;
        EXPECT_TRUE(s.aiOffset(3, 0).known()) << c.name;
    }
}

// A 3580 swapped for a 3584 in slot 1; the Refresh loses one reply to "19!IDName 1" (its own
// read-back's, or the read-out's after it). Whatever it ends with, what the state holds of slot 1
// is never the 3580's counter settings as the 3584's: unknown, or what the 3584 reported. A
// counter Set from the page as drawn from the state writes none of the 3580's settings.
TEST_F(RefreshEthernet, ASwappedCounterModuleNeverTakesTheSettingsOfTheOneBefore)
{
    const config::CounterChannelSetting old3580{3, 1, 1, 500, 2};
    connectAndWait();
    core.abort.setDefaultLimitMs(500);
    for (const int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        s.IOLibVersionNum = 176;
        s.ModuleName[1] = QStringLiteral("3580");
        s.SlotPresent[1] = true;
        for (int ch = 0; ch < config::kCounterPageChannels; ++ch) {
            const auto c = std::size_t(ch);
            s.ChannelMode[1][c] = state::Integer(old3580.mode);
            s.ChannelXOR[1][c] = state::Integer(old3580.xorIndex);
            s.LPFStatus[1][c] = state::Integer(old3580.lpfStatus);
            s.LPFUs[1][c] = state::Integer(old3580.lpfUs);
            s.FreqMode[1][c] = state::Integer(old3580.freqMode);
        }
        controller.setSlotModels({QStringLiteral("3552"), QStringLiteral("3584"), QString(), QStringLiteral("3554")});
        console.consoleSlots[1].realModel = QStringLiteral("3584");
        console.addConsoleFault(QStringLiteral("19!IDName 1"),
                                LinkFault{.action = LinkFault::Action::Silent, .remaining = 1, .skip = skip});
        refresh.cmdRefresh_3500E_Click();
        console.clearFaults();
        EXPECT_EQ(s.ModuleName[1], QStringLiteral("3584"));

        // The page draws each channel from the state: a channel not known shows nothing chosen.
        config::CounterPageFields page;
        for (int ch = 0; ch < config::kCounterPageChannels; ++ch) {
            const auto held = s.counterChannel(1, ch);
            if (held.known()) {
                const auto v = *held.value();
                EXPECT_FALSE(v.mode == old3580.mode && v.xorIndex == old3580.xorIndex && v.lpfStatus == old3580.lpfStatus
                             && v.lpfUs == old3580.lpfUs && v.freqMode == old3580.freqMode)
                    << "channel " << ch;
                page.channels[std::size_t(ch)] = {v.mode, v.xorIndex, v.lpfStatus, QString::number(v.lpfUs), v.freqMode};
            }
        }
        config::CounterConfig counter(core, link.wsk3500(), serial.mailbox());
        counter.hooks().pause = [](int) { return true; };
        counter.setPacing({0, 0, 0, 0});
        const qsizetype before = console.commandLog.size();
        counter.cmdSet3580_Click(s.ModuleName[1], page);
        for (const QString &model : {QStringLiteral("3580"), QStringLiteral("3584")}) {
            for (int ch = 0; ch < config::kCounterPageChannels; ++ch) {
                const QString old = config::counterSetText(*config::counterModelCommands(model), 1, ch, old3580);
                EXPECT_FALSE(console.commandLog.mid(before).contains(old)) << old.toStdString();
            }
        }
    }
}

namespace {

class RefreshSerial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start({.models = {QStringLiteral("3552"), QStringLiteral("34017"), QString(),
                                         QStringLiteral("3554")},
                               .timeoutMs = 500}))
            << rig.errorString().toStdString();
        console.consoleSlots[1].realModel = QStringLiteral("34018");
        core.session.MBRTUMode = true;
        core.session.Online = 1;
        s.NetID = 3;
        s.TotalSlot = 4;
        serial.mailbox().setTimings({500, 500, 300, 50});
    }
    void TearDown() override { rig.stop(); }

    link_ethernet::testing::FakeEthernetController fake;
    fake::FakeControllerState &controller = fake.controller;
    fake::FakeConsoleState &console = fake.console;
    SerialRig rig{console};
    CoreFixture &fixture = rig.fixture();
    CoreContext &core = rig.ctx;
    state::ControllerState &s = rigwell::testing::writable(core);
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLink &serial = rig.link;
    link_ethernet::EthernetLink link{core, fake.ports()};
    link_serial::SerialReadout readout{core, serial};
    config::ModuleRefresh refresh{core, link, serial, readout};
    MonitorCalls monitor{core.events};
};

} // namespace

TEST_F(RefreshSerial, IdentityCheckAsksCommandThreeForEverySlot)
{
    EXPECT_TRUE(refresh.cmdMoreInfo_IO_Match_3500E_Click());
    QList<QList<quint16>> asked;
    for (const fake::MailboxLogEntry &e : fakeMailbox.log())
        asked << (QList<quint16>{e.command} + e.data);
    EXPECT_EQ(asked, (QList<QList<quint16>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(s.RealModuleName[1], QStringLiteral("34018"));
    EXPECT_EQ(s.RealModuleName[2], QString());
    EXPECT_EQ(s.RealModuleName[3], QStringLiteral("3554"));
    EXPECT_EQ(core.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_F(RefreshSerial, SilentMailboxEndsTheIdentityCheckWithTheLinkClosed)
{
    controller.addSilence(16, 1000);
    EXPECT_FALSE(refresh.cmdMoreInfo_IO_Match_3500E_Click());
    EXPECT_FALSE(core.mbRTU.IsLinkOpen());
    EXPECT_FALSE(fixture.prompter.messageTexts().isEmpty());
}

TEST_F(RefreshSerial, RefreshWritesCommandNineteenOffThenOnThenReadsOutAgain)
{
    console.freezeIoConfig = false;
    refresh.cmdRefresh_3500E_Click();
    const QList<fake::MailboxLogEntry> &log = fakeMailbox.log();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[0].command, 19);
    EXPECT_EQ(log[0].data, QList<quint16>{0});
    EXPECT_EQ(log[1].command, 19);
    EXPECT_EQ(log[1].data, QList<quint16>{1});
    // The read-out follows: it asks the slot count among its first questions.
    EXPECT_TRUE(fakeMailbox.executedCommands().mid(2).contains(1));
    EXPECT_TRUE(console.freezeIoConfig);
}

TEST_F(RefreshSerial, RefreshOnAClosedLinkSendsNothingAndLeavesMonitoringOff)
{
    core.mbRTU.CloseLink();
    core.session.Online = 0;
    refresh.cmdRefresh_3500E_Click();
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_TRUE(monitor.calls.isEmpty());
}
