#include "core/link_ethernet/console_dispatcher.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_text.h"
#include "core/platform/number_text.h"
#include "core/platform/pending_code.h"

#include <limits>

namespace rigwell::link_ethernet {

using state::Integer;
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

void ConsoleDispatcher::message(const QString &text)
{
    later([this, text] { m_core.platform.prompter.plain(text); });
}

void ConsoleDispatcher::wsk3500_DataArrival(platform::PendingCode &pending, const QString &reply)
{
    m_later.clear();
    const QString code = pending.code();
    if (handleWordCode(code, reply)) {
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
        handleNumericCode(number, reply, pending);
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
    state::ControllerState &s = m_core.state;
    if (code == console_code::kGetFilter || code == console_code::kSetFilter) {
        const auto count = leadingInteger(reply, std::numeric_limits<Integer>::min(),
                                          std::numeric_limits<Integer>::max());
        if (count.ok())
            s.AIFilterFIFO = Integer(count.value);
        else
            failure(count.error);
    } else if (code == console_code::kController) {
        applyControllerNameRules(reply, s.ControllerName, s.COM2Available);
        if (!m_core.iniTemp.FileName().isEmpty())
            m_core.iniTemp.WriteKey(QStringLiteral("Main"), QStringLiteral("IP"), m_ipText);
    } else if (code == console_code::kKelvix) {
        s.OSVersion = reply;
    } else if (code == console_code::kPortlane) {
        s.PortlaneLibVersion = reply.startsWith(QLatin1String("01")) ? reply.mid(2) : reply;
    } else if (code == console_code::kIOLibDate) {
        s.IOLibVersion += QStringLiteral(" [") + reply + QLatin1Char(']');
        const Converted<int> number = strictVersionNumber(s.IOLibVersion);
        if (number.ok())
            s.IOLibVersionNum = Integer(number.value);
        else
            failure(number.error);
        m_core.status.setText(QStringLiteral("IO Version:") + s.IOLibVersion);
        emit m_events.watchdogButtonEnabled(s.IOLibVersionNum
                                            >= state::version::kIoWatchdogAndPowerOnSafe);
    } else if (code == console_code::kIOLibVersion) {
        s.IOLibVersion = QStringLiteral("v") + reply;
    } else {
        return false;
    }
    return true;
}

void ConsoleDispatcher::handleNumericCode(int code, const QString &reply,
                                          platform::PendingCode &pending)
{
    state::ControllerState &s = m_core.state;
    const auto in = [code](int first, int last) { return code >= first && code <= last; };

    if (code == 136) {
        onTotalSlot(reply);
    } else if (in(128, 135)) {
        onIdName(code - 128, reply);
    } else if (in(384, 391)) {
        const int slot = code - 384;
        if (!s.IsUsedSlot(slot))
            failure(kOutOfRange);
        else
            s.RealModuleName[size_t(slot)] = reply == kMinusOne ? QString() : reply;
    } else if (in(400, 407)) {
        QString text = reply == kMinusOne ? QString() : reply;
        text.remove(QStringLiteral("!00"));
        text.remove(QStringLiteral("!01"));
        s.ModuleFwVer[size_t(code - 400)] = text;
    } else if (in(1536, 1696)) {
        const int slot = (code - 1536) / 20;
        const int channel = (code - 1536) % 20;
        if (reply == kMinusOne) {
            s.SlotRec[size_t(slot)].RangeCode[size_t(channel)] = -1;
        } else {
            const auto value = hexInteger16(reply);
            if (value.ok())
                s.SlotRec[size_t(slot)].RangeCode[size_t(channel)] = value.value;
            else
                failure(value.error);
        }
    } else if (in(256, 383)) {
        onAxis(code - 256, reply);
    } else if (code == 512 || in(768, 895) || code == 896) {
        // acknowledgements only
    } else if (code == 513) {
        onModbusLibVersion(reply);
    } else if (code == 514) {
        QString date = reply;
        if (!date.isEmpty())
            date[0] = date.at(0).toUpper();
        s.ModbusLibVersion += QStringLiteral(" [") + date + QLatin1Char(']');
        emit m_events.modbusLibVersionShown(s.ModbusLibVersion);
    } else if (code == 515) {
        s.TCPIPLibVersion = QStringLiteral("v") + reply;
    } else if (code == 516) {
        s.TCPIPLibVersion += QStringLiteral(" [") + reply + QLatin1Char(']');
    } else if (code == 517) {
        onNetId(reply, pending);
    } else if (in(518, 521)) {
        onCjc(code, reply);
    } else if (in(528, 535)) {
        onAiOffset(code - 528, reply);
    } else if (code == 536) {
        onFreeze(reply);
    } else if (in(1024, 1143)) {
        onCounterConfig(code - 1024, reply);
    } else if (code == 1152) {
        status(QStringLiteral(" Set 3580/3584/34084 channel ok"));
    } else if (code == 1153) {
        status(QStringLiteral(" Set 3580/3584/34084 to default ok"));
    } else if (in(1280, 1287)) {
        onDiCounterEnable(code - 1280, 0, reply);
    } else if (in(1344, 1351)) {
        onDiCounterEnable(code - 1344, 16, reply);
    } else if (in(1288, 1301)) {
        status(QStringLiteral("Set 34K DI counter enable/disable ok"));
    } else if (in(1312, 1319)) {
        const auto mask = hexInteger32(reply);
        if (mask.ok())
            s.DIOConfig[size_t(code - 1312)] = mask.value;
        else
            failure(mask.error);
    } else if (in(1328, 1335)) {
        status(QStringLiteral("Set 3550 config ok"));
    } else if (in(1360, 1365)) {
        onIpFilterRow(code - 1360, reply);
    } else if (in(1376, 1381)) {
        status(reply == QLatin1String("0") ? QStringLiteral("Set IP Filter ok")
                                           : QStringLiteral("Set IP Filter:") + reply);
    } else if (code == 1392) {
        status(QStringLiteral("Get IP Active:") + reply);
    } else if (code == 1393) {
        status(reply == QLatin1String("0") ? QStringLiteral("Set IP Active ok")
                                           : QStringLiteral("Set IP Active:") + reply);
    } else if (in(1792, 1919)) {
        const bool powerOn = code < 1856;
        const int k = code - (powerOn ? 1792 : 1856);
        const auto value = leadingInteger(reply, std::numeric_limits<Integer>::min(),
                                          std::numeric_limits<Integer>::max());
        if (!value.ok()) {
            failure(value.error);
        } else {
            auto &echo = powerOn ? s.EchoAOPowerOnValue : s.EchoAOSafeValue;
            echo[size_t(k / 8)][size_t(k % 8)] = Integer(value.value);
        }
    } else if (in(1920, 1935)) {
        const bool powerOn = code < 1928;
        onDoEcho(code - (powerOn ? 1920 : 1928), reply, powerOn);
    }
    // Any other code: the reply is dropped.
}

void ConsoleDispatcher::onTotalSlot(const QString &reply)
{
    state::ControllerState &s = m_core.state;
    const auto number = integerOf(reply);
    if (!number.ok())
        failure(number.error); // the failed test goes on as the reply 1
    if (!number.ok() || number.value == 1)
        s.TotalSlot = 1;
    else if (number.value == 4)
        s.TotalSlot = 4;
    else
        s.TotalSlot = 8;
    emit m_core.events.slotButtonsShown(s.TotalSlot);
}

void ConsoleDispatcher::onIdName(int slot, const QString &reply)
{
    state::ControllerState &s = m_core.state;
    if (!s.IsUsedSlot(slot)) {
        failure(kOutOfRange);
        return;
    }
    const auto i = size_t(slot);
    if (reply == kMinusOne) {
        s.SlotPresent[i] = false;
        s.ModuleName[i].clear();
        emit m_core.events.slotButtonChanged(slot, app::SlotPicture::None, QString());
        return;
    }
    app::SlotPicture picture = app::SlotPicture::Front;
    if (matches39(reply, u'2'))
        picture = app::SlotPicture::Module39x2;
    else if (matches39(reply, u'4'))
        picture = app::SlotPicture::Module39x4;
    s.SlotPresent[i] = true;
    s.ModuleName[i] = reply;
    emit m_core.events.slotButtonChanged(slot, picture, reply);
}

void ConsoleDispatcher::onAxis(int k, const QString &reply)
{
    if (reply == kMinusOne)
        return;
    state::ControllerState &s = m_core.state;
    const int slot = int(roundHalfEven(k / 16.0));
    const int m = k % 16;
    const int axis = m % 3;
    if (!state::ControllerState::IsSlotIndex(slot)) {
        failure(kOutOfRange);
        return;
    }
    if (m >= 3) {
        s.ChannelEnable[size_t(slot)][size_t(axis)] = reply == QLatin1String("0") ? 0 : 1;
        return;
    }
    const auto mode = integerOf(reply);
    if (mode.ok())
        s.AxisMode[size_t(slot)][size_t(axis)] = mode.value;
    else
        failure(mode.error);
}

void ConsoleDispatcher::onModbusLibVersion(const QString &reply)
{
    state::ControllerState &s = m_core.state;
    s.ModbusLibVersion = QStringLiteral("v") + reply;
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

void ConsoleDispatcher::onNetId(const QString &reply, platform::PendingCode &pending)
{
    state::ControllerState &s = m_core.state;
    const auto id = integerOf(reply);
    if (!id.ok())
        failure(id.error);
    else if (id.value < 0 || id.value > 255)
        failure(QStringLiteral("NetID %1 is outside 0 to 255").arg(id.value));
    else
        s.NetID = id.value;
    pending.reset();
    s.Online = 1;
    app::setCommunicationMode(m_core, state::kModeOnlineEthernet);
}

void ConsoleDispatcher::onCjc(int code, const QString &reply)
{
    const bool minusOne = reply == kMinusOne;
    switch (code) {
    case 518:
        if (minusOne) {
            emit m_events.cjcValueShown(QStringLiteral("Error"));
        } else if (const auto value = platform::parseNumber(reply)) {
            emit m_events.cjcValueShown(platform::formatNumber(double(float(*value)), 2));
        } else {
            failure(kTypeMismatch);
        }
        break;
    case 519:
        if (minusOne)
            message(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Error")));
        else
            status(m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Set_CJC_Value_Ok")));
        break;
    case 520:
        if (minusOne)
            message(QStringLiteral("Get CJC enable/disable status error!"));
        else if (reply == QLatin1String("0"))
            emit m_events.cjcStatusShown(false);
        else if (reply == QLatin1String("1"))
            emit m_events.cjcStatusShown(true);
        break;
    case 521:
        if (reply == QLatin1String("0"))
            message(QStringLiteral("Set CJC ok."));
        else if (minusOne)
            message(QStringLiteral("Set CJC enable/disable status error!"));
        if (!minusOne)
            status(QStringLiteral("Set CJC disable/enable ok"));
        break;
    default:
        break;
    }
}

void ConsoleDispatcher::onAiOffset(int slot, const QString &reply)
{
    state::ControllerState &s = m_core.state;
    const auto i = size_t(slot);
    const bool shown = slot == s.CurrentSlot;
    // Field `field` of the reply into channel `channel`.
    const auto store = [&](int channel, int field) {
        if (!channelFits(channel, kAiOffsetChannels)) {
            failure(kOutOfRange);
            return;
        }
        const auto value = integerOf(chars(reply, 6 * field + 1, 6));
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

void ConsoleDispatcher::onFreeze(const QString &reply)
{
    state::ControllerState &s = m_core.state;
    const auto flag = integerOf(chars(reply, 3));
    if (flag.ok())
        s.FreezeIOConfig = flag.value != 0;
    else
        failure(flag.error);
    emit m_core.events.freezeStateShown(s.FreezeIOConfig);
}

void ConsoleDispatcher::onCounterConfig(int k, const QString &reply)
{
    state::ControllerState &s = m_core.state;
    const int slot = int(roundHalfEven(k / 16.0));
    const int channel = k % 16;
    if (!state::ControllerState::IsSlotIndex(slot)
        || !channelFits(channel, kCounterChannels)) {
        failure(kOutOfRange);
        return;
    }
    const auto i = size_t(slot);
    const auto ch = size_t(channel);
    const auto field = [&](auto &table, int first, int count) {
        const auto value = integerOf(chars(reply, first, count));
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

void ConsoleDispatcher::onDiCounterEnable(int slot, int firstChannel, const QString &reply)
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

void ConsoleDispatcher::onIpFilterRow(int requestedRow, const QString &reply)
{
    state::ControllerState &s = m_core.state;
    const QStringList parts = reply.split(QLatin1Char(' '));
    if (parts.size() != 4) {
        const auto i = size_t(requestedRow);
        s.IPFilterStart[i] = QStringLiteral("0.0.0.0");
        s.IPFilterEnd[i] = QStringLiteral("0.0.0.0");
        s.IPFilterEnable[i] = 0;
        status(QStringLiteral("Get IP Filter:response=") + reply);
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
    s.IPFilterStart[i] = parts[1];
    s.IPFilterEnd[i] = parts[2];
    if (enable.ok())
        s.IPFilterEnable[i] = Integer(enable.value);
    else
        failure(enable.error);
    status(QStringLiteral("Get IP Filter ok"));
}

void ConsoleDispatcher::onDoEcho(int slot, const QString &reply, bool powerOn)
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
