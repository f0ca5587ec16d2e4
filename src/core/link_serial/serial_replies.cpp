/*
 * Turns each mailbox answer of the serial master into ControllerState. dispatch looks the pending
 * code up in a table of inclusive code ranges and calls that row's store method with the code.
 * Store methods read answer words from the single-read buffer; some read request words from the
 * mailbox-write buffer to learn which port, slot or channel was asked. They check ranges before
 * writing anything, and an out-of-range answer is reported in the status box and sets m_rejected,
 * which dispatch returns as false. Work that must wait until the reply is handled goes into
 * `later` through m_later, which is set only while dispatch runs.
 */
#include "core/link_serial/serial_replies.h"

#include "core/app/core_context.h"
#include "core/catalogue/module_names.h"
#include "core/catalogue/read_back_blocks.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/modbus/request_handles.h"
#include "core/state/lost_values.h"
#include "core/watchdog/watchdog_results.h"

namespace rigwell::link_serial {

using modbus::serial_handle::kMailboxWrite;
using modbus::serial_handle::kSingleRead;
using state::ControllerState;
using state::Integer;

namespace {

// The family number a supported serial controller keeps in input register 1000.
constexpr int kSupportedFamily = 3500;
// Matches the 11 answer words the read-out asks for with each date query.
constexpr int kDateWords = 11;
constexpr int kAxes = 3;
constexpr int kDiCounterChannels = 32;
constexpr int kFirstComPort = 1;
constexpr int kLastSerialComPort = 4; // the serial controller's ports, COM1 to COM4

// Width of a two-dimensional table's rows; the table must have at least one row.
template <typename Table>
constexpr int widthOf(const Table &table)
{
    return int(table[0].size());
}

} // namespace

// An inclusive range of pending codes and the method that stores their answer.
struct SerialReplies::Row
{
    int first;
    int last;
    void (SerialReplies::*store)(int t);
};

const SerialReplies::Row *SerialReplies::rowOf(int t)
{
    using namespace pending;
    // Built once and searched in order, so the first row whose range holds t wins.
    static const Row rows[] = {
        {command::kComPort, command::kComPort, &SerialReplies::comPort},
        {kWatchdogSet, kWatchdogRead, &SerialReplies::watchdog}, // -9 to -6
        {kProbe, kProbe, &SerialReplies::probe},
        {command::kModbusLibVersion, command::kModbusLibVersion, &SerialReplies::modbusLibVersion},
        {command::kModbusLibDate, command::kModbusLibDate, &SerialReplies::modbusLibDate},
        {command::kIoLibVersion, command::kIoLibVersion, &SerialReplies::ioLibVersion},
        {command::kIoLibDate, command::kIoLibDate, &SerialReplies::ioLibDate},
        {-5, -2, &SerialReplies::readBack},
        {command::kChannelConfig3580, command::kChannelConfig3580, &SerialReplies::channelConfig},
        {command::kChannelConfig3584, command::kChannelConfig3584, &SerialReplies::channelConfig},
        {command::kChannelConfig34084, command::kChannelConfig34084, &SerialReplies::channelConfig},
        {command::kDiDoSplit, command::kDiDoSplit, &SerialReplies::diDoSplit},
        {command::kAxisModes, command::kAxisModes, &SerialReplies::axisModes},
        {command::kAxisEnables, command::kAxisEnables, &SerialReplies::axisEnables},
        {kModuleBase, kModuleBase + state::kMaxSlots - 1, &SerialReplies::module},
        {kSlotCount, kSlotCount, &SerialReplies::slotCount},
        {kDetectedModuleBase, kDetectedModuleBase + state::kMaxSlots - 1, &SerialReplies::detectedModule},
        {kAiOffsetsBase, kAiOffsetsBase + state::kMaxSlots - 1, &SerialReplies::aiOffsets},
        {kFreeze, kFreeze, &SerialReplies::freeze},
        {kDiCountersBase, kDiCountersBase + state::kMaxSlots - 1, &SerialReplies::diCounters},
        {kRangeCodeBase, kRangeCodeBase + state::kMaxSlots * kRangeCodesPerSlot, &SerialReplies::rangeCode},
    };
    for (const Row &row : rows) {
        if (t >= row.first && t <= row.last)
            return &row;
    }
    return nullptr;
}

bool SerialReplies::dispatch(int pendingCode, std::vector<Later> &later)
{
    const Row *row = rowOf(pendingCode);
    if (!row)
        return true; // nothing awaited under this code stores anything
    m_later = &later;
    // Reset on every call, so a rejection never carries over to the next answer.
    m_rejected = false;
    (this->*row->store)(pendingCode);
    m_later = nullptr;
    return !m_rejected;
}

QString SerialReplies::versionText(int n)
{
    // For example 123 gives "v1.2.3", and 1234 gives "v12.3.4".
    return QStringLiteral("v%1.%2.%3").arg(n / 100 % 100).arg(n / 10 % 10).arg(n % 10);
}

int SerialReplies::word(int position) const { return m_ctx.mbRTU.RegisterValue(kSingleRead, position); }

// Reads the words of the request that was sent, which is how store methods learn the port, slot or
// channel of an answer.
int SerialReplies::requestWord(int position) const
{
    return m_ctx.mbRTU.RegisterValue(kMailboxWrite, position);
}

// For example, data bits of 9 with bounds 5 to 8 report "COM1 data bits 9 (not 5 to 8)" and mark
// the answer rejected.
bool SerialReplies::within(int t, const QString &what, int value, int low, int high)
{
    if (value >= low && value <= high)
        return true;
    outOfRange(t, QStringLiteral("%1 %2 (not %3 to %4)").arg(what).arg(value).arg(low).arg(high));
    return false;
}

void SerialReplies::outOfRange(int t, const QString &what)
{
    m_rejected = true;
    // The text names the bad value first and then the pending code.
    m_ctx.reportStatus(QStringLiteral(" mbRTU_ResultOk %1 is out of range: the answer to %2 is not stored.")
                           .arg(what)
                           .arg(t));
}

// --- Rows, in the order of the dispatch table ---------------------------------------------------

void SerialReplies::comPort(int t)
{
    // Every field is checked before any is stored, so a rejected answer leaves the port's previous
    // settings whole.
    ControllerState &s = m_ctx.stateWriter({});
    const int port = requestWord(kRequestSlotWord);
    if (port < kFirstComPort || port >= state::kComPortCount) {
        outOfRange(t, QStringLiteral("port %1").arg(port));
        return;
    }
    const auto p = std::size_t(port);
    const QString where = QStringLiteral("COM%1 ").arg(port);
    if (!within(t, where + QStringLiteral("data bits"), word(2), 5, 8)
        || !within(t, where + QStringLiteral("parity"), word(3), 0, 4)
        || !within(t, where + QStringLiteral("stop bits"), word(4), 1, 2)
        || !within(t, where + QStringLiteral("mode"), word(5), 0, 0xFF))
        return;
    // Low word first, as every 32-bit value of this controller.
    s.COMBaudrate[p] = quint32(m_ctx.mbRTU.LongValue(kSingleRead, 0));
    s.COMDataBit[p] = Integer(word(2));
    s.COMParity[p] = Integer(word(3));
    s.COMStopBit[p] = Integer(word(4));
    s.COMEnableMode[p] = Integer(word(5));
    s.COMTimeout[p] = quint16(word(6));
    // The ports are read in order and the read stops at the first that fails: the last port's
    // answer ends a whole read, which confirms settings an earlier failed read left unknown.
    if (port == kLastSerialComPort)
        s.Unknown.confirm({state::ValueKind::ComSettings});
}

// Maps each serial code to the Ethernet link's watchdog request. Without a watchdog-results
// object, only a read stores anything (the duration from word 2); with one, a failure text from
// takeResult marks the answer rejected.
void SerialReplies::watchdog(int t)
{
    using namespace modbus::tcp_handle;
    // The watchdog requests of the Ethernet link that the serial codes stand for.
    int request = kWatchdogRead;
    switch (t) {
    case pending::kWatchdogSet: request = kWatchdogSet; break;
    case pending::kClearCpuResets: request = kClearCpuResets; break;
    case pending::kClearWatchdogEvents: request = kClearWatchdogEvents; break;
    default: break;
    }
    if (!m_watchdog) {
        if (request == kWatchdogRead)
            m_ctx.stateWriter({}).WDTDuration = Integer(word(2));
        return;
    }
    const std::optional<QString> failure =
        m_watchdog->takeResult(request, m_ctx.mbRTU, m_ctx.stateWriter({}), kSingleRead);
    if (failure) {
        m_rejected = true;
        m_ctx.reportStatus(QStringLiteral(" mbRTU_ResultOk ") + *failure);
    }
}

// Word 0 must hold the supported family. Otherwise the message and the close are queued in
// `later`, so they run after dispatch returns; when the operations' close returns false, the
// master's link is closed directly. The caption is shown in both cases.
void SerialReplies::probe(int)
{
    ControllerState &s = m_ctx.stateWriter({});
    if (word(0) == kSupportedFamily) {
        s.COM2Available = false;
        s.forgetWatchdogTexts();
    } else {
        m_later->push_back([this] {
            m_ctx.platform.prompter.plain(m_ctx.Lng_Getkey(
                QStringLiteral("Message"), QStringLiteral("Not_Support_Modbus_RTU_Configuration")));
            if (!m_ctx.operations.CloseMBRTUConnection())
                m_ctx.mbRTU.CloseLink();
        });
    }
    emit m_ctx.events.controllerCaptionShown(s.ControllerName);
}

void SerialReplies::modbusLibVersion(int)
{
    ControllerState &s = m_ctx.stateWriter({});
    // The same word is stored twice: as a number, and as dotted text for display.
    s.ModbusLibVersionNum = Integer(word(0));
    s.ModbusLibVersion = versionText(word(0));
}

void SerialReplies::modbusLibDate(int t)
{
    QString date;
    // The date is appended only when every word is valid, behind the text the version answer
    // stored.
    if (dateText(t, date))
        m_ctx.stateWriter({}).ModbusLibVersion += QStringLiteral(" [") + date + QLatin1Char(']');
}

void SerialReplies::ioLibVersion(int)
{
    ControllerState &s = m_ctx.stateWriter({});
    s.IOLibVersionNum = Integer(word(0));
    s.IOLibVersion = versionText(word(0));
}

void SerialReplies::ioLibDate(int t)
{
    QString date;
    if (dateText(t, date))
        m_ctx.stateWriter({}).IOLibVersion += QStringLiteral(" [") + date + QLatin1Char(']');
}

// Each word is one character code; zero words are skipped. The first code outside 0 to 255 rejects
// the whole date, and callers use the text only when this returns true.
bool SerialReplies::dateText(int t, QString &text)
{
    for (int i = 0; i < kDateWords; ++i) {
        const int code = word(i);
        if (code < 0 || code > 0xFF) {
            outOfRange(t, QStringLiteral("character code %1").arg(code));
            return false;
        }
        if (code != 0)
            text += QChar(char16_t(code)); // one byte per character, as Latin-1
    }
    return true;
}

void SerialReplies::readBack(int t)
{
    // The block is found from the pending code's decimal text; a code with no block stores nothing
    // and is not rejected.
    if (const catalogue::ReadBackBlock *block = catalogue::readBackBlockOfPendingCode(QString::number(t)))
        catalogue::storeReadBack(m_ctx.stateWriter({}), *block, m_ctx.mbRTU, kSingleRead);
}

void SerialReplies::channelConfig(int t)
{
    ControllerState &s = m_ctx.stateWriter({});
    const int slot = requestWord(kRequestSlotWord);
    const int channel = requestWord(kRequestChannelWord);
    // Slot and channel come from the request words; the channel bound is the row width of
    // ChannelMode.
    if (!ControllerState::isSlotIndex(slot) || channel < 0 || channel >= widthOf(s.ChannelMode)) {
        outOfRange(t, QStringLiteral("slot %1 channel %2").arg(slot).arg(channel));
        return;
    }
    const QString where = QStringLiteral("slot %1 channel %2 ").arg(slot).arg(channel);
    if (!within(t, where + QStringLiteral("mode"), word(0), 0, 4)
        || !within(t, where + QStringLiteral("XOR"), word(1), 0, 1)
        || !within(t, where + QStringLiteral("LPF status"), word(2), 0, 1)
        || !within(t, where + QStringLiteral("LPF time"), word(3), 0, 32767)
        || !within(t, where + QStringLiteral("frequency mode"), word(4), 0, 2))
        return;
    const auto i = std::size_t(slot);
    const auto ch = std::size_t(channel);
    s.ChannelMode[i][ch] = Integer(word(0));
    s.ChannelXOR[i][ch] = Integer(word(1));
    s.LPFStatus[i][ch] = Integer(word(2));
    s.LPFUs[i][ch] = Integer(word(3));
    s.FreqMode[i][ch] = Integer(word(4));
}

void SerialReplies::diDoSplit(int t)
{
    const int slot = requestWord(kRequestSlotWord);
    if (!ControllerState::isSlotIndex(slot)) {
        outOfRange(t, QStringLiteral("slot %1").arg(slot));
        return;
    }
    // The mask is the register's 16 bits: 16 inputs read as 0xFFFF, as on the console. Only a
    // mask 2^n - 1 is a split.
    const quint32 mask = quint16(word(0));
    // A valid split has only low bits set. For example 0x00FF passes, since 0x00FF & 0x0100 is 0;
    // 0x00F0 fails, since 0x00F0 & 0x00F1 is 0x00F0. 0 passes, and 0xFFFF passes because the sum
    // is taken in 32 bits.
    if ((mask & (mask + 1)) != 0) {
        outOfRange(t, QStringLiteral("split mask %1 of slot %2").arg(mask, 0, 16).arg(slot));
        return;
    }
    m_ctx.stateWriter({}).DIOConfig[std::size_t(slot)] = state::Long(mask);
}

void SerialReplies::axisModes(int t)
{
    const int slot = requestWord(kRequestSlotWord);
    if (!ControllerState::isSlotIndex(slot)) {
        outOfRange(t, QStringLiteral("slot %1").arg(slot));
        return;
    }
    // All three axes are checked before any is stored, so a rejected answer changes no axis.
    for (int axis = 0; axis < kAxes; ++axis) {
        if (!within(t, QStringLiteral("slot %1 axis %2 mode").arg(slot).arg(axis), word(axis), 0, 0x7FFF))
            return;
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        m_ctx.stateWriter({}).AxisMode[std::size_t(slot)][std::size_t(axis)] = Integer(word(axis));
    }
}

void SerialReplies::axisEnables(int t)
{
    const int slot = requestWord(kRequestSlotWord);
    if (!ControllerState::isSlotIndex(slot)) {
        outOfRange(t, QStringLiteral("slot %1").arg(slot));
        return;
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        if (!within(t, QStringLiteral("slot %1 axis %2 enable").arg(slot).arg(axis), word(axis), 0, 1))
            return;
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        m_ctx.stateWriter({}).ChannelEnable[std::size_t(slot)][std::size_t(axis)] = Integer(word(axis));
    }
}

void SerialReplies::module(int t)
{
    ControllerState &s = m_ctx.stateWriter({});
    // The slot is the pending code's offset from kModuleBase; words 0 and 1 go together into the
    // catalogue lookup.
    const int slot = t - pending::kModuleBase;
    const auto i = std::size_t(slot);
    // Ids from 32768 up read as negative: an empty slot.
    if (word(0) > 0) {
        const QString name = catalogue::GetModuleName(Integer(word(0)), Integer(word(1)));
        s.SlotPresent[i] = true;
        s.storeModule(slot, name);
        emit m_ctx.events.slotButtonChanged(slot, app::SlotPicture::Front, name);
    } else {
        s.SlotPresent[i] = false;
        s.storeModule(slot, QString());
        emit m_ctx.events.slotButtonChanged(slot, app::SlotPicture::None, QString());
    }
}

void SerialReplies::slotCount(int t)
{
    ControllerState &s = m_ctx.stateWriter({});
    const int count = word(0);
    // A count from 1 to 8 is stored as TotalSlot; only 4 and 8 also set a name and show the slot
    // buttons.
    if (count < 1 || count > state::kMaxSlots) {
        outOfRange(t, QStringLiteral("slot count %1").arg(count));
        return;
    }
    s.TotalSlot = Integer(count);
    if (count == 4)
        s.ControllerName = QStringLiteral("qN-3411-MRTU");
    else if (count == 8)
        s.ControllerName = QStringLiteral("qN-3811-MRTU");
    else
        return; // the pictures and buttons stay as they are
    emit m_ctx.events.slotButtonsShown(count);
}

void SerialReplies::detectedModule(int t)
{
    const int slot = t - pending::kDetectedModuleBase;
    // The slot comes from the offset from kDetectedModuleBase; a non-positive id stores an empty
    // name.
    m_ctx.stateWriter({}).RealModuleName[std::size_t(slot)] =
        word(0) > 0 ? catalogue::GetModuleName(Integer(word(0)), Integer(word(1))) : QString();
}

void SerialReplies::aiOffsets(int t)
{
    ControllerState &s = m_ctx.stateWriter({});
    const int slot = t - pending::kAiOffsetsBase;
    const auto i = std::size_t(slot);
    // A slot without AI channels (an output module) keeps its offsets on the AO channels.
    const int channels = s.AICount[i] > 0 ? s.AICount[i] : s.AOCount[i];
    // The channel count must fit the width of the offset table, or nothing is stored.
    if (channels > widthOf(s.AIOffset)) {
        outOfRange(t, QStringLiteral("channel count %1").arg(channels));
        return;
    }
    // The analog page shows the current slot; the others are shown when they are chosen.
    const bool shown = slot == m_ctx.session.CurrentSlot;
    // Called before the loop, so it runs even when the slot has no channels.
    state::storedWhole(s, state::ValueKind::AIOffsets, slot);
    for (int ch = 0; ch < channels; ++ch) {
        s.AIOffset[i][std::size_t(ch)] = Integer(word(ch));
        if (shown)
            emit m_ctx.events.aiOffsetShown(ch, word(ch));
    }
}

void SerialReplies::freeze(int t)
{
    ControllerState &s = m_ctx.stateWriter({});
    // The flag is in word 1; word 0 is not read here.
    if (!within(t, QStringLiteral("freeze flag"), word(1), 0, 1))
        return;
    s.FreezeIOConfig = word(1) != 0;
    emit m_ctx.events.freezeStateShown(s.FreezeIOConfig);
}

void SerialReplies::diCounters(int t)
{
    const int slot = t - pending::kDiCountersBase;
    const auto i = std::size_t(slot);
    // All 32 flags are checked before any is stored.
    for (int ch = 0; ch < kDiCounterChannels; ++ch) {
        if (!within(t, QStringLiteral("slot %1 counter flag %2").arg(slot).arg(ch), word(ch), 0, 1))
            return;
    }
    for (int ch = 0; ch < kDiCounterChannels; ++ch) {
        m_ctx.stateWriter({}).ChannelEnable[i][std::size_t(ch)] = Integer(word(ch));
    }
}

void SerialReplies::rangeCode(int t)
{
    // For example kRangeCodeBase + 2 * kRangeCodesPerSlot + 3 decodes to slot 2, channel 3.
    const int slot = (t - pending::kRangeCodeBase) / pending::kRangeCodesPerSlot;
    const int channel = (t - pending::kRangeCodeBase) % pending::kRangeCodesPerSlot;
    // Code 00 is a range (±15 mV) like any other and is kept as it is.
    m_ctx.stateWriter({}).SlotRec[std::size_t(slot)].RangeCode[std::size_t(channel)] = Integer(word(0));
}

} // namespace rigwell::link_serial
