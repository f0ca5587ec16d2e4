// The 3550 DI/DO split, the DI counters and the 34082 mode against the fake controller: over the
// console on TCP and through the command mailbox over a pty, with the refusals, silences and
// closes that must end a run with its failure line.

#include "support/writable_state.h"
#include "core/config/dio_config.h"

#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_serial/serial_open.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"

#include "fake_controller/fake_mailbox.h"
#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/flow_commands.h"
#include "support/serial_rig.h"
#include "support/test_address.h"

#include <functional>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::config;
using link_ethernet::testing::waitUntil;
using fake::LinkFault;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
constexpr int kStation = 3;

// Rows of a table that belong to `slot`.
int rowsOfSlot(const io_tables::IoTables &tables, io_tables::IoTable table, int slot)
{
    int count = 0;
    for (const io_tables::IoTableRow &row : tables.rows(table))
        count += row.Slot == QString::number(slot) ? 1 : 0;
    return count;
}

// Rows of a table whose module cell names `text`.
int rowsNamed(const io_tables::IoTables &tables, io_tables::IoTable table, const QString &text)
{
    int count = 0;
    for (const io_tables::IoTableRow &row : tables.rows(table))
        count += row.Module.contains(text) ? 1 : 0;
    return count;
}

DiCounterPage counting(std::initializer_list<int> channels)
{
    DiCounterPage page;
    for (int ch : channels)
        page.counting[size_t(ch)] = true;
    return page;
}

// The address map as the application runs it (its rebuild is on the context's operations).
struct MapHooks
{
    explicit MapHooks(CoreContext &core) : tcp(core), mapping(core, tables, tcp) {}

    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp;
    mapping::AddressMapping mapping;
};

// --- Ethernet: console on TCP ---------------------------------------------------------------------

// A slot controller with 34051 (16 DI), 34082, 3550 and 34040 (32 DI), read out over the console
// the way the application does, then left idle for the Set buttons.
struct ConsoleDio : ::testing::Test
{
    ConsoleDio()
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(3000);
        core.session.ControllerType = state::kTypeSlotController;
        core.session.IPText = kLocal;
        rigwell::testing::writable(core).ConnectedAddress = rigwell::testing::loopbackAddress();
        hooks.tcp.setModbusPort(fake.settingsServer.port());
        hooks.tcp.followConsole(link.wsk3500());
        fake.controller.setUnitId(kStation);
        fake.controller.setSlotModels({"34051", "34082", "3550", "34040"});
        fake.console.consoleSlots[1].rangeCodes = {0x50, 0x50, 0}; // counter, both non-isolated
        config.setSplitSettleMs(50);
        QObject::connect(&config, &DioConfig::pageRedrawRequested, [this](int slot) { redrawn << slot; });
        QObject::connect(&core.status, &state::StatusBox::textChanged,
                         [this](const QString &text) { statusLines << text; });
    }

    void SetUp() override
    {
        // Connect without the handshake, then the read-out alone.
        QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
        link.cmdConnect_Click();
        ASSERT_EQ(link.wsk3500().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        // The handshake that reads the controller out is skipped here: its end releases the Connect.
        emit link.handshake().finished(link_ethernet::HandshakeEnd::Released);
        ASSERT_EQ(link.QueryControllerInfo(), link_ethernet::ReadOutEnd::Completed);
        ASSERT_EQ(core.session.CommunicationMode, state::kModeOnlineEthernet);
        fake.console.commandLog.clear();
        statusLines.clear();
    }

    QString timed(const char *text) const { return core.platform.clock.timeOfDayText() + QLatin1String(text); }
    QStringList commands() const { return rigwell::testing::flowCommands(fake.console.commandLog, link.wsk3500()); }
    const io_tables::IoTables &tables() const { return hooks.tables; }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    link_ethernet::testing::FakeEthernetController fake;
    MapHooks hooks{core};
    link_ethernet::EthernetLink link{core, fake.ports()};
    link_serial::SerialLinkResults serialResults{core};
    link_serial::SerialLink serial{core, serialResults};
    link_serial::SerialOpen serialOpen{core, serial};
    DioConfig config{core, link.wsk3500(), serial, serialOpen.readout()};
    QList<int> redrawn;
    QStringList statusLines;
};

TEST_F(ConsoleDio, SplitIsSetReadBackCountedAndTheMapRebuilt)
{
    core.session.CurrentSlot = 2;
    ASSERT_EQ(s.DICount[2], 8); // the fresh module's split
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "6"}), SetEnd::Done);

    EXPECT_EQ(commands(), (QStringList{"19!set3550config 2 3F", "19!get3550config 2"}));
    EXPECT_TRUE(statusLines.contains(timed("Set 3550 config ok")));
    EXPECT_EQ(s.DIOConfig[2], 0x3F);
    EXPECT_EQ(s.DICount[2], 6);
    EXPECT_EQ(s.DOCount[2], 10);
    EXPECT_EQ(rowsOfSlot(tables(), io_tables::IoTable::DI, 2), 6 + 1); // and the slot's on-line row
    EXPECT_EQ(rowsOfSlot(tables(), io_tables::IoTable::DO, 2), 10);
    EXPECT_EQ(redrawn, QList<int>{2});
    // The controller's Modbus side has the same split.
    EXPECT_EQ(fake.controller.layout().points[2].di, 6);
    EXPECT_EQ(fake.controller.layout().points[2].doBits, 10);
}

TEST_F(ConsoleDio, SixteenInputsAndNoInputsAreTheEndsOfTheMask)
{
    core.session.CurrentSlot = 2;
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "16"}), SetEnd::Done);
    EXPECT_EQ(commands().first(), QStringLiteral("19!set3550config 2 FFFF"));
    EXPECT_EQ(s.DIOConfig[2], 0xFFFF);
    EXPECT_EQ(s.DICount[2], 16);
    EXPECT_EQ(s.DOCount[2], 0);

    fake.console.commandLog.clear();
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "0"}), SetEnd::Done);
    EXPECT_EQ(commands().first(), QStringLiteral("19!set3550config 2 0"));
    EXPECT_EQ(s.DICount[2], 0);
    EXPECT_EQ(s.DOCount[2], 16);
    EXPECT_EQ(redrawn, (QList<int>{2, 2}));
}

TEST_F(ConsoleDio, SplitSendsNothingWhenUnchangedOnAnotherModuleOrOffLine)
{
    core.session.CurrentSlot = 2;
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "8"}), SetEnd::NotSent);   // the split it has
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"34051", "6"}), SetEnd::NotSent);  // not a 3550
    core.session.CommunicationMode = state::kModeOffline;
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "6"}), SetEnd::NotSent);
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_TRUE(redrawn.isEmpty());
    EXPECT_EQ(s.DIOConfig[2], 0xFF);
}

// A refused, unanswered or cut-off command ends the run with the failure line instead of the ok
// line; the split is read back once more, so the state, the map and the redrawn page hold what
// the module holds (what it took before a lost reply included).
TEST_F(ConsoleDio, SplitFailureStopsTheRunWithItsLine)
{
    const struct
    {
        const char *name;
        const char *word;
        LinkFault::Action action;
        QStringList sent;
        int mask;   // what the module holds and the state ends with; -1: lost (unknown)
        bool setAccepted;
    } cases[] = {
        {"refused", "set3550config", LinkFault::Action::MinusOne,
         {"19!set3550config 2 3F", "19!get3550config 2"}, 0xFF, false},
        // A read-back without a whole answer fails the run, which then reads the split back once
        // more before it reports (what it touched).
        {"silent read-back", "get3550config", LinkFault::Action::Silent,
         {"19!set3550config 2 3F", "19!get3550config 2", "19!get3550config 2"}, 0x3F, true},
        {"refused read-back", "get3550config", LinkFault::Action::MinusOne,
         {"19!set3550config 2 3F", "19!get3550config 2", "19!get3550config 2"}, 0x3F, true},
        // The link is gone: nothing can be read; the split is not known any more.
        {"closed", "set3550config", LinkFault::Action::Close, {"19!set3550config 2 3F"}, -1, false},
    };
    core.abort.setDefaultLimitMs(400);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core.session.CurrentSlot = 2;
        fake.console.commandLog.clear();
        statusLines.clear();
        redrawn.clear();
        statusLines.clear();
        fake.console.addConsoleFault(QLatin1String(c.word), LinkFault{c.action, 0, 0, 1});
        EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "6"}), SetEnd::Failed);
        EXPECT_EQ(commands(), c.sent);
        EXPECT_TRUE(core.status.text().startsWith(timed("Set DIO config error! "))) << core.status.text().toStdString();
        // No "ok" before the read-back, whatever the set's own reply said.
        EXPECT_FALSE(statusLines.contains(timed("Set 3550 config ok")));
        if (c.mask < 0) {
            EXPECT_TRUE(s.DIOConfig[2].lost());
        } else {
            EXPECT_EQ(s.DIOConfig[2], c.mask);
            EXPECT_EQ(s.DICount[2], c.mask == 0xFF ? 8 : 6);
        }
        EXPECT_EQ(redrawn, QList<int>{2});
        if (c.action == LinkFault::Action::Close)
            break; // the last case: the link is gone
        // Put the module and the state back for the next case.
        fake.console.clearFaults();
        fake.console.commandLog.clear();
        ASSERT_EQ(link.wsk3500().ask(1330, QStringLiteral("19!set3550config 2 FF")).reply, QStringLiteral("0"));
        ASSERT_TRUE(link.wsk3500().ask(1314, QStringLiteral("19!get3550config 2")).accepted());
        s.DICount[2] = 8;
    }
    // A closed link sends nothing at all.
    fake.console.commandLog.clear();
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "6"}), SetEnd::NotSent);
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(ConsoleDio, SixteenChannelModuleSendsOneCommandAndTheCounterRowsAppear)
{
    core.session.CurrentSlot = 0;
    ASSERT_EQ(rowsNamed(tables(), io_tables::IoTable::AI, QStringLiteral("34051")), 0);
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({0, 2})), SetEnd::Done);

    // Set, then read back: the enables are stored from the read-back.
    EXPECT_EQ(commands(), (QStringList{"19!set_34kdi_counter_enable 0 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0",
                                       "19!get_34kdi_counter_enable 0"}));
    EXPECT_EQ(core.status.text().isEmpty(), false);
    EXPECT_TRUE(statusLines.contains(timed("Set 34K DI counter enable/disable ok")));
    EXPECT_EQ(s.ChannelEnable[0][0], 1);
    EXPECT_EQ(s.ChannelEnable[0][1], 0);
    EXPECT_EQ(s.ChannelEnable[0][2], 1);
    // Two counter registers in the AI table, two clear coils in the DO table.
    EXPECT_EQ(rowsNamed(tables(), io_tables::IoTable::AI, QStringLiteral("34051")), 2);
    EXPECT_EQ(rowsNamed(tables(), io_tables::IoTable::DO, QStringLiteral("34051")), 2);
    EXPECT_EQ(fake.controller.layout().diCounterCount, 2);
    EXPECT_TRUE(redrawn.isEmpty());
}

TEST_F(ConsoleDio, ThirtyTwoChannelModuleSendsBothCommandsWithOnePendingCode)
{
    core.session.CurrentSlot = 3;
    ASSERT_EQ(s.DICount[3], 32);
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({1, 31})), SetEnd::Done);
    EXPECT_EQ(commands(), (QStringList{"19!set_34kdi_counter_enable 3 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
                                       "19!set_34kdi_counter_enable2 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1",
                                       "19!get_34kdi_counter_enable 3", "19!get_34kdi_counter_enable2 3"}));
    EXPECT_EQ(s.ChannelEnable[3][1], 1);
    EXPECT_EQ(s.ChannelEnable[3][31], 1);
    EXPECT_EQ(fake.controller.layout().diCounterCount, 2);
    EXPECT_EQ(rowsNamed(tables(), io_tables::IoTable::AI, QStringLiteral("34040")), 2);
}

TEST_F(ConsoleDio, RefusedSecondCounterCommandKeepsOnlyWhatWasAccepted)
{
    core.session.CurrentSlot = 3;
    fake.console.addConsoleFault(QStringLiteral("set_34kdi_counter_enable2"),
                                 LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({1, 31})), SetEnd::Failed);
    EXPECT_EQ(core.status.text(),
              timed("Set DI counter error! \"set_34kdi_counter_enable2 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\" was refused"));
    // Both words read back after the failure.
    EXPECT_EQ(commands().mid(2), (QStringList{"19!get_34kdi_counter_enable 3", "19!get_34kdi_counter_enable2 3"}));
    EXPECT_EQ(s.ChannelEnable[3][1], 1);   // the first half was accepted
    EXPECT_EQ(s.ChannelEnable[3][31], 0);  // the second was not
    EXPECT_EQ(redrawn, QList<int>{3});
}

// A lost answer is no refusal: the read-back decides, and the module took the set, so the run
// is confirmed and no line says it was not taken.
TEST_F(ConsoleDio, SilentCounterCommandIsJudgedByItsReadBack)
{
    core.abort.setDefaultLimitMs(300);
    core.session.CurrentSlot = 0;
    fake.console.addConsoleFault(QStringLiteral("set_34kdi_counter_enable"),
                                 LinkFault{LinkFault::Action::Silent, 0, 0, 1});
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({4})), SetEnd::Done);
    EXPECT_TRUE(statusLines.contains(timed("Set 34K DI counter enable/disable ok"))) << statusLines.join(u'|').toStdString();
    EXPECT_FALSE(core.status.text().contains(QLatin1String("not taken"))) << core.status.text().toStdString();
    EXPECT_EQ(fake.controller.slotList()[0].diCounterEnable[4], true);
    EXPECT_EQ(s.ChannelEnable[0][4], 1);
}

// An acknowledgement is no confirmation: a set the module answered but did not carry out, or a
// read-back that differs, fails naming the channel and what the module holds; the enables, the
// counter rows and the page follow the module.
TEST_F(ConsoleDio, CounterEnablesTheModuleDoesNotHoldFailTheSetAndAreNotKept)
{
    const struct
    {
        const char *what;
        const char *word;
        const char *reply;
        const char *line;
        int enabledAfter;   // ChannelEnable[0][2] after the run: what the module holds
    } cases[] = {
        {"set answered, not carried out", "set_34kdi_counter_enable", "0",
         "Set DI counter error! slot 0 DI counter 0: the controller holds 0, not 1", 0},
        {"read-back differs", "get_34kdi_counter_enable", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ",
         "Set DI counter error! slot 0 DI counter 0: the controller holds 0, not 1", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        core.session.CurrentSlot = 0;
        fake.controller.setSlotModels({"34051", "34082", "3550", "34040"}); // no counter on
        s.ChannelEnable[0].fill(0);
        hooks.mapping.RebuildAddressMapping();
        redrawn.clear();
        statusLines.clear();
        fake.console.addConsoleFault(QLatin1String(c.word),
                                     {LinkFault::Action::Answer, 0, 0, 1, {}, QLatin1String(c.reply)});
        EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({0, 2})), SetEnd::Failed);
        EXPECT_EQ(core.status.text(), timed(c.line));
        // Not even for a moment: no "ok" on the acknowledgement.
        EXPECT_FALSE(statusLines.contains(timed("Set 34K DI counter enable/disable ok")));
        EXPECT_EQ(s.ChannelEnable[0][0], c.enabledAfter);
        EXPECT_EQ(s.ChannelEnable[0][2], c.enabledAfter);
        EXPECT_EQ(rowsNamed(tables(), io_tables::IoTable::AI, QStringLiteral("34051")), 2 * c.enabledAfter);
        EXPECT_EQ(redrawn, QList<int>{0});
        fake.console.clearFaults();
    }
}

TEST_F(ConsoleDio, Mode34082SendsThreeCodesReadsThemBackAndRebuilds)
{
    core.session.CurrentSlot = 1;
    ASSERT_EQ(rowsOfSlot(tables(), io_tables::IoTable::DO, 1), 4); // counter: outputs and clears
    Mode34082Page page;
    page.modeIndex = 1;              // Frequency
    page.connectIndex = {1, 0};      // channel 0 Isolated, channel 1 Non-Isolated
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Done);

    EXPECT_EQ(commands(), (QStringList{"19!SetRangeCode 1 0 51", "19!SetRangeCode 1 1 51", "19!SetRangeCode 1 2 3",
                                       "19!getrangecode 1 0", "19!getrangecode 1 1", "19!getrangecode 1 2"}));
    EXPECT_EQ(statusLines.value(0), QStringLiteral("Set all, stand by..."));
    EXPECT_EQ(s.SlotRec[1].RangeCode[0], 0x51);
    EXPECT_EQ(s.SlotRec[1].RangeCode[1], 0x51);
    EXPECT_EQ(s.SlotRec[1].RangeCode[2], 3);
    EXPECT_EQ(rowsOfSlot(tables(), io_tables::IoTable::DO, 1), 2); // frequency: the outputs only
    EXPECT_EQ(fake.controller.layout().points[1].doBits, 2);
    EXPECT_EQ(redrawn, QList<int>{1});
}

TEST_F(ConsoleDio, Mode34082WithoutAConnectionPairKeepsTheStoredCode)
{
    core.session.CurrentSlot = 1;
    s.SlotRec[1].RangeCode[2] = 2;
    Mode34082Page page;
    page.modeIndex = 0;
    page.connectIndex = {-1, 1};
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Done);
    EXPECT_EQ(commands().mid(0, 3),
              (QStringList{"19!SetRangeCode 1 0 50", "19!SetRangeCode 1 1 50", "19!SetRangeCode 1 2 2"}));
}

// Entries the page shows unknown are sent only once the user chose them: a DI counter box left
// partly checked, or a connection pair left unchosen over an unknown stored code, refuses the
// Set with a line naming it, and nothing goes out.
TEST_F(ConsoleDio, UnknownEntriesTheUserDidNotChooseAreNotSent)
{
    core.session.CurrentSlot = 0;
    DiCounterPage page = counting({0, 2});
    page.unknown[5] = true;
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(page), SetEnd::Failed);
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral("Set DI counter error! DI counter channel 5 is not known: "
                                                           "tick or clear it first")))
        << core.status.text().toStdString();

    core.session.CurrentSlot = 1;
    s.SlotRec[1].RangeCode[2] = 2;
    s.lose({state::ValueKind::RangeCode, 1, 2});
    Mode34082Page mode;
    mode.modeIndex = 0;
    mode.connectIndex = {-1, 1};
    EXPECT_EQ(config.cmd34082Set_Click(mode), SetEnd::Failed);
    EXPECT_TRUE(core.status.text().contains(QStringLiteral("slot 1 channel 2 range code is not known")))
        << core.status.text().toStdString();
    EXPECT_TRUE(commands().isEmpty()) << commands().join(QLatin1Char('|')).toStdString();

    // Chosen, the pair is the user's and goes out.
    mode.connectIndex = {0, 1};
    EXPECT_EQ(config.cmd34082Set_Click(mode), SetEnd::Done);
    EXPECT_EQ(commands().value(2), QStringLiteral("19!SetRangeCode 1 2 2"));

    // A split that is not known is not "unchanged": the count chosen goes out.
    core.session.CurrentSlot = 2;
    const QString same = QString::number(s.DICount[2]);
    s.lose({state::ValueKind::DIOSplit, 2});
    fake.console.commandLog.clear();
    EXPECT_EQ(config.cmdSet3550DIONum_Click({QStringLiteral("3550"), same}), SetEnd::Done);
    EXPECT_FALSE(commands().isEmpty());
}

// A refused code sends no more codes; the three are read back so the page is drawn again from
// what the module holds. A value the module answers differently is a failure naming it.
TEST_F(ConsoleDio, Mode34082FailuresSendNoMoreAndRedrawWhatTheModuleHolds)
{
    core.session.CurrentSlot = 1;
    Mode34082Page page;
    page.modeIndex = 1;
    page.connectIndex = {0, 0};
    fake.console.addConsoleFault(QStringLiteral("SetRangeCode"), LinkFault{LinkFault::Action::MinusOne, 0, 0, 1});
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Failed);
    EXPECT_EQ(commands(), (QStringList{"19!SetRangeCode 1 0 51", "19!getrangecode 1 0", "19!getrangecode 1 1",
                                       "19!getrangecode 1 2"}));
    EXPECT_TRUE(core.status.text().startsWith(timed("Set DIO config error! "))) << core.status.text().toStdString();
    EXPECT_EQ(s.SlotRec[1].RangeCode[0], 0x50);
    EXPECT_EQ(redrawn, QList<int>{1});

    // The second code taken as "0" but not carried out.
    fake.console.commandLog.clear();
    fake.console.addConsoleFault(QStringLiteral("SetRangeCode"),
                                 LinkFault{LinkFault::Action::Answer, 0, 0, 1, {}, QStringLiteral("0"), {}, 1});
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Failed);
    EXPECT_TRUE(core.status.text().endsWith(QStringLiteral("slot 1 channel 1 range code: the controller holds 50, not 51")))
        << core.status.text().toStdString();
    EXPECT_EQ(s.SlotRec[1].RangeCode[1], 0x50);

    // No mode chosen, or a stored connection code that was never read: nothing is sent.
    redrawn.clear();
    fake.console.commandLog.clear();
    page.modeIndex = -1;
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Failed);
    page.modeIndex = 0;
    page.connectIndex = {-1, -1};
    s.SlotRec[1].RangeCode[2] = -1;
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::Failed);
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_TRUE(redrawn.isEmpty());

    // On the serial controller the 34082 is not set at all.
    core.session.MBRTUMode = true;
    EXPECT_EQ(config.cmd34082Set_Click(page), SetEnd::NotSent);
}

// --- Serial: the command mailbox over a pty -------------------------------------------------------

struct MailboxDio : ::testing::Test
{
    void SetUp() override
    {
        // The open sets the link up on line, so the master stays closed here.
        ASSERT_TRUE(rig.start({.models = {"34051", "34082", "3550", "34040"}, .units = {kStation},
                               .openMaster = false}))
            << rig.errorString().toStdString();
        ctx.session.ControllerType = state::kTypeSlotController;
        ctx.session.MBRTUMode = true;
        rigwell::testing::writable(ctx).TotalSlot = 4;
        ASSERT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
        ASSERT_EQ(ctx.session.CommunicationMode, state::kModeOnlineCom);
        QObject::connect(&config, &DioConfig::pageRedrawRequested, [this](int slot) { redrawn << slot; });
        fakeMailbox.clearLog();
    }
    void TearDown() override { rig.stop(); }

    QString timed(const char *text) const { return ctx.platform.clock.timeOfDayText() + QLatin1String(text); }
    // Commands the fake ran, with their data words.
    QList<QList<int>> sent() const
    {
        QList<QList<int>> list;
        for (const fake::MailboxLogEntry &e : fakeMailbox.log()) {
            QList<int> words{e.command};
            for (quint16 w : e.data)
                words << w;
            list << words;
        }
        return list;
    }

    rigwell::testing::SerialRig rig;
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLink &link = rig.link;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{ctx};
    mapping::AddressMapping mapping{ctx, tables, tcp};
    link_serial::SerialOpen open{ctx, link};
    link_ethernet::ConsoleClient console{ctx.abort}; // never connected here
    DioConfig config{ctx, console, link, open.readout()};
    QList<int> redrawn;
};

TEST_F(MailboxDio, SixteenInputsAreWrittenAsFFFFAndReadBackAsSixteen)
{
    ctx.session.CurrentSlot = 2;
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "16"}), SetEnd::Done);
    EXPECT_EQ(sent(), (QList<QList<int>>{{29, 2, 0xFFFF}, {28, 2}}));
    EXPECT_EQ(controller.slotList()[2].dioMask, 0xFFFF);
    EXPECT_EQ(ctx.state.DIOConfig[2], 0xFFFF); // never -1
    EXPECT_EQ(ctx.state.DICount[2], 16);
    EXPECT_EQ(ctx.state.DOCount[2], 0);
    EXPECT_EQ(rowsOfSlot(tables, io_tables::IoTable::DI, 2), 16 + 1); // and the slot's on-line row
    EXPECT_EQ(redrawn, QList<int>{2});

    // The same count again sends nothing.
    fakeMailbox.clearLog();
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "16"}), SetEnd::NotSent);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(MailboxDio, DiCountersCarryAll32ChannelsAndTheControllerIsReadAgain)
{
    ctx.session.CurrentSlot = 0;
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({3, 20})), SetEnd::Done);
    const QList<QList<int>> commands = sent();
    ASSERT_FALSE(commands.isEmpty());
    QList<int> expected{16, 0};
    for (int ch = 0; ch < 32; ++ch)
        expected << (ch == 3 || ch == 20 ? 1 : 0);
    EXPECT_EQ(commands.first(), expected);   // 36 registers: guard words, code, slot, 32 values
    // Read back, then the read-out, from the library versions on, the enables among them.
    EXPECT_EQ(commands.value(1), (QList<int>{17, 0}));
    EXPECT_EQ(commands.value(2), QList<int>{12});
    EXPECT_TRUE(commands.contains(QList<int>{17, 0}));
    EXPECT_EQ(ctx.state.ChannelEnable[0][3], 1);
    EXPECT_EQ(ctx.state.ChannelEnable[0][20], 1); // as the controller keeps it
    EXPECT_EQ(rowsNamed(tables, io_tables::IoTable::AI, QStringLiteral("34051")), 1);
}

// Command 16 acknowledged but not carried out: the read-back names the channel, nothing of the
// page is kept and the page is drawn again from what the controller holds.
TEST_F(MailboxDio, DiCountersTheControllerDidNotTakeAreNotKept)
{
    ctx.session.CurrentSlot = 0;
    fake::FaultRule rule;
    rule.action = fake::FaultRule::Action::Wrong;
    rule.function = 16;
    rule.address = 1000;
    rule.remaining = 1;
    controller.addFault(rule);
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({3, 20})), SetEnd::Failed);
    EXPECT_EQ(ctx.status.text(), timed("Set DI counter error! slot 0 DI counter 3: the controller holds 0, not 1"));
    EXPECT_EQ(ctx.state.ChannelEnable[0][3], 0);
    EXPECT_EQ(ctx.state.ChannelEnable[0][20], 0);
    EXPECT_EQ(rowsNamed(tables, io_tables::IoTable::AI, QStringLiteral("34051")), 0);
    EXPECT_EQ(redrawn, QList<int>{0});
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
}

// A split command whose phase fails closes the link, so nothing reads it back: the line says
// "refused" only for an exception answer, else "no reply to" (the controller may have taken it),
// and the split is unknown.
struct SplitFault
{
    const char *what;
    std::function<void(fake::FakeControllerState &)> fault;
    const char *first; // how the line starts after "Set DIO config error! "
};

class MailboxDioFault : public MailboxDio, public ::testing::WithParamInterface<SplitFault>
{
};

const SplitFault kSplitFaults[] = {
    {"lost", [](fake::FakeControllerState &c) { c.addSilence(16, 1000); },
     "no reply to the split of 6 inputs; the DI number of slot 2 could not be read back"},
    {"taken, every reply cut", [](fake::FakeControllerState &c) { c.addCut(16, 1000, 2); },
     "no reply to the split of 6 inputs; the DI number of slot 2 could not be read back"},
    {"refused (04)", [](fake::FakeControllerState &c) { c.addException(16, 1000, 4); },
     "the split of 6 inputs was refused (exception 4)"},
    {"refused (06)", [](fake::FakeControllerState &c) { c.addException(16, 1000, 6); },
     "the split of 6 inputs was refused (exception 6)"},
};

TEST_P(MailboxDioFault, AFailedSplitClosesTheLinkAndSaysHowItEnded)
{
    ctx.mbRTU.TimeoutMs = 200;
    link.mailbox().setTimings({200, 200, 200, 20});
    ctx.session.CurrentSlot = 2;
    GetParam().fault(controller);
    EXPECT_EQ(config.cmdSet3550DIONum_Click({"3550", "6"}), SetEnd::Failed);
    EXPECT_EQ(ctx.status.text(), timed("Set DIO config error! ") + QLatin1String(GetParam().first)
                                     + QStringLiteral("; not read back, may differ from the controller: the DI "
                                                      "number of slot 2"));
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
    EXPECT_TRUE(ctx.state.DIOConfig[2].lost());
    EXPECT_FALSE(ctx.state.isKnownId({state::ValueKind::DIOSplit, 2}));
    // A closed link sends nothing more.
    EXPECT_EQ(config.cmdSet_34K_DI_Counter_Click(counting({1})), SetEnd::NotSent);
}

INSTANTIATE_TEST_SUITE_P(Faults, MailboxDioFault, ::testing::ValuesIn(kSplitFaults));

} // namespace

TEST(DioConfigTexts, ConnectionCodesAndCounterCommands)
{
    EXPECT_EQ(connectionCode34082(0, 0), 0);
    EXPECT_EQ(connectionCode34082(1, 1), 1);
    EXPECT_EQ(connectionCode34082(0, 1), 2);
    EXPECT_EQ(connectionCode34082(1, 0), 3);
    EXPECT_EQ(connectionCode34082(-1, 0), std::nullopt);
    EXPECT_EQ(diCounterCommand(1, counting({0, 2}), 0),
              QStringLiteral("19!set_34kdi_counter_enable 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_EQ(diCounterCommand(1, counting({16, 31}), 16),
              QStringLiteral("19!set_34kdi_counter_enable2 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"));
}
