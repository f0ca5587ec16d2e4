#include "fake_controller/fake_module_table.h"

#include <algorithm>
#include <initializer_list>

namespace rigwell::fake {

namespace {

// How the points of a model are found.
enum class Kind {
    Fixed,      // the widths in the row
    DioSplit,   // 3550: DI/DO split by mask
    Counter2,   // 34082: two 32-bit channels, DO by mode
    Counter8,   // 3580, 3584, 34084: eight channels in pairs
    Encoder1,   // 3590: per axis DI, DO and one register
    Encoder2,   // 3593: per axis DI, DO and a 32-bit position
};

struct ModelRow
{
    std::initializer_list<const char *> models;
    Kind kind;
    int di, doBits, aiRegisters, aoRegisters;
};

// AI and AO are register widths: a 32-bit value takes two registers.
const ModelRow kModelRows[] = {
    {{"3552", "3558", "34052", "34058", "34059"}, Kind::Fixed, 8, 0, 0, 0},
    {{"3546", "3551", "3553", "34051", "34053", "34046"}, Kind::Fixed, 16, 0, 0, 0},
    {{"3540", "34040"}, Kind::Fixed, 32, 0, 0, 0},
    {{"3560"}, Kind::Fixed, 0, 6, 0, 0},
    {{"3564", "3565", "3566", "3568", "3569", "34064", "34065", "34066", "34068", "34069"},
     Kind::Fixed, 0, 8, 0, 0},
    {{"3537", "3556", "3557", "34056", "34057", "34061", "34037"}, Kind::Fixed, 0, 16, 0, 0},
    {{"3541", "34041"}, Kind::Fixed, 0, 32, 0, 0},
    {{"3554", "3555", "34054", "34055", "3577"}, Kind::Fixed, 8, 8, 0, 0},
    {{"3550"}, Kind::DioSplit, 0, 0, 0, 0},
    {{"34082"}, Kind::Counter2, 0, 0, 4, 0},
    {{"3563", "34063"}, Kind::Fixed, 4, 4, 0, 0},
    {{"3542", "34042"}, Kind::Fixed, 16, 16, 0, 0},
    {{"34016"}, Kind::Fixed, 2, 2, 2, 1},
    {{"34026P", "3526"}, Kind::Fixed, 2, 2, 6, 2},
    {{"34005"}, Kind::Fixed, 0, 8, 8, 0},
    {{"34013"}, Kind::Fixed, 0, 0, 4, 0},
    {{"34015"}, Kind::Fixed, 0, 0, 7, 0},
    {{"3515-12"}, Kind::Fixed, 0, 0, 12, 0},
    {{"3514", "3517", "34017", "34018", "34019", "34017RC", "34017D", "34017R", "34018R",
      "34019R", "34017-A5", "34018P", "34H17", "3518", "3515"},
     Kind::Fixed, 0, 0, 8, 0},
    {{"34017Z", "34019Z", "34018Z"}, Kind::Fixed, 0, 0, 10, 0},
    {{"34017Z-SE"}, Kind::Fixed, 0, 0, 20, 0},
    {{"3514-SE", "3517-SE", "34017D-SE", "3517HS-SE", "3518-16"}, Kind::Fixed, 0, 0, 16, 0},
    // PWM: eight 32-bit burst counts, then eight duty cycles.
    {{"3588"}, Kind::Fixed, 0, 8, 0, 24},
    {{"3524", "34024", "34024C", "34024U", "3524U"}, Kind::Fixed, 0, 0, 0, 4},
    {{"34022", "34026"}, Kind::Fixed, 0, 0, 0, 2},
    {{"34028", "34028C", "34028U", "34028V", "34028V-20"}, Kind::Fixed, 0, 0, 0, 8},
    {{"3580", "3584", "34084"}, Kind::Counter8, 0, 0, 0, 0},
    {{"3590"}, Kind::Encoder1, 0, 0, 0, 0},
    {{"3593"}, Kind::Encoder2, 0, 0, 0, 0},
};

const ModelRow *findRow(const QString &model)
{
    for (const ModelRow &row : kModelRows) {
        for (const char *name : row.models) {
            if (model == QLatin1String(name))
                return &row;
        }
    }
    return nullptr;
}

// Mask 2^n - 1 gives n; any other mask gives 0.
int dioBitCount(quint16 mask)
{
    for (int n = 0; n <= 16; ++n) {
        if (quint32(mask) == (1u << n) - 1u)
            return n;
    }
    return 0;
}

struct CounterTally
{
    int counters = 0;
    int coils = 0;
};

// Pair modes (pulse/direction, up/down, and A/B phase on the newer modules) use both channels of
// a pair with one counter and one clear coil; frequency has no clear coil.
CounterTally countCounterChannels(const QString &model, const std::array<int, 8> &mode)
{
    CounterTally tally;
    const bool older = model == QLatin1String("3580");
    for (int ch = 0; ch < 8; ++ch) {
        const int m = mode[size_t(ch)];
        if (older) {
            // The 3580 looks at the partner of a pair start again.
            int at = ch;
            if (m == 0 || m == 1) {
                ++tally.counters;
                ++tally.coils;
                ++ch;
                at = ch;
            }
            if (at < 8) {
                const int m2 = mode[size_t(at)];
                if (m2 == 2) {
                    ++tally.counters;
                } else if (m2 == 3) {
                    ++tally.counters;
                    ++tally.coils;
                }
            }
        } else {
            if (m == 0 || m == 1 || m == 4) {
                ++tally.counters;
                ++tally.coils;
                ++ch;
            } else if (m == 2) {
                ++tally.counters;
            } else if (m == 3) {
                ++tally.counters;
                ++tally.coils;
            }
        }
    }
    return tally;
}

int enabledDiCounters(const FakeSlot &slot, const FakeVersions &versions)
{
    static const std::initializer_list<const char *> sixteen = {
        "34042", "34051", "34052", "34053", "34054", "34055", "34058", "34046", "34059"};
    int channels = 0;
    if (std::any_of(sixteen.begin(), sixteen.end(),
                    [&](const char *m) { return slot.model == QLatin1String(m); })) {
        if (versions.modbusLib >= 150)
            channels = 16;
    } else if (slot.model == QLatin1String("34026P")) {
        if (versions.modbusLib >= 168)
            channels = 2;
    } else if (slot.model == QLatin1String("34040")) {
        channels = 32;
    }
    return int(std::count(slot.diCounterEnable.begin(), slot.diCounterEnable.begin() + channels,
                          true));
}

} // namespace

bool isKnownModel(const QString &model)
{
    return findRow(model) != nullptr;
}

SlotPoints slotPoints(const FakeSlot &slot, const FakeVersions &versions)
{
    SlotPoints p;
    const ModelRow *row = slot.present() ? findRow(slot.model) : nullptr;
    if (!row)
        return p;
    switch (row->kind) {
    case Kind::Fixed:
        p.di = row->di;
        p.doBits = row->doBits;
        p.aiRegisters = row->aiRegisters;
        p.aoRegisters = row->aoRegisters;
        break;
    case Kind::DioSplit:
        if (versions.ioLib >= 162) {
            p.di = dioBitCount(slot.dioMask);
            p.doBits = 16 - p.di;
        }
        break;
    case Kind::Counter2:
        p.aiRegisters = row->aiRegisters;
        if (slot.mode34082 == 0x50)
            p.doBits = 4; // two outputs and two clear coils
        else if (slot.mode34082 == 0x51)
            p.doBits = 2; // the two outputs
        break;
    case Kind::Counter8: {
        const int gate = slot.model == QLatin1String("3580")   ? versions.modbusLib >= 131
                         : slot.model == QLatin1String("3584") ? versions.ioLib >= 160
                                                               : versions.ioLib >= 170;
        if (gate) {
            const CounterTally t = countCounterChannels(slot.model, slot.channelMode);
            p.aiRegisters = 2 * t.counters;
            p.doBits = t.coils;
        }
        break;
    }
    case Kind::Encoder1:
    case Kind::Encoder2: {
        const int axes = int(std::count(slot.axisEnable.begin(), slot.axisEnable.end(), true));
        p.di = axes;
        p.doBits = axes;
        p.aiRegisters = row->kind == Kind::Encoder1 ? axes : 2 * axes;
        break;
    }
    }
    p.diCounters = enabledDiCounters(slot, versions);
    return p;
}

FakeLayout computeLayout(const std::vector<FakeSlot> &slotList, const FakeVersions &versions)
{
    FakeLayout layout;
    for (const FakeSlot &slot : slotList) {
        const SlotPoints p = slotPoints(slot, versions);
        layout.diStart.push_back(layout.diTotal);
        layout.doStart.push_back(layout.doTotal);
        layout.aiStart.push_back(layout.aiTotal);
        layout.aoStart.push_back(layout.aoTotal);
        layout.points.push_back(p);
        layout.diTotal += p.di;
        layout.doTotal += p.doBits;
        layout.aiTotal += p.aiRegisters;
        layout.aoTotal += p.aoRegisters;
        layout.diCounterCount += p.diCounters;
    }
    // After all slots: a clear coil and a count register per DI counter, then the update-time
    // reset coil and the three update-time registers.
    layout.doTotal += layout.diCounterCount + 1;
    layout.aiTotal += layout.diCounterCount + 3;
    return layout;
}

} // namespace rigwell::fake
