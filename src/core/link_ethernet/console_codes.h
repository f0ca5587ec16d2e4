#pragma once

#include <QString>

#include <optional>

// Pending codes of the console: the sender sets one before a command, the reply handler reads
// it to know what the reply carries. Both sides take the numbers from here.
namespace rigwell::link_ethernet::console_code {

// Codes that are words.
inline const QString kGetFilter = QStringLiteral("GetFilter");
inline const QString kSetFilter = QStringLiteral("SetFilter");
inline const QString kController = QStringLiteral("Controller");
inline const QString kKelvix = QStringLiteral("Kelvix");
inline const QString kPortlane = QStringLiteral("Portlane");
inline const QString kIOLibDate = QStringLiteral("IOLibDate");
inline const QString kIOLibVersion = QStringLiteral("IOLibVersion");

// A block of numbered codes: first, first + 1, ..., first + count - 1.
struct CodeRange
{
    int first;
    int count = 1;

    constexpr int last() const { return first + count - 1; }
    constexpr bool holds(int code) const { return code >= first && code <= last(); }
    // The code of entry `index` (a slot, a row); an index outside the block gives a code that
    // the reply handler drops or reads as another block's.
    constexpr int code(int index = 0) const { return first + index; }
    constexpr std::optional<int> indexOf(int code) const
    {
        return holds(code) ? std::optional<int>(code - first) : std::nullopt;
    }
    friend constexpr bool operator==(const CodeRange &, const CodeRange &) = default;
};

struct SlotChannel
{
    int slot;
    int channel;
    friend constexpr bool operator==(const SlotChannel &, const SlotChannel &) = default;
};

// A block of per-channel codes: first + stride * slot + channel.
struct SlotChannelCodes
{
    CodeRange range;
    int stride;

    constexpr int code(int slot, int channel) const
    {
        return range.first + stride * slot + channel;
    }
    constexpr std::optional<SlotChannel> decode(int code) const
    {
        if (!range.holds(code))
            return std::nullopt;
        const int k = code - range.first;
        return SlotChannel{k / stride, k % stride};
    }
};

// Numbered codes (controllers with slots only), in code order. s is the slot, ch the channel.
inline constexpr CodeRange kIdName{128, 8};                // "19!IDName s"
inline constexpr CodeRange kTotalSlot{136};                // "19!TotalSlot"
inline constexpr CodeRange kAxis{256, 128};                // axis mode and enable, see below
inline constexpr CodeRange kIdNameReal{384, 8};            // "19!idname_real s"
inline constexpr CodeRange kFirmware{400, 8};              // "19!fwver s"
inline constexpr CodeRange kSetRangeCodeOrAxis{512};       // "19!SetRangeCode", axis set commands
inline constexpr CodeRange kModbusLibVersion{513};         // "19!ModbusLibVersion"
inline constexpr CodeRange kModbusLibDate{514};            // "19!ModbusLibDate"
inline constexpr CodeRange kTcpIpLibVersion{515};          // "19!TCPIPLibVersion"
inline constexpr CodeRange kTcpIpLibDate{516};             // "19!TCPIPLibDate"
inline constexpr CodeRange kNetId{517};                    // "19!NetID"
inline constexpr CodeRange kReadCjc{518};                  // "19!readcjc s"
inline constexpr CodeRange kSetCjc{519};                   // "19!setcjc s value"
inline constexpr CodeRange kReadCjcStatus{520};            // "19!readcjcstatus s"
inline constexpr CodeRange kSetCjcStatus{521};             // "19!setcjcstatus s flag"
inline constexpr CodeRange kGetAiOffset{528, 8};           // "19!GetAIOffset s"
inline constexpr CodeRange kGetFreeze{536};                // "19!get_freeze_io_config"
inline constexpr CodeRange kSetAiOffset{768, 128};         // "19!SetAIOffset ..." (senders use 768)
inline constexpr CodeRange kSetFreeze{896};                // "19!set_freeze_io_config flag"
inline constexpr CodeRange kCounterConfig{1024, 120};      // counter channels, see below
inline constexpr CodeRange kSetCounter{1152};              // "19!set3580config" and the like
inline constexpr CodeRange kSetCounterDefault{1153};       // the same with "_default"
inline constexpr CodeRange kDiCounterEnable{1280, 8};      // "19!get_34kdi_counter_enable s"
inline constexpr CodeRange kSetDiCounterEnable{1288, 14};  // "19!set_34kdi_counter_enable(2) ..."
inline constexpr CodeRange kGet3550Config{1312, 8};        // "19!Get3550Config s"
inline constexpr CodeRange kSet3550Config{1328, 8};        // "19!set3550config s mask"
inline constexpr CodeRange kDiCounterEnable2{1344, 8};     // "19!get_34kdi_counter_enable2 s"
inline constexpr CodeRange kGetIpFilterRow{1360, 6};       // "19!get_ipfilter row"
inline constexpr CodeRange kSetIpFilterRow{1376, 6};       // "19!set_ipfilter row ..."
inline constexpr CodeRange kGetIpFilterActive{1392};       // "19!get_ipfilter"
inline constexpr CodeRange kSetIpFilterActive{1393};       // "19!set_ipfilter_active 1"
// "19!getrangecode s ch": slots 0 to 7 with 20 channels, then only channel 0 of slot 8.
inline constexpr SlotChannelCodes kRangeCode{{1536, 161}, 20};
inline constexpr SlotChannelCodes kAoPowerOnEcho{{1792, 64}, 8};  // "19!set_ao_poweron ..."
inline constexpr SlotChannelCodes kAoSafeEcho{{1856, 64}, 8};     // "19!set_ao_safe ..."
inline constexpr CodeRange kDoPowerOnEcho{1920, 8};        // "19!set_do_poweron s ..."
inline constexpr CodeRange kDoSafeEcho{1928, 8};           // "19!set_do_safe s ..."

// Every numbered block, for the reply handler's table and the overlap check.
inline constexpr CodeRange kNumberedRanges[] = {
    kIdName, kTotalSlot, kAxis, kIdNameReal, kFirmware, kSetRangeCodeOrAxis, kModbusLibVersion,
    kModbusLibDate, kTcpIpLibVersion, kTcpIpLibDate, kNetId, kReadCjc, kSetCjc, kReadCjcStatus,
    kSetCjcStatus, kGetAiOffset, kGetFreeze, kSetAiOffset, kSetFreeze, kCounterConfig,
    kSetCounter, kSetCounterDefault, kDiCounterEnable, kSetDiCounterEnable, kGet3550Config,
    kSet3550Config, kDiCounterEnable2, kGetIpFilterRow, kSetIpFilterRow, kGetIpFilterActive,
    kSetIpFilterActive, kRangeCode.range, kAoPowerOnEcho.range, kAoSafeEcho.range,
    kDoPowerOnEcho, kDoSafeEcho,
};

// Sixteen codes per slot, of which the reply handler takes the slot as the offset divided by 16
// rounded to the nearest whole number (a half to the even neighbour): the channels a request
// names (0 to 7, axes 0 to 5) always come back to their own slot.
constexpr int nearestSlotOf16(int offset)
{
    const int whole = offset / 16;
    const int rest = offset % 16;
    return rest > 8 || (rest == 8 && whole % 2 == 1) ? whole + 1 : whole;
}

// "19!get3580Config", "19!get3584Config", "19!get34084Config" s ch.
constexpr int counterConfigCode(int slot, int channel)
{
    return kCounterConfig.first + 16 * slot + channel;
}
constexpr std::optional<SlotChannel> decodeCounterConfig(int code)
{
    if (!kCounterConfig.holds(code))
        return std::nullopt;
    const int k = code - kCounterConfig.first;
    return SlotChannel{nearestSlotOf16(k), k % 16};
}

// "19!Get3590AxisMode" s axis and "19!Get3590AxisEnable" s axis (also 3593): the mode at
// 16 s + axis, the enable flag three further.
struct AxisCode
{
    int slot;
    int axis;
    bool enable;
    friend constexpr bool operator==(const AxisCode &, const AxisCode &) = default;
};
constexpr int axisModeCode(int slot, int axis)
{
    return kAxis.first + 16 * slot + axis;
}
constexpr int axisEnableCode(int slot, int axis)
{
    return kAxis.first + 16 * slot + 3 + axis;
}
constexpr std::optional<AxisCode> decodeAxis(int code)
{
    if (!kAxis.holds(code))
        return std::nullopt;
    const int k = code - kAxis.first;
    const int m = k % 16;
    return AxisCode{nearestSlotOf16(k), m % 3, m >= 3};
}

} // namespace rigwell::link_ethernet::console_code
