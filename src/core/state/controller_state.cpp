/*
 * Converts version texts and numbers, and keeps ControllerState's record of which held values are
 * lost. lose() turns a ValueId into the Value cells one reply carries and marks them lost, and it
 * records any kind it does not map in Unknown. lostNames() walks the same cells back into ValueId
 * names, the list that saves and send-backs refuse. outputTable() gives both functions the same
 * pointer-and-count view of the five per-slot output tables. forgetSlot() clears a slot's values
 * through forget() instead, when the module in the slot changes.
 */
#include "core/state/controller_state.h"

#include <algorithm>

namespace rigwell::state {

namespace {
// Positions count from 1; a position past the end of the text, or a non-digit character, gives 0,
// so a short text still yields a number.
int digitAt(const QString &text, int position1Based)
{
    const int i = position1Based - 1;
    if (i < 0 || i >= text.size())
        return 0;
    const QChar c = text.at(i);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
}
} // namespace

int VersionNumber(const QString &text)
{
    // Example: "v1.6.6 build" has '1', '6' and '6' at positions 2, 4 and 6, which gives 166.
    return digitAt(text, 2) * 100 + digitAt(text, 4) * 10 + digitAt(text, 6);
}

QString versionText(int number)
{
    if (number < 0)
        number = 0;
    // Each digit is taken modulo 10: 166 gives "v1.6.6", 1234 gives "v2.3.4", and a negative
    // number gives "v0.0.0".
    return QStringLiteral("v%1.%2.%3").arg(number / 100 % 10).arg(number / 10 % 10).arg(number % 10);
}

// The per-channel value tables, the firmware texts and TotalSlot keep their values; only the
// names, presence flags, range records and address map are reset.
void ControllerState::clearSlotTables()
{
    ModuleName = {};
    RealModuleName = {};
    SlotPresent = {};
    SlotRec = {};
    DIStart = {};
    DOStart = {};
    AIStart = {};
    AOStart = {};
    DICount = {};
    DOCount = {};
    AICount = {};
    AOCount = {};
}

namespace {
// The per-slot tables of outputs' power-on and safe values, by kind.
template <typename State>
auto outputTable(State &s, ValueKind kind, int slot)
{
    // A pointer and count over one slot's row. The pointer's constness follows State, so the const
    // lostNames() and the mutable lose() can share it. A bad slot or kind gives a count of 0, so
    // the callers' loops do nothing.
    struct Rows
    {
        decltype(&s.DOPowerOnValue[0][0]) first = nullptr;
        std::size_t count = 0;
    };
    if (slot < 0 || slot >= kSlotCount)
        return Rows{};
    const auto i = std::size_t(slot);
    switch (kind) {
    case ValueKind::DOPowerOn: return Rows{s.DOPowerOnValue[i].data(), s.DOPowerOnValue[i].size()};
    case ValueKind::DOSafe: return Rows{s.DOSafeValue[i].data(), s.DOSafeValue[i].size()};
    case ValueKind::AOPowerOn: return Rows{s.AOPowerOnValue[i].data(), s.AOPowerOnValue[i].size()};
    case ValueKind::AOSafe: return Rows{s.AOSafeValue[i].data(), s.AOSafeValue[i].size()};
    case ValueKind::AIOffsets: return Rows{s.AIOffset[i].data(), s.AIOffset[i].size()};
    default: return Rows{};
    }
}

// The five kinds that outputTable() serves, in the order lostNames() reports them for each slot.
constexpr ValueKind kSlotKinds[] = {ValueKind::AIOffsets, ValueKind::DOPowerOn, ValueKind::DOSafe,
                                    ValueKind::AOPowerOn, ValueKind::AOSafe};
} // namespace

void ControllerState::lose(const ValueId &id)
{
    switch (id.kind) {
    case ValueKind::AIFilter: AIFilterFIFO.lose(); return;
    case ValueKind::AIOffsets:
    case ValueKind::DOPowerOn:
    case ValueKind::DOSafe:
    case ValueKind::AOPowerOn:
    // These kinds are held per slot, because the accessors build their ValueIds without a channel,
    // so the whole row is lost whatever channel the id names.
    case ValueKind::AOSafe: {
        const auto rows = outputTable(*this, id.kind, id.slot);
        for (std::size_t c = 0; c < rows.count; ++c)
            rows.first[c].lose();
        return;
    }
    case ValueKind::ChannelEnable:
    case ValueKind::AxisMode:
    case ValueKind::CounterChannel:
        if (isSlotIndex(id.slot) && id.channel >= 0) {
            const auto i = std::size_t(id.slot);
            const auto c = std::size_t(id.channel);
            if (id.kind == ValueKind::ChannelEnable && c < ChannelEnable[i].size())
                ChannelEnable[i][c].lose();
            if (id.kind == ValueKind::AxisMode && c < AxisMode[i].size())
                AxisMode[i][c].lose();
            // The five counter fields are lost together, to match counterChannel(), which treats
            // them as one reply.
            if (id.kind == ValueKind::CounterChannel && c < ChannelMode[i].size())
                for (auto *table : {&ChannelMode, &ChannelXOR, &LPFStatus, &LPFUs, &FreqMode})
                    (*table)[i][c].lose();
        }
        return;
    case ValueKind::DIOSplit:
        if (isSlotIndex(id.slot))
            DIOConfig[std::size_t(id.slot)].lose();
        return;
    case ValueKind::Watchdog:
        for (Value<QString> *text : {&WDTText, &WDTEventCountText, &CPUStatusText, &CPUResetEventsText})
            text->lose();
        WDTDuration.lose();
        return;
    case ValueKind::IPFilter:
        // The id's channel is the whitelist row; its slot is not used.
        if (id.channel >= 0 && id.channel < kIpFilterRows) {
            const auto r = std::size_t(id.channel);
            IPFilterStart[r].lose();
            IPFilterEnd[r].lose();
            IPFilterEnable[r].lose();
        }
        return;
    case ValueKind::RangeCode:
        if (isSlotIndex(id.slot) && id.channel >= 0 && id.channel < kRangeCodesPerSlot)
            SlotRec[std::size_t(id.slot)].RangeCode[std::size_t(id.channel)].lose();
        return;
    // Other kinds, such as the COM settings, are recorded in Unknown, which known() consults.
    default: Unknown.mark(id); return;
    }
}

void ControllerState::forgetSlot(int slot)
{
    if (!isSlotIndex(slot))
        return;
    const auto i = std::size_t(slot);
    const auto forget = [](auto &row) {
        for (auto &value : row)
            value.forget();
    };
    // Two loops are needed because the 33-channel and 9-channel tables have different types. The
    // echo tables, the module name and the address map are not touched.
    for (auto *table : {&DOPowerOnValue, &DOSafeValue, &ChannelEnable})
        forget((*table)[i]);
    for (auto *table : {&AOPowerOnValue, &AOSafeValue, &ChannelMode, &ChannelXOR, &LPFStatus, &LPFUs, &FreqMode})
        forget((*table)[i]);
    forget(AIOffset[i]);
    forget(AxisMode[i]);
    forget(SlotRec[i].RangeCode);
    DIOConfig[i].forget();
}

QStringList ControllerState::lostNames() const
{
    // Names from Unknown come first, then the lost values of each table, one name per id.
    QStringList names = Unknown.names();
    for (int slot = 0; slot < kSlotCount; ++slot)
        for (int ch = 0; ch < kRangeCodesPerSlot; ++ch)
            if (SlotRec[std::size_t(slot)].RangeCode[std::size_t(ch)].lost())
                names << ValueId{ValueKind::RangeCode, slot, ch}.name();
    if (AIFilterFIFO.lost())
        names << ValueId{ValueKind::AIFilter}.name();
    // The watchdog block and each whitelist row are named once, by the same together rule their
    // readers use, and not once per field.
    if (const Known<WatchdogTexts> held = watchdogTexts(); !held.known() && !held.absent())
        names << ValueId{ValueKind::Watchdog}.name();
    for (int row = 0; row < kIpFilterRows; ++row)
        if (const Known<IpFilterRow> held = ipFilterRow(row); !held.known() && !held.absent())
            names << ValueId{ValueKind::IPFilter, -1, row}.name();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (ValueKind kind : kSlotKinds) {
            const auto rows = outputTable(*this, kind, slot);
            // An output table is named once per slot when any of its channels is lost; a count of
            // 0 names nothing.
            if (std::any_of(rows.first, rows.first + rows.count, [](const Value<Integer> &v) { return v.lost(); }))
                names << ValueId{kind, slot}.name();
        }
        const auto i = std::size_t(slot);
        if (DIOConfig[i].lost())
            names << ValueId{ValueKind::DIOSplit, slot}.name();
        for (int ch = 0; ch < int(ChannelEnable[i].size()); ++ch)
            if (ChannelEnable[i][std::size_t(ch)].lost())
                names << ValueId{ValueKind::ChannelEnable, slot, ch}.name();
        for (int ch = 0; ch < int(ChannelMode[i].size()); ++ch) {
            const auto c = std::size_t(ch);
            // A counter channel is named once when any of its five fields is lost.
            if (ChannelMode[i][c].lost() || ChannelXOR[i][c].lost() || LPFStatus[i][c].lost() || LPFUs[i][c].lost()
                || FreqMode[i][c].lost())
                names << ValueId{ValueKind::CounterChannel, slot, ch}.name();
        }
        for (int axis = 0; axis < int(AxisMode[i].size()); ++axis)
            if (AxisMode[i][std::size_t(axis)].lost())
                names << ValueId{ValueKind::AxisMode, slot, axis}.name();
    }
    return names;
}

} // namespace rigwell::state
