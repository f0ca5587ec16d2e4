// Serial replies as common hardware hands them to the PC: in pieces one USB latency tick apart, a
// UART FIFO's worth at a time, behind the PC's own request heard back, or late. The gaps between
// pieces are longer than 3.5 characters at the lower rates although the line carried no silence.
// Every request of the serial link must still take its reply whole, at every rate, RTU and ASCII.
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_open.h"
#include "support/serial_rig.h"
#include "support/writable_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <tuple>

using namespace rigwell;
using namespace rigwell::testing;
using link_serial::MailboxEnd;

namespace {

constexpr int kStation = 3;

struct Profile
{
    const char *name;
    LineModel model;
};

// USB latency timers, UART FIFOs, an echoing 2-wire line (alone and with USB pieces), a reply
// that starts long after the request.
const Profile kProfiles[] = {
    {"Usb1ms", {.tickUs = 1000}},
    {"Usb2ms", {.tickUs = 2000}},
    {"Usb4ms", {.tickUs = 4000}},
    {"Usb8ms", {.tickUs = 8000}},
    {"Usb16ms", {.tickUs = 16000}},
    {"Fifo8", {.pieceBytes = 8}},
    {"Fifo14", {.pieceBytes = 14}},
    {"Echo", {.echo = true, .turnaroundUs = 1000}},
    {"EchoUsb4ms", {.tickUs = 4000, .echo = true, .turnaroundUs = 3000}},
    {"LateStart", {.turnaroundUs = 60000}},
};

struct Rate
{
    int baud;
    int baudIndex;
};
const Rate kRates[] = {{9600, 5}, {19200, 7}, {38400, 8}, {57600, 10}, {115200, 11}};

// 60 AI, 40 DI (with the slots' on-line bits), 40 DO, 32 AO: the AI poll is 55 registers, a
// 115-byte RTU reply.
const QStringList kModels{"34017Z-SE", "34017Z-SE", "34017Z-SE", "3540", "3541", "34028", "3588", ""};

using LineCase = std::tuple<Profile, Rate, bool>; // bool: ASCII

// Runs `handle` once and waits for its event: the error code, 0 for ResultOk.
int runOnce(modbus::ModbusMaster &master, int handle)
{
    int code = -1;
    const auto ok = QObject::connect(&master, &modbus::ModbusMaster::ResultOk, [&](int h) {
        if (h == handle)
            code = 0;
    });
    const auto error = QObject::connect(&master, &modbus::ModbusMaster::ResultError, [&](int h, int c) {
        if (h == handle)
            code = c;
    });
    master.RunRequest(handle);
    QElapsedTimer clock;
    clock.start();
    while (code < 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(ok);
    QObject::disconnect(error);
    return code;
}

class LineModelTest : public ::testing::TestWithParam<LineCase>
{
protected:
    void SetUp() override
    {
        const auto &[profile, rate, ascii] = GetParam();
        ASSERT_TRUE(rig.start({.models = kModels,
                               .units = {kStation},
                               .ascii = ascii,
                               .lineBaud = rate.baud,
                               .baudIndex = rate.baudIndex,
                               .timeoutMs = 3000,
                               .line = profile.model}))
            << rig.errorString().toStdString();
        rig.goOnline();
        for (int i = 0; i < 60; ++i)
            controller().setReg(fake::ModbusArea::InputRegisters, i, quint16(0x1111 * (i % 15) + i));
        for (int i = 0; i < 32; ++i)
            controller().setReg(fake::ModbusArea::HoldingRegisters, i, quint16(0xF00D - 3 * i));
        for (int i = 0; i < 40; ++i) {
            controller().setBit(fake::ModbusArea::DiscreteInputs, i, i % 3 == 0);
            controller().setBit(fake::ModbusArea::Coils, i, i % 5 < 2);
        }
    }
    void TearDown() override { rig.stop(); }

    fake::FakeControllerState &controller() { return rig.fake.controller; }
    modbus::ModbusMaster &master() { return rig.ctx.mbRTU; }

    SerialRig rig;
};

std::string caseName(const ::testing::TestParamInfo<LineCase> &info)
{
    const auto &[profile, rate, ascii] = info.param;
    return std::string(ascii ? "Ascii" : "Rtu") + std::to_string(rate.baud) + "_" + profile.name;
}

} // namespace

TEST_P(LineModelTest, ProbeMailboxAndMonitoringReadsTakeTheirReplies)
{
    // The probe: one input register.
    master().DefineReadInputRegisters(2, kStation, 1000, 1, 1000);
    ASSERT_EQ(runOnce(master(), 2), 0) << "probe";
    EXPECT_EQ(quint16(master().RegisterValue(2, 0)), 3500);

    // The mailbox: a command with a one-word answer, the longest write (36 registers), a
    // command with a 20-word answer.
    EXPECT_EQ(rig.link.mailbox().query(136, 1, {}, kStation, 1), MailboxEnd::Done) << "slot count";
    EXPECT_EQ(rig.ctx.state.TotalSlot, 8);
    QList<int> enables{3};
    for (int ch = 0; ch < 32; ++ch)
        enables << (ch % 3 == 0 ? 1 : 0);
    EXPECT_EQ(rig.link.mailbox().command(16, enables, kStation), MailboxEnd::Done) << "counter enables";
    EXPECT_EQ(rig.link.mailbox().query(528, 21, {0}, kStation, 20), MailboxEnd::Done) << "AI offsets";
    EXPECT_TRUE(rig.fixture().prompter.messageTexts().isEmpty());
    EXPECT_TRUE(master().IsLinkOpen());

    // The four monitoring reads.
    master().DefineReadDiscreteInputs(11, kStation, 0, 40, 50);
    master().DefineReadCoils(12, kStation, 0, 40, 50);
    master().DefineReadInputRegisters(13, kStation, 0, 55, 50);
    master().DefineReadHoldingRegisters(14, kStation, 0, 32, 50);
    for (int handle = 11; handle <= 14; ++handle)
        ASSERT_EQ(runOnce(master(), handle), 0) << "handle " << handle;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(master().CoilValue(11, i), controller().bit(fake::ModbusArea::DiscreteInputs, i)) << "DI " << i;
        EXPECT_EQ(master().CoilValue(12, i), controller().coil(i)) << "DO " << i;
    }
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(quint16(master().RegisterValue(13, i)), controller().reg(fake::ModbusArea::InputRegisters, i)) << "AI " << i;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(quint16(master().RegisterValue(14, i)), controller().holdingRegister(i)) << "AO " << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineModelTest,
                         ::testing::Combine(::testing::ValuesIn(kProfiles), ::testing::ValuesIn(kRates),
                                            ::testing::Bool()),
                         caseName);

// The whole serial read-out, probe to COM ports, over the worst lines: the slowest rate with the
// longest USB tick and an echo, and FIFO pieces at 19200.
class LineModelReadout : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(LineModelReadout, ConnectReadsTheControllerOut)
{
    const auto &[profile, rate, ascii] = GetParam();
    SerialRig rig;
    ASSERT_TRUE(rig.start({.models = {"3580", "3593", "3550", "34017Z-SE", "34024", "3588", "34040", ""},
                           .units = {kStation},
                           .ascii = ascii,
                           .lineBaud = rate.baud,
                           .baudIndex = rate.baudIndex,
                           .timeoutMs = 8000,
                           .openMaster = false,
                           .line = profile.model}))
        << rig.errorString().toStdString();
    link_serial::SerialOpen open{rig.ctx, rig.link};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(open.OpenMBRTUConnection(kStation, 0), QString());
    EXPECT_TRUE(rig.fixture().prompter.messageTexts().isEmpty()) << rig.fixture().prompter.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(rig.ctx.session.Online, 1);
    EXPECT_EQ(rig.ctx.state.ModuleName[3], QStringLiteral("34017Z-SE"));
    // Not one request waited for a phase's deadline: about 70 transactions at well under a
    // second each.
    EXPECT_LT(clock.elapsed(), 60000);
    for (const fake::MailboxLogEntry &e : rig.fake.mailbox.log())
        EXPECT_TRUE(e.executed) << e.command;
    rig.stop();
}

INSTANTIATE_TEST_SUITE_P(WorstLines, LineModelReadout,
                         ::testing::Values(LineCase{kProfiles[4], kRates[0], false},
                                           LineCase{kProfiles[8], kRates[0], false},
                                           LineCase{kProfiles[8], kRates[0], true},
                                           LineCase{kProfiles[5], kRates[1], false}),
                         caseName);

// An echoing 2-wire line, its turnaround 0-5 ms: single writes (a DO toggled, an AO set) between
// the polls. Each write's own answer is awaited behind its echo before the next request goes, so
// every poll reads what a clean line reads and every write lands once.
struct EchoCase
{
    const char *name;
    Rate rate;
    LineModel model;
};

class EchoingLineWrites : public ::testing::TestWithParam<EchoCase>
{
};

TEST_P(EchoingLineWrites, EachWriteWaitsForTheStationsAnswerBehindItsEcho)
{
    const EchoCase &c = GetParam();
    SerialRig rig;
    ASSERT_TRUE(rig.start({.models = kModels,
                           .units = {kStation},
                           .lineBaud = c.rate.baud,
                           .baudIndex = c.rate.baudIndex,
                           .timeoutMs = 3000,
                           .line = c.model}))
        << rig.errorString().toStdString();
    rig.goOnline();
    modbus::ModbusMaster &master = rig.ctx.mbRTU;
    fake::FakeControllerState &controller = rig.fake.controller;
    // The probe hears the line echo.
    master.DefineReadInputRegisters(2, kStation, 1000, 1, 1000);
    ASSERT_EQ(runOnce(master, 2), 0) << "probe";
    EXPECT_TRUE(master.LineEchoes());
    rig.fake.takeLineLog();

    master.DefineReadCoils(12, kStation, 0, 40, 50);
    master.DefineReadHoldingRegisters(14, kStation, 0, 32, 50);
    master.DefineWriteCoil(20, kStation, 5, 0);
    master.DefineWriteRegister(21, kStation, 7, 0);
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        const bool on = turn % 2 == 0;
        const quint16 value = quint16(0x1200 + turn);
        master.setCoilValue(20, 0, on);
        ASSERT_EQ(runOnce(master, 20), 0) << "FC05";
        ASSERT_EQ(runOnce(master, 12), 0) << "coils after FC05";
        EXPECT_EQ(controller.coil(5), on);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(master.CoilValue(12, i), controller.coil(i)) << "DO " << i;
        master.setRegisterValue(21, 0, value);
        ASSERT_EQ(runOnce(master, 21), 0) << "FC06";
        ASSERT_EQ(runOnce(master, 14), 0) << "registers after FC06";
        EXPECT_EQ(controller.holdingRegister(7), value);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(quint16(master.RegisterValue(14, i)), controller.holdingRegister(i)) << "AO " << i;
    }
    // No request went on the line while the station was still answering the one before (on a
    // real bus the two would collide).
    const std::vector<LineRelay::Byte> log = rig.fake.takeLineLog();
    const std::vector<size_t> starts = requestStarts(log, 8);
    EXPECT_EQ(starts.size(), 16u);
    for (const size_t start : starts) {
        for (size_t j = 0; j < start; ++j) {
            if (!log[j].fromMaster)
                EXPECT_LE(log[j].dueNs, log[start].readNs) << "request at byte " << start << " over the answer's byte " << j;
        }
    }
    rig.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EchoingLineWrites,
    ::testing::Values(EchoCase{"Rtu9600Turnaround0", kRates[0], {.echo = true}},
                      EchoCase{"Rtu9600Turnaround5ms", kRates[0], {.echo = true, .turnaroundUs = 5000}},
                      EchoCase{"Rtu19200Turnaround2ms", kRates[1], {.echo = true, .turnaroundUs = 2000}},
                      EchoCase{"Rtu19200Usb4msTurnaround5ms", kRates[1], {.tickUs = 4000, .echo = true, .turnaroundUs = 5000}}),
    [](const ::testing::TestParamInfo<EchoCase> &info) { return std::string(info.param.name); });

// A slow line: at 1200 baud the longest mailbox command (16, 36 registers) takes 1.5 s on the wire
// in ASCII with its acknowledgement, three times the attempt of a command without answer. The
// attempt waits for the line, so the command is taken once and no copy goes out over the answer.
struct SlowCase
{
    const char *name;
    bool ascii;
    LineModel model;
};

class SlowLineMailbox : public ::testing::TestWithParam<SlowCase>
{
};

TEST_P(SlowLineMailbox, LongCommandIsTakenOnceWithoutACopyOverItsAnswer)
{
    const SlowCase &c = GetParam();
    SerialRig rig;
    ASSERT_TRUE(rig.start({.models = kModels,
                           .units = {kStation},
                           .ascii = c.ascii,
                           .lineBaud = 1200,
                           .baudIndex = 2,
                           .timeoutMs = 3000,
                           .line = c.model}))
        << rig.errorString().toStdString();
    rig.goOnline();
    rig.fake.takeLineLog();
    QList<int> enables{3};
    for (int ch = 0; ch < 32; ++ch)
        enables << (ch % 3 == 0 ? 1 : 0);
    EXPECT_EQ(rig.link.mailbox().command(16, enables, kStation), MailboxEnd::Done);
    EXPECT_EQ(rig.link.mailbox().query(136, 1, {}, kStation, 1), MailboxEnd::Done) << "slot count";
    EXPECT_TRUE(rig.fixture().prompter.messageTexts().isEmpty())
        << rig.fixture().prompter.messageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(rig.ctx.mbRTU.IsLinkOpen());
    const QList<fake::MailboxLogEntry> log = rig.fake.mailbox.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].command, 16);
    EXPECT_TRUE(log[0].executed);
    // No request went on the line while the station's answer was still on it.
    const std::vector<LineRelay::Byte> line = rig.fake.takeLineLog();
    for (const size_t start : requestStarts(line, c.ascii ? 0 : 8)) {
        for (size_t j = 0; j < start; ++j) {
            if (!line[j].fromMaster)
                EXPECT_LE(line[j].dueNs, line[start].readNs) << "request at byte " << start << " over the answer's byte " << j;
        }
    }
    rig.stop();
}

INSTANTIATE_TEST_SUITE_P(Lines, SlowLineMailbox,
                         ::testing::Values(SlowCase{"Ascii1200", true, {}},
                                           SlowCase{"Ascii1200Usb16ms", true, {.tickUs = 16000}}),
                         [](const ::testing::TestParamInfo<SlowCase> &info) { return std::string(info.param.name); });

// A whole frame glued to the front of every reply, with no silence between them: an answer that
// came just after its time-out, then the next within one USB tick, or another station's frame.
// Whatever its function, unit or length, its end is where the reply is looked for.
struct GluedCase
{
    const char *name;
    quint8 unit;
    QByteArray pdu;
};

const GluedCase kGlued[] = {
    {"OwnStationReadOfOtherLength", kStation, QByteArray::fromHex("030400010002")},
    {"OwnStationException", kStation, QByteArray::fromHex("8502")},
    {"OtherStationBitRead", 7, QByteArray::fromHex("010105")},
    {"OtherStationWriteAnswer", 9, QByteArray::fromHex("1003e80004")},
};

class GluedFrameLine : public ::testing::TestWithParam<std::tuple<GluedCase, bool>>
{
};

TEST_P(GluedFrameLine, ReplyBehindAWholeFrameIsTaken)
{
    const auto &[glued, ascii] = GetParam();
    const modbus::Framing framing = ascii ? modbus::Framing::Ascii : modbus::Framing::Rtu;
    SerialRig rig;
    ASSERT_TRUE(rig.start({.models = kModels,
                           .units = {kStation},
                           .ascii = ascii,
                           .lineBaud = 19200,
                           .baudIndex = 7,
                           .timeoutMs = 3000,
                           .line = LineModel{.tickUs = 16000,
                                             .gluedBeforeReply = modbus::encodeAdu(framing, {0, glued.unit, glued.pdu})}}))
        << rig.errorString().toStdString();
    rig.goOnline();
    modbus::ModbusMaster &master = rig.ctx.mbRTU;
    fake::FakeControllerState &controller = rig.fake.controller;
    for (int i = 0; i < 40; ++i) {
        controller.setBit(fake::ModbusArea::DiscreteInputs, i, i % 3 == 0);
        controller.setReg(fake::ModbusArea::InputRegisters, i, quint16(0x2222 + i));
    }
    master.DefineReadInputRegisters(2, kStation, 1000, 1, 1000);
    ASSERT_EQ(runOnce(master, 2), 0) << "probe";
    EXPECT_EQ(quint16(master.RegisterValue(2, 0)), 3500);
    EXPECT_EQ(rig.link.mailbox().query(136, 1, {}, kStation, 1), MailboxEnd::Done) << "slot count";
    EXPECT_EQ(rig.ctx.state.TotalSlot, 8);
    EXPECT_EQ(rig.link.mailbox().command(19, {1}, kStation), MailboxEnd::Done) << "freeze";
    // Each mailbox phase went out once.
    EXPECT_EQ(rig.fake.mailbox.log().size(), 2);
    EXPECT_TRUE(rig.fixture().prompter.messageTexts().isEmpty());

    master.DefineReadDiscreteInputs(11, kStation, 0, 40, 50);
    master.DefineReadInputRegisters(13, kStation, 0, 40, 50);
    QElapsedTimer clock;
    clock.start();
    for (int turn = 0; turn < 3; ++turn) {
        ASSERT_EQ(runOnce(master, 11), 0) << "DI";
        ASSERT_EQ(runOnce(master, 13), 0) << "AI";
    }
    // Monitoring did not freeze for a time-out.
    EXPECT_LT(clock.elapsed(), 2000);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(master.CoilValue(11, i), controller.bit(fake::ModbusArea::DiscreteInputs, i)) << "DI " << i;
        EXPECT_EQ(quint16(master.RegisterValue(13, i)), controller.reg(fake::ModbusArea::InputRegisters, i)) << "AI " << i;
    }
    rig.stop();
}

INSTANTIATE_TEST_SUITE_P(Frames, GluedFrameLine, ::testing::Combine(::testing::ValuesIn(kGlued), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<1>(info.param) ? "Ascii_" : "Rtu_")
                                    + std::get<0>(info.param).name;
                         });

// Disconnect with the adapter pulled: the port cannot be opened again, so the freeze never goes
// out; the line says so, not that it went unanswered.
TEST(AdapterGone, DisconnectSaysTheFreezeWasNotSent)
{
    SerialRig rig;
    ASSERT_TRUE(rig.start({.models = kModels, .units = {kStation}, .line = LineModel{.tickUs = 1000}}))
        << rig.errorString().toStdString();
    rig.goOnline();
    link_serial::SerialOpen open{rig.ctx, rig.link};
    rig.fake.unplug();
    open.DisconnectMBRTU();
    const QString status = rig.ctx.status.text();
    EXPECT_TRUE(status.contains(QStringLiteral("the freeze command (mailbox command 19) was not sent")))
        << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("no reply"))) << status.toStdString();
    EXPECT_FALSE(rig.ctx.mbRTU.IsLinkOpen());
    EXPECT_EQ(rig.ctx.session.Online, 0);
}
