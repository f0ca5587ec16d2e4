// Output writes against the fake controller: the AO and DO tables' double clicks, the trend's
// single write, the command coils and the test menu, on the TCP link and on the serial link.
#include "support/writable_state.h"
#include "read_back_rig.h"
#include "support/serial_rig.h"

#include "core/monitor/output_writes.h"
#include "core/catalogue/address_layout.h"
#include "core/io_tables/io_table_rows.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <gtest/gtest.h>

#include <optional>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;
using monitor::OutputWrites;

namespace {

// A write as the fake logged it.
struct Write
{
    // The Modbus function code, the start address and the coil or register values the fake
    // received.
    int function, address;
    QList<quint16> values;
    bool operator==(const Write &) const = default;
};

// Prints the values in hex, so a failed comparison shows which register differed.
std::ostream &operator<<(std::ostream &out, const Write &w)
{
    out << "FC" << w.function << " @" << w.address << " [";
    for (quint16 v : w.values)
        out << QString::number(v, 16).toStdString() << ' ';
    return out << ']';
}

// Builds rows for both tables, at offset 5 and channel 2 unless given; for AO rows the comment's
// bracketed code is what the writer takes the range from.
IoTableRow aoRow(const QString &module, const QString &comment, int offset = 5, const QString &channel = "2")
{
    IoTableRow row;
    row.offset = offset;
    row.AddressLabel = io_tables::AddressLabel(offset);
    row.Module = module;
    row.Channel = channel;
    row.Comment = comment;
    return row;
}

const QString k34028 = QStringLiteral("Q-34028U");
const QString k3588 = QStringLiteral("Q-3588");
const QString k3526 = QStringLiteral("Q-3526");
// The PWM module's mode comments as the tables spell them; the tests below show each one taking
// its own range and write form.
const QString kFrequency = QStringLiteral("[01] Continous (32 Bits: 0 ~ 500000)");
const QString kBurst = QStringLiteral("[00] Burst Count (32 Bits: 0 ~ 500000)");
const QString kDuty = QStringLiteral("[00] Duty cycle (0~99)");

class OutputWritesRig : public ::testing::Test
{
protected:
    OutputWritesRig()
    {
        // Restores the English texts, so the prompts and status lines below compare as English
        // strings.
        rig.ctx.language.ReCoverEnglishINI();
        // The session's NetID and the fake's unit id must match, because writes() expects every
        // logged write to name unit 3.
        rig.s.NetID = 3;
        controller.setUnitId(3);
        controller.setVersions({166, 162});
        controller.setSlotModels(readBackModels());
    }

    // TCP uses handle 5 for coils and 6 for registers, serial uses 15 and 16, so one test body can
    // check either link.
    modbus::ModbusMaster &master() { return rig.session.MBRTUMode ? rig.ctx.mbRTU : rig.ctx.Modbus; }
    int doHandle() const { return rig.session.MBRTUMode ? 15 : 5; }
    int aoHandle() const { return rig.session.MBRTUMode ? 16 : 6; }

    // The writes the fake logged since the last call, once `handle` has nothing pending.
    QList<Write> writes(int handle)
    {
        // Waits up to 10 s for the handle to drain, then keeps only function codes 5, 6, 15 and
        // 16, the Modbus single and multiple coil and register writes, so reads are left out.
        EXPECT_TRUE(spinUntil([&] { return !master().IsRequestPending(handle); }, 10000));
        QList<Write> out;
        for (const fake::RequestLogEntry &e : controller.requestLog()) {
            if (e.function == 5 || e.function == 6 || e.function == 15 || e.function == 16) {
                EXPECT_EQ(e.unit, 3);
                EXPECT_EQ(e.link, rig.session.MBRTUMode ? fake::LinkKind::SerialRtu : fake::LinkKind::Tcp);
                out << Write{e.function, e.address, e.values};
            }
        }
        // Clearing the log makes the next call see only the writes made after this one.
        controller.clearRequestLog();
        return out;
    }

    // One AO table row double clicked with `typed` answered.
    void clickAo(const IoTableRow &row, std::optional<QString> typed)
    {
        // Clearing first puts the given row at index 0, the index the double click names.
        tables.clear();
        tables.addRow(IoTable::AO, row);
        // A nullopt answer is the prompt's Cancel, as the AO cases' "Cancel" row uses it.
        rig.fixture.prompter.queueInput(std::move(typed));
        writer.lvwAOMapping_DblClick(0);
    }

    // A DO read on the link's cyclic handle, as monitoring brings it.
    void readDo()
    {
        // Handles 2 and 12 are the cyclic reads; the writer inverts a DO coil only after such a
        // read has given it a state.
        const int handle = rig.session.MBRTUMode ? 12 : 2;
        // Reads every DO coil in the fake's layout, starting at address 0.
        master().DefineReadCoils(handle, 3, 0, controller.layout().doTotal, 700);
        master().RunRequest(handle);
        ASSERT_TRUE(spinUntil([&] { return !master().IsRequestPending(handle); }, 10000));
        // Drops the read from the log so writes() never counts it.
        controller.clearRequestLog();
    }

    // Members initialise in declaration order, and writer is built from rig.ctx and tables, so
    // both must come before it.
    MappingRig rig;
    io_tables::IoTables tables;
    OutputWrites writer{rig.ctx, tables};
    fake::FakeControllerState controller;
};

class OutputWritesTcp : public OutputWritesRig
{
protected:
    void SetUp() override
    {
        // The fake listens first so that its port can be handed to the TCP rig before the
        // connection opens.
        ASSERT_TRUE(server.listen());
        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    }
    void TearDown() override { rig.ctx.Modbus.CloseLink(); }

    // Derived members are built after the base ones, so the controller this server serves already
    // exists.
    fake::FakeModbusTcpServer server{controller};
};

struct AoCase
{
    const char *label;
    QString module, comment;
    int scaleMode;
    std::optional<QString> typed;
    // Left unset when the case must write nothing; the test then checks that handle 6 stays idle.
    std::optional<Write> written; // at offset 5
};

} // namespace

// Reads the leading number and ignores text after it: "12V" gives 12, "&H" starts hex ("&HFF"
// gives 255) and exponents are read. A leading letter, an empty or bare sign, a bare "&H", hex
// followed by non-hex letters or a nine-digit hex value gives nothing.
TEST(TypedNumber, ReadsTheLeadingNumberOrSaysThereIsNone)
{
    const struct {
        const char *typed;
        std::optional<double> number;
    } cases[] = {
        {"12V", 12},   {"  -3.5 mA", -3.5}, {"&HFF", 255}, {" &h9c40", 40000}, {"1e3", 1000},
        {"V12", std::nullopt}, {"&H", std::nullopt}, {"&HG1", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"&H12zz", std::nullopt}, {"&H123456789", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(monitor::typedNumber(QLatin1String(c.typed)), c.number) << c.typed;
}

// "&H" gives the register's bits: on a signed register a top-bit value is the two's-complement
// number the table shows for it.
TEST(TypedNumber, HexOnASignedRegisterIsItsTwosComplement)
{
    // With the signed flag, a 16-bit hex value whose top bit is set becomes negative: &HC000 is
    // 49152 − 65536 = −16384. Values beyond 16 bits, such as &H10000, and decimal input pass
    // unchanged.
    const struct {
        const char *typed;
        std::optional<double> number;
    } cases[] = {
        {"&HC000", -16384}, {"&HFFFF", -1}, {"&H8000", -32768}, {"&H7FFF", 32767}, {"&H10", 16},
        {"&H10000", 65536}, {"-16384", -16384},
    };
    for (const auto &c : cases)
        EXPECT_EQ(monitor::typedNumber(QLatin1String(c.typed), true), c.number) << c.typed;
}

TEST_F(OutputWritesTcp, AoDoubleClickWritesWhatTheRowAndScaleAllow)
{
    using state::kScaleDecimal;
    using state::kScaleHex;
    using state::kScaleValue;
    const QString code08 = QStringLiteral("[08] -10~+10V");
    // Each case sets the scale, clicks one row at offset 5 and expects one write or none. The
    // Value scale converts engineering units through the row's code: 10 V on −10~+10V gives 32767,
    // 20 mA on 4~20mA gives 0xFFFF. Decimal and Hex write the register value, bounded by the row's
    // signedness: 40000 fits the 0~20mA row but not the −10~10V one. 32-bit PWM modes go as two
    // registers, low word first. Burst 0 is refused as a value but written in Decimal, and duty
    // uses function 6 on Value but 16 on Decimal.
    const AoCase cases[] = {
        {"34028U 4~20mA, 20", k34028, "[31] 4~20mA", kScaleValue, "20", Write{6, 5, {0xFFFF}}},
        {"code 08, 10", k3526, code08, kScaleValue, "10", Write{6, 5, {32767}}},
        {"Cancel", k3526, code08, kScaleValue, std::nullopt, std::nullopt},
        {"empty answer", k3526, code08, kScaleValue, " ", std::nullopt},
        {"out of range", k3526, code08, kScaleValue, "10.5", std::nullopt},
        {"code without a range", k3526, "[2A] ?", kScaleValue, "1", std::nullopt},
        {"34028U Dec code 30", k34028, "[30] 0~20mA", kScaleDecimal, "40000", Write{6, 5, {0x9C40}}},
        {"34028U Dec code 33", k34028, "[33] -10~10V", kScaleDecimal, "40000", std::nullopt},
        {"Dec with a unit", k3526, code08, kScaleDecimal, "12V", Write{6, 5, {12}}},
        {"Hex display reads &H", k3526, code08, kScaleHex, "&H7f", Write{6, 5, {0x7F}}},
        {"Hex on a signed row as the table shows it", k3526, code08, kScaleHex, "&HC000", Write{6, 5, {0xC000}}},
        {"Dec on a signed row, same register", k3526, code08, kScaleDecimal, "-16384", Write{6, 5, {0xC000}}},
        {"Hex on an unsigned row", k34028, "[30] 0~20mA", kScaleHex, "&HC000", Write{6, 5, {0xC000}}},
        {"Dec signed bound", k3526, code08, kScaleDecimal, "32768", std::nullopt},
        {"PWM frequency", k3588, kFrequency, kScaleValue, "500000", Write{16, 5, {0xA120, 0x0007}}},
        {"PWM frequency below 10", k3588, kFrequency, kScaleValue, "9", std::nullopt},
        {"PWM burst 0", k3588, kBurst, kScaleValue, "0", std::nullopt},
        {"PWM burst 65535", k3588, kBurst, kScaleValue, "65535", Write{16, 5, {0xFFFF, 0}}},
        {"PWM burst Dec 0", k3588, kBurst, kScaleDecimal, "0", Write{16, 5, {0, 0}}},
        {"PWM duty value display", k3588, kDuty, kScaleValue, "50", Write{6, 5, {50}}},
        {"PWM duty Dec", k3588, kDuty, kScaleDecimal, "50", Write{16, 5, {50}}},
        {"PWM duty 100", k3588, kDuty, kScaleDecimal, "100", std::nullopt},
    };
    for (const AoCase &c : cases) {
        rig.session.ScaleMode = c.scaleMode;
        clickAo(aoRow(c.module, c.comment), c.typed);
        if (!c.written) {
            // Nothing queued on handle 6 means the case wrote nothing.
            EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(6)) << c.label;
            continue;
        }
        EXPECT_EQ(writes(6), QList<Write>{*c.written}) << c.label;
    }
    // Refusing a value out of range, a blank answer or a row without a range opens no message box.
    EXPECT_TRUE(rig.fixture.prompter.messageTexts().isEmpty());
}

// The title and first line name the row's channel. The second line is the range text from the
// row's code on the Value scale, or on Decimal and Hex a numeric range set by whether the row is
// signed or 32-bit; a code with no range leaves it blank.
TEST_F(OutputWritesTcp, AoPromptNamesTheChannelAndRange)
{
    const struct {
        QString module, comment;
        int scaleMode;
        QString rangeLine;
    } cases[] = {
        {k3526, "[09] -5~+5V", state::kScaleValue, "The valid range is -5~+5V"},
        {k3526, "[06] -20~+20mA", state::kScaleValue, "The valid range is -20~+20mA"},
        {k3526, "[2A] ?", state::kScaleValue, "The valid range is "},
        {k3588, kDuty, state::kScaleValue, "The valid range is Dyty cycle 0~99"},
        {k34028, "[31] 4~20mA", state::kScaleDecimal, "The valid range is 0 ~ 65535 by Decimal."},
        {k34028, "[35] -5~5V", state::kScaleHex, "The valid range is -32768 ~ 32767 by Decimal."},
        {k3588, kFrequency, state::kScaleDecimal, "The valid range is 0 ~ 500000 by Decimal."},
    };
    for (const auto &c : cases) {
        rig.session.ScaleMode = c.scaleMode;
        clickAo(aoRow(c.module, c.comment, 5, "7"), std::nullopt);
        const auto &box = rig.fixture.prompter.prompts().last();
        EXPECT_EQ(box.title, "Channel 7");
        EXPECT_EQ(box.text, "Enter an output value for Channel 7.\r\n" + c.rangeLine) << c.comment.toStdString();
    }
    // A duty row on Decimal asks for a duty cycle and bounds it to 0 ~ 99.
    rig.session.ScaleMode = state::kScaleDecimal;
    clickAo(aoRow(k3588, kDuty, 5, "7"), std::nullopt);
    EXPECT_EQ(rig.fixture.prompter.prompts().last().text,
              "Enter duty cycle for Channel 7.\r\nThe valid range is 0 ~ 99 by Decimal.");
}

// Text with no leading number raises an "Input error." box and a status line that quotes the text.
TEST_F(OutputWritesTcp, TextWithoutNumberShowsInputErrorAndWritesNothing)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    clickAo(aoRow(k3526, "[08] -10~+10V"), QStringLiteral("volts"));
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(6));
    EXPECT_EQ(rig.fixture.prompter.messageTexts(), QStringList{"Input error."});
    EXPECT_TRUE(rig.ctx.status.text().endsWith(QStringLiteral(" Write AO: \"volts\" is not a number; nothing was written.")))
        << rig.ctx.status.text().toStdString();
}

// On Decimal the signed row bounds the value to −32768 ~ 32767, and the status line states that
// range.
TEST_F(OutputWritesTcp, ValueOutsideTheRangeSaysWhichAndWritesNothing)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    clickAo(aoRow(k3526, "[08] -10~+10V"), QStringLiteral("40000"));
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(6));
    EXPECT_TRUE(rig.ctx.status.text().endsWith(QStringLiteral(" Write AO: 40000 is outside -32768 ~ 32767; nothing was written.")))
        << rig.ctx.status.text().toStdString();
}

// A three-digit offset reaches the wire whole: offset 105 writes register 105.
TEST_F(OutputWritesTcp, RowBeyondOffset99WritesItsFullOffset)
{
    rig.session.ScaleMode = state::kScaleDecimal;
    clickAo(aoRow(k3526, "[08] -10~+10V", 105), QStringLiteral("1"));
    EXPECT_EQ(writes(6), QList<Write>{Write({6, 105, {1}})});
}

// Kind 1 writes a coil, sending any nonzero value as 1; kind 3 writes a register with halves
// rounded to even (1234.5 gives 1234, 1235.5 gives 1236). Kinds 0 and 2, and 40000 on the signed
// row, write nothing, and a "SetDOAOValue" status line follows.
TEST_F(OutputWritesTcp, SingleWriteOfTheTrend)
{
    tables.addRow(IoTable::AO, aoRow(k3526, "[08] -10~+10V", 0));
    tables.addRow(IoTable::AO, aoRow(k3526, "[08] -10~+10V", 100));
    // With the value scale off, the float is taken as the raw register value.
    writer.setValueScaleChecked(false);
    const struct {
        int kind, address;
        float value;
        std::optional<Write> written;
    } cases[] = {
        {1, 4, 0.5f, Write{5, 4, {1}}},    {1, 4, 0.0f, Write{5, 4, {0}}},
        {3, 100, 1234.5f, Write{6, 100, {1234}}}, {3, 0, 1235.5f, Write{6, 0, {1236}}},
        {3, 0, 40000.0f, std::nullopt},   {2, 0, 1.0f, std::nullopt}, {0, 0, 1.0f, std::nullopt},
    };
    for (const auto &c : cases) {
        float value = c.value;
        writer.ModbusSetDOAOValue(c.kind, c.address, value);
        if (c.written) {
            EXPECT_EQ(writes(c.kind == 1 ? 5 : 6), QList<Write>{*c.written}) << c.value;
        } else {
            EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(5) || rig.ctx.Modbus.IsRequestPending(6)) << c.value;
        }
    }
    EXPECT_TRUE(rig.ctx.status.text().contains("SetDOAOValue "));

    // The Value scale: an engineering value, converted by the row's code.
    writer.setValueScaleChecked(true);
    float volts = 10;
    writer.ModbusSetDOAOValue(3, 100, volts);
    EXPECT_EQ(writes(6), QList<Write>{Write({6, 100, {32767}})});

    rig.ctx.status.clear();
    float value = 1;
    writer.ModbusSetDOAOValue(3, 1, value); // no AO row at offset 1
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(6));
    EXPECT_TRUE(rig.ctx.status.text().contains("SetDOAOValue "));
}

// Before any read the click sends nothing and the status line names coil 3, because the writer has
// no state to invert.
TEST_F(OutputWritesTcp, DoDoubleClickInvertsTheStateRead)
{
    IoTableRow row = aoRow(QStringLiteral("Q-3550"), QString(), 3);
    tables.addRow(IoTable::DO, row);
    controller.setCoil(3, true);

    writer.lvwDOMapping_DblClick(0);
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(5));
    EXPECT_TRUE(rig.ctx.status.text().contains("coil 3")) << rig.ctx.status.text().toStdString();

    readDo();
    writer.lvwDOMapping_DblClick(0);
    // Coil 3 was read as on, so the click writes 0.
    EXPECT_EQ(writes(5), QList<Write>{Write({5, 3, {0}})});

    // A reopened link has read nothing yet.
    rig.ctx.Modbus.CloseLink();
    ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    rig.ctx.status.clear();
    // After the link reopens the earlier read no longer counts, so the click is refused with a
    // status line.
    writer.lvwDOMapping_DblClick(0);
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(5));
    EXPECT_FALSE(rig.ctx.status.text().isEmpty());
}

// A DI/DO split whose read was lost leaves the map after it laid out on a guess: a write on
// those rows could hit another module's output, so it is refused with a line until a read
// stores the split.
TEST_F(OutputWritesTcp, WritesOnRowsLaidOutAfterALostSplitAreRefused)
{
    // One 3550 in slot 0 whose DI/DO split is marked lost, so the layout that follows rests on a
    // guess.
    rig.s.TotalSlot = 1;
    rig.s.SlotPresent[0] = true;
    rig.s.ModuleName[0] = QStringLiteral("3550");
    rig.s.IOLibVersionNum = 176;
    rig.s.DIOConfig[0].lose();
    tables.addRow(IoTable::DO, aoRow(QStringLiteral("Q-3550"), QString(), 3));
    controller.setCoil(3, true);
    readDo();

    // The table click and the trend's single write are both refused for the same reason.
    writer.lvwDOMapping_DblClick(0);
    float value = 1;
    writer.ModbusSetDOAOValue(1, 3, value);
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(5));
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("the DI/DO split of slot 0, which is not known")))
        << rig.ctx.status.text().toStdString();

    // Once a split value is stored, the same click goes out as the inverse of the coil read.
    rig.s.DIOConfig[0] = 0xFF;
    writer.lvwDOMapping_DblClick(0);
    EXPECT_EQ(writes(5), QList<Write>{Write({5, 3, {0}})});
}

// The 34082 in slot 0 was switched to frequency mode (two coils) and its mode's read-back was
// lost: a map laid out on the counter mode held before (four coils) puts the 3590's reset coil
// where slot 2's outputs begin. Neither the row nor its address is written.
TEST_F(OutputWritesTcp, ARowLaidOutAfterAnUnknown34082ModeIsNotWritten)
{
    rig.s.TotalSlot = 3;
    const QString models[] = {QStringLiteral("34082"), QStringLiteral("3590"), QStringLiteral("3564")};
    for (std::size_t i = 0; i < 3; ++i) {
        rig.s.ModuleName[i] = models[i];
        rig.s.SlotPresent[i] = true;
    }
    // Slot 0's range code is set and then marked lost, so the 34082's coil count, and every
    // address after it, rests on a guess.
    rig.s.SlotRec[0].RangeCode[0] = 0x50;
    rig.s.lose({state::ValueKind::RangeCode, 0, 0});
    rig.s.ChannelEnable[1][0] = 1;
    rig.s.AxisMode[1][0] = 0;
    // The tables are built from the same state as the layout, so the 3590 reset row sits at the
    // address that the guessed mode gives.
    const catalogue::AddressLayout layout = catalogue::computeAddressLayout(rig.s);
    io_tables::buildIoTableRows(tables, rig.s, rig.session.RangeText, layout);
    // Finds the reset row by its comment; if several match, the last one wins.
    int reset = -1;
    for (int i = 0; i < tables.rowCount(IoTable::DO); ++i)
        if (tables.rows(IoTable::DO)[std::size_t(i)].Comment == QLatin1String("1=Reset X-axis"))
            reset = i;
    ASSERT_GE(reset, 0);
    readDo();

    // The click on the row and a trend write to coil 4 both name the unknown mode, and no write
    // reaches the fake.
    writer.lvwDOMapping_DblClick(reset);
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("34082 mode of slot 0"))) << rig.ctx.status.text().toStdString();
    float value = 1;
    rig.ctx.status.clear();
    writer.ModbusSetDOAOValue(1, 4, value);
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("34082 mode of slot 0"))) << rig.ctx.status.text().toStdString();
    EXPECT_EQ(writes(5), QList<Write>{});
}

// The reset row asks Yes/No first. No writes nothing; Yes writes 1 to the reset coil, after which
// the fake zeroes the two update-time registers preset to 40 and 2.
TEST_F(OutputWritesTcp, ResetRowAsksFirstAndYesResetsTheUpdateTimes)
{
    const fake::FakeLayout &layout = controller.layout();
    tables.addRow(IoTable::DO, aoRow(QStringLiteral("Reset I/O update time"), QString(), layout.resetCoil()));
    controller.setInputRegister(layout.updateTimeRegister() + 1, 40);
    controller.setInputRegister(layout.updateTimeRegister() + 2, 2);
    // A read is taken first, as for any DO row.
    readDo();

    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::No);
    writer.lvwDOMapping_DblClick(0);
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(5));
    const auto &box = rig.fixture.prompter.prompts().last();
    EXPECT_EQ(box.text, "Reset I/O update time?");
    EXPECT_EQ(box.title, "RigwellConsole");
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);

    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes);
    writer.lvwDOMapping_DblClick(0);
    EXPECT_EQ(writes(5), QList<Write>{Write({5, layout.resetCoil(), {1}})});
    EXPECT_EQ(controller.inputRegister(layout.updateTimeRegister() + 1), 0);
    EXPECT_EQ(controller.inputRegister(layout.updateTimeRegister() + 2), 0);
}

// The DO pair goes to coils 316 and 317 and the AO pair to 318 and 319, each written as 1 and
// awaited before the next.
TEST_F(OutputWritesTcp, CommandCoilsAreWrittenInTurn)
{
    writer.SetDOPowerOnSafeCoils();
    // Each write was awaited: both are answered when the call returns.
    QList<Write> seen;
    for (const fake::RequestLogEntry &e : controller.requestLog())
        if (e.answered)
            seen << Write{e.function, e.address, e.values};
    EXPECT_EQ(seen, (QList<Write>{{5, 316, {1}}, {5, 317, {1}}}));
    controller.clearRequestLog();

    writer.SetAOPowerOnSafeCoils();
    EXPECT_EQ(writes(5), (QList<Write>{{5, 318, {1}}, {5, 319, {1}}}));
}

// With the fake silenced, both coils are still sent in turn, and the two unanswered writes leave
// two status lines before the call returns.
TEST_F(OutputWritesTcp, CommandCoilsOnSilentControllerReportTwoErrorsAndReturn)
{
    controller.addSilence(5);
    QStringList lines;
    QObject::connect(&rig.ctx.status, &state::StatusBox::textChanged, [&](const QString &t) { lines << t; });
    writer.SetAOPowerOnSafeCoils();
    EXPECT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    QList<int> addresses;
    for (const fake::RequestLogEntry &e : controller.requestLog())
        addresses << e.address;
    EXPECT_EQ(addresses, (QList<int>{318, 319}));
}

// The test menu switches the scale to Value and starts a cycle. The 8 DOs go out again and again
// as one function 15 write from 0 in the alternating pattern, while the 4 AOs get a single
// function 16 write of 1000 to 4000.
TEST_F(OutputWritesTcp, TestOutputDrivesThePatternUntilTestStop)
{
    rig.s.DOTotal = 8;
    rig.s.AOTotal = 4;
    rig.session.ScaleMode = state::kScaleHex;
    writer.mnuTest_Click();
    EXPECT_EQ(rig.session.ScaleMode, state::kScaleValue);
    EXPECT_TRUE(writer.isTestCycleRunning());
    const QList<quint16> pattern{0, 1, 0, 1, 0, 1, 0, 1};
    auto count = [&](int function, const QList<quint16> &values) {
        int n = 0;
        for (const fake::RequestLogEntry &e : controller.requestLog())
            n += e.function == function && e.address == 0 && e.values == values;
        return n;
    };
    ASSERT_TRUE(spinUntil([&] { return count(15, pattern) >= 3; }, 10000));
    EXPECT_EQ(count(16, {1000, 2000, 3000, 4000}), 1);

    // After stop, once the last coil write drains, the fake sees nothing for 700 ms, so the cycle
    // has no write left to send.
    writer.mnuTestStop_Click();
    EXPECT_FALSE(writer.isTestCycleRunning());
    ASSERT_TRUE(spinUntil([&] { return !rig.ctx.Modbus.IsRequestPending(5); }, 10000));
    controller.clearRequestLog();
    EXPECT_FALSE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 700));
}

// With 66 AOs, channel i gets (i + 1) × 1000 kept to 16 bits: channel 64 gets 65000, and channel
// 65 gets 66000 − 65536 = 464.
TEST_F(OutputWritesTcp, DoWriteEndsTheTestCycleAndTestValuesWrap)
{
    rig.s.DOTotal = 8;
    rig.s.AOTotal = 66;
    writer.mnuTest_Click();
    ASSERT_TRUE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 10000));
    QList<quint16> aoValues;
    ASSERT_TRUE(spinUntil([&] {
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.function == 16)
                aoValues = e.values;
        return !aoValues.isEmpty();
    }, 10000));
    ASSERT_EQ(aoValues.size(), 66);
    EXPECT_EQ(aoValues[64], 65000);
    EXPECT_EQ(aoValues[65], 66000 % 65536);

    // A single coil write from the trend ends the cycle; after it drains, nothing more arrives.
    float on = 1;
    writer.ModbusSetDOAOValue(1, 2, on);
    EXPECT_FALSE(writer.isTestCycleRunning());
    ASSERT_TRUE(spinUntil([&] { return !rig.ctx.Modbus.IsRequestPending(5); }, 10000));
    controller.clearRequestLog();
    EXPECT_FALSE(spinUntil([&] { return !controller.requestLog().isEmpty(); }, 700));
}

// The test-all menu starts the 2000 ms test timer, and test stop halts it.
TEST_F(OutputWritesTcp, TestTimerRunsUntilTestStop)
{
    writer.mnuTestAll_Click();
    EXPECT_TRUE(writer.testTimer().isActive());
    EXPECT_EQ(writer.testTimer().interval(), 2000);
    writer.mnuTestStop_Click();
    EXPECT_FALSE(writer.testTimer().isActive());
}

namespace {

// The serial controller: the fake's RTU server on a pty pair.
class OutputWritesSerial : public OutputWritesRig
{
protected:
    void SetUp() override
    {
        // A 500 ms timeout for the fake's RTU server on the pty; MBRTUMode makes master() and the
        // handle helpers pick mbRTU and handles 15 and 16.
        const SerialRigOptions options{.timeoutMs = 500};
        ASSERT_TRUE(line.start(options)) << line.errorString().toStdString();
        rig.session.MBRTUMode = true;
        ASSERT_TRUE(setUpSerialMaster(rig.ctx.mbRTU, line.masterEnd(), options));
    }
    void TearDown() override { rig.ctx.mbRTU.CloseLink(); }

    FakeSerialLine line{controller};
};

} // namespace

// On serial every AO write, whether single or multi-register, uses handle 16 and the DO write uses
// handle 15, all to unit 3, while TCP handle 6 stays idle.
TEST_F(OutputWritesSerial, WritesGoOutOnTheSerialHandlesWithTheNetId)
{
    rig.session.ScaleMode = state::kScaleValue;
    clickAo(aoRow(k3526, "[08] -10~+10V"), QStringLiteral("10"));
    EXPECT_EQ(writes(16), QList<Write>{Write({6, 5, {32767}})});
    clickAo(aoRow(k3588, kFrequency), QStringLiteral("500000"));
    EXPECT_EQ(writes(16), QList<Write>{Write({16, 5, {0xA120, 0x0007}})});
    rig.session.ScaleMode = state::kScaleDecimal;
    clickAo(aoRow(k3588, kDuty), QStringLiteral("20"));
    EXPECT_EQ(writes(16), QList<Write>{Write({16, 5, {20}})});
    EXPECT_FALSE(rig.ctx.Modbus.IsRequestPending(6));

    tables.addRow(IoTable::DO, aoRow(QStringLiteral("Q-3550"), QString(), 3));
    controller.setCoil(3, true);
    writer.lvwDOMapping_DblClick(0);
    EXPECT_FALSE(rig.ctx.mbRTU.IsRequestPending(15)); // nothing read yet
    readDo();
    writer.lvwDOMapping_DblClick(0);
    // Function 5 on handle 15: the serial DO click is still a single-coil write of the inverse of
    // the state read.
    EXPECT_EQ(writes(15), QList<Write>{Write({5, 3, {0}})});
}
