/*
 * Lays out the controller's address map from the module in each slot. A table of models gives
 * per-area point counts; some kinds derive them from values read for the slot: a split mask, a
 * mode code, counter channel modes or encoder axis enables. computeAddressLayout writes starts,
 * counts and totals per slot into the state in one pass. It then appends the DI-counter points,
 * three update-time registers and a reset coil. It also records, per area, the first offset whose
 * layout rests on an unconfirmed value; pollQuantities and gapAt rerun the layout on a copy to use
 * those gaps.
 */
#include "core/catalogue/address_layout.h"

#include <string_view>

namespace rigwell::catalogue {

using state::ControllerState;
using state::Integer;

namespace {

// How a row's counts are taken: Plain rows use the table as given, and each other kind derives
// some counts from values read for the slot.
enum class Kind { Plain, Split3550, Counter34082, CounterModule, Encoder3590, Encoder3593, Pwm3588 };

struct ModelRow
{
    // Names are matched whole by isListedModel, so "3515" and "3515-12" stay distinct.
    std::string_view names; // space-separated model names sharing one row
    int di, dout, ai, ao;
    // digital: the slot's RangeCode[0] is overwritten with kDigitalMarker during layout.
    bool digital;
    Kind kind;
};

// Points per model in the order the controller packs them; the first row naming a model wins.
constexpr ModelRow kModelRows[] = {
    {"3552 3558 34052 34058 34059", 8, 0, 0, 0, true, Kind::Plain},
    {"3546 3551 3553 34051 34053 34046", 16, 0, 0, 0, true, Kind::Plain},
    {"3540 34040", 32, 0, 0, 0, true, Kind::Plain},
    {"3560", 0, 6, 0, 0, true, Kind::Plain},
    {"3564 3565 3566 3568 3569 34064 34065 34066 34068 34069", 0, 8, 0, 0, true, Kind::Plain},
    {"3537 3556 3557 34056 34057 34061 34037", 0, 16, 0, 0, true, Kind::Plain},
    {"3541 34041", 0, 32, 0, 0, true, Kind::Plain},
    {"3554 3555 34054 34055 3577", 8, 8, 0, 0, true, Kind::Plain},
    {"3550", 0, 0, 0, 0, true, Kind::Split3550},
    {"34082", 0, 0, 2, 0, false, Kind::Counter34082},
    {"3563 34063", 4, 4, 0, 0, true, Kind::Plain},
    {"3542 34042", 16, 16, 0, 0, true, Kind::Plain},
    {"34016", 2, 2, 2, 1, false, Kind::Plain},
    {"34026P 3526", 2, 2, 6, 2, false, Kind::Plain},
    {"34005", 0, 8, 8, 0, false, Kind::Plain},
    {"34013", 0, 0, 4, 0, false, Kind::Plain},
    {"34015", 0, 0, 7, 0, false, Kind::Plain},
    {"3515-12", 0, 0, 12, 0, false, Kind::Plain},
    {"3514 3517 34017 34018 34019 34017RC 34017D 34017R 34018R 34019R 34017-A5 34018P 34H17 3518 3515",
     0, 0, 8, 0, false, Kind::Plain},
    {"34017Z 34019Z 34018Z", 0, 0, 10, 0, false, Kind::Plain},
    {"34017Z-SE", 0, 0, 20, 0, false, Kind::Plain},
    {"3514-SE 3517-SE 34017D-SE 3517HS-SE 3518-16", 0, 0, 16, 0, false, Kind::Plain},
    {"3588", 0, 8, 0, 8, false, Kind::Pwm3588},
    {"3524 34024 34024C 34024U 3524U", 0, 0, 0, 4, false, Kind::Plain},
    {"34022 34026", 0, 0, 0, 2, false, Kind::Plain},
    {"34028 34028C 34028U 34028V 34028V-20", 0, 0, 0, 8, false, Kind::Plain},
    {"3580 3584 34084", 0, 0, 0, 0, false, Kind::CounterModule},
    {"3590", 0, 0, 0, 0, false, Kind::Encoder3590},
    {"3593", 0, 0, 0, 0, false, Kind::Encoder3593},
};


// Linear scan in table order. Nullptr for an unlisted model, which then gets no points, though its
// starts are still recorded.
const ModelRow *findModel(const QString &model)
{
    for (const ModelRow &row : kModelRows)
        if (isListedModel(row.names, model))
            return &row;
    return nullptr;
}

// DI-counter models whose channels 0 to 15 may count from Modbus library 150 on.
constexpr std::string_view kDiCounter16Models = "34042 34051 34052 34053 34054 34055 34058 34046 34059";

} // namespace

// Splits each row's names at single spaces, keeping table order.
std::vector<QString> layoutModels()
{
    std::vector<QString> models;
    for (const ModelRow &row : kModelRows) {
        size_t pos = 0;
        while (pos < row.names.size()) {
            size_t end = row.names.find(' ', pos);
            if (end == std::string_view::npos)
                end = row.names.size();
            models.push_back(QString::fromLatin1(row.names.data() + pos, qsizetype(end - pos)));
            pos = end + 1;
        }
    }
    return models;
}

// False for a model not in the table.
bool isDigitalModel(const QString &model)
{
    const ModelRow *row = findModel(model);
    return row && row->digital;
}

// For "3580", channels go in pairs: a pair start in mode 0 or 1 adds a counter and a coil, then
// its partner's own mode is tested too. Modes {1,5,2,3,9,9,9,9} give 3 counters and 2 coils. Only
// entries 0 to 7 are read.
CounterPoints countCounterPoints(const QString &model, const std::array<Integer, 9> &mode)
{
    CounterPoints p;
    if (model == QLatin1String("3580")) {
        for (int ch = 0; ch < 8; ++ch) {
            if (mode[ch] == 0 || mode[ch] == 1) {
                ++p.counters;
                ++p.coils;
                ++ch; // the partner; tested again below
            }
            // A pair started at channel 7 pushes ch to 8; the loop stops before a ninth channel is
            // counted.
            if (ch > 7)
                break;
            if (mode[ch] == 2) {
                ++p.counters;
            } else if (mode[ch] == 3) {
                ++p.counters;
                ++p.coils;
            }
        }
        return p;
    }
    // Other models: modes 0, 1 and 4 take the channel and skip its partner; mode 2 adds a counter
    // alone; mode 3 adds a counter and a coil. Modes {4,7,3,2,…} give 3 counters and 2 coils.
    for (int ch = 0; ch < 8; ++ch) {
        switch (mode[ch]) {
        case 0:
        case 1:
        case 4:
            ++p.counters;
            ++p.coils;
            ++ch;
            break;
        case 2:
            ++p.counters;
            break;
        case 3:
            ++p.counters;
            ++p.coils;
            break;
        default:
            break;
        }
    }
    return p;
}

namespace {

// The library version that lets a counter module's points be laid out; any model besides 3580 and
// 3584 uses the whitelist gate.
bool counterModuleEnabled(const ControllerState &s, const QString &model)
{
    if (model == QLatin1String("3580"))
        return s.ModbusLibVersionNum >= state::version::kModbusCounter3580AndOnlineRows;
    if (model == QLatin1String("3584"))
        return s.IOLibVersionNum >= state::version::kIoModule3584;
    return s.IOLibVersionNum >= state::version::kIoWhitelistFilterWatchdogMs;
}

// The last channel whose DI counter enable this controller reads for the model, -1 for none.
int lastDiCounterChannel(const ControllerState &s, const QString &model, bool readable)
{
    // readable is true when asking which enables a read can confirm, and false for the channels
    // the layout gives points to.
    if (isListedModel(kDiCounter16Models, model))
        return s.ModbusLibVersionNum >= state::version::kModbusDiCountersAndFreeze ? 15 : -1;
    if (model == QLatin1String("34026P"))
        return s.ModbusLibVersionNum >= state::version::kModbusDiCounters34026P ? 1 : -1;
    if (model == QLatin1String("34040"))
        // The layout counts all 32; an older library reads (and calls for) only the first word.
        return !readable || s.IOLibVersionNum >= state::version::kIoSecondDiCounterWord34040 ? 31 : 15;
    return -1;
}

// One value of a slot's layout that no read confirmed: lost, or not read by a read-out cut
// part-way. `areas` are the areas whose points it places.
struct SlotUnknown
{
    // any: some value behind this slot's layout is unconfirmed.
    bool any = false;
    // lost: at least one of those values was lost rather than merely unread.
    bool lost = false;
    QString what;
    std::array<bool, kMapAreas> areas{};

    // A lost value always counts. An unread one counts only when the read-out was cut part-way;
    // otherwise the layout uses its default.
    template <typename V>
    void note(const V &value, bool cut)
    {
        if (value.lost())
            any = lost = true;
        else if (cut && !value.known())
            any = true;
    }
    // For a Known value, one that is neither known nor absent is taken as lost.
    void noteKnown(const state::Known<Integer> &value, bool cut)
    {
        if (!value.known() && !value.absent())
            any = lost = true;
        else if (cut && !value.known())
            any = true;
    }
    // Only the first naming after `any` turns true is kept, so the first unconfirmed value of a
    // slot decides its text and areas, as in "DI/DO split of slot 2".
    void name(const QString &text, int slot, std::initializer_list<int> placed)
    {
        if (!any || !what.isEmpty())
            return;
        what = text + QStringLiteral(" of slot %1").arg(slot);
        for (int area : placed)
            areas[std::size_t(area)] = true;
    }
};

// What of a present slot's own points is not known.
SlotUnknown slotUnknown(const ControllerState &s, int slot, const QString &model, const ModelRow *row, bool cut)
{
    SlotUnknown u;
    // An unlisted model has no value to confirm.
    if (!row)
        return u;
    const auto i = std::size_t(slot);
    switch (row->kind) {
    case Kind::Split3550:
        // Below this library the split is never read, so there is nothing to confirm.
        if (s.IOLibVersionNum >= state::version::kIoModule3550) {
            u.note(s.DIOConfig[i], cut);
            u.name(QStringLiteral("DI/DO split"), slot, {kAreaDI, kAreaDO});
        }
        break;
    case Kind::Counter34082:
        u.noteKnown(s.rangeCode(slot, 0), cut);
        u.name(QStringLiteral("34082 mode"), slot, {kAreaDO});
        break;
    case Kind::CounterModule:
        if (counterModuleEnabled(s, model)) {
            for (std::size_t ch = 0; ch < 8; ++ch)
                u.note(s.ChannelMode[i][ch], cut);
            u.name(QStringLiteral("counter modes"), slot, {kAreaDO, kAreaAI});
        }
        break;
    case Kind::Encoder3590:
    case Kind::Encoder3593:
        for (std::size_t axis = 0; axis < 3; ++axis)
            u.note(s.ChannelEnable[i][axis], cut);
        u.name(QStringLiteral("axis enables"), slot, {kAreaDI, kAreaDO, kAreaAI});
        // Which axis modes matter depends on the enables, so the modes are checked only once every
        // enable is confirmed.
        if (u.any)
            break;
        // An enabled axis gets its index input only with a mode of 0 or more.
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (s.ChannelEnable[i][axis].valueOr(0) != 0)
                u.note(s.AxisMode[i][axis], cut);
        u.name(QStringLiteral("axis modes"), slot, {kAreaDI});
        break;
    default:
        break;
    }
    return u;
}

// What of a present slot's DI counters (placed after all slots) is not known.
SlotUnknown diCounterUnknown(const ControllerState &s, int slot, bool cut)
{
    SlotUnknown u;
    // Only the enables this controller can read are checked, so an older library's 34040 checks
    // channels 0 to 15.
    const int last = lastDiCounterChannel(s, s.ModuleName[std::size_t(slot)], true);
    for (int ch = 0; ch <= last; ++ch)
        u.note(s.ChannelEnable[std::size_t(slot)][std::size_t(ch)], cut);
    u.name(QStringLiteral("DI counter enables"), slot, {kAreaDO, kAreaAI});
    return u;
}

} // namespace

std::array<int, kMapAreas> pollQuantities(const ControllerState &s)
{
    // DI adds one on-line bit per slot to its points. The layout runs on a copy because
    // computeAddressLayout overwrites the state's tables. Each area is then clipped to the start
    // of its first gap.
    std::array<int, kMapAreas> quantities{s.DITotal + s.TotalSlot, s.DOTotal, s.AITotal, s.AOTotal};
    ControllerState now = s;
    const AddressLayout layout = computeAddressLayout(now);
    for (std::size_t area = 0; area < quantities.size(); ++area)
        if (layout.unknown[area])
            quantities[area] = std::min(quantities[area], layout.unknown[area]->from);
    return quantities;
}

std::optional<LayoutGap> gapAt(const ControllerState &s, int area, int offset)
{
    if (area < 0 || area >= kMapAreas)
        return std::nullopt;
    ControllerState now = s;
    const std::optional<LayoutGap> gap = computeAddressLayout(now).unknown[std::size_t(area)];
    // A point before the gap's start keeps its address even when the area has a gap.
    if (gap && offset >= gap->from)
        return gap;
    return std::nullopt;
}

std::vector<int> diCounterChannels(const ControllerState &s, int slot)
{
    std::vector<int> channels;
    // An out-of-range slot or an empty slot has no counter channels.
    if (!ControllerState::isSlotIndex(slot) || !s.SlotPresent[slot])
        return channels;
    const int last = lastDiCounterChannel(s, s.ModuleName[slot], false);
    for (int ch = 0; ch <= last; ++ch)
        if (s.ChannelEnable[slot][ch].valueOr(0) != 0)
            channels.push_back(ch);
    return channels;
}

AddressLayout computeAddressLayout(ControllerState &s)
{
    // Totals, starts and counts are reset, so each run rebuilds the tables whole rather than
    // adding to the last run.
    s.DITotal = s.DOTotal = s.AITotal = s.AOTotal = 0;
    s.DIStart = s.DOStart = s.AIStart = s.AOStart = {};
    s.DICount = s.DOCount = s.AICount = s.AOCount = {};
    AddressLayout r;
    int tally = 0;
    // The first slot whose DI counters are not known, and the counters placed before it.
    std::optional<LayoutGap> diCounterGap;
    // A non-empty Unread list means the read-out stopped early, so values it never reached count
    // as unknown.
    const bool cut = !s.Unread.isEmpty();

    // Slots beyond kSlotCount are ignored even when TotalSlot is larger.
    const int slotCount = std::min<int>(s.TotalSlot, state::kSlotCount);
    for (int slot = 0; slot < slotCount; ++slot) {
        // Starts are recorded before the empty-slot check, so an empty slot starts where the next
        // slot does.
        s.DIStart[slot] = s.DITotal;
        s.DOStart[slot] = s.DOTotal;
        s.AIStart[slot] = s.AITotal;
        s.AOStart[slot] = s.AOTotal;
        if (!s.SlotPresent[slot])
            continue;

        const QString &model = s.ModuleName[slot];
        const ModelRow *row = findModel(model);
        const SlotUnknown unknown = slotUnknown(s, slot, model, row, cut);
        const std::array<int, kMapAreas> starts{s.DIStart[slot], s.DOStart[slot], s.AIStart[slot], s.AOStart[slot]};
        // Only the first gap per area is kept; it starts at this slot's start in that area.
        for (std::size_t area = 0; area < starts.size(); ++area)
            if (unknown.areas[area] && !r.unknown[area])
                r.unknown[area] = LayoutGap{starts[area], slot, unknown.what, unknown.lost, false};
        int di = 0, dout = 0, ai = 0, ao = 0;
        // The total can grow by more than the count. A 34082 counts 2 AI but takes 4, so a 34082
        // starting at AI 10 leaves the next slot at 14. A 3588 reserves 24 AO for its 8.
        int aiGrowth = -1, aoGrowth = -1; // -1: grows by the count
        bool marker = false;
        if (row) {
            marker = row->digital;
            switch (row->kind) {
            case Kind::Plain:
                di = row->di;
                dout = row->dout;
                ai = row->ai;
                ao = row->ao;
                break;
            case Kind::Split3550:
                if (s.IOLibVersionNum >= state::version::kIoModule3550) {
                    // The low-bit mask gives the DI count, and the rest of 16 are DO. 0x00FF gives
                    // 8 DI and 8 DO; a non-contiguous mask gives 0 DI and 16 DO.
                    di = MaskToBitCount(s.DIOConfig[slot].valueOr(0));
                    dout = 16 - di;
                } else {
                    // Below the library gate a 3550 gets no points and no digital marker.
                    marker = false;
                }
                break;
            case Kind::Counter34082: {
                const Integer code = s.SlotRec[slot].RangeCode[0].valueOr(0);
                // Code 0x50 gives 4 coils, 0x51 gives 2, and any other code none; the two AI
                // registers stay either way.
                dout = code == kCounterModeCode ? 4 : code == kFrequencyModeCode ? 2 : 0;
                ai = 2;
                aiGrowth = 4;
                break;
            }
            case Kind::CounterModule: {
                if (counterModuleEnabled(s, model)) {
                    std::array<Integer, 9> modes{};
                    for (std::size_t ch = 0; ch < modes.size(); ++ch)
                        modes[ch] = s.ChannelMode[slot][ch].valueOr(0);
                    const CounterPoints p = countCounterPoints(model, modes);
                    // Each counter takes two AI registers and each clear coil one DO.
                    ai = 2 * p.counters;
                    dout = p.coils;
                }
                break;
            }
            case Kind::Encoder3590:
            case Kind::Encoder3593: {
                int axes = 0;
                for (int axis = 0; axis < 3; ++axis)
                    if (s.ChannelEnable[slot][axis].valueOr(0) != 0)
                        ++axes;
                di = axes;
                dout = axes;
                // A 3593 takes two AI registers per enabled axis, and a 3590 one.
                ai = row->kind == Kind::Encoder3593 ? 2 * axes : axes;
                break;
            }
            case Kind::Pwm3588:
                dout = row->dout;
                ao = row->ao;
                aoGrowth = 24;
                break;
            }
        }
        if (marker)
            s.SlotRec[slot].RangeCode[0] = kDigitalMarker;

        s.DICount[slot] = static_cast<Integer>(di);
        s.DOCount[slot] = static_cast<Integer>(dout);
        s.AICount[slot] = static_cast<Integer>(ai);
        s.AOCount[slot] = static_cast<Integer>(ao);
        s.DITotal = static_cast<Integer>(s.DITotal + di);
        s.DOTotal = static_cast<Integer>(s.DOTotal + dout);
        s.AITotal = static_cast<Integer>(s.AITotal + (aiGrowth < 0 ? ai : aiGrowth));
        s.AOTotal = static_cast<Integer>(s.AOTotal + (aoGrowth < 0 ? ao : aoGrowth));

        // Only the first slot with unconfirmed DI counter enables is recorded; the counters
        // tallied before it become its `from`.
        if (!diCounterGap) {
            const SlotUnknown counters = diCounterUnknown(s, slot, cut);
            if (counters.any)
                diCounterGap = LayoutGap{tally, slot, counters.what, counters.lost, true};
        }
        // The tally uses the same channel list as the table rows, so offsets and rows agree.
        tally += static_cast<int>(diCounterChannels(s, slot).size());
    }

    r.doBase = s.DOTotal;
    r.aiBase = s.AITotal;
    r.diCounterTally = tally;
    // DI counter points follow all slots, so their gap in DO and AI lies at the area's base plus
    // the counters before it. A gap already found in a slot's own points comes first.
    if (diCounterGap) {
        r.unknownDiCounters = diCounterGap;
        for (const auto &[area, base] : {std::pair{kAreaDO, r.doBase}, std::pair{kAreaAI, r.aiBase}}) {
            if (r.unknown[area])
                continue;
            r.unknown[area] = *diCounterGap;
            r.unknown[area]->from = base + diCounterGap->from;
        }
    }
    // Each counter channel takes one clear coil and one register. With doBase 40, aiBase 20 and a
    // tally of 3, the update-time registers are AI 23 to 25 and the reset coil is DO 43; the
    // totals end at AI 26 and DO 44.
    s.DOTotal = static_cast<Integer>(s.DOTotal + tally);
    s.AITotal = static_cast<Integer>(s.AITotal + tally);
    r.updateTimeAi = s.AITotal;
    s.AITotal = static_cast<Integer>(s.AITotal + 3);
    r.resetCoil = s.DOTotal;
    s.DOTotal = static_cast<Integer>(s.DOTotal + 1);
    r.onlineBits = s.ModbusLibVersionNum >= state::version::kModbusCounter3580AndOnlineRows;
    return r;
}

void InitBitMask(state::SessionState &s)
{
    // Shifting an unsigned 1 keeps the shift to bit 31 defined before the cast to Long.
    for (int i = 0; i < state::kBitMaskBits; ++i)
        s.BitMask[i] = static_cast<state::Long>(static_cast<quint32>(1u) << i);
}

int MaskToBitCount(qint64 mask)
{
    // Only exact low-bit masks match: 0x7F gives 7, while 0x5 gives 0, the same as the empty mask.
    for (int n = 0; n <= 16; ++n)
        if (mask == (qint64(1) << n) - 1)
            return n;
    return 0;
}

QString BitCountToMaskHex(int n)
{
    // An out-of-range n is treated as 0, giving "0"; n = 12 gives "FFF".
    if (n < 0 || n > 16)
        n = 0;
    return QString::number((qint64(1) << n) - 1, 16).toUpper();
}

bool isListedModel(std::string_view names, const QString &model)
{
    const QByteArray wanted = model.toLatin1();
    // An empty model, one containing a space, or one that Latin-1 cannot hold is rejected, so it
    // can never match part of a name or span two names.
    if (wanted.isEmpty() || wanted.contains(' ') || QString::fromLatin1(wanted) != model)
        return false;
    const std::string_view w(wanted.constData(), static_cast<size_t>(wanted.size()));
    size_t pos = 0;
    while (pos <= names.size()) {
        size_t end = names.find(' ', pos);
        if (end == std::string_view::npos)
            end = names.size();
        if (names.substr(pos, end - pos) == w)
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace rigwell::catalogue
