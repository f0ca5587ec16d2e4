/*
 * Turns user, trend and test-menu requests into Modbus output writes on the link in use. aoPrompt
 * derives a row's prompt text and accepted range from its module, the range code in its Comment
 * and the scale mode. aoWords checks a value against that range and packs it into register words,
 * and typedNumber parses what the user typed. OutputWrites sends the AO double click and
 * ModbusSetDOAOValue through writeAo on whichever master MBRTUMode selects. A DO write inverts the
 * last polled coil, so per-link flags, cleared on linkOpened and set by a successful DO poll, gate
 * it, and every user of TCP handle 5 calls stopTestCycle before redefining that handle.
 */
#include "core/monitor/output_writes.h"

#include "core/platform/number_text.h"

#include "core/app/busy_flows.h"
#include "core/app/core_context.h"
#include "core/catalogue/address_layout.h"
#include "core/catalogue/value_conversions.h"
#include "core/modbus/request_handles.h"

#include <cctype>

namespace rigwell::monitor {

using io_tables::IoTable;
using io_tables::IoTableRow;
using modbus::ModbusMaster;

namespace {

// The runner's name for a write the user starts: it goes out on the link a waiting flow uses
// (and on handle 5, which the DO power-on/safe Set awaits), so none starts inside that wait.
const QString kOutputWriteFlow = QStringLiteral("Write output");

// One prompt range: the code is compared with characters two and three of a row's Comment, the
// text goes into the prompt, and low and high are the inclusive bounds that aoWords checks.
struct OutputRange
{
    const char *code;
    const char *text;
    double low, high;
};

// `OutputRangeTable`: the first row with the code applies; other codes accept only 0.
constexpr OutputRange kOutputRangeTable[] = {
    {"08", "-10~+10V", -10, 10},     {"09", "-5~+5V", -5, 5},   {"05", "-2.5~+2.5V", -2.5, 2.5},
    {"07", "-1.25~+1.25V", -1.25, 1.25}, {"06", "-20~+20mA", -20, 20}, {"30", "0~20mA", 0, 20},
    {"31", "4~20mA", 4, 20},         {"32", "0~10V", 0, 10},    {"33", "-10~10V", -10, 10},
    {"34", "0~5V", 0, 5},            {"35", "-5~5V", -5, 5},    {"36", "0~20V", 0, 20},
};

// None marks every row not on a Q-3588. Duty, Burst and Frequency index kPwmRanges as int(pwm) -
// int(Duty), so their order must stay the same as that table's.
enum class PwmRow { None, Duty, Burst, Frequency };

// The 3588's rows in value display, by PwmRow (the text's spelling is the one users know).
constexpr OutputRange kPwmRanges[] = {
    {"", "Dyty cycle 0~99", 0, 99},
    {"", "Burst counter 1~65535", 1, 65535},
    {"", "Frequency 10~500k Hz", 10, 500000},
};

// What aoPrompt and aoWords need from a row, gathered once by factsOf so both read it the same
// way.
struct RowFacts
{
    QString channel;
    QString model;
    QString code;
    PwmRow pwm = PwmRow::None;
};

RowFacts factsOf(const IoTableRow &row)
{
    RowFacts f;
    // Only the leading number of the Channel text is kept, printed again as a plain integer for
    // the title and the prompt.
    f.channel = QString::number(platform::leadingNumber(row.Channel));
    f.model = row.Module;
    // A Comment shorter than three characters gives a shorter or empty code, which matches no
    // range and leaves the value-scale range at 0 ~ 0.
    f.code = row.Comment.mid(1, 2);
    // On a 3588 row, a Comment mentioning Duty wins, code "00" marks the burst counter, and every
    // other row of that module is taken as frequency.
    if (f.model.startsWith(QLatin1String("Q-3588"))) {
        if (row.Comment.contains(QLatin1String("Duty")))
            f.pwm = PwmRow::Duty;
        else if (f.code == QLatin1String("00"))
            f.pwm = PwmRow::Burst;
        else
            f.pwm = PwmRow::Frequency;
    }
    return f;
}

bool isUnsignedModel(const QString &model)
{
    return model == QLatin1String("Q-34024U") || model == QLatin1String("Q-34028U");
}

// The conversion key of a value-display row: the 34028U and 34024U keep their own current and
// voltage scales for codes 30, 31, 32 and 34.
QString conversionKey(const RowFacts &f)
{
    // Static so the list is built once, on the first call.
    static const QStringList modelCodes{QStringLiteral("30"), QStringLiteral("31"), QStringLiteral("32"),
                                        QStringLiteral("34")};
    if (isUnsignedModel(f.model) && modelCodes.contains(f.code))
        return f.model.mid(2) + QLatin1Char('_') + f.code.right(1);
    return f.code;
}

QString promptOpening(const QString &channel)
{
    return QStringLiteral("Enter an output value for Channel ") + channel + QStringLiteral(".\r\n");
}

int roundedInt(double value)
{
    // Rounds halves to even before truncating to int, so 2.5 gives 2 and 3.5 gives 4.
    return int(platform::roundHalfEven(value));
}

// Eight hexadecimal digits of the rounded value, low word first.
QList<int> longWords(double value)
{
    // Going through qint64 to quint32 keeps the low 32 bits. For example, 500000 is 0x0007A120,
    // which gives the words {41248, 7}.
    const auto bits = quint32(qint64(platform::roundHalfEven(value)));
    return {int(bits & 0xFFFF), int(bits >> 16)};
}

} // namespace

// Gives the title, prompt text and bounds for one row. aoWords calls it again, so the range the
// user sees is the range that gets enforced.
std::optional<AoPrompt> aoPrompt(const IoTableRow &row, int scaleMode)
{
    const RowFacts f = factsOf(row);
    AoPrompt p;
    p.title = QStringLiteral("Channel ") + f.channel;
    // In value scale the range comes from kPwmRanges for 3588 rows, or else from the first
    // kOutputRangeTable row with the same code. With no match, low and high stay 0 and the range
    // text is empty.
    if (scaleMode == state::kScaleValue) {
        const OutputRange *range = nullptr;
        if (f.pwm != PwmRow::None) {
            // Example: Burst gives index 2 - 1 = 1, the burst counter row.
            range = &kPwmRanges[int(f.pwm) - int(PwmRow::Duty)];
        } else {
            for (const OutputRange &r : kOutputRangeTable) {
                if (f.code == QLatin1String(r.code)) {
                    range = &r;
                    break;
                }
            }
        }
        QString rangeText;
        if (range) {
            rangeText = QLatin1String(range->text);
            p.low = range->low;
            p.high = range->high;
        }
        p.text = promptOpening(f.channel) + QStringLiteral("The valid range is ") + rangeText;
        return p;
    }
    // Any other scale mode gives nothing. The double click then returns without a dialog, and
    // aoWords refuses every value.
    if (scaleMode != state::kScaleDecimal && scaleMode != state::kScaleHex)
        return std::nullopt;
    // Burst and Frequency share one raw range of 0 ~ 500000. Unsigned models take 0 ~ 65535 except
    // for codes 33 and 35, whose table ranges go below zero. Every other row takes the signed
    // 16-bit range.
    if (f.pwm == PwmRow::Duty) {
        p.text = QStringLiteral("Enter duty cycle for Channel ") + f.channel
                 + QStringLiteral(".\r\nThe valid range is 0 ~ 99 by Decimal.");
        p.high = 99;
    } else if (f.pwm != PwmRow::None) {
        p.text = promptOpening(f.channel) + QStringLiteral("The valid range is 0 ~ 500000 by Decimal.");
        p.high = 500000;
    } else if (isUnsignedModel(f.model) && f.code != QLatin1String("33") && f.code != QLatin1String("35")) {
        p.text = promptOpening(f.channel) + QStringLiteral("The valid range is 0 ~ 65535 by Decimal.");
        p.high = 65535;
    } else {
        p.text = promptOpening(f.channel) + QStringLiteral("The valid range is -32768 ~ 32767 by Decimal.");
        p.low = -32768;
        p.high = 32767;
    }
    return p;
}

// Returns nothing for a prompt-less scale or an out-of-range value. Otherwise it picks the word
// layout by PWM kind first and by scale second.
std::optional<AoWords> aoWords(const IoTableRow &row, int scaleMode, float &value)
{
    const std::optional<AoPrompt> prompt = aoPrompt(row, scaleMode);
    // The negated comparison also rejects NaN, because every comparison with NaN is false.
    if (!prompt || !(value >= prompt->low && value <= prompt->high))
        return std::nullopt;
    const RowFacts f = factsOf(row);
    const bool display = scaleMode == state::kScaleValue;
    // A duty value is one word, sent as a single-register write in value display and as a one-word
    // multiple write in the raw scales. Burst and frequency always take two words, low first.
    switch (f.pwm) {
    case PwmRow::Duty:
        return AoWords{!display, {roundedInt(value)}};
    case PwmRow::Burst:
    case PwmRow::Frequency:
        return AoWords{true, longWords(value)};
    case PwmRow::None:
        break;
    }
    // A non-PWM value in value display is converted from engineering units to one register word
    // through the row's conversion key.
    if (display)
        return AoWords{false, {catalogue::ConverValue2BitDec(value, conversionKey(f))}};
    const int rounded = roundedInt(value);
    // A high bound of 65535 is set only by aoPrompt's unsigned-model branch, so it identifies rows
    // whose raw value goes through UnsignedToInteger. The write is refused when that gives
    // nothing.
    if (prompt->high == 65535) {
        const std::optional<state::Integer> folded = catalogue::UnsignedToInteger(rounded);
        if (!folded)
            return std::nullopt;
        return AoWords{false, {*folded}};
    }
    return AoWords{false, {rounded}};
}

// Hexadecimal input is accepted only as "&H" plus digits. Any other text goes to the decimal
// reader.
std::optional<double> typedNumber(const QString &text, bool signed16)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = trimmed.mid(2);
        // One to eight digits at most, so the value fits in 32 bits and toULongLong cannot
        // overflow. Non-ASCII characters are refused before toLatin1, so they are never tested as
        // hex digits.
        bool ok = digits.size() >= 1 && digits.size() <= 8;
        for (const QChar c : digits) {
            if (c.unicode() >= 0x80 || !isxdigit(c.toLatin1()))
                ok = false;
        }
        if (!ok)
            return std::nullopt;
        // Example with signed16 set: "&HFFFF" gives 65535 - 65536 = -1. Without signed16 it gives
        // 65535.
        const qulonglong bits = digits.toULongLong(nullptr, 16);
        // A signed register's top bit is its sign: C000 is -16384, as the table shows it.
        if (signed16 && bits >= 0x8000 && bits <= 0xFFFF)
            return double(qlonglong(bits) - 0x10000);
        return double(bits);
    }
    return platform::leadingNumberIfAny(trimmed);
}

OutputWrites::OutputWrites(CoreContext &ctx, const io_tables::IoTables &tables, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_tables(tables)
{
    using modbus::serial_handle::kPollDO;
    // A newly opened link makes its DO state unknown again, so DO inversions on that link are
    // refused until a DO poll succeeds there.
    connect(&ctx.Modbus, &ModbusMaster::linkOpened, this, [this] { m_tcpDoRead = false; });
    connect(&ctx.mbRTU, &ModbusMaster::linkOpened, this, [this] { m_serialDoRead = false; });
    // Only a successful DO poll on each master's own poll handle marks that link's coil state as
    // read.
    connect(&ctx.Modbus, &ModbusMaster::ResultOk, this, [this](int handle) {
        if (handle == modbus::tcp_handle::kPollDO)
            m_tcpDoRead = true;
    });
    connect(&ctx.mbRTU, &ModbusMaster::ResultOk, this, [this](int handle) {
        if (handle == kPollDO)
            m_serialDoRead = true;
    });
    // Sets the interval here; mnuTestAll_Click sets it again before starting.
    m_testTimer.setInterval(kTestTimerMs);
}

// Returns true, after a status line, when catalogue::gapAt finds that this DO or AO offset lies
// past a map value no read stored. Without a gap the write goes ahead.
bool OutputWrites::refusedOnUnknownMap(bool digital, int offset)
{
    const state::ControllerState &s = m_ctx.state;
    const std::optional<catalogue::LayoutGap> gap = catalogue::gapAt(s, int(digital ? IoTable::DO : IoTable::AO), offset);
    if (!gap)
        return false;
    m_ctx.reportStatus(QStringLiteral(" Write %1: address %2 is laid out after the %3, which is not known; %4 to read it. "
                                      "Nothing was written.")
                           .arg(digital ? QStringLiteral("DO") : QStringLiteral("AO"))
                           .arg(offset)
                           .arg(gap->what, readAgain()));
    return true;
}

// Rows without an address are refused, and the status line quotes the row's NoAddress reason with
// a 1-based row number.
bool OutputWrites::refusedWithoutAddress(bool digital, int row, const IoTableRow &r)
{
    if (r.hasAddress())
        return false;
    m_ctx.reportStatus(QStringLiteral(" Write %1: row %2 has no address (%3); %4 to read it. Nothing was written.")
                           .arg(digital ? QStringLiteral("DO") : QStringLiteral("AO"))
                           .arg(row + 1)
                           .arg(r.NoAddress, readAgain()));
    return true;
}

QString OutputWrites::readAgain() const
{
    // While FreezeIOConfig is set, a Refresh does not read the map again, so the message asks for
    // a new connection instead.
    return m_ctx.state.FreezeIOConfig ? QStringLiteral("Disconnect and Connect") : QStringLiteral("Refresh");
}

// Checks run in order: row bounds, a prompt for the current scale, an address, a known map at the
// offset, and a started flow. Only after all of them pass does the input dialog open.
void OutputWrites::lvwAOMapping_DblClick(int row)
{
    if (row < 0 || row >= m_tables.rowCount(IoTable::AO))
        return;
    const IoTableRow &r = m_tables.rows(IoTable::AO)[std::size_t(row)];
    const std::optional<AoPrompt> prompt = aoPrompt(r, m_ctx.session.ScaleMode);
    if (!prompt || refusedWithoutAddress(false, row, r) || refusedOnUnknownMap(false, r.offset))
        return;
    const auto flow = app::startFlow(m_ctx, kOutputWriteFlow);
    if (!flow)
        return;
    const std::optional<QString> answer = m_ctx.platform.prompter.inputText(prompt->title, prompt->text, QString());
    // Cancel and an empty answer leave the output as it is.
    if (!answer || answer->trimmed().isEmpty())
        return;
    // Only rows prompted with the full signed 16-bit range read "&H8000".."&HFFFF" as negative.
    // For example, "&HC000" is -16384 there and 49152 on an unsigned or value-scale row.
    const bool signedRow = prompt->low == -32768 && prompt->high == 32767;
    const std::optional<double> number = typedNumber(*answer, signedRow);
    if (!number) {
        m_ctx.reportStatus(QStringLiteral(" Write AO: \"%1\" is not a number; nothing was written.").arg(*answer));
        m_ctx.platform.prompter.plain(m_ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Input_Error")));
        return;
    }
    // Narrowed to float because aoWords takes the value by reference as a float.
    float value = float(*number);
    if (const std::optional<AoWords> words = aoWords(r, m_ctx.session.ScaleMode, value))
        writeAo(r.offset, *words);
    else
        m_ctx.reportStatus(QStringLiteral(" Write AO: %1 is outside %2 ~ %3; nothing was written.")
                               .arg(*answer)
                               .arg(prompt->low)
                               .arg(prompt->high));
}

// Here the flow starts before the address and map checks, unlike the AO double click, where the
// flow starts after them.
void OutputWrites::lvwDOMapping_DblClick(int row)
{
    if (row < 0 || row >= m_tables.rowCount(IoTable::DO))
        return;
    const auto flow = app::startFlow(m_ctx, kOutputWriteFlow);
    if (!flow)
        return;
    const IoTableRow &r = m_tables.rows(IoTable::DO)[std::size_t(row)];
    const int coil = r.offset;
    if (refusedWithoutAddress(true, row, r) || refusedOnUnknownMap(true, coil))
        return;
    // Inverting an unread state could switch the coil the wrong way, so the write is refused with
    // a status line.
    if (!doStateKnown()) {
        m_ctx.reportStatus(QStringLiteral("Write DO: the state of coil %1 is not read yet; it is not inverted.")
                               .arg(coil));
        return;
    }
    // Only a row whose Module names the I/O update time reset needs a Yes first. Any other answer
    // leaves the coil alone.
    if (r.Module.contains(QLatin1String("reset I/O update time"), Qt::CaseInsensitive)
        && m_ctx.platform.prompter.question(QStringLiteral("Reset I/O update time?"), QStringLiteral("RigwellConsole"))
               != platform::MessageAnswer::Yes)
        return;
    const bool serial = m_ctx.session.MBRTUMode;
    ModbusMaster &master = serial ? m_ctx.mbRTU : m_ctx.Modbus;
    const int handle = serial ? modbus::serial_handle::kWriteDO : modbus::tcp_handle::kWriteDO;
    const int readHandle = serial ? modbus::serial_handle::kPollDO : modbus::tcp_handle::kPollDO;
    // Only the TCP master runs the test cycle, so only the TCP path has to stop it before
    // redefining the DO write handle.
    if (!serial)
        stopTestCycle();
    master.DefineWriteCoil(handle, m_ctx.state.NetID, coil, kWritePeriodMs);
    // The new state is the opposite of the coil's value in the same link's DO poll buffer. For
    // example, a last read of 1 writes 0.
    master.setCoilValue(handle, 0, !master.CoilValue(readHandle, coil));
    master.RunRequest(handle);
}

// Runs the trend's single write. Kind 1 switches a coil on when value is nonzero, and kind 3
// writes the AO row found by its offset.
void OutputWrites::ModbusSetDOAOValue(int kind, int address, float &value)
{
    if (kind != 1 && kind != 3)
        return;
    const auto flow = app::startFlow(m_ctx, kOutputWriteFlow);
    if (!flow)
        return;
    // The map check uses the DO area for kind 1 and the AO area for kind 3.
    if (refusedOnUnknownMap(kind == 1, address))
        return;
    const bool serial = m_ctx.session.MBRTUMode;
    ModbusMaster &master = serial ? m_ctx.mbRTU : m_ctx.Modbus;
    if (kind == 1) {
        const int handle = serial ? modbus::serial_handle::kWriteDO : modbus::tcp_handle::kWriteDO;
        if (!serial)
            stopTestCycle();
        master.DefineWriteCoil(handle, m_ctx.state.NetID, address, kWritePeriodMs);
        master.setCoilValue(handle, 0, value != 0);
        master.RunRequest(handle);
        return;
    }
    if (kind != 3)
        return;
    const int row = m_tables.findRowByOffset(IoTable::AO, address);
    if (row < 0) {
        m_ctx.reportStatus(QStringLiteral("SetDOAOValue no AO row has the address %1").arg(address));
        return;
    }
    // The scale follows the window's Value menu check rather than session ScaleMode, and falls
    // back to decimal, never hexadecimal.
    const int scale = m_valueScaleChecked ? state::kScaleValue : state::kScaleDecimal;
    const std::optional<AoWords> words = aoWords(m_tables.rows(IoTable::AO)[std::size_t(row)], scale, value);
    if (!words) {
        m_ctx.reportStatus(QStringLiteral("SetDOAOValue the value %1 is out of range for the address %2")
                               .arg(double(value))
                               .arg(address));
        return;
    }
    writeAo(address, *words);
}

// A multiple write is defined with the word count. Its buffer is filled only after the define,
// because the define sets up the request the buffer belongs to.
void OutputWrites::writeAo(int address, const AoWords &words)
{
    const bool serial = m_ctx.session.MBRTUMode;
    ModbusMaster &master = serial ? m_ctx.mbRTU : m_ctx.Modbus;
    const int handle = serial ? modbus::serial_handle::kWriteAO : modbus::tcp_handle::kWriteAO;
    const int unit = m_ctx.state.NetID;
    if (words.multiple)
        master.DefineWriteRegisters(handle, unit, address, int(words.words.size()), kWritePeriodMs);
    else
        master.DefineWriteRegister(handle, unit, address, kWritePeriodMs);
    for (int i = 0; i < words.words.size(); ++i)
        master.setRegisterValue(handle, i, words.words[i]);
    master.RunRequest(handle);
}

// Power-on is written first and safe second, each awaited in turn. Both RunEnd results are
// dropped.
void OutputWrites::SetAOPowerOnSafeCoils()
{
    writeCommandCoil(kAOPowerOnCoil);
    writeCommandCoil(kAOSafeCoil);
}

void OutputWrites::SetDOPowerOnSafeCoils()
{
    writeCommandCoil(kDOPowerOnCoil);
    writeCommandCoil(kDOSafeCoil);
}

modbus::AwaitedRuns::RunEnd OutputWrites::writeCommandCoil(int coil)
{
    // Switches the command coil on. The awaited write reports how the run ended.
    return awaitWriteDO([this, coil](ModbusMaster &master, int handle) {
        master.DefineWriteCoil(handle, m_ctx.state.NetID, coil, kWritePeriodMs);
        master.setCoilValue(handle, 0, true);
    });
}

// Always uses handle 5 of the TCP master, whatever MBRTUMode says. That is why the test cycle,
// which runs on that handle, is stopped first.
modbus::AwaitedRuns::RunEnd OutputWrites::awaitWriteDO(const std::function<void(ModbusMaster &, int)> &define)
{
    using modbus::tcp_handle::kWriteDO;
    stopTestCycle();
    ModbusMaster &master = m_ctx.Modbus;
    define(master, kWriteDO);
    m_ctx.session.RequestDone[std::size_t(kWriteDO)] = false;
    return m_ctx.tcpAwaited.await(kWriteDO, QStringLiteral("Write DO"));
}

// Alternates the coils 0,1,0,1 on handle 5, repeating every kTestPeriodMs, and writes every known
// AO register once. Registers past a map gap are left out.
void OutputWrites::mnuTest_Click()
{
    using modbus::tcp_handle::kWriteAO;
    using modbus::tcp_handle::kWriteDO;
    const auto flow = app::startFlow(m_ctx, kOutputWriteFlow);
    if (!flow)
        return;
    ModbusMaster &master = m_ctx.Modbus;
    const state::ControllerState &s = m_ctx.state;
    // Only the points the map knows: past a gap the layout is a guess.
    const std::array<int, catalogue::kMapAreas> known = catalogue::pollQuantities(s);
    const int coils = known[std::size_t(IoTable::DO)];
    const int registers = known[std::size_t(IoTable::AO)];
    // The running request is stopped before the handle is redefined, then restarted as a cyclic
    // request.
    master.StopRequest(kWriteDO);
    master.DefineWriteCoils(kWriteDO, s.NetID, 0, coils, kTestPeriodMs);
    for (int i = 0; i < coils; ++i)
        master.setCoilValue(kWriteDO, i, i % 2 == 1);
    master.StartRequest(kWriteDO);
    // Recorded so every later user of handle 5 stops this cycle through stopTestCycle.
    m_testCycle = true;

    // This switches the session to value display. ModbusSetDOAOValue still follows
    // m_valueScaleChecked, so the two can differ afterwards.
    m_ctx.session.ScaleMode = state::kScaleValue;

    master.DefineWriteRegisters(kWriteAO, s.NetID, 0, registers, kTestPeriodMs);
    // Register i gets (i + 1) * 1000 modulo 65536. For example, register 0 gets 1000 and register
    // 65 gets 66000 - 65536 = 464.
    for (int i = 0; i < registers; ++i)
        master.setRegisterValue(kWriteAO, i, ((i + 1) * 1000) % 65536);
    master.RunRequest(kWriteAO);
}

// Only starts the timer, after setting its interval again. Nothing here starts a write.
void OutputWrites::mnuTestAll_Click()
{
    m_testTimer.setInterval(kTestTimerMs);
    m_testTimer.start();
}

void OutputWrites::mnuTestStop_Click()
{
    // Stops the timer and then any running test cycle, in that order.
    m_testTimer.stop();
    stopTestCycle();
}

void OutputWrites::stopTestCycle()
{
    // Does nothing unless mnuTest_Click started a cycle, so ordinary writes never stop handle 5 on
    // their own.
    if (!m_testCycle)
        return;
    m_ctx.Modbus.StopRequest(modbus::tcp_handle::kWriteDO);
    m_testCycle = false;
}

bool OutputWrites::doStateKnown() const
{
    // Gives the flag of the link MBRTUMode currently selects.
    return m_ctx.session.MBRTUMode ? m_serialDoRead : m_tcpDoRead;
}

} // namespace rigwell::monitor
