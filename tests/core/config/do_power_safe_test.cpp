// DO power-on and safe values written to the fake controller over Modbus TCP and over the serial
// link (RTU on a socat pty pair), then read back by the rebuild.
#include "support/writable_state.h"
#include "core/app/controller_events.h"
#include "core/config/do_power_safe.h"
#include "core/link_serial/serial_link.h"
#include "core/monitor/output_writes.h"
#include "read_back_rig.h"
#include "core/files/settings_file_format.h"
#include "support/saved_settings.h"
#include "support/serial_rig.h"

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "support/test_address.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using config::DOBoxes;
using config::DOSetEnd;

namespace {

constexpr int kUnit = 3;
constexpr int kWriteCoils = 15;
constexpr int kWriteCoil = 5;
constexpr int kReadCoils = 1;
const QString kOk = QStringLiteral("03:04:05 Set OK!");
const QString kError = QStringLiteral("03:04:05 Set DO power-on/safe error!");

// A 3552 (8 DI), a 3550 split 6 DI / 10 DO, four empty slots and a 34041 (32 DO) in slot 7.
QStringList models()
{
    return {QStringLiteral("3552"), QStringLiteral("3550"), QString(), QString(),
            QString(),              QString(),              QString(), QStringLiteral("34041")};
}
constexpr quint16 kSplit6 = 0x3F;

DOBoxes pattern()
{
    DOBoxes b;
    for (int i = 0; i < DOBoxes::kBoxes; ++i) {
        b.powerOn[std::size_t(i)] = i % 3 == 0;
        b.safe[std::size_t(i)] = i % 2 == 1;
    }
    return b;
}

// Writes of coils from the fixed blocks on, and reads of the power-on block (the rebuild).
std::vector<LoggedRequest> doRequests(const fake::FakeControllerState &controller)
{
    std::vector<LoggedRequest> out;
    for (const fake::RequestLogEntry &e : controller.requestLog()) {
        if (e.unit != kUnit || e.address < 316 || e.address >= 832)
            continue;
        if (e.function == kWriteCoils || e.function == kWriteCoil || (e.function == kReadCoils && e.address == 320))
            out.push_back({e.function, e.address, e.quantity});
    }
    return out;
}

// The layout both sides agree on, the 3550 split and the counts of the state.
void setUp(MappingRig &rig, fake::FakeControllerState &controller)
{
    controller.setUnitId(kUnit);
    controller.setVersions({166, 162});
    std::vector<fake::FakeSlot> slotList;
    for (const QString &m : models())
        slotList.push_back({m});
    slotList[1].dioMask = kSplit6;
    ASSERT_TRUE(controller.setSlots(slotList));
    rig.setSlots(models());
    rig.s.DIOConfig[1] = kSplit6;
}

struct Case
{
    const char *what;
    int slot;
    const char *model;
    int first;      // first DO box that feeds coil 0
    int count;
};
const Case kCases[] = {
    {"32 DO in slot 7", 7, "34041", 0, 32},
    {"3550 split 6/10", 1, "3550", 6, 10},
};

// The writes a slot's Set makes, then the rebuild's read of the power-on block.
std::vector<LoggedRequest> expectedWrites(const Case &c)
{
    return {{kWriteCoils, 320 + 32 * c.slot, c.count},
            {kWriteCoil, 316, 1},
            {kWriteCoils, 576 + 32 * c.slot, c.count},
            {kWriteCoil, 317, 1},
            {kReadCoils, 320, 256}};
}

void expectStored(const fake::FakeControllerState &controller, const state::ControllerState &s, const Case &c,
                  const DOBoxes &boxes)
{
    for (int i = 0; i < c.count; ++i) {
        const bool on = boxes.powerOn[std::size_t(c.first + i)];
        const bool safe = boxes.safe[std::size_t(c.first + i)];
        EXPECT_EQ(controller.coil(320 + 32 * c.slot + i), on) << c.what << " power-on " << i;
        EXPECT_EQ(controller.coil(576 + 32 * c.slot + i), safe) << c.what << " safe " << i;
        EXPECT_EQ(s.DOPowerOnValue[std::size_t(c.slot)][std::size_t(i)], on ? 1 : 0) << c.what << " read back " << i;
        EXPECT_EQ(s.DOSafeValue[std::size_t(c.slot)][std::size_t(i)], safe ? 1 : 0) << c.what << " read back " << i;
    }
    EXPECT_TRUE(controller.coil(316));
    EXPECT_TRUE(controller.coil(317));
}

// One scripted fault on one command of the Set, on both links: refused (exceptions 04 and 06),
// the reply lost after the write was served (a cut reply), the request lost (silence). Slot 7
// (34041): power-on block at 544, safe block at 800, store coils 316 and 317. A lost reply to a
// block is judged by the read-back; a store coil's effect cannot be read, so a lost reply to it
// leaves unknown whether the module stored the blocks. Never "not taken" for a lost reply.
struct DOFault
{
    const char *what;
    std::function<void(fake::FakeControllerState &)> fault;
    DOSetEnd end;
    const char *line; // the end of the status line after its time
};
const DOFault kDOFaults[] = {
    {"refused power-on block (04)", [](fake::FakeControllerState &c) { c.addException(kWriteCoils, 544, 4, 1); },
     DOSetEnd::Failed, " Set DO power-on/safe error! the write of slot 7's DO power-on block was refused (exception 4)"},
    {"refused store coil 317 (06)", [](fake::FakeControllerState &c) { c.addException(kWriteCoil, 317, 6, 1); },
     DOSetEnd::Failed, " Set DO power-on/safe error! the write of store coil 317 was refused (exception 6)"},
    {"safe block taken, its reply cut", [](fake::FakeControllerState &c) { c.addCut(kWriteCoils, 800, 2, 1); },
     DOSetEnd::Written, " Set OK!"},
    {"power-on block lost", [](fake::FakeControllerState &c) { c.addSilence(kWriteCoils, 544, 1); },
     DOSetEnd::Failed,
     " Set DO power-on/safe error! no reply to the write of slot 7's DO power-on block; slot 7 channel 0 DO "
     "power-on value: the controller holds 1, not 0"},
    {"store coil 316 lost", [](fake::FakeControllerState &c) { c.addSilence(kWriteCoil, 316, 1); },
     DOSetEnd::Failed,
     " Set DO power-on/safe error! no reply to the write of store coil 316, which cannot be read back: whether it "
     "was taken is not known"},
};

DOBoxes inverted(const DOBoxes &boxes)
{
    DOBoxes out;
    for (int i = 0; i < DOBoxes::kBoxes; ++i) {
        out.powerOn[std::size_t(i)] = !boxes.powerOn[std::size_t(i)];
        out.safe[std::size_t(i)] = !boxes.safe[std::size_t(i)];
    }
    return out;
}

// After a confirmed Set of pattern(), each faulted Set of other values ends as its fault says,
// with its line, and holds, in the state the page shows and in the next settings file, what the
// coils hold: a block written before the fault is read back, not forgotten.
void runDOFaults(MappingRig &rig, fake::FakeControllerState &controller, config::DOPowerSafe &dos,
                 const std::function<bool()> &linkUsable)
{
    using files::settings_key::numbered;
    rig.session.CurrentSlot = 7;
    const DOBoxes confirmed = pattern();
    for (const DOFault &f : kDOFaults) {
        SCOPED_TRACE(f.what);
        controller.clearFaults();
        ASSERT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), confirmed), DOSetEnd::Written);
        f.fault(controller);
        rig.ctx.status.clear();
        EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), inverted(confirmed)), f.end);
        EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("03:04:05") + QLatin1String(f.line));
        const SavedSettings saved = saveSettingsNow(rig.ctx, rig.fixture.programFolder());
        ASSERT_TRUE(saved.saved) << saved.error.toStdString();
        for (int ch = 0; ch < 32; ++ch) {
            const int on = controller.coil(544 + ch) ? 1 : 0;
            const int safe = controller.coil(800 + ch) ? 1 : 0;
            EXPECT_EQ(rig.s.DOPowerOnValue[7][std::size_t(ch)], on) << ch;
            EXPECT_EQ(rig.s.DOSafeValue[7][std::size_t(ch)], safe) << ch;
            EXPECT_EQ(saved.key(QStringLiteral("Slot7"), numbered("DO_PowerONValue_", ch)), QString::number(on)) << ch;
            EXPECT_EQ(saved.key(QStringLiteral("Slot7"), numbered("DO_SafeValue_", ch)), QString::number(safe)) << ch;
        }
        ASSERT_TRUE(linkUsable());
    }
}

class DOSetTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        setUp(rig, controller);
        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        rig.tcp.setConsoleConnected(true);
        rig.session.CommunicationMode = state::kModeOnlineEthernet;
        rig.mapping.RebuildAddressMapping(); // counts and the open link
        rig.ctx.status.clear();
        controller.clearRequestLog();
    }

    void TearDown() override
    {
        rig.ctx.Modbus.CloseLink();
        QCoreApplication::processEvents();
    }

    MappingRig rig;
    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
    monitor::OutputWrites writes{rig.ctx, rig.tables};
    link_serial::SerialLink serialLink{rig.ctx, rig.serial};
    config::DOPowerSafe dos{rig.ctx, writes, serialLink.mailbox()};
};

} // namespace

TEST(DOCoilBlocks, BoxesFeedTheSlotsCoils)
{
    DOBoxes boxes;
    boxes.powerOn[6] = true;
    boxes.safe[15] = true;
    const config::DOCoilBlocks split = config::doCoilBlocks(1, QStringLiteral("3550"), 6, 10, boxes);
    EXPECT_EQ(split.powerOnFirst, 352);
    EXPECT_EQ(split.safeFirst, 608);
    ASSERT_EQ(split.powerOn.size(), 10);
    EXPECT_TRUE(split.powerOn[0]);
    EXPECT_TRUE(split.safe[9]);
    // A split of 0 inputs: 16 coils from boxes 0 to 15; any other model starts at box 0.
    EXPECT_EQ(config::doCoilBlocks(1, QStringLiteral("3550"), 0, 16, boxes).powerOn.size(), 16);
    EXPECT_TRUE(config::doCoilBlocks(0, QStringLiteral("3550A"), 6, 10, boxes).powerOn[6]);
    // Boxes beyond the 32 are never read.
    EXPECT_EQ(config::doCoilBlocks(0, QStringLiteral("3550"), 30, 10, boxes).powerOn.size(), 2);
}

TEST_F(DOSetTcp, WritesBothBlocksAndStoreCoilsThenReadsThemBack)
{
    const DOBoxes boxes = pattern();
    for (const Case &c : kCases) {
        controller.clearRequestLog();
        controller.setCoil(316, false);
        controller.setCoil(317, false);
        rig.session.CurrentSlot = state::Integer(c.slot);
        EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QLatin1String(c.model), boxes), DOSetEnd::Written) << c.what;
        EXPECT_EQ(doRequests(controller), expectedWrites(c)) << c.what;
        expectStored(controller, rig.s, c, boxes);
        EXPECT_EQ(rig.ctx.status.text(), kOk) << c.what;
    }
}

// A box the page shows unknown (a value the controller did not report, not clicked since) is not
// the user's: the Set refuses naming it and writes no coil.
TEST_F(DOSetTcp, ABoxShownUnknownIsNotSent)
{
    rig.session.CurrentSlot = 7;
    DOBoxes boxes = pattern();
    boxes.safeUnknown[4] = true;
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), boxes), DOSetEnd::Failed);
    EXPECT_TRUE(doRequests(controller).empty());
    EXPECT_TRUE(rig.ctx.status.text().endsWith(kError + QStringLiteral(" the safe value of box 4 is not known: tick or clear it first")))
        << rig.ctx.status.text().toStdString();
}

// The ticks the page kept as edits end with the Set's read-back, whatever its end; a range pick
// of the slot is not the Set's to end. Off line nothing is sent and the ticks stay for a save.
TEST_F(DOSetTcp, TheSetsReadBackEndsTheSlotsDoEdits)
{
    rig.session.CurrentSlot = 7;
    QList<int> ended;
    QObject::connect(&rig.ctx.events, &app::ControllerEvents::rangeEditsEnded, [&](int slot) { ended << slot; });
    const struct
    {
        const char *what;
        bool refused, offLine;
        DOSetEnd end;
        bool kept;
    } cases[] = {{"confirmed", false, false, DOSetEnd::Written, false},
                 {"refused", true, false, DOSetEnd::Failed, false},
                 {"off line", false, true, DOSetEnd::NotSent, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearFaults();
        if (c.refused)
            controller.addException(kWriteCoils, 800, 4, 1);
        rig.session.CommunicationMode = c.offLine ? state::kModeOffline : state::kModeOnlineEthernet;
        ended.clear();
        rig.session.Edits.clear();
        rig.session.Edits.setOutput(state::OutputEdit::DOSafe, 7, 3, 1, QStringLiteral("34041"));
        rig.session.Edits.setRangeCode(7, 0, 0x40, QStringLiteral("34041"));
        EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), c.end);
        EXPECT_EQ(rig.session.Edits.output(state::OutputEdit::DOSafe, 7, 3).has_value(), c.kept);
        EXPECT_EQ(rig.session.Edits.rangeCode(7, 0), 0x40);
        EXPECT_EQ(std::vector<int>(ended.begin(), ended.end()), c.kept ? std::vector<int>{} : std::vector<int>{7});
    }
}

TEST_F(DOSetTcp, RefusedBlockEndsWithTheErrorLineAndNothingMore)
{
    rig.session.CurrentSlot = 7;
    controller.addException(kWriteCoils, 800, 4, 1); // the safe block
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), DOSetEnd::Failed);
    // Nothing more is written; the blocks are read back so the state holds what the coils hold.
    const std::vector<LoggedRequest> requests = doRequests(controller);
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<LoggedRequest>(requests.begin(), requests.begin() + 3),
              (std::vector<LoggedRequest>{{kWriteCoils, 544, 32}, {kWriteCoil, 316, 1}, {kWriteCoils, 800, 32}}));
    for (auto it = requests.begin() + 3; it != requests.end(); ++it)
        EXPECT_EQ(it->function, 1) << *it;
    for (int ch = 0; ch < 32; ++ch)
        EXPECT_EQ(rig.s.DOPowerOnValue[7][std::size_t(ch)], controller.coil(544 + ch) ? 1 : 0) << ch;
    EXPECT_TRUE(rig.ctx.status.text().startsWith(kError + u' ')) << rig.ctx.status.text().toStdString();
}

// The coils are written; every read of the power-on block is refused. The line names no value
// the controller did not report and says what was not read back; the values confirmed before are
// unknown now (lost), so a save never writes the old values as the controller's.
TEST_F(DOSetTcp, ABlockThatCannotBeReadBackIsSaidNeverCompared)
{
    rig.ctx.session.CurrentSlot = 7;
    const DOBoxes confirmed = pattern();
    ASSERT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), confirmed), DOSetEnd::Written);
    controller.addException(1, 320, 4, 2);
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), inverted(confirmed)), DOSetEnd::Failed);
    const QString line = rig.ctx.status.text();
    EXPECT_FALSE(line.contains(QLatin1String("the controller holds"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("slot 7 DO power-on and safe values could not be read back; not read back, "
                                             "may differ from the controller: slot 7 DO power-on and safe values")))
        << line.toStdString();
    for (int ch = 0; ch < 32; ++ch)
        EXPECT_TRUE(rig.s.DOPowerOnValue[7][std::size_t(ch)].lost()) << ch;
}

TEST_F(DOSetTcp, AFaultedSetKeepsTheConfirmedValues)
{
    rig.ctx.Modbus.TimeoutMs = 400;
    runDOFaults(rig, controller, dos, [] { return true; });
}

TEST_F(DOSetTcp, ClosedLinkEndsWithTheErrorLine)
{
    rig.session.CurrentSlot = 7;
    rig.ctx.Modbus.CloseLink();
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), DOSetEnd::Failed);
    // No write goes out; the rebuild that follows any Set may read the blocks back.
    for (const LoggedRequest &r : doRequests(controller))
        EXPECT_EQ(r.function, 1) << r;
    EXPECT_TRUE(rig.ctx.status.text().startsWith(kError + u' ')) << rig.ctx.status.text().toStdString();
}

TEST_F(DOSetTcp, OffLineSendsNothingAndRebuildsNothing)
{
    rig.session.CurrentSlot = 7;
    rig.session.CommunicationMode = state::kModeOffline;
    rig.ctx.status.setText(QStringLiteral("before"));
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), DOSetEnd::NotSent);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.requestLog().isEmpty());
    EXPECT_EQ(rig.ctx.status.text(), QStringLiteral("before"));
}

namespace {

class DOSetSerial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setUp(rig, controller);
        ASSERT_TRUE(serial.start({.timeoutMs = 500})) << serial.errorString().toStdString();
        rig.session.MBRTUMode = true;
        rig.session.Online = 1;
        rig.session.CommunicationMode = state::kModeOnlineCom;
        rig.mapping.RebuildAddressMapping();
        rig.ctx.status.clear();
        controller.clearRequestLog();
    }
    void TearDown() override { serial.stop(); }

    MappingRig rig;
    SerialRig serial{rig.ctx, rig.serial};
    fake::FakeControllerState &controller = serial.fake.controller;
    monitor::OutputWrites writes{rig.ctx, rig.tables};
    config::DOPowerSafe dos{rig.ctx, writes, serial.link.mailbox()};
};

} // namespace

TEST_F(DOSetSerial, WritesBothBlocksAndStoreCoilsThenReadsThemBack)
{
    const DOBoxes boxes = pattern();
    for (const Case &c : kCases) {
        controller.clearRequestLog();
        controller.setCoil(316, false);
        controller.setCoil(317, false);
        rig.session.CurrentSlot = state::Integer(c.slot);
        EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QLatin1String(c.model), boxes), DOSetEnd::Written) << c.what;
        EXPECT_EQ(doRequests(controller), expectedWrites(c)) << c.what;
        expectStored(controller, rig.s, c, boxes);
        EXPECT_EQ(rig.ctx.status.text(), kOk) << c.what;
        EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1"));
    }
}

TEST_F(DOSetSerial, RefusedOrSilentWriteEndsWithTheErrorLine)
{
    const struct
    {
        const char *what;
        std::function<void(fake::FakeControllerState &)> fault;
        std::vector<LoggedRequest> sent;
    } cases[] = {
        {"exception on the power-on block",
         [](fake::FakeControllerState &c) { c.addException(kWriteCoils, 544, 4, 1); },
         {{kWriteCoils, 544, 32}}},
        {"store coil 317 silent",
         [](fake::FakeControllerState &c) { c.addSilence(kWriteCoil, 317, 1); },
         {{kWriteCoils, 544, 32}, {kWriteCoil, 316, 1}, {kWriteCoils, 800, 32}, {kWriteCoil, 317, 1}}},
    };
    rig.session.CurrentSlot = 7;
    for (const auto &c : cases) {
        controller.clearFaults();
        controller.clearRequestLog();
        c.fault(controller);
        EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), DOSetEnd::Failed) << c.what;
        // The writes up to the fault, then only the read-back of the blocks.
        std::vector<LoggedRequest> writes;
        for (const LoggedRequest &r : doRequests(controller)) {
            if (r.function != 1)
                writes.push_back(r);
        }
        EXPECT_EQ(writes, c.sent) << c.what;
        EXPECT_TRUE(rig.ctx.status.text().startsWith(kError + u' ')) << rig.ctx.status.text().toStdString() << c.what;
        EXPECT_EQ(rig.ctx.mbRTU.Tag, QStringLiteral("-1")) << c.what;
        EXPECT_TRUE(rig.ctx.mbRTU.IsLinkOpen()) << c.what;
    }
}

TEST_F(DOSetSerial, AFaultedSetKeepsTheConfirmedValues)
{
    rig.ctx.mbRTU.TimeoutMs = 400;
    runDOFaults(rig, controller, dos, [this] {
        return rig.ctx.mbRTU.IsLinkOpen() && rig.ctx.mbRTU.Tag == QStringLiteral("-1");
    });
}

TEST_F(DOSetSerial, ClosedLinkSendsNothingAndReportsTheError)
{
    rig.session.CurrentSlot = 7;
    rig.ctx.mbRTU.CloseLink();
    EXPECT_EQ(dos.cmdSetDOPowerOnSafe_Click(QStringLiteral("34041"), pattern()), DOSetEnd::Failed);
    EXPECT_TRUE(doRequests(controller).empty());
    EXPECT_TRUE(rig.ctx.status.text().startsWith(kError + u' ')) << rig.ctx.status.text().toStdString();
}
