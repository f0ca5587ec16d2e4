/*
 * Routes each controller reply to a handler, chosen by the pending code the sender set before its
 * command. Word codes are looked up by name. Numbered codes are handled only for slot controllers,
 * through a table of code blocks that must match the header's list entry for entry. Handlers parse
 * the reply, store the result through the core's state writer, emit display events, or record a
 * failure. A failure sets m_failed and writes a status line. wsk3500_DataArrival clears the
 * per-reply state (deferred actions, cut flag, failed flag), dispatches the reply, resets the
 * pending code, and only then runs the deferred actions.
 */
#include "core/link_ethernet/console_dispatcher.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_reply_form.h"
#include "core/link_ethernet/console_text.h"
#include "core/platform/number_text.h"
#include "core/platform/pending_code.h"
#include "core/state/lost_values.h"

#include <limits>

namespace rigwell::link_ethernet {

using state::Integer;
using state::kMaxSlots;
using state::kSlotCount;

namespace {

// The controller's answer for "refused" or "cannot tell". Some handlers compare the raw reply with
// it, while isRefusal and rejected first trim surrounding whitespace.
const QString kMinusOne = QStringLiteral("-1");

// Whether `text`'s first four characters match "39?<last>".
bool matches39(const QString &text, QChar last)
{
    // Character 2 is not compared, so both "3924" and "3964" match with last '4'. The size check
    // keeps at() within the text.
    return text.size() >= 4 && text.at(0) == u'3' && text.at(1) == u'9' && text.at(3) == last;
}

// Channel bounds of the per-channel tables.
constexpr int kAiOffsetChannels = 21;  // AIOffset(slot, 0 To 20)
constexpr int kCounterChannels = 9;    // ChannelMode and the other counter tables, 0 To 8

// Ties each bound to the inner array of its state table, so a change of size in the state breaks
// the build instead of letting channelFits pass channels the table lacks.
static_assert(std::tuple_size_v<decltype(state::ControllerState::AIOffset)::value_type>
              == kAiOffsetChannels);
static_assert(std::tuple_size_v<decltype(state::ControllerState::ChannelMode)::value_type>
              == kCounterChannels);

// "-1" in place of a free text (a name, a version, a date) is the controller's refusal, not a
// text of its: nothing is stored and the read fails.
bool isRefusal(const QString &reply)
{
    // Surrounding whitespace is ignored, so " -1\r\n" also counts as a refusal.
    return reply.trimmed() == kMinusOne;
}

// True for 0 to count - 1. With count 9 that is 0 to 8, and any negative channel fails.
bool channelFits(int channel, int count)
{
    return channel >= 0 && channel < count;
}

} // namespace

ConsoleDispatcher::ConsoleDispatcher(CoreContext &core, LinkEvents &events)
    : m_core(core)
    , m_events(events)
{
}

// May run several times for one reply, and each call adds its own status line. The flag makes
// wsk3500_DataArrival return false.
void ConsoleDispatcher::failure(const QString &reason)
{
    m_failed = true;
    status(QStringLiteral("3500 DataArrival ") + reason);
}

// Keeps long replies short in status lines. A 50-character reply shows as its first 40 characters
// followed by "...".
QString ConsoleDispatcher::shownReply(const QString &reply)
{
    constexpr int kShown = 40;
    return reply.size() > kShown ? reply.left(kShown) + QStringLiteral("...") : reply;
}

// Picks the reason in this order: a trimmed "-1", then an empty reply, then the quoted reply. A
// reply of only spaces is not empty, so it is reported as "cut or no valid value".
void ConsoleDispatcher::rejected(const QString &reply, const QString &what)
{
    const QString why = reply.trimmed() == kMinusOne ? QStringLiteral("refused (\"-1\")")
                        : reply.isEmpty()             ? QStringLiteral("an empty reply")
                                                      : QStringLiteral("\"%1\" is cut or no valid value").arg(shownReply(reply));
    failure(QStringLiteral("%1: %2; nothing stored").arg(what, why));
}

void ConsoleDispatcher::status(const QString &text)
{
    m_core.reportStatus(text);
}

// Reports only when a text of this reply was cut. The code is the pending code copied before any
// handler ran.
void ConsoleDispatcher::reportCut(const QString &code)
{
    if (m_textCut)
        status(QStringLiteral(" Controller text cut to %1 characters. Code:%2")
                   .arg(kMaxControllerText)
                   .arg(code));
}

// Deferred to m_later so the box opens after the pending code is reset, not while the reply is
// still being handled.
void ConsoleDispatcher::message(const QString &text)
{
    later([this, text] { m_core.platform.prompter.plain(text); });
}

bool ConsoleDispatcher::wsk3500_DataArrival(platform::PendingCode &pending, const QString &reply)
{
    // Each reply starts clean, so actions, the cut flag and the failed flag of an earlier reply
    // cannot leak into this one.
    m_later.clear();
    m_textCut = false;
    m_failed = false;
    // Copied before dispatch because onNetId resets the pending code itself. The copy keeps the
    // original code for reportCut.
    const QString code = pending.code();
    if (handleWordCode(code, reply)) {
        reportCut(code);
        pending.reset();
    } else {
        if (m_core.session.ControllerType != state::kTypeSlotController)
            return true; // the gateway controller answers no numbered request: the data is dropped
        // A code that is no number fails with a type mismatch and is dispatched as 0. No block
        // holds 0 (the lowest starts at 128), so the reply is dropped and the read fails.
        bool isNumber = false;
        int number = code.toInt(&isNumber);
        if (!isNumber) {
            failure(kTypeMismatch);
            number = 0;
        }
        handleNumericCode({number, reply, pending});
        reportCut(code);
        pending.reset();
    }
    // Message boxes and the routines that close the link come after the reset.
    std::vector<std::function<void()>> actions;
    // Swapping empties m_later and gives the loop its own list. An action that queues another
    // therefore cannot change the vector being iterated.
    actions.swap(m_later);
    for (const auto &action : actions)
        action();
    // True unless some handler called failure or rejected, or set m_failed directly.
    return !m_failed;
}

// Returns false for any code not in the word table, so the caller goes on to read it as a number.
// The comparison is case-sensitive.
bool ConsoleDispatcher::handleWordCode(const QString &code, const QString &reply)
{
    // The function-local static is built on the first call. It holds references to the header's
    // inline constants, which live for the whole program.
    static const struct
    {
        const QString &code;
        WordHandler handle;
    } table[] = {
        {console_code::kGetFilter, &ConsoleDispatcher::onFilterCount},
        {console_code::kSetFilter, &ConsoleDispatcher::onFilterEcho},
        {console_code::kController, &ConsoleDispatcher::onControllerName},
        {console_code::kKelvix, &ConsoleDispatcher::onOsVersion},
        {console_code::kPortlane, &ConsoleDispatcher::onPortlaneVersion},
        {console_code::kIOLibDate, &ConsoleDispatcher::onIoLibDate},
        {console_code::kIOLibVersion, &ConsoleDispatcher::onIoLibVersion},
    };
    // Linear search over seven entries. The first exact match runs its handler with the raw reply.
    for (const auto &entry : table) {
        if (code == entry.code) {
            (this->*entry.handle)(reply);
            return true;
        }
    }
    return false;
}

void ConsoleDispatcher::onFilterCount(const QString &reply)
{
    // Accepts only whole numbers from 0 to the largest Integer. Negative, cut or non-numeric
    // replies give no value.
    const auto count = platform::wholeNumber(reply, 0, std::numeric_limits<Integer>::max());
    if (!count) {
        // The count asked for is not known now: a save refuses it rather than write an old one.
        m_core.stateWriter({}).AIFilterFIFO.lose();
        rejected(reply, QStringLiteral("the FIFO count"));
        return;
    }
    m_core.stateWriter({}).AIFilterFIFO = Integer(*count);
}

// Checks the set's echo with the same bounds as the get, but stores nothing either way.
void ConsoleDispatcher::onFilterEcho(const QString &reply)
{
    // The set's answer is no read-back: it is only checked, the count is read with get_filter_n.
    if (!platform::wholeNumber(reply, 0, std::numeric_limits<Integer>::max()))
        rejected(reply, QStringLiteral("the FIFO count"));
}

// A refusal leaves the stored name and COM2Available untouched. Any other reply goes through
// applyControllerNameRules first, and the result is then passed through kept like other stored
// controller texts.
void ConsoleDispatcher::onControllerName(const QString &reply)
{
    if (isRefusal(reply)) {
        rejected(reply, QStringLiteral("the controller's name"));
        return;
    }
    state::ControllerState &s = m_core.stateWriter({});
    applyControllerNameRules(reply, s.ControllerName, s.COM2Available);
    s.ControllerName = kept(s.ControllerName);
    // Another controller: the frame names it now (the alias reply adds NetID and alias), so a file
    // saved without an alias reply holds its model, and nothing of an earlier controller's
    // watchdog is kept for its files.
    emit m_core.events.controllerCaptionShown(s.ControllerName);
    s.forgetWatchdogTexts();
    // The IP is written only while a temporary ini file is open, that is, while its file name is
    // not empty.
    if (!m_core.iniTemp.FileName().isEmpty())
        m_core.iniTemp.WriteKey(QStringLiteral("Main"), QStringLiteral("IP"), platform::addressText(s.ConnectedAddress));
}

void ConsoleDispatcher::onOsVersion(const QString &reply)
{
    m_core.stateWriter({}).OSVersion = kept(reply);
}

void ConsoleDispatcher::onPortlaneVersion(const QString &reply)
{
    // A leading "01" is cut off before storing, so "011.2" is stored as "1.2" and "1.2" stays as
    // it is.
    m_core.stateWriter({}).PortlaneLibVersion =
        kept(reply.startsWith(QLatin1String("01")) ? reply.mid(2) : reply);
}

// The date is appended to the version text that onIoLibVersion stored, so the version must be
// asked for first. For version reply "1.05" and date reply d, the text becomes "v1.05 [d]".
void ConsoleDispatcher::onIoLibDate(const QString &reply)
{
    if (isRefusal(reply)) {
        rejected(reply, QStringLiteral("the I/O library date"));
        return;
    }
    state::ControllerState &s = m_core.stateWriter({});
    s.IOLibVersion += QStringLiteral(" [") + kept(reply) + QLatin1Char(']');
    // The number is parsed from the joined text. If parsing fails, IOLibVersionNum keeps its
    // earlier value, and that earlier value decides the watchdog button.
    const Converted<int> number = strictVersionNumber(s.IOLibVersion);
    if (number.ok())
        s.IOLibVersionNum = Integer(number.value);
    else
        failure(number.error);
    m_core.status.setText(QStringLiteral("IO Version:") + s.IOLibVersion);
    // The button is enabled only from the version number that supports the watchdog and
    // power-on/safe values upward.
    emit m_core.events.watchdogButtonEnabled(s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe);
}

void ConsoleDispatcher::onIoLibVersion(const QString &reply)
{
    // A refused version leaves no text of an earlier read for the date to join.
    if (isRefusal(reply)) {
        rejected(reply, QStringLiteral("the I/O library version"));
        m_core.stateWriter({}).IOLibVersion.clear();
        return;
    }
    m_core.stateWriter({}).IOLibVersion = QStringLiteral("v") + kept(reply);
}

// Reached only for slot controllers, with the code already converted to a number.
void ConsoleDispatcher::handleNumericCode(const NumericReply &reply)
{
    using namespace console_code;
    static constexpr struct
    {
        CodeRange range;
        NumericHandler handle;
    } table[] = {
        {kIdName, &ConsoleDispatcher::onIdName},
        {kTotalSlot, &ConsoleDispatcher::onTotalSlot},
        {kAxis, &ConsoleDispatcher::onAxis},
        {kIdNameReal, &ConsoleDispatcher::onIdNameReal},
        {kFirmware, &ConsoleDispatcher::onFirmware},
        {kSetRangeCodeOrAxis, &ConsoleDispatcher::onAcknowledged},
        {kModbusLibVersion, &ConsoleDispatcher::onModbusLibVersion},
        {kModbusLibDate, &ConsoleDispatcher::onModbusLibDate},
        {kTcpIpLibVersion, &ConsoleDispatcher::onTcpIpLibVersion},
        {kTcpIpLibDate, &ConsoleDispatcher::onTcpIpLibDate},
        {kNetId, &ConsoleDispatcher::onNetId},
        {kReadCjc, &ConsoleDispatcher::onReadCjc},
        {kSetCjc, &ConsoleDispatcher::onSetCjc},
        {kReadCjcStatus, &ConsoleDispatcher::onReadCjcStatus},
        {kSetCjcStatus, &ConsoleDispatcher::onSetCjcStatus},
        {kGetAiOffset, &ConsoleDispatcher::onAiOffset},
        {kGetFreeze, &ConsoleDispatcher::onFreeze},
        {kSetAiOffset, &ConsoleDispatcher::onAcknowledged},
        {kSetFreeze, &ConsoleDispatcher::onAcknowledged},
        {kCounterConfig, &ConsoleDispatcher::onCounterConfig},
        {kSetCounter, &ConsoleDispatcher::onCounterSet},
        {kSetCounterDefault, &ConsoleDispatcher::onCounterDefault},
        {kDiCounterEnable, &ConsoleDispatcher::onDiCounterEnable},
        {kSetDiCounterEnable, &ConsoleDispatcher::onDiCounterEnableSet},
        {kGet3550Config, &ConsoleDispatcher::on3550Config},
        {kSet3550Config, &ConsoleDispatcher::on3550ConfigSet},
        {kDiCounterEnable2, &ConsoleDispatcher::onDiCounterEnable2},
        {kGetIpFilterRow, &ConsoleDispatcher::onIpFilterRow},
        {kSetIpFilterRow, &ConsoleDispatcher::onIpFilterRowSet},
        {kGetIpFilterActive, &ConsoleDispatcher::onIpFilterActive},
        {kSetIpFilterActive, &ConsoleDispatcher::onIpFilterActiveSet},
        {kRangeCode.range, &ConsoleDispatcher::onRangeCode},
        {kAoPowerOnEcho.range, &ConsoleDispatcher::onAoPowerOnEcho},
        {kAoSafeEcho.range, &ConsoleDispatcher::onAoSafeEcho},
        {kDoPowerOnEcho, &ConsoleDispatcher::onDoPowerOnEcho},
        {kDoSafeEcho, &ConsoleDispatcher::onDoSafeEcho},
    };
    // Every named block has its handler, in code order, so no block shadows another.
    static_assert(std::size(table) == std::size(kNumberedRanges)
                  && [] {
                         // Compares each handler's block with the header's list at the same
                         // position. Adding a block to the header without a handler in the same
                         // place fails the build.
                         for (std::size_t i = 0; i < std::size(table); ++i) {
                             if (!(table[i].range == kNumberedRanges[i]))
                                 return false;
                         }
                         return true;
                     }());
    // The first block that holds the code wins. A code between blocks, such as 137 to 255, matches
    // none.
    for (const auto &entry : table) {
        if (entry.range.holds(reply.code)) {
            (this->*entry.handle)(reply);
            return;
        }
    }
    // Any other code: the reply is dropped.
}

void ConsoleDispatcher::onIdName(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    // The table chose this handler because kIdName holds the code, so indexOf always has a value,
    // from 0 to 7.
    const int slot = *console_code::kIdName.indexOf(r.code);
    if (!s.isUsedSlot(slot)) {
        failure(kOutOfRange);
        return;
    }
    const auto i = size_t(slot);
    // "-1" means an empty slot. The module is cleared and the button loses its picture.
    if (r.text == kMinusOne) {
        s.SlotPresent[i] = false;
        s.storeModule(slot, QString());
        emit m_core.events.slotButtonChanged(slot, app::SlotPicture::None, QString());
        return;
    }
    const QString model = kept(r.text);
    app::SlotPicture picture = app::SlotPicture::Front;
    // The picture depends on the model: "39?2" shows Module39x2, "39?4" shows Module39x4, and
    // anything else shows the front view.
    if (matches39(model, u'2'))
        picture = app::SlotPicture::Module39x2;
    else if (matches39(model, u'4'))
        picture = app::SlotPicture::Module39x4;
    s.SlotPresent[i] = true;
    s.storeModule(slot, model);
    emit m_core.events.slotButtonChanged(slot, picture, model);
}

// Only 1 and 4 are kept as they are. Any other number, such as 2 or 8, becomes kMaxSlots, and a
// reply that is no number counts as 1.
void ConsoleDispatcher::onTotalSlot(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    const auto number = integerOf(r.text);
    if (!number.ok())
        failure(number.error); // the failed test goes on as the reply 1
    if (!number.ok() || number.value == 1)
        s.TotalSlot = 1;
    else if (number.value == 4)
        s.TotalSlot = 4;
    else
        s.TotalSlot = kMaxSlots;
    emit m_core.events.slotButtonsShown(s.TotalSlot);
}

void ConsoleDispatcher::onAxis(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    // Example: code 275 gives k 19, slot 1 (19 / 16 = 1, rest 3), and m 3, which means the enable
    // flag of axis 0. The block holds 128 codes, and k 127 rounds up to slot 8, so the slot is
    // checked before any indexing.
    const console_code::AxisCode code = *console_code::decodeAxis(r.code);
    if (!state::ControllerState::isSlotIndex(code.slot)) {
        failure(kOutOfRange);
        return;
    }
    const auto slot = size_t(code.slot);
    const auto axis = size_t(code.axis);
    if (code.enable) {
        // The enable flag must be 0 or 1, and nothing else is stored.
        const auto flag = platform::wholeNumber(r.text, 0, 1);
        // A read refused or cut leaves the enable unknown, never the one before.
        if (!flag) {
            s.ChannelEnable[slot][axis].lose();
            rejected(r.text, QStringLiteral("the enable flag of slot %1 axis %2").arg(slot).arg(axis));
        } else {
            s.ChannelEnable[slot][axis] = Integer(*flag);
        }
        return;
    }
    // The mode may be any non-negative Integer. A failed read loses the mode rather than keeping
    // the previous one.
    const auto mode = platform::wholeNumber(r.text, 0, std::numeric_limits<Integer>::max());
    if (!mode) {
        s.AxisMode[slot][axis].lose();
        rejected(r.text, QStringLiteral("the mode of slot %1 axis %2").arg(slot).arg(axis));
    } else {
        s.AxisMode[slot][axis] = Integer(*mode);
    }
}

// Here "-1" is stored as an empty real name, not reported as a failure.
void ConsoleDispatcher::onIdNameReal(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    const int slot = *console_code::kIdNameReal.indexOf(r.code);
    if (!s.isUsedSlot(slot))
        failure(kOutOfRange);
    else
        s.RealModuleName[size_t(slot)] = r.text == kMinusOne ? QString() : kept(r.text);
}

void ConsoleDispatcher::onFirmware(const NumericReply &r)
{
    // "-1" becomes an empty text. Every "!00" and "!01" is removed from the reply, so "!00A1.2" is
    // stored as "A1.2".
    QString text = r.text == kMinusOne ? QString() : r.text;
    text.remove(QStringLiteral("!00"));
    text.remove(QStringLiteral("!01"));
    m_core.stateWriter({}).ModuleFwVer[size_t(*console_code::kFirmware.indexOf(r.code))] = kept(text);
}

void ConsoleDispatcher::onModbusLibVersion(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    s.ModbusLibVersion = QStringLiteral("v") + kept(r.text);
    // If the version number cannot be parsed, the number becomes 0 and Timer1_Timer is deferred.
    // It then runs after the pending code is reset.
    const Converted<int> number = strictVersionNumber(s.ModbusLibVersion);
    if (number.ok()) {
        s.ModbusLibVersionNum = Integer(number.value);
        return;
    }
    failure(number.error);
    status(QStringLiteral("Firmware not match"));
    s.ModbusLibVersionNum = 0;
    later([this] { Timer1_Timer(); });
}

// Shows the cannot-connect message, clears the hourglass, and then disconnects.
void ConsoleDispatcher::Timer1_Timer()
{
    m_core.platform.prompter.plain(
        m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Cannot_Connect_To_4988E3500E")));
    emit m_core.events.hourglass(false);
    m_core.operations.cmdDisconnect_Click();
}

void ConsoleDispatcher::onModbusLibDate(const NumericReply &r)
{
    if (isRefusal(r.text)) {
        rejected(r.text, QStringLiteral("the Modbus library date"));
        return;
    }
    state::ControllerState &s = m_core.stateWriter({});
    // Only the first character is upper-cased. The date is joined to the version text that
    // onModbusLibVersion stored, so that reply must come first.
    QString date = kept(r.text);
    if (!date.isEmpty())
        date[0] = date.at(0).toUpper();
    s.ModbusLibVersion += QStringLiteral(" [") + date + QLatin1Char(']');
    app::showModbusLibVersion(m_core, s.ModbusLibVersion);
}

void ConsoleDispatcher::onTcpIpLibVersion(const NumericReply &r)
{
    if (isRefusal(r.text)) {
        rejected(r.text, QStringLiteral("the TCP/IP library version"));
        m_core.stateWriter({}).TCPIPLibVersion.clear();
        return;
    }
    m_core.stateWriter({}).TCPIPLibVersion = QStringLiteral("v") + kept(r.text);
}

// Joins the date to the version text. A refused version cleared that text, so the date then stands
// alone.
void ConsoleDispatcher::onTcpIpLibDate(const NumericReply &r)
{
    if (isRefusal(r.text)) {
        rejected(r.text, QStringLiteral("the TCP/IP library date"));
        return;
    }
    m_core.stateWriter({}).TCPIPLibVersion += QStringLiteral(" [") + kept(r.text) + QLatin1Char(']');
}

// Whatever the reply, the link is marked online and switched to Ethernet mode. An ID outside 0 to
// 255, or no number at all, only leaves NetID as it was.
void ConsoleDispatcher::onNetId(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    const auto id = integerOf(r.text);
    if (!id.ok())
        failure(id.error);
    else if (id.value < 0 || id.value > 255)
        failure(QStringLiteral("NetID %1 is outside 0 to 255").arg(id.value));
    else
        s.NetID = id.value;
    // Reset here as well as by the caller. The caller reports the cut with the code it copied
    // earlier.
    r.pending.reset();
    m_core.session.Online = 1;
    app::setCommunicationMode(m_core, state::kModeOnlineEthernet);
}

// The value is narrowed to float before it is formatted with 2 as the second argument. A reply
// that is no number shows nothing and fails.
void ConsoleDispatcher::onReadCjc(const NumericReply &r)
{
    if (r.text == kMinusOne)
        emit m_events.cjcValueShown(QStringLiteral("Error"));
    else if (const auto value = platform::parseNumber(r.text))
        emit m_events.cjcValueShown(platform::formatNumber(double(float(*value)), 2));
    else
        failure(kTypeMismatch);
}

// The error opens a deferred message box, while success only writes a status line.
void ConsoleDispatcher::onSetCjc(const NumericReply &r)
{
    if (r.text == kMinusOne)
        message(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Error")));
    else
        status(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Ok")));
}

// Replies other than "-1", "0" and "1" are ignored without a failure.
void ConsoleDispatcher::onReadCjcStatus(const NumericReply &r)
{
    if (r.text == kMinusOne)
        message(QStringLiteral("Get CJC enable/disable status error!"));
    else if (r.text == QLatin1String("0"))
        emit m_events.cjcStatusShown(false);
    else if (r.text == QLatin1String("1"))
        emit m_events.cjcStatusShown(true);
}

void ConsoleDispatcher::onSetCjcStatus(const NumericReply &r)
{
    // The sender says "ok" once the switch it reads back is the one it sent.
    if (r.text == kMinusOne)
        message(QStringLiteral("Set CJC enable/disable status error!"));
}

void ConsoleDispatcher::onAiOffset(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    const int slot = *console_code::kGetAiOffset.indexOf(r.code);
    const auto i = size_t(slot);
    // The channels the reply carries, each in its own 6-character field.
    std::vector<int> channels;
    // The channel list follows the module. With analog inputs, the fields are the inputs 0 to
    // AICount - 1. The modules 34026P and 3526 add their outputs at channels 6 upward. Without
    // inputs, the fields are the outputs from channel 0.
    if (s.AICount[i] > 0) {
        for (int ch = 0; ch < s.AICount[i]; ++ch)
            channels.push_back(ch);
        if (s.ModuleName[i] == QLatin1String("34026P") || s.ModuleName[i] == QLatin1String("3526")) {
            for (int ch = 0; ch < s.AOCount[i]; ++ch)
                channels.push_back(ch + 6);
        }
    } else {
        for (int ch = 0; ch < s.AOCount[i]; ++ch)
            channels.push_back(ch);
    }
    // Every field is read before any is stored: a cut reply changes no offset.
    std::array<Integer, kAiOffsetChannels> offsets{};
    for (int ch : channels) {
        if (!channelFits(ch, kAiOffsetChannels)) {
            failure(kOutOfRange);
            return;
        }
        // Example: a 3526 with 6 inputs and 2 outputs uses channels 0 to 7. Their fields start at
        // characters 0, 6, …, 42, so the reply needs 48 characters. A shorter field fails the
        // whole reply.
        const QString field = r.text.mid(6 * ch, 6);
        const auto value = field.size() == 6 ? platform::wholeNumber(field, std::numeric_limits<Integer>::min(),
                                                                    std::numeric_limits<Integer>::max())
                                             : std::nullopt;
        if (!value) {
            rejected(r.text, QStringLiteral("the offset of slot %1 channel %2").arg(slot).arg(ch));
            return;
        }
        offsets[size_t(ch)] = Integer(*value);
    }
    const bool shown = slot == m_core.session.CurrentSlot;
    // The slot's offsets are marked as read in full, then stored. The values are shown only when
    // this slot is the current one.
    state::storedWhole(s, state::ValueKind::AIOffsets, slot);
    for (int ch : channels) {
        s.AIOffset[i][size_t(ch)] = offsets[size_t(ch)];
        if (shown)
            emit m_core.events.aiOffsetShown(ch, offsets[size_t(ch)]);
    }
}

void ConsoleDispatcher::onFreeze(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    // "0 f": f is the flag.
    const QStringList parts = r.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto flag = parts.size() == 2 ? platform::wholeNumber(parts[1], 0, 1) : std::nullopt;
    if (!flag) {
        rejected(r.text, QStringLiteral("the freeze flag"));
        return;
    }
    s.FreezeIOConfig = *flag != 0;
    emit m_core.events.freezeStateShown(s.FreezeIOConfig);
}

void ConsoleDispatcher::onCounterConfig(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    // Example: code 1059 gives k 35, which is slot 2, channel 3. Channels 9 to 15 of a 16-code
    // slot fail channelFits.
    const console_code::SlotChannel code = *console_code::decodeCounterConfig(r.code);
    if (!state::ControllerState::isSlotIndex(code.slot)
        || !channelFits(code.channel, kCounterChannels)) {
        failure(kOutOfRange);
        return;
    }
    // "m x s uuuuuf": mode, XOR, low-pass on/off, low-pass time in microseconds, frequency mode.
    static constexpr struct
    {
        int first, count, high;
        const char *name;
    } kFields[] = {
        {1, 1, 4, "mode"}, {3, 1, 1, "XOR"}, {5, 1, 1, "LPF status"},
        {7, 5, std::numeric_limits<Integer>::max(), "LPF time"}, {12, 1, 2, "frequency mode"},
    };
    // The fields are read by position: a reply with more after them (a reply and its copy read as
    // one) or other separators is not this form.
    const bool whole = isWholeReply(ReplyForm::CounterConfig, r.text);
    std::array<Integer, std::size(kFields)> values{};
    for (std::size_t f = 0; f < std::size(kFields); ++f) {
        const auto &field = kFields[f];
        const QString text = chars(r.text, field.first, field.count);
        const auto value = whole && text.size() == field.count ? platform::wholeNumber(text, 0, field.high)
                                                               : std::nullopt;
        if (!value) {
            // One bad field loses the whole channel's counter values, so no channel is left half
            // old and half new.
            s.lose({state::ValueKind::CounterChannel, code.slot, code.channel});
            rejected(r.text, QStringLiteral("the %1 of slot %2 channel %3")
                                 .arg(QLatin1String(field.name))
                                 .arg(code.slot)
                                 .arg(code.channel));
            return;
        }
        values[f] = Integer(*value);
    }
    const auto i = size_t(code.slot);
    const auto ch = size_t(code.channel);
    s.ChannelMode[i][ch] = values[0];
    s.ChannelXOR[i][ch] = values[1];
    s.LPFStatus[i][ch] = values[2];
    s.LPFUs[i][ch] = values[3];
    s.FreqMode[i][ch] = values[4];
}

void ConsoleDispatcher::onCounterSet(const NumericReply &)
{
    // The sender writes its line once the channels it reads back are the ones it sent.
}

void ConsoleDispatcher::onCounterDefault(const NumericReply &)
{
    // The sender writes its line once the channels are read back.
}

void ConsoleDispatcher::onDiCounterEnable(const NumericReply &r)
{
    storeDiCounterEnable(*console_code::kDiCounterEnable.indexOf(r.code), 0, r.text);
}

void ConsoleDispatcher::onDiCounterEnable2(const NumericReply &r)
{
    storeDiCounterEnable(*console_code::kDiCounterEnable2.indexOf(r.code), 16, r.text);
}

void ConsoleDispatcher::storeDiCounterEnable(int slot, int firstChannel, const QString &reply)
{
    state::ControllerState &s = m_core.stateWriter({});
    // Sixteen flags "f " in a row, all read before any is stored; nothing more after them.
    const bool whole = isWholeReply(ReplyForm::DiCounterFlags, reply);
    std::array<Integer, 16> flags{};
    for (int ch = 0; ch < 16; ++ch) {
        const QString text = chars(reply, 2 * ch + 1);
        const auto flag = whole && text.size() == 1 ? platform::wholeNumber(text, 0, 1) : std::nullopt;
        // One bad flag loses all sixteen channels of this half, not just that one.
        if (!flag) {
            for (int lost = 0; lost < 16; ++lost)
                s.ChannelEnable[size_t(slot)][size_t(firstChannel + lost)].lose();
            rejected(reply, QStringLiteral("the counter flag of slot %1 channel %2").arg(slot).arg(firstChannel + ch));
            return;
        }
        flags[size_t(ch)] = Integer(*flag);
    }
    for (int ch = 0; ch < 16; ++ch)
        s.ChannelEnable[size_t(slot)][size_t(firstChannel + ch)] = flags[size_t(ch)];
}

void ConsoleDispatcher::onDiCounterEnableSet(const NumericReply &)
{
    // The sender says "ok" once the enables it reads back are the ones it sent, or writes its
    // failure line.
}

void ConsoleDispatcher::on3550Config(const NumericReply &r)
{
    const int slot = *console_code::kGet3550Config.indexOf(r.code);
    const auto mask = hexInteger32(r.text);
    // A blank reply is refused explicitly, before the hexadecimal result is trusted.
    if (r.text.trimmed().isEmpty() || !mask.ok()) {
        m_core.stateWriter({}).DIOConfig[size_t(slot)].lose();
        rejected(r.text, QStringLiteral("the input mask of slot %1").arg(slot));
    } else {
        m_core.stateWriter({}).DIOConfig[size_t(slot)] = mask.value;
    }
}

void ConsoleDispatcher::on3550ConfigSet(const NumericReply &)
{
    // The sender writes its line once the split it reads back is the one it sent.
}

void ConsoleDispatcher::onIpFilterRow(const NumericReply &r)
{
    state::ControllerState &s = m_core.stateWriter({});
    const int asked = *console_code::kGetIpFilterRow.indexOf(r.code);
    // "row start end enable", for the row asked; anything else keeps the row as it was.
    const QStringList parts = r.text.split(QLatin1Char(' '));
    const bool fourParts = parts.size() == 4;
    // The range asked to asked accepts only the row that was requested. A reply for another row is
    // refused.
    const auto row = fourParts ? platform::wholeNumber(parts[0], asked, asked) : std::nullopt;
    const auto enable = fourParts ? platform::wholeNumber(parts[3], 0, 1) : std::nullopt;
    if (!row || !enable || parts[1].isEmpty() || parts[2].isEmpty()) {
        // Marks the failure directly, so this status line has its own wording, without the
        // DataArrival prefix.
        m_failed = true;
        status(QStringLiteral("Get IP Filter row %1 failed: the reply \"%2\" is no row; it keeps its values")
                   .arg(asked)
                   .arg(shownReply(r.text)));
        return;
    }
    const auto i = size_t(asked);
    s.IPFilterStart[i] = kept(parts[1]);
    s.IPFilterEnd[i] = kept(parts[2]);
    s.IPFilterEnable[i] = Integer(*enable);
    status(QStringLiteral("Get IP Filter ok"));
}

void ConsoleDispatcher::onIpFilterRowSet(const NumericReply &r)
{
    // No "ok" on the acknowledgement: the whitelist's Set says it once every row is read back.
    if (r.text != QLatin1String("0"))
        status(QStringLiteral("Set IP Filter:") + r.text);
}

void ConsoleDispatcher::onIpFilterActive(const NumericReply &r)
{
    status(QStringLiteral("Get IP Active:") + r.text);
}

void ConsoleDispatcher::onIpFilterActiveSet(const NumericReply &r)
{
    // As for the rows: the flag read back is what the Set's "ok" rests on.
    if (r.text != QLatin1String("0"))
        status(QStringLiteral("Set IP Active:") + r.text);
}

void ConsoleDispatcher::onRangeCode(const NumericReply &r)
{
    // Example: code 1581 gives k 45, which is slot 2, channel 5. The last code, 1696, gives k 160,
    // which is slot 8, channel 0.
    const console_code::SlotChannel code = *console_code::kRangeCode.decode(r.code);
    state::Value<Integer> &rangeCode = m_core.stateWriter({}).SlotRec[size_t(code.slot)].RangeCode[size_t(code.channel)];
    // "-1": the controller cannot tell the code; it is kept as the code -1, which no range has.
    if (r.text == kMinusOne) {
        rangeCode = -1;
        return;
    }
    const auto value = hexInteger16(r.text);
    if (r.text.trimmed().isEmpty() || !value.ok()) {
        rangeCode.lose();
        rejected(r.text, QStringLiteral("the range code of slot %1 channel %2").arg(code.slot).arg(code.channel));
    } else {
        rangeCode = value.value;
    }
}

void ConsoleDispatcher::onAoPowerOnEcho(const NumericReply &r)
{
    // With stride 8, code 1818 gives k 26, which is slot 3, channel 2.
    const console_code::SlotChannel code = *console_code::kAoPowerOnEcho.decode(r.code);
    storeAoEcho(code.slot, code.channel, r.text, true);
}

void ConsoleDispatcher::onAoSafeEcho(const NumericReply &r)
{
    const console_code::SlotChannel code = *console_code::kAoSafeEcho.decode(r.code);
    storeAoEcho(code.slot, code.channel, r.text, false);
}

void ConsoleDispatcher::storeAoEcho(int slot, int channel, const QString &reply, bool powerOn)
{
    state::ControllerState &s = m_core.stateWriter({});
    // The echo may be any Integer, negative included. A failed reply leaves the stored echo as it
    // was.
    const auto value = platform::wholeNumber(reply, std::numeric_limits<Integer>::min(),
                                             std::numeric_limits<Integer>::max());
    if (!value) {
        rejected(reply, QStringLiteral("the AO %1 value of slot %2 channel %3")
                            .arg(powerOn ? QStringLiteral("power-on") : QStringLiteral("safe"))
                            .arg(slot)
                            .arg(channel));
        return;
    }
    auto &echo = powerOn ? s.EchoAOPowerOnValue : s.EchoAOSafeValue;
    echo[size_t(slot)][size_t(channel)] = Integer(*value);
}

void ConsoleDispatcher::onDoPowerOnEcho(const NumericReply &r)
{
    storeDoEcho(*console_code::kDoPowerOnEcho.indexOf(r.code), r.text, true);
}

void ConsoleDispatcher::onDoSafeEcho(const NumericReply &r)
{
    storeDoEcho(*console_code::kDoSafeEcho.indexOf(r.code), r.text, false);
}

void ConsoleDispatcher::storeDoEcho(int slot, const QString &reply, bool powerOn)
{
    state::ControllerState &s = m_core.stateWriter({});
    // The mask may use the full 32 bits, 0 to 0xFFFFFFFF.
    const auto mask = platform::wholeNumber(reply, 0, 0xFFFFFFFFLL);
    if (!mask) {
        rejected(reply, QStringLiteral("the DO %1 mask of slot %2")
                            .arg(powerOn ? QStringLiteral("power-on") : QStringLiteral("safe"))
                            .arg(slot));
        return;
    }
    // The echo is an answer, not what the coils hold: only the read-back stores the values.
    auto &echo = powerOn ? s.EchoDOPowerOnValue : s.EchoDOSafeValue;
    const auto i = size_t(slot);
    // Bit ch sets channel ch. Mask 5 gives channels 0 and 2 the value 1 and every other channel 0.
    for (int ch = 0; ch < 32; ++ch)
        echo[i][size_t(ch)] = (quint64(*mask) >> ch) & 1u ? 1 : 0;
}

} // namespace rigwell::link_ethernet
