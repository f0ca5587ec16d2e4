// Set All against the fake controller: over the console with the AO blocks on Modbus TCP, and
// over the serial mailbox on a pty; the order of the requests, the gates of the AO step, the
// refill and the runs that fail.
#include "support/writable_state.h"
#include "core/config/set_all.h"

#include "core/catalogue/value_conversions.h"

#include "core/files/settings_file_format.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/serial_link.h"
#include "core/state/state_replacement.h"
#include "core/monitor/output_writes.h"
#include "link_test_support.h"
#include "read_back_rig.h"
#include "support/flow_commands.h"
#include "support/serial_rig.h"

#include "fake_controller/fake_mailbox.h"
#include "support/test_address.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::testing;
using config::SetAll;
using config::SetAllPage;
using link_ethernet::testing::FakeEthernetController;

namespace {

constexpr int kStation = 3;

// A Modbus write as the fake logged it.
struct Write
{
    int function, address;
    QList<quint16> values;
    bool operator==(const Write &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Write &w)
{
    out << "FC" << w.function << " @" << w.address << " [";
    for (quint16 v : w.values)
        out << v << ' ';
    return out << ']';
}

QList<Write> writesIn(const fake::FakeControllerState &controller)
{
    QList<Write> out;
    for (const fake::RequestLogEntry &e : controller.requestLog()) {
        const bool write = e.function == 5 || e.function == 6 || e.function == 15 || e.function == 16;
        if (write && e.address < fake::FakeControllerState::kMailboxFirst)
            out << Write{e.function, e.address, e.values};
    }
    return out;
}

// Reads of the power-on and safe blocks: what a rebuild sends.
bool blocksReadIn(const fake::FakeControllerState &controller)
{
    for (const fake::RequestLogEntry &e : controller.requestLog()) {
        if ((e.function == 1 || e.function == 3) && e.address >= 320 && e.address < 832)
            return true;
    }
    return false;
}

// The page of `rows` channel rows with offsets "1", "2", ... and, when `aoBoxes`, the AO boxes
// of those rows shown.
SetAllPage pageOf(int rows, bool aoBoxes = false)
{
    SetAllPage page;
    for (int row = 0; row < rows; ++row) {
        page.rangeShown[std::size_t(row)] = true;
        page.offsetShown[std::size_t(row)] = true;
        page.offsetText[std::size_t(row)] = QString::number(row + 1);
    }
    page.aoPowerOnShown = aoBoxes;
    return page;
}

// Status lines of a run, and the refill.
struct RunRecord
{
    RunRecord(CoreContext &ctx, SetAll &setAll)
    {
        QObject::connect(&ctx.status, &state::StatusBox::textChanged, &context, [this](const QString &text) {
            if (text.contains(QLatin1String("Set all")))
                statuses << text;
        });
        QObject::connect(&setAll, &SetAll::aoBoxesShown, &context,
                         [this](int ch, const QString &powerOn, const QString &safe) {
                             refill << QStringLiteral("%1 %2 %3").arg(ch).arg(powerOn, safe);
                         });
    }
    QObject context;
    QStringList statuses;
    QStringList refill;
};

class SetAllTcp : public ::testing::Test
{
protected:
    const QStringList kModels{"3588", "3517HS-SE", "3526", "3524"};

    void SetUp() override
    {
        rig.ctx.language.ReCoverEnglishINI();
        rig.ctx.abort.setDefaultLimitMs(3000);
        rig.session.ControllerType = state::kTypeSlotController;
        fake.controller.setUnitId(kStation);
        fake.controller.setVersions({166, 155});
        ASSERT_TRUE(fake.controller.setSlotModels(kModels));
        QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        link.cmdConnect_Click();
        ASSERT_EQ(link.wsk3500().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        ASSERT_EQ(link.wsk502().waitConnected(3000), link_ethernet::ExchangeResult::Replied);
        // The handshake that reads the controller out is skipped here: its end releases the Connect.
        emit link.handshake().finished(link_ethernet::HandshakeEnd::Released);
        rigwell::testing::controllerAnswered(rig.ctx);

        // What the read-out would have left: a Connect starts from an empty state.
        rig.setSlots(kModels);
        rig.s.NetID = kStation;
        rig.s.ModbusLibVersionNum = 166;
        rig.s.IOLibVersionNum = 155;
        rig.session.CommunicationMode = state::kModeOnlineEthernet;
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rig.tcp.setModbusPort(fake.settingsServer.port());
        rig.tcp.setConsoleConnected(true);
        rig.mapping.RebuildAddressMapping();
        ASSERT_TRUE(rig.ctx.Modbus.IsLinkOpen());
        ASSERT_EQ(rig.s.AOCount[2], 2);
        ASSERT_EQ(rig.s.AOCount[3], 4);
        clearLogs();
    }

    void TearDown() override
    {
        rig.ctx.Modbus.CloseLink();
        link.cmdDisconnect_Click();
    }

    void clearLogs()
    {
        fake.console.commandLog.clear();
        fake.controller.clearRequestLog();
    }
    QString line(const QString &text) const { return rig.ctx.platform.clock.timeOfDayText() + text; }

    MappingRig rig;
    FakeEthernetController fake;
    link_ethernet::EthernetLink link{rig.ctx, fake.ports()};
    link_serial::SerialLink serialLink{rig.ctx, rig.serial};
    monitor::OutputWrites outputs{rig.ctx, rig.tables};
    SetAll setAll{rig.ctx, link.wsk3500(), serialLink.mailbox(), outputs, rig.mapping};
    RunRecord record{rig.ctx, setAll};
};

} // namespace

TEST_F(SetAllTcp, MixedModuleWritesCodesOffsetsAndEightRegisterBlocksThenRefillsItsOutputs)
{
    rig.session.CurrentSlot = 2;
    auto &codes = rig.s.SlotRec[2].RangeCode;
    for (int ch = 0; ch < 6; ++ch)
        codes[std::size_t(ch)] = 0x08;
    codes[6] = 0x30;
    codes[7] = 0x1A;
    for (int ch = 0; ch < 6; ++ch) {
        rig.s.AOPowerOnValue[2][std::size_t(ch)] = state::Integer(11 + ch);
        rig.s.AOSafeValue[2][std::size_t(ch)] = state::Integer(21 + ch);
    }
    SetAllPage page = pageOf(8);
    page.aoPowerOnText[6] = "100";
    page.aoPowerOnText[7] = "-200";
    page.aoSafeText[6] = "300";
    page.aoSafeText[7] = "400";

    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok);

    QStringList expected;
    for (int ch = 0; ch < 6; ++ch)
        expected << QStringLiteral("19!SetRangeCode 2 %1 8").arg(ch);
    for (int ch = 0; ch < 6; ++ch)
        expected << QStringLiteral("19!getrangecode 2 %1").arg(ch);
    expected << "19!SetRangeCode 2 6 30" << "19!SetRangeCode 2 7 1A" << "19!getrangecode 2 6" << "19!getrangecode 2 7";
    for (int row = 0; row < 8; ++row)
        expected << QStringLiteral("19!SetAIOffset 2 %1 %2").arg(row).arg(row + 1);
    expected << "19!GetAIOffset 2";
    EXPECT_EQ(rigwell::testing::flowCommands(fake.console.commandLog, link.wsk3500()), expected);

    const QList<Write> writes{
        {16, 336, {11, 12, 13, 14, 15, 16, 100, quint16(-200)}},
        {16, 400, {21, 22, 23, 24, 25, 26, 300, 400}},
        {5, 318, {1}},
        {5, 319, {1}},
    };
    EXPECT_EQ(writesIn(fake.controller), writes);
    EXPECT_TRUE(blocksReadIn(fake.controller)); // the rebuild read them back
    EXPECT_EQ(record.statuses, (QStringList{"Set all, stand by...", "Set all, stand by....", "Set all, stand by....",
                                            "Set all, stand by......", line("Set all ok!")}));
    EXPECT_EQ(record.refill, (QStringList{"6 100 300", "7 -200 400"}));
    EXPECT_EQ(fake.console.consoleSlots[2].rangeCodes[7], 0x1A);
    EXPECT_EQ(fake.console.consoleSlots[2].aiOffsets[7], 8);
}

TEST_F(SetAllTcp, OutputModuleBlocksFollowItsSlotAndNeedIoLibrary155)
{
    rig.session.CurrentSlot = 3;
    for (int ch = 0; ch < 4; ++ch)
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
    SetAllPage page = pageOf(4, true);
    rig.session.ScaleChosen = app::DisplayScale::Hexadecimal; // the Scale menu's choice
    const char *powerOn[] = {"3E8", "7D0", "FFFF", "0"};
    const char *safe[] = {"5", "6", "7", "8"};
    for (std::size_t ch = 0; ch < 4; ++ch) {
        page.aoPowerOnText[ch] = QLatin1String(powerOn[ch]);
        page.aoSafeText[ch] = QLatin1String(safe[ch]);
    }

    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok);
    const QList<Write> writes{
        {16, 344, {1000, 2000, 0xFFFF, 0}},
        {16, 408, {5, 6, 7, 8}},
        {5, 318, {1}},
        {5, 319, {1}},
    };
    EXPECT_EQ(writesIn(fake.controller), writes);
    EXPECT_EQ(record.refill, (QStringList{"0 3E8 5", "1 7D0 6", "2 FFFF 7", "3 0 8"}));
    // An output module: one group of range codes, one "stand by....".
    EXPECT_EQ(record.statuses.count(QStringLiteral("Set all, stand by....")), 1);

    clearLogs();
    record.refill.clear();
    rig.s.IOLibVersionNum = 154;
    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok);
    EXPECT_TRUE(writesIn(fake.controller).isEmpty());
    EXPECT_TRUE(record.refill.isEmpty());
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetAIOffset 3 3 4")));
}

// A range pick is an edit apart from the state: Set All sends it, and the code read back
// replaces it; a run stopped before it sends anything leaves the pick an edit and the state as
// it was.
TEST_F(SetAllTcp, APickIsSentAndTheCodeReadBackReplacesIt)
{
    rig.session.CurrentSlot = 1;
    for (int ch = 0; ch < 16; ++ch)
        rig.s.SlotRec[1].RangeCode[std::size_t(ch)] = 0x08;
    rig.session.Edits.setRangeCode(1, 2, 0x0C, rig.s.ModuleName[1]);
    // A typed offset is an edit of the same kind; the page's box shows it.
    rig.session.Edits.setAiOffset(1, 5, 7, rig.s.ModuleName[1]);

    SetAllPage bad = pageOf(16);
    bad.offsetText[0] = QStringLiteral("x");
    EXPECT_EQ(setAll.SetAllTCP(bad), SetAll::End::Failed);
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
    EXPECT_EQ(rig.session.Edits.rangeCode(1, 2), 0x0C);
    EXPECT_EQ(rig.session.Edits.aiOffset(1, 5), 7);
    EXPECT_EQ(rig.s.SlotRec[1].RangeCode[2], 0x08);

    SetAllPage page = pageOf(16);
    page.offsetText[5] = QStringLiteral("7");
    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok);
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetRangeCode 1 2 C")));
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetRangeCode 1 3 8")));
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetAIOffset 1 5 7")));
    EXPECT_EQ(rig.s.SlotRec[1].RangeCode[2], 0x0C);
    EXPECT_EQ(rig.session.Edits.rangeCode(1, 2), std::nullopt);
    EXPECT_EQ(rig.session.Edits.aiOffset(1, 5), std::nullopt);
    EXPECT_FALSE(rig.session.Edits.hasSlot(1));
}

// A value typed beside a range picked in the same run means that value on the picked range: the
// run converts it with the range it writes (4.0 V typed with 0 to 5 V picked over -10 to +10 V
// held reaches the output as 4.0 V, not as the raw value of 4.0 V on the old range).
TEST_F(SetAllTcp, ATypedAoValueMeansItsValueOnTheRangePickedInTheSameRun)
{
    rig.session.CurrentSlot = 3;
    rig.session.ScaleChosen = app::DisplayScale::Value;
    SetAllPage page = pageOf(4, true);
    for (int ch = 0; ch < 4; ++ch) {
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x33;
        fake.console.consoleSlots[3].rangeCodes[std::size_t(ch)] = 0x33;
        rig.session.Edits.setRangeCode(3, ch, 0x34, rig.s.ModuleName[3]);
        page.aoPowerOnText[std::size_t(ch)] = QStringLiteral("4.0");
        page.aoSafeText[std::size_t(ch)] = QStringLiteral("1.0");
    }
    ASSERT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok) << rig.ctx.status.text().toStdString();
    const QList<Write> writes = writesIn(fake.controller);
    ASSERT_FALSE(writes.isEmpty());
    ASSERT_EQ(writes.first().address, 344);
    for (quint16 raw : writes.first().values)
        EXPECT_NEAR(catalogue::ConverBitDec2Value(state::Integer(raw), QStringLiteral("34")).toDouble(), 4.0, 0.01);
    EXPECT_EQ(rig.s.SlotRec[3].RangeCode[0], 0x34);
    EXPECT_NEAR(record.refill.value(0).section(u' ', 1, 1).toDouble(), 4.0, 0.01) << record.refill.join(u'|').toStdString();
}

// Picks belong to the module they were made on: once the slot holds another one (a Refresh or a
// Recover read it), Set All sends nothing of them and says why.
TEST_F(SetAllTcp, PicksMadeOnAnotherModuleAreNeverSentToTheNewOne)
{
    rig.session.CurrentSlot = 1;
    rig.session.Edits.setRangeCode(1, 0, 0x0C, QStringLiteral("34017"));
    ASSERT_NE(rig.s.ModuleName[1], QStringLiteral("34017"));
    EXPECT_EQ(setAll.SetAllTCP(pageOf(16)), SetAll::End::Failed);
    EXPECT_TRUE(fake.console.commandLog.isEmpty()) << fake.console.commandLog.join(u'|').toStdString();
    EXPECT_FALSE(rig.session.Edits.hasSlot(1));
    EXPECT_TRUE(rig.ctx.status.text().contains(QLatin1String("edits of slot 1 were made on another module")))
        << rig.ctx.status.text().toStdString();

    // The next run sends the page as the state shows it.
    EXPECT_EQ(setAll.SetAllTCP(pageOf(16)), SetAll::End::Ok);
    EXPECT_FALSE(fake.console.commandLog.contains(QStringLiteral("19!SetRangeCode 1 0 C")));
}

// A failed run names every value read back other than written, not only the first: a controller
// that answers every range set as taken but keeps its codes.
TEST_F(SetAllTcp, AFailedRunNamesEveryValueReadBackOtherThanWritten)
{
    rig.session.CurrentSlot = 3;
    for (int ch = 0; ch < 4; ++ch) {
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
        fake.console.consoleSlots[3].rangeCodes[std::size_t(ch)] = 0x32;
        rig.session.Edits.setRangeCode(3, ch, 0x33, rig.s.ModuleName[3]);
    }
    fake.console.addConsoleFault("SetRangeCode", fake::LinkFault{fake::LinkFault::Action::Answer, 0, 0, -1, {},
                                                                 QStringLiteral("0")});
    EXPECT_EQ(setAll.SetAllTCP(pageOf(4)), SetAll::End::Failed);
    const QString shown = rig.ctx.status.text();
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_TRUE(shown.contains(QStringLiteral("slot 3 channel %1 range code: the controller holds 32, not 33").arg(ch)))
            << ch << " " << shown.toStdString();
}

TEST_F(SetAllTcp, ModulesOffTheListReadNoOffsetsBackAndHiddenOffsetBoxesSendTheStoredOffset)
{
    for (int slot : {0, 1}) {
        clearLogs();
        rig.session.CurrentSlot = state::Integer(slot);
        const int rows = slot == 0 ? 8 : 16;
        SetAllPage page = pageOf(rows);
        if (slot == 0) {
            // The 3588 shows no offset boxes.
            page.offsetShown.fill(false);
            rig.s.AIOffset[0][3] = -7;
        }
        EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok) << slot;
        EXPECT_FALSE(fake.console.commandLog.join(u'|').contains(QLatin1String("GetAIOffset"))) << slot;
        EXPECT_EQ(fake.console.commandLog.filter(QStringLiteral("SetAIOffset")).size(), rows) << slot;
    }
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetAIOffset 1 15 16")));
}

// A run that fails after it sent anything reads back what the page shows before the error line:
// the range codes and offsets not confirmed, and the AO blocks (through the rebuild) once they
// were written; the AO boxes are refilled from what the state then holds.
TEST_F(SetAllTcp, ARunThatFailsEndsWithTheErrorLineAfterReadingBackWhatItTouched)
{
    rig.session.CurrentSlot = 3;
    for (int ch = 0; ch < 4; ++ch)
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
    const auto base = [] {
        SetAllPage page = pageOf(4, true);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            page.aoPowerOnText[ch] = QStringLiteral("1");
            page.aoSafeText[ch] = QStringLiteral("2");
        }
        return page;
    };
    using Console = QStringList;
    const Console rereadCodes{"19!getrangecode 3 0", "19!getrangecode 3 1", "19!getrangecode 3 2",
                              "19!getrangecode 3 3"};
    const struct
    {
        const char *label;
        std::function<void(SetAllPage &)> arrange;
        std::function<void(const Console &, const QList<Write> &)> check;
        bool sent = true; // false: stopped before anything went out
    } cases[] = {
        {"offset letters",
         [](SetAllPage &p) { p.offsetText[1] = QStringLiteral("abc"); },
         [](const Console &c, const QList<Write> &w) {
             EXPECT_TRUE(c.isEmpty());
             EXPECT_TRUE(w.isEmpty());
         },
         false},
        {"empty offset box", [](SetAllPage &p) { p.offsetText[0].clear(); },
         [](const Console &c, const QList<Write> &) { EXPECT_TRUE(c.isEmpty()); }, false},
        {"AO box letters", [](SetAllPage &p) { p.aoSafeText[2] = QStringLiteral("x"); },
         [](const Console &c, const QList<Write> &) { EXPECT_TRUE(c.isEmpty()); }, false},
        {"AO box outside 16 bits", [](SetAllPage &p) { p.aoPowerOnText[0] = QStringLiteral("40000"); },
         [](const Console &c, const QList<Write> &) { EXPECT_TRUE(c.isEmpty()); }, false},
        {"range code refused",
         [this](SetAllPage &) {
             fake.console.addConsoleFault("SetRangeCode", fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
         },
         [&](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(rigwell::testing::flowCommands(c, link.wsk3500()), Console{"19!SetRangeCode 3 0 32"} + rereadCodes + Console{"19!GetAIOffset 3"});
             EXPECT_TRUE(w.isEmpty());
         }},
        {"offset refused",
         [this](SetAllPage &) {
             fake.console.addConsoleFault("SetAIOffset", fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
         },
         [](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(c.mid(c.size() - 2), (Console{"19!SetAIOffset 3 0 1", "19!GetAIOffset 3"}));
             EXPECT_TRUE(w.isEmpty());
         }},
        {"unknown range code",
         [this](SetAllPage &) { rig.s.SlotRec[3].RangeCode[1] = -1; },
         [this](const Console &c, const QList<Write> &) {
             // Channel 1 is not written; every read-back still runs; then the run ends after
             // reading what it did not confirm.
             EXPECT_EQ(rigwell::testing::flowCommands(c, link.wsk3500()), (Console{"19!SetRangeCode 3 0 32", "19!SetRangeCode 3 2 32", "19!SetRangeCode 3 3 32",
                                   "19!getrangecode 3 0", "19!getrangecode 3 1", "19!getrangecode 3 2",
                                   "19!getrangecode 3 3", "19!getrangecode 3 1", "19!GetAIOffset 3"}));
         }},
        {"AO block refused",
         [this](SetAllPage &) { fake.controller.addException(16, 344, 4, 1); },
         [](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(c.last(), QStringLiteral("19!GetAIOffset 3"));
             EXPECT_EQ(w, (QList<Write>{{16, 344, {1, 1, 1, 1}}})); // no safe block, no coils
         },
         true},
        {"coil refused",
         [this](SetAllPage &) { fake.controller.addException(5, 319, 4, 1); },
         [](const Console &, const QList<Write> &w) { EXPECT_EQ(w.size(), 4); }, true},
        // A read-back that is refused or cut stores nothing itself; the read after the failure
        // brings the offsets the controller holds (written by this run).
        {"offset read-back refused",
         [this](SetAllPage &) {
             rig.s.AIOffset[3][1] = 55;
             fake.console.addConsoleFault("GetAIOffset", fake::LinkFault{fake::LinkFault::Action::MinusOne, 0, 0, 1});
         },
         [this](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(c.mid(c.size() - 2), (Console{"19!GetAIOffset 3", "19!GetAIOffset 3"}));
             EXPECT_TRUE(w.isEmpty());
             EXPECT_EQ(rig.s.AIOffset[3][1], 2);
         }},
        {"offset read-back cut inside the second field, also when asked again, said in the line",
         [this](SetAllPage &) {
             rig.s.AIOffset[3][0] = 44;
             rig.s.AIOffset[3][1] = 55;
             fake.console.addConsoleFault("GetAIOffset", fake::LinkFault{fake::LinkFault::Action::Short, 0, 8, 2});
         },
         [this](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(c.last(), QStringLiteral("19!GetAIOffset 3"));
             EXPECT_TRUE(w.isEmpty());
             EXPECT_EQ(rig.s.AIOffset[3][0], 1);
             EXPECT_EQ(rig.s.AIOffset[3][1], 2);
         }},
        {"reply never comes",
         [this](SetAllPage &) {
             rig.ctx.abort.setDefaultLimitMs(500);
             fake.console.addConsoleFault("GetAIOffset", fake::LinkFault{fake::LinkFault::Action::Silent, 0, 0, 1});
         },
         [this](const Console &c, const QList<Write> &w) {
             EXPECT_EQ(c.mid(c.size() - 2), (Console{"19!GetAIOffset 3", "19!GetAIOffset 3"}));
             EXPECT_TRUE(w.isEmpty());
             EXPECT_EQ(rig.s.AIOffset[3][1], 2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clearLogs();
        record.statuses.clear();
        record.refill.clear();
        for (int ch = 0; ch < 4; ++ch)
            rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
        SetAllPage page = base();
        c.arrange(page);
        EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Failed);
        EXPECT_TRUE(rig.ctx.status.text().startsWith(line("Set all error!!"))) << rig.ctx.status.text().toStdString();
        EXPECT_FALSE(record.statuses.contains(line("Set all ok!")));
        // A run that sent anything ends with the map built again, which reads the blocks back,
        // and its tables convert with the codes the controller holds.
        EXPECT_EQ(blocksReadIn(fake.controller), c.sent);
        for (const io_tables::IoTableRow &row : rig.tables.rows(io_tables::IoTable::AO)) {
            if (!c.sent || row.Slot != QLatin1String("3"))
                continue;
            const int held = rig.s.SlotRec[3].RangeCode[std::size_t(row.Channel.toInt())].valueOr(-1);
            EXPECT_TRUE(row.Comment.startsWith(QStringLiteral("[%1]").arg(held, 2, 16, QLatin1Char('0')).toUpper()))
                << row.Channel.toStdString() << " " << row.Comment.toStdString();
        }
        // After anything was sent, the boxes show what the state holds again.
        EXPECT_EQ(record.refill.isEmpty(), !c.sent);
        // The range codes picked are requests: after the failure the state holds the module's.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(rig.s.SlotRec[3].RangeCode[std::size_t(ch)], c.sent ? fake.console.consoleSlots[3].rangeCodes[std::size_t(ch)] : 0x32) << ch;
        c.check(fake.console.commandLog, writesIn(fake.controller));
        fake.console.clearFaults();
        fake.controller.clearFaults();
    }
}

// The controller took the range codes, then its replies stopped: the values the run touched and
// could not read back are unknown, named by the line and by every save's refusal, and the next
// Set All does not send them as the controller's; a whole read makes them known again.
TEST_F(SetAllTcp, ARunCutAfterItsWritesLeavesTheTouchedValuesUnknownAndUnsaved)
{
    rig.session.CurrentSlot = 3;
    rig.ctx.abort.setDefaultLimitMs(300);
    for (int ch = 0; ch < 4; ++ch)
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
    fake.console.addConsoleFault("getrangecode", fake::LinkFault{fake::LinkFault::Action::Silent});
    const SetAllPage page = pageOf(4);
    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Failed);
    const QStringList touched{"slot 3 channel 0 range code", "slot 3 channel 1 range code",
                              "slot 3 channel 2 range code", "slot 3 channel 3 range code"};
    EXPECT_EQ(rig.s.lostNames(), touched);
    EXPECT_FALSE(rig.s.rangeCode(3, 0).known());
    const QString refusal = state::unreadRefusal(rig.s);
    for (const QString &name : touched)
        EXPECT_TRUE(refusal.contains(name)) << refusal.toStdString();
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("not read back"))) << rig.ctx.status.text().toStdString();
    EXPECT_FALSE(rig.ctx.status.text().contains(QStringLiteral("not taken"))) << rig.ctx.status.text().toStdString();

    // Unknown codes are not sent back as the controller's: only codes the user picks go out, and
    // their read-back makes them known again.
    fake.console.clearFaults();
    for (int ch = 0; ch < 4; ++ch)
        rig.session.Edits.setRangeCode(3, ch, 0x32, rig.s.ModuleName[3]);
    EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Ok) << rig.ctx.status.text().toStdString();
    EXPECT_FALSE(rig.s.anyLost()) << rig.s.lostNames().join(u'|').toStdString();
}

// A value the run would send as the controller's (the AI entries of a mixed module's AO block, a
// hidden offset box, a range code the user did not pick) that the controller did not report is
// never sent: nothing goes out.
TEST_F(SetAllTcp, AValueNotKnownIsNeverSentAsTheControllers)
{
    const struct
    {
        const char *what;
        state::ValueId unknown;
        int slot;
        bool hideOffsets;
    } cases[] = {
        {"mixed module's AO power-on values", {state::ValueKind::AOPowerOn, 2}, 2, false},
        {"hidden offset boxes", {state::ValueKind::AIOffsets, 3}, 3, true},
        {"range code without a pick", {state::ValueKind::RangeCode, 3, 1}, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearLogs();
        rig.session.CurrentSlot = c.slot;
        rigwell::testing::writable(rig.ctx).lose(c.unknown);
        SetAllPage page = pageOf(c.slot == 2 ? 8 : 4, true);
        for (std::size_t ch = 0; ch < page.aoPowerOnText.size(); ++ch) {
            page.aoPowerOnText[ch] = QStringLiteral("1");
            page.aoSafeText[ch] = QStringLiteral("2");
        }
        if (c.hideOffsets)
            page.offsetShown.fill(false);
        EXPECT_EQ(setAll.SetAllTCP(page), SetAll::End::Failed);
        EXPECT_TRUE(fake.console.commandLog.isEmpty()) << fake.console.commandLog.join(u'|').toStdString();
        EXPECT_TRUE(writesIn(fake.controller).isEmpty());
        EXPECT_TRUE(rig.ctx.status.text().contains(c.unknown.name() + QStringLiteral(" not known")))
            << rig.ctx.status.text().toStdString();
        rigwell::testing::writable(rig.ctx).Unknown.clear();
    }
}

// A read-out cut part-way left the page's values unread (the offsets of slots it never reached
// look like 0, the map may be empty): Set All sends nothing and says so, never "Set all ok!".
TEST_F(SetAllTcp, ARunAfterAReadOutCutPartWaySendsNothing)
{
    clearLogs();
    rig.session.CurrentSlot = 3;
    rigwell::testing::writable(rig.ctx).Unread << QStringLiteral("everything from \"19!GetAIOffset 0\" on");
    EXPECT_EQ(setAll.SetAllTCP(pageOf(4, true)), SetAll::End::Failed);
    EXPECT_TRUE(fake.console.commandLog.isEmpty()) << fake.console.commandLog.join(u'|').toStdString();
    EXPECT_TRUE(writesIn(fake.controller).isEmpty());
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("read-out ended part-way")))
        << rig.ctx.status.text().toStdString();
}

// A controller that answers "FFFF" (no code) for a channel: the line names the code as the
// settings file saves it.
TEST_F(SetAllTcp, AnUnknownRangeCodeReadBackIsNamedAsTheFileSavesIt)
{
    rig.session.CurrentSlot = 3;
    for (int ch = 0; ch < 4; ++ch)
        rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
    fake.console.setReply(QStringLiteral("19!getrangecode 3 1"), QStringLiteral("FFFF"));
    EXPECT_EQ(setAll.SetAllTCP(pageOf(4)), SetAll::End::Failed);
    EXPECT_EQ(rig.s.SlotRec[3].RangeCode[1], -1);
    const QString saved = files::twoHexDigits(rig.s.SlotRec[3].RangeCode[1].valueOr(0));
    EXPECT_TRUE(rig.ctx.status.text().contains(
        QStringLiteral("slot 3 channel 1 range code: the controller holds %1, not 32").arg(saved)))
        << rig.ctx.status.text().toStdString();
}

TEST_F(SetAllTcp, ConsoleNotConnectedSendsNothingAndLeavesTheStatus)
{
    link.cmdDisconnect_Click();
    clearLogs();
    rig.ctx.status.setText(QStringLiteral("before"));
    EXPECT_EQ(setAll.SetAllTCP(pageOf(4, true)), SetAll::End::NotConnected);
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("before"));
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
}

namespace {

// Set All on the serial controller through the fake's mailbox over a pty pair.
class SetAllSerial : public ::testing::Test
{
protected:
    const QStringList kModels{"34017", "", "3526"};

    struct PauseRequest
    {
        int ms;
        qsizetype mailboxBlocks; // blocks the fake had seen when the pause was asked for
        bool operator==(const PauseRequest &) const = default;
    };

    void SetUp() override
    {
        ASSERT_TRUE(serial.start({.models = kModels, .units = {kStation}, .versions = fake::FakeVersions{166, 155},
                                  .timeoutMs = 8000}))
            << serial.errorString().toStdString();
        rig.session.ControllerType = state::kTypeSlotController;
        rig.session.MBRTUMode = true;
        rig.session.Online = 1;
        rig.s.IOLibVersionNum = 155;
        rig.session.CommunicationMode = state::kModeOnlineCom;
        rig.setSlots(kModels);
        rig.mapping.RebuildAddressMapping();
        ASSERT_EQ(rig.s.AICount[0], 8);
        setAll.setPause([this](int ms) {
            pauses << PauseRequest{ms, fakeMailbox.log().size()};
            return true;
        });
        fakeMailbox.clearLog();
        controller.clearRequestLog();
    }
    void TearDown() override { serial.stop(); }

    QString line(const QString &text) const { return rig.ctx.platform.clock.timeOfDayText() + text; }

    MappingRig rig;
    SerialRig serial{rig.ctx, rig.serial};
    fake::FakeControllerState &controller = serial.fake.controller;
    fake::FakeMailbox &fakeMailbox = serial.fake.mailbox;
    link_ethernet::ConsoleClient consoleClient{rig.ctx.abort};
    monitor::OutputWrites outputs{rig.ctx, rig.tables};
    SetAll setAll{rig.ctx, consoleClient, serial.link.mailbox(), outputs, rig.mapping};
    RunRecord record{rig.ctx, setAll};
    QList<PauseRequest> pauses;
};

} // namespace

TEST_F(SetAllSerial, InputModuleSendsTheMailboxCommandsInOrderWithAPauseBeforeEachRangeWrite)
{
    rig.session.CurrentSlot = 0;
    for (int ch = 0; ch < 8; ++ch)
        rig.s.SlotRec[0].RangeCode[std::size_t(ch)] = state::Integer(ch == 3 ? 0 : 0x08);
    SetAllPage page = pageOf(8);
    page.offsetText[2] = QStringLiteral("-2.5"); // halves to the even neighbour

    EXPECT_EQ(setAll.SetAllMBRTU(page), SetAll::End::Ok);

    QList<QPair<quint16, QList<quint16>>> expected;
    QList<PauseRequest> expectedPauses;
    for (quint16 ch = 0; ch < 8; ++ch) {
        expectedPauses << PauseRequest{SetAll::kSerialRangePauseMs, expected.size()};
        // A stored 00 is shown as the 34017's default 08: Set All sends what the page shows.
        expected.append({7, {0, ch, 8}});
    }
    for (quint16 ch = 0; ch < 8; ++ch)
        expected.append({6, {0, ch}});
    for (quint16 ch = 0; ch < 8; ++ch)
        expected.append({20, {0, ch, quint16(ch == 2 ? -2 : ch + 1)}});
    expected.append({21, {0}});
    QList<QPair<quint16, QList<quint16>>> sent;
    for (const fake::MailboxLogEntry &e : fakeMailbox.log()) {
        EXPECT_TRUE(e.executed);
        sent.append({e.command, e.data});
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(pauses, expectedPauses);
    EXPECT_EQ(rig.s.SlotRec[0].RangeCode[3], 8);
    EXPECT_EQ(rig.s.AIOffset[0][2], -2);
    EXPECT_TRUE(writesIn(controller).isEmpty()); // no AO boxes on an input module
    EXPECT_EQ(rig.ctx.status.text(), line("Set all ok!"));
}

TEST_F(SetAllSerial, MixedModuleWritesItsOutputsAsOnEthernetAndPausesOnlyBeforeInputRangeWrites)
{
    rig.session.CurrentSlot = 2;
    for (int ch = 0; ch < 8; ++ch)
        rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x08 : 0x30);
    SetAllPage page = pageOf(8);
    page.aoPowerOnText[6] = "7";
    page.aoPowerOnText[7] = "8";
    page.aoSafeText[6] = "9";
    page.aoSafeText[7] = "10";

    EXPECT_EQ(setAll.SetAllMBRTU(page), SetAll::End::Ok);
    EXPECT_EQ(pauses.size(), 6);
    const QList<Write> writes{
        {16, 336, {0, 0, 0, 0, 0, 0, 7, 8}},
        {16, 400, {0, 0, 0, 0, 0, 0, 9, 10}},
        {5, 318, {1}},
        {5, 319, {1}},
    };
    EXPECT_EQ(writesIn(controller), writes);
    EXPECT_EQ(record.refill, (QStringList{"6 7 9", "7 8 10"}));
    EXPECT_EQ(rig.ctx.status.text(), line("Set all ok!"));
}

TEST_F(SetAllSerial, AnOffsetThatIsNoNumberStopsTheRunBeforeAnythingIsSent)
{
    rig.session.CurrentSlot = 0;
    rig.s.SlotRec[0].RangeCode.fill(0x08);
    SetAllPage page = pageOf(8);
    page.offsetText[5] = QStringLiteral("abc");
    EXPECT_EQ(setAll.SetAllMBRTU(page), SetAll::End::Failed);
    EXPECT_EQ(rig.ctx.status.text(),
              line("Set all error!! the offset \"abc\" of row 5 is not a whole number from -32768 to 32767"));
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_FALSE(blocksReadIn(controller));
}

TEST_F(SetAllSerial, ARefusedOutputBlockEndsTheRunWithTheErrorLine)
{
    rig.session.CurrentSlot = 2;
    for (int ch = 0; ch < 8; ++ch)
        rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x08 : 0x30);
    SetAllPage page = pageOf(8);
    for (std::size_t ch : {6u, 7u}) {
        page.aoPowerOnText[ch] = "1";
        page.aoSafeText[ch] = "2";
    }
    controller.addException(16, 336, 4, 1);
    EXPECT_EQ(setAll.SetAllMBRTU(page), SetAll::End::Failed);
    EXPECT_EQ(rig.ctx.status.text(), line("Set all error!! the write of slot 2's AO power-on block was refused (exception 4)"));
    EXPECT_EQ(writesIn(controller), (QList<Write>{{16, 336, {0, 0, 0, 0, 0, 0, 1, 1}}}));
    // The blocks are read back and the boxes show what the controller holds.
    EXPECT_TRUE(blocksReadIn(controller));
    EXPECT_EQ(record.refill, (QStringList{"6 0 0", "7 0 0"}));
    EXPECT_TRUE(rig.ctx.mbRTU.IsLinkOpen()); // a refused write is no reason to close the link
    EXPECT_TRUE(rig.fixture.prompter.messageTexts().isEmpty());
}

namespace {

// One fault on one Modbus write of the AO step: refused (exceptions 04 and 06), the reply lost
// after the write was served (a cut reply), the request lost (silence). A lost reply to a block
// is judged by the read-back that follows; a store coil's effect cannot be read. Never "not
// taken" for a lost reply, "refused" only for an exception answer.
struct AoWriteFault
{
    const char *what;
    std::function<void(fake::FakeControllerState &)> fault;
    SetAll::End end;
    const char *line; // the status line after its time
};

} // namespace

TEST_F(SetAllTcp, EachAoWriteEndsConfirmedRefusedOrUnknownAndSaysWhich)
{
    rig.ctx.Modbus.TimeoutMs = 400;
    rig.session.CurrentSlot = 3;
    // Slot 3: power-on block at 344, safe block at 408, store coils 318 and 319.
    const AoWriteFault faults[] = {
        {"power-on block refused (04)", [](fake::FakeControllerState &c) { c.addException(16, 344, 4, 1); },
         SetAll::End::Failed, "Set all error!! the write of slot 3's AO power-on block was refused (exception 4)"},
        {"store coil 319 refused (06)", [](fake::FakeControllerState &c) { c.addException(5, 319, 6, 1); },
         SetAll::End::Failed, "Set all error!! the write of store coil 319 was refused (exception 6)"},
        {"safe block taken, its reply cut", [](fake::FakeControllerState &c) { c.addCut(16, 408, 2, 1); },
         SetAll::End::Ok, "Set all ok!"},
        {"power-on block lost", [](fake::FakeControllerState &c) { c.addSilence(16, 344, 1); }, SetAll::End::Failed,
         "Set all error!! no reply to the write of slot 3's AO power-on block; slot 3 channel 0 AO power-on value: "
         "the controller holds 0, not 1; also not as written: slot 3 channel 1 AO power-on value: the controller "
         "holds 0, not 1; slot 3 channel 2 AO power-on value: the controller holds 0, not 1; slot 3 channel 3 AO "
         "power-on value: the controller holds 0, not 1"},
        {"store coil 318 lost", [](fake::FakeControllerState &c) { c.addSilence(5, 318, 1); }, SetAll::End::Failed,
         "Set all error!! no reply to the write of store coil 318, which cannot be read back: whether it was taken "
         "is not known"},
    };
    for (const AoWriteFault &f : faults) {
        SCOPED_TRACE(f.what);
        for (int ch = 0; ch < 4; ++ch) {
            rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = 0x32;
            fake.controller.setHoldingRegister(344 + ch, 0);
            fake.controller.setHoldingRegister(408 + ch, 0);
        }
        SetAllPage page = pageOf(4, true);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            page.aoPowerOnText[ch] = QStringLiteral("1");
            page.aoSafeText[ch] = QStringLiteral("2");
        }
        fake.controller.clearFaults();
        f.fault(fake.controller);
        EXPECT_EQ(setAll.SetAllTCP(page), f.end);
        EXPECT_EQ(rig.ctx.status.text(), line(QLatin1String(f.line)));
        // The state holds what the blocks hold, known.
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(rig.s.AOPowerOnValue[3][std::size_t(ch)], int(fake.controller.holdingRegister(344 + ch))) << ch;
            EXPECT_EQ(rig.s.AOSafeValue[3][std::size_t(ch)], int(fake.controller.holdingRegister(408 + ch))) << ch;
        }
        EXPECT_TRUE(rig.s.aoValue(false, 3, 0).known());
        EXPECT_TRUE(rig.s.aoValue(true, 3, 0).known());
    }
}

TEST_F(SetAllSerial, EachAoWriteEndsConfirmedRefusedOrUnknownAndSaysWhich)
{
    rig.ctx.mbRTU.TimeoutMs = 400;
    rig.session.CurrentSlot = 2;
    // Slot 2 (mixed, AO channels 6 and 7): power-on block at 336, safe block at 400.
    const AoWriteFault faults[] = {
        {"power-on block refused (06)", [](fake::FakeControllerState &c) { c.addException(16, 336, 6, 1); },
         SetAll::End::Failed, "Set all error!! the write of slot 2's AO power-on block was refused (exception 6)"},
        {"store coil 319 refused (04)", [](fake::FakeControllerState &c) { c.addException(5, 319, 4, 1); },
         SetAll::End::Failed, "Set all error!! the write of store coil 319 was refused (exception 4)"},
        {"safe block taken, its reply cut", [](fake::FakeControllerState &c) { c.addCut(16, 400, 2, 1); },
         SetAll::End::Ok, "Set all ok!"},
        {"power-on block lost", [](fake::FakeControllerState &c) { c.addSilence(16, 336, 1); }, SetAll::End::Failed,
         "Set all error!! no reply to the write of slot 2's AO power-on block; slot 2 channel 6 AO power-on value: "
         "the controller holds 0, not 1; also not as written: slot 2 channel 7 AO power-on value: the controller "
         "holds 0, not 1"},
        {"store coil 318 lost", [](fake::FakeControllerState &c) { c.addSilence(5, 318, 1); }, SetAll::End::Failed,
         "Set all error!! no reply to the write of store coil 318, which cannot be read back: whether it was taken "
         "is not known"},
    };
    for (const AoWriteFault &f : faults) {
        SCOPED_TRACE(f.what);
        for (int ch = 0; ch < 8; ++ch) {
            rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x08 : 0x30);
            controller.setHoldingRegister(336 + ch, 0);
            controller.setHoldingRegister(400 + ch, 0);
        }
        SetAllPage page = pageOf(8);
        for (std::size_t ch : {6u, 7u}) {
            page.aoPowerOnText[ch] = "1";
            page.aoSafeText[ch] = "2";
        }
        controller.clearFaults();
        f.fault(controller);
        EXPECT_EQ(setAll.SetAllMBRTU(page), f.end);
        EXPECT_EQ(rig.ctx.status.text(), line(QLatin1String(f.line)));
        for (int ch = 6; ch < 8; ++ch) {
            EXPECT_EQ(rig.s.AOPowerOnValue[2][std::size_t(ch)], int(controller.holdingRegister(336 + ch))) << ch;
            EXPECT_EQ(rig.s.AOSafeValue[2][std::size_t(ch)], int(controller.holdingRegister(400 + ch))) << ch;
        }
        EXPECT_TRUE(rig.s.aoValue(false, 2, 6).known());
        ASSERT_TRUE(rig.ctx.mbRTU.IsLinkOpen()); // a write's fault is no reason to close the link
    }
}

namespace {

// A mailbox command that fails after its attempts closes the link, so nothing reads the value
// back: refused only for an exception answer, else no reply, and the value is unknown.
struct MailboxFault
{
    const char *what;
    std::function<void(fake::FakeControllerState &)> fault;
    const char *line;
};

class SetAllSerialMailboxFault : public SetAllSerial, public ::testing::WithParamInterface<MailboxFault>
{
};

const MailboxFault kMailboxFaults[] = {
    {"refused (04)", [](fake::FakeControllerState &c) { c.addException(16, 1000, 4); },
     "Set all error!! the range code command of slot 0 channel 0 was refused (exception 4)"},
    {"taken, every reply cut", [](fake::FakeControllerState &c) { c.addCut(16, 1000, 2); },
     "Set all error!! no reply to the range code command of slot 0 channel 0"},
    {"lost", [](fake::FakeControllerState &c) { c.addSilence(16, 1000); },
     "Set all error!! no reply to the range code command of slot 0 channel 0"},
};

} // namespace

TEST_P(SetAllSerialMailboxFault, SaysWhatTheCommandsEndWasAndLeavesTheValueUnknown)
{
    const MailboxFault &f = GetParam();
    rig.ctx.mbRTU.TimeoutMs = 400;
    rig.session.CurrentSlot = 0;
    for (int ch = 0; ch < 8; ++ch)
        rig.s.SlotRec[0].RangeCode[std::size_t(ch)] = 0x08;
    f.fault(controller);
    EXPECT_EQ(setAll.SetAllMBRTU(pageOf(8)), SetAll::End::Failed);
    const QString text = rig.ctx.status.text();
    EXPECT_TRUE(text.startsWith(line(QLatin1String(f.line)) + u';')) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("not read back, may differ from the controller: slot 0 channel 0 range code")))
        << text.toStdString();
    EXPECT_FALSE(rig.s.rangeCode(0, 0).known());
}

INSTANTIATE_TEST_SUITE_P(Faults, SetAllSerialMailboxFault, ::testing::ValuesIn(kMailboxFaults));
