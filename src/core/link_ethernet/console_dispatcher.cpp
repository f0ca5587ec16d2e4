#include "core/link_ethernet/console_dispatcher.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_text.h"
#include "core/platform/number_text.h"
#include "core/platform/pending_code.h"

#include <limits>

namespace rigwell::link_ethernet {

using state::Integer;
using state::kMaxSlots;
using state::kSlotCount;

namespace {

const QString kMinusOne = QStringLiteral("-1");

// Whether `text`'s first four characters match "39?<last>".
bool matches39(const QString &text, QChar last)
{
    return text.size() >= 4 && text.at(0) == u'3' && text.at(1) == u'9' && text.at(3) == last;
}

// Channel bounds of the per-channel tables.
constexpr int kAiOffsetChannels = 21;  // AIOffset(slot, 0 To 20)
constexpr int kCounterChannels = 9;    // ChannelMode and the other counter tables, 0 To 8

static_assert(std::tuple_size_v<decltype(state::ControllerState::AIOffset)::value_type>
              == kAiOffsetChannels);
static_assert(std::tuple_size_v<decltype(state::ControllerState::ChannelMode)::value_type>
              == kCounterChannels);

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

void ConsoleDispatcher::failure(const QString &reason)
{
    status(QStringLiteral("3500 DataArrival ") + reason);
}

void ConsoleDispatcher::status(const QString &text)
{
    m_core.reportStatus(text);
}

void ConsoleDispatcher::reportCut(const QString &code)
{
    if (m_textCut)
        status(QStringLiteral(" Controller text cut to %1 characters. Code:%2")
                   .arg(kMaxControllerText)
                   .arg(code));
}

void ConsoleDispatcher::message(const QString &text)
{
    later([this, text] { m_core.platform.prompter.plain(text); });
}

void ConsoleDispatcher::wsk3500_DataArrival(platform::PendingCode &pending, const QString &reply)
{
    m_later.clear();
    m_textCut = false;
    const QString code = pending.code();
    if (handleWordCode(code, reply)) {
        reportCut(code);
        pending.reset();
    } else {
        if (m_core.state.ControllerType != state::kTypeSlotController)
            return; // the gateway controller answers no numbered request: the data is dropped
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
    actions.swap(m_later);
    for (const auto &action : actions)
        action();
}

bool ConsoleDispatcher::handleWordCode(const QString &code, const QString &reply)
{
    static const struct
    {
        const QString &code;
        WordHandler handle;
    } table[] = {
        {console_code::kGetFilter, &ConsoleDispatcher::onFilterCount},
        {console_code::kSetFilter, &ConsoleDispatcher::onFilterCount},
        {console_code::kController, &ConsoleDispatcher::onControllerName},
        {console_code::kKelvix, &ConsoleDispatcher::onOsVersion},
        {console_code::kPortlane, &ConsoleDispatcher::onPortlaneVersion},
        {console_code::kIOLibDate, &ConsoleDispatcher::onIoLibDate},
        {console_code::kIOLibVersion, &ConsoleDispatcher::onIoLibVersion},
    };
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
    const auto count = leadingInteger(reply, std::numeric_limits<Integer>::min(),
                                      std::numeric_limits<Integer>::max());
    if (count.ok())
        m_core.state.AIFilterFIFO = Integer(count.value);
    else
        failure(count.error);
}

void ConsoleDispatcher::onControllerName(const QString &reply)
{
    state::ControllerState &s = m_core.state;
    applyControllerNameRules(reply, s.ControllerName, s.COM2Available);
    s.ControllerName = kept(s.ControllerName);
    if (!m_core.iniTemp.FileName().isEmpty())
        m_core.iniTemp.WriteKey(QStringLiteral("Main"), QStringLiteral("IP"), m_ipText);
}

void ConsoleDispatcher::onOsVersion(const QString &reply)
{
    m_core.state.OSVersion = kept(reply);
}

void ConsoleDispatcher::onPortlaneVersion(const QString &reply)
{
    m_core.state.PortlaneLibVersion =
        kept(reply.startsWith(QLatin1String("01")) ? reply.mid(2) : reply);
}

void ConsoleDispatcher::onIoLibDate(const QString &reply)
{
    state::ControllerState &s = m_core.state;
    s.IOLibVersion += QStringLiteral(" [") + kept(reply) + QLatin1Char(']');
    const Converted<int> number = strictVersionNumber(s.IOLibVersion);
    if (number.ok())
        s.IOLibVersionNum = Integer(number.value);
    else
        failure(number.error);
    m_core.status.setText(QStringLiteral("IO Version:") + s.IOLibVersion);
    emit m_events.watchdogButtonEnabled(s.IOLibVersionNum
                                        >= state::version::kIoWatchdogAndPowerOnSafe);
}

void ConsoleDispatcher::onIoLibVersion(const QString &reply)
{
    m_core.state.IOLibVersion = QStringLiteral("v") + kept(reply);
}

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
                         for (std::size_t i = 0; i < std::size(table); ++i) {
                             if (!(table[i].range == kNumberedRanges[i]))
                                 return false;
                         }
                         return true;
                     }());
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
    state::ControllerState &s = m_core.state;
    const int slot = *console_code::kIdName.indexOf(r.code);
    if (!s.isUsedSlot(slot)) {
        failure(kOutOfRange);
        return;
    }
    const auto i = size_t(slot);
    if (r.text == kMinusOne) {
        s.SlotPresent[i] = false;
        s.ModuleName[i].clear();
        emit m_core.events.slotButtonChanged(slot, app::SlotPicture::None, QString());
        return;
    }
    const QString model = kept(r.text);
    app::SlotPicture picture = app::SlotPicture::Front;
    if (matches39(model, u'2'))
        picture = app::SlotPicture::Module39x2;
    else if (matches39(model, u'4'))
        picture = app::SlotPicture::Module39x4;
    s.SlotPresent[i] = true;
    s.ModuleName[i] = model;
    emit m_core.events.slotButtonChanged(slot, picture, model);
}

void ConsoleDispatcher::onTotalSlot(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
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
    if (r.text == kMinusOne)
        return;
    state::ControllerState &s = m_core.state;
    const console_code::AxisCode code = *console_code::decodeAxis(r.code);
    if (!state::ControllerState::isSlotIndex(code.slot)) {
        failure(kOutOfRange);
        return;
    }
    const auto slot = size_t(code.slot);
    const auto axis = size_t(code.axis);
    if (code.enable) {
        s.ChannelEnable[slot][axis] = r.text == QLatin1String("0") ? 0 : 1;
        return;
    }
    const auto mode = integerOf(r.text);
    if (mode.ok())
        s.AxisMode[slot][axis] = mode.value;
    else
        failure(mode.error);
}

void ConsoleDispatcher::onIdNameReal(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const int slot = *console_code::kIdNameReal.indexOf(r.code);
    if (!s.isUsedSlot(slot))
        failure(kOutOfRange);
    else
        s.RealModuleName[size_t(slot)] = r.text == kMinusOne ? QString() : kept(r.text);
}

void ConsoleDispatcher::onFirmware(const NumericReply &r)
{
    QString text = r.text == kMinusOne ? QString() : r.text;
    text.remove(QStringLiteral("!00"));
    text.remove(QStringLiteral("!01"));
    m_core.state.ModuleFwVer[size_t(*console_code::kFirmware.indexOf(r.code))] = kept(text);
}

void ConsoleDispatcher::onModbusLibVersion(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    s.ModbusLibVersion = QStringLiteral("v") + kept(r.text);
    const Converted<int> number = strictVersionNumber(s.ModbusLibVersion);
    if (number.ok()) {
        s.ModbusLibVersionNum = Integer(number.value);
        return;
    }
    failure(number.error);
    status(QStringLiteral("Firmware not match"));
    s.ModbusLibVersionNum = 0;
    later([this] {
        if (m_cannotConnect)
            m_cannotConnect();
    });
}

void ConsoleDispatcher::onModbusLibDate(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    QString date = kept(r.text);
    if (!date.isEmpty())
        date[0] = date.at(0).toUpper();
    s.ModbusLibVersion += QStringLiteral(" [") + date + QLatin1Char(']');
    emit m_events.modbusLibVersionShown(s.ModbusLibVersion);
}

void ConsoleDispatcher::onTcpIpLibVersion(const NumericReply &r)
{
    m_core.state.TCPIPLibVersion = QStringLiteral("v") + kept(r.text);
}

void ConsoleDispatcher::onTcpIpLibDate(const NumericReply &r)
{
    m_core.state.TCPIPLibVersion += QStringLiteral(" [") + kept(r.text) + QLatin1Char(']');
}

void ConsoleDispatcher::onNetId(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const auto id = integerOf(r.text);
    if (!id.ok())
        failure(id.error);
    else if (id.value < 0 || id.value > 255)
        failure(QStringLiteral("NetID %1 is outside 0 to 255").arg(id.value));
    else
        s.NetID = id.value;
    r.pending.reset();
    s.Online = 1;
    app::setCommunicationMode(m_core, state::kModeOnlineEthernet);
}

void ConsoleDispatcher::onReadCjc(const NumericReply &r)
{
    if (r.text == kMinusOne)
        emit m_events.cjcValueShown(QStringLiteral("Error"));
    else if (const auto value = platform::parseNumber(r.text))
        emit m_events.cjcValueShown(platform::formatNumber(double(float(*value)), 2));
    else
        failure(kTypeMismatch);
}

void ConsoleDispatcher::onSetCjc(const NumericReply &r)
{
    if (r.text == kMinusOne)
        message(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Error")));
    else
        status(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Ok")));
}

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
    const bool minusOne = r.text == kMinusOne;
    if (r.text == QLatin1String("0"))
        message(QStringLiteral("Set CJC ok."));
    else if (minusOne)
        message(QStringLiteral("Set CJC enable/disable status error!"));
    if (!minusOne)
        status(QStringLiteral("Set CJC disable/enable ok"));
}

void ConsoleDispatcher::onAiOffset(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const int slot = *console_code::kGetAiOffset.indexOf(r.code);
    const auto i = size_t(slot);
    const bool shown = slot == s.CurrentSlot;
    // Field `field` of the reply into channel `channel`.
    const auto store = [&](int channel, int field) {
        if (!channelFits(channel, kAiOffsetChannels)) {
            failure(kOutOfRange);
            return;
        }
        const auto value = integerOf(chars(r.text, 6 * field + 1, 6));
        if (!value.ok()) {
            failure(value.error);
            return;
        }
        s.AIOffset[i][size_t(channel)] = value.value;
        if (shown)
            emit m_core.events.aiOffsetShown(channel, value.value);
    };
    if (s.AICount[i] > 0) {
        for (int ch = 0; ch < s.AICount[i]; ++ch)
            store(ch, ch);
        if (s.ModuleName[i] == QLatin1String("34026P") || s.ModuleName[i] == QLatin1String("3526")) {
            for (int ch = 0; ch < s.AOCount[i]; ++ch)
                store(ch + 6, ch + 6);
        }
    } else {
        for (int ch = 0; ch < s.AOCount[i]; ++ch)
            store(ch, ch);
    }
}

void ConsoleDispatcher::onFreeze(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const auto flag = integerOf(chars(r.text, 3));
    if (flag.ok())
        s.FreezeIOConfig = flag.value != 0;
    else
        failure(flag.error);
    emit m_core.events.freezeStateShown(s.FreezeIOConfig);
}

void ConsoleDispatcher::onCounterConfig(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const console_code::SlotChannel code = *console_code::decodeCounterConfig(r.code);
    if (!state::ControllerState::isSlotIndex(code.slot)
        || !channelFits(code.channel, kCounterChannels)) {
        failure(kOutOfRange);
        return;
    }
    const auto i = size_t(code.slot);
    const auto ch = size_t(code.channel);
    const auto field = [&](auto &table, int first, int count) {
        const auto value = integerOf(chars(r.text, first, count));
        if (value.ok())
            table[i][ch] = value.value;
        else
            failure(value.error);
    };
    field(s.ChannelMode, 1, 1);
    field(s.ChannelXOR, 3, 1);
    field(s.LPFStatus, 5, 1);
    field(s.LPFUs, 7, 5);
    field(s.FreqMode, 12, 1);
}

void ConsoleDispatcher::onCounterSet(const NumericReply &r)
{
    // "-1" is a refusal: the sender writes its failure line.
    if (r.text.trimmed() != kMinusOne)
        status(QStringLiteral(" Set 3580/3584/34084 channel ok"));
}

void ConsoleDispatcher::onCounterDefault(const NumericReply &r)
{
    // "-1" is a refusal: the sender writes its failure line.
    if (r.text.trimmed() != kMinusOne)
        status(QStringLiteral(" Set 3580/3584/34084 to default ok"));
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
    state::ControllerState &s = m_core.state;
    for (int ch = 0; ch < 16; ++ch) {
        const auto flag = integerOf(chars(reply, 2 * ch + 1));
        if (flag.ok())
            s.ChannelEnable[size_t(slot)][size_t(firstChannel + ch)] = flag.value;
        else
            failure(flag.error);
    }
}

void ConsoleDispatcher::onDiCounterEnableSet(const NumericReply &r)
{
    // "-1" is a refusal: the sender writes its failure line.
    if (r.text.trimmed() != kMinusOne)
        status(QStringLiteral("Set 34K DI counter enable/disable ok"));
}

void ConsoleDispatcher::on3550Config(const NumericReply &r)
{
    const auto mask = hexInteger32(r.text);
    if (mask.ok())
        m_core.state.DIOConfig[size_t(*console_code::kGet3550Config.indexOf(r.code))] = mask.value;
    else
        failure(mask.error);
}

void ConsoleDispatcher::on3550ConfigSet(const NumericReply &r)
{
    // "-1" is a refusal: the sender writes its failure line.
    if (r.text.trimmed() != kMinusOne)
        status(QStringLiteral("Set 3550 config ok"));
}

void ConsoleDispatcher::onIpFilterRow(const NumericReply &r)
{
    state::ControllerState &s = m_core.state;
    const QStringList parts = r.text.split(QLatin1Char(' '));
    if (parts.size() != 4) {
        const auto i = size_t(*console_code::kGetIpFilterRow.indexOf(r.code));
        s.IPFilterStart[i] = QStringLiteral("0.0.0.0");
        s.IPFilterEnd[i] = QStringLiteral("0.0.0.0");
        s.IPFilterEnable[i] = 0;
        status(QStringLiteral("Get IP Filter:response=") + r.text);
        return;
    }
    const auto row = leadingInteger(parts[0], 0, state::kIpFilterRows - 1);
    if (!row.ok()) {
        failure(kOutOfRange);
        return;
    }
    const auto enable = leadingInteger(parts[3], std::numeric_limits<Integer>::min(),
                                       std::numeric_limits<Integer>::max());
    const auto i = size_t(row.value);
    s.IPFilterStart[i] = kept(parts[1]);
    s.IPFilterEnd[i] = kept(parts[2]);
    if (enable.ok())
        s.IPFilterEnable[i] = Integer(enable.value);
    else
        failure(enable.error);
    status(QStringLiteral("Get IP Filter ok"));
}

void ConsoleDispatcher::onIpFilterRowSet(const NumericReply &r)
{
    status(r.text == QLatin1String("0") ? QStringLiteral("Set IP Filter ok")
                                        : QStringLiteral("Set IP Filter:") + r.text);
}

void ConsoleDispatcher::onIpFilterActive(const NumericReply &r)
{
    status(QStringLiteral("Get IP Active:") + r.text);
}

void ConsoleDispatcher::onIpFilterActiveSet(const NumericReply &r)
{
    status(r.text == QLatin1String("0") ? QStringLiteral("Set IP Active ok")
                                        : QStringLiteral("Set IP Active:") + r.text);
}

void ConsoleDispatcher::onRangeCode(const NumericReply &r)
{
    const console_code::SlotChannel code = *console_code::kRangeCode.decode(r.code);
    Integer &rangeCode = m_core.state.SlotRec[size_t(code.slot)].RangeCode[size_t(code.channel)];
    if (r.text == kMinusOne) {
        rangeCode = -1;
        return;
    }
    const auto value = hexInteger16(r.text);
    if (value.ok())
        rangeCode = value.value;
    else
        failure(value.error);
}

void ConsoleDispatcher::onAoPowerOnEcho(const NumericReply &r)
{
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
    state::ControllerState &s = m_core.state;
    const auto value = leadingInteger(reply, std::numeric_limits<Integer>::min(),
                                      std::numeric_limits<Integer>::max());
    if (!value.ok()) {
        failure(value.error);
        return;
    }
    auto &echo = powerOn ? s.EchoAOPowerOnValue : s.EchoAOSafeValue;
    echo[size_t(slot)][size_t(channel)] = Integer(value.value);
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
    state::ControllerState &s = m_core.state;
    const auto mask = leadingInteger(reply, 0, 0xFFFFFFFFLL);
    if (!mask.ok()) {
        failure(mask.error);
        return;
    }
    auto &echo = powerOn ? s.EchoDOPowerOnValue : s.EchoDOSafeValue;
    auto &values = powerOn ? s.DOPowerOnValue : s.DOSafeValue;
    const auto i = size_t(slot);
    for (int ch = 0; ch < 32; ++ch) {
        const Integer bit = (quint64(mask.value) >> ch) & 1u ? 1 : 0;
        echo[i][size_t(ch)] = bit;
        values[i][size_t(ch)] = bit;
    }
}

} // namespace rigwell::link_ethernet
