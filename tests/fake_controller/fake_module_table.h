#pragma once

#include <QString>

#include <array>
#include <vector>

namespace rigwell::fake {

// Library versions the fake controller reports; a few module models and the DI counters take
// points only from a given version on.
struct FakeVersions
{
    int modbusLib = 176;
    int ioLib = 176;
};

// One slot as the controller sees it: the model and the module settings that change how many
// points the module takes. The defaults are what a freshly plugged module would carry here.
struct FakeSlot
{
    QString model;                       // "" for an empty slot
    quint16 dioMask = 0x00FF;            // 3550 DI/DO split: DI mask 2^n - 1 (8 DI, 8 DO)
    int mode34082 = 0x50;                // 34082: 0x50 counter, 0x51 frequency
    std::array<int, 8> channelMode{};    // 3580/3584/34084 channel modes
    std::array<bool, 3> axisEnable{true, true, true}; // 3590/3593 axes X, Y, Z
    std::array<bool, 32> diCounterEnable{};           // 34-series DI counters

    bool present() const { return !model.isEmpty(); }
    bool operator==(const FakeSlot &) const = default;
};

// Width of one slot in each area: DI and DO in bits, AI and AO in 16-bit registers.
struct SlotPoints
{
    int di = 0;
    int doBits = 0;
    int aiRegisters = 0;
    int aoRegisters = 0;
    int diCounters = 0; // enabled DI counters, served after all slots
};

// Whether the model has a row in the controller's table (others take no points).
bool isKnownModel(const QString &model);

SlotPoints slotPoints(const FakeSlot &slot, const FakeVersions &versions);

// The controller's packing of all slots into the four areas.
struct FakeLayout
{
    std::vector<SlotPoints> points; // per slot
    std::vector<int> diStart, doStart, aiStart, aoStart;
    int diTotal = 0;  // DI channels only; the on-line bits follow
    int doTotal = 0;  // slots, DI-counter clear coils, update-time reset coil
    int aiTotal = 0;  // slots, DI-counter registers, update time current/max/min
    int aoTotal = 0;
    int diCounterCount = 0;

    int slotCount() const { return int(points.size()); }
    int onlineBit(int slot) const { return diTotal + slot; }
    int firstDiCounterCoil() const { return doTotal - 1 - diCounterCount; }
    int firstDiCounterRegister() const { return aiTotal - 3 - diCounterCount; }
    int resetCoil() const { return doTotal - 1; }
    int updateTimeRegister() const { return aiTotal - 3; } // then maximum, minimum
};

FakeLayout computeLayout(const std::vector<FakeSlot> &slotList, const FakeVersions &versions);

} // namespace rigwell::fake
