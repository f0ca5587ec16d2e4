// The fake controller's own table of points per module, checked against figures worked out by
// hand from the controller's register map.

#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_module_table.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell::fake;

namespace {

// Checks computeLayout, which turns a slot list and a pair of library versions into point totals
// for the four areas (DI, DO, AI, AO) and each slot's start index in them, and
// FakeControllerState, which pads the slot list and answers whether an address range is served.
// The table-driven test compares totals only. The later tests check the start indices, the on-line
// bits, reset coil and update-time registers placed after the slots, and the DI counter coils and
// registers placed before them. Slots are built through slot(), whose optional callback edits
// fields before the slot is returned; an empty callback is skipped.
FakeSlot slot(const char *model, const std::function<void(FakeSlot &)> &configure = {})
{
    FakeSlot s;
    s.model = QString::fromLatin1(model);
    if (configure)
        configure(s);
    return s;
}

// Sets all eight channel modes in one call, so each case spells out the whole row.
void modes(FakeSlot &s, std::array<int, 8> m)
{
    s.channelMode = m;
}

// One table row: the slots, the versions they are laid out under, and the expected point total in
// each of the four areas.
struct LayoutCase
{
    const char *name;
    std::vector<FakeSlot> slotList;
    // The Modbus library number comes first, then the I/O library number, as the case names show:
    // {130, 176} is below Modbus 131 and {176, 161} is below I/O 162.
    FakeVersions versions;
    int diTotal, doTotal, aiTotal, aoTotal;
};

// Both numbers at 176, at or above every version threshold the cases probe (131, 150, 162, 168,
// 170), so only cases that set their own versions hit a gate.
const FakeVersions kCurrent{176, 176};

} // namespace

TEST(FakeModuleTable, TotalsOfSlotListsIncludeTheUpdateTimePointsAndDiCounters)
{
    // Every layout has a baseline of DO 1 (reset coil) and AI 3 (update-time registers), so four
    // empty slots give 0, 1, 3, 0, and each slot adds its points on top: 3552 adds 8 DI and 34017
    // adds 8 AI. A 3550 counts 16 DO unless its mask is 0xFF, which splits them into 8 DI and 8
    // DO. Each enabled DI counter adds one DO and one AI once its version allows: 34051 counters
    // 0, 3 and 15 give DO 4 and AI 6 at Modbus 150 but nothing at 149, and 34026P gains 2 DO and 2
    // AI going from 167 to 168.
    const LayoutCase cases[] = {
        {"four empty slots", {slot(""), slot(""), slot(""), slot("")}, kCurrent, 0, 1, 3, 0},
        {"3552, empty, 34017", {slot("3552"), slot(""), slot("34017")}, kCurrent, 8, 1, 11, 0},
        {"3550 split FF", {slot("3550", [](FakeSlot &s) { s.dioMask = 0xFF; })}, kCurrent, 8, 9, 3, 0},
        {"3550 mask 5 is not a split", {slot("3550", [](FakeSlot &s) { s.dioMask = 5; })}, kCurrent, 0, 17, 3, 0},
        {"3550 below I/O library 162", {slot("3550")}, {176, 161}, 0, 1, 3, 0},
        {"34082 counter mode", {slot("34082", [](FakeSlot &s) { s.mode34082 = 0x50; })}, kCurrent, 0, 5, 7, 0},
        {"34082 frequency mode", {slot("34082", [](FakeSlot &s) { s.mode34082 = 0x51; })}, kCurrent, 0, 3, 7, 0},
        {"3588 PWM", {slot("3588")}, kCurrent, 0, 9, 3, 24},
        {"3584 modes 0,0,2,3,4,4,2,2",
         {slot("3584", [](FakeSlot &s) { modes(s, {0, 0, 2, 3, 4, 4, 2, 2}); })}, kCurrent, 0, 4, 15, 0},
        {"3584 pair start on channel 7",
         {slot("3584", [](FakeSlot &s) { modes(s, {9, 9, 9, 9, 9, 9, 9, 1}); })}, kCurrent, 0, 2, 5, 0},
        {"3580 inconsistent pair 0,3",
         {slot("3580", [](FakeSlot &s) { modes(s, {0, 3, 9, 9, 9, 9, 9, 9}); })}, kCurrent, 0, 3, 7, 0},
        {"3584 inconsistent pair 0,3",
         {slot("3584", [](FakeSlot &s) { modes(s, {0, 3, 9, 9, 9, 9, 9, 9}); })}, kCurrent, 0, 2, 5, 0},
        {"3580 takes no A/B mode", {slot("3580", [](FakeSlot &s) { modes(s, {4, 4, 4, 4, 4, 4, 4, 4}); })},
         kCurrent, 0, 1, 3, 0},
        {"3580 below Modbus library 131", {slot("3580")}, {130, 176}, 0, 1, 3, 0},
        {"34084 below I/O library 170", {slot("34084")}, {176, 169}, 0, 1, 3, 0},
        {"3593 axes X and Z", {slot("3593", [](FakeSlot &s) { s.axisEnable = {true, false, true}; })},
         kCurrent, 2, 3, 7, 0},
        {"3590 all axes", {slot("3590")}, kCurrent, 3, 4, 6, 0},
        {"3590 no axis", {slot("3590", [](FakeSlot &s) { s.axisEnable = {}; })}, kCurrent, 0, 1, 3, 0},
        {"34051 DI counters 0, 3, 15 at Modbus 150",
         {slot("34051", [](FakeSlot &s) { s.diCounterEnable[0] = s.diCounterEnable[3] = s.diCounterEnable[15] = true; })},
         {150, 176}, 16, 4, 6, 0},
        {"34051 DI counters below Modbus 150",
         {slot("34051", [](FakeSlot &s) { s.diCounterEnable[0] = true; })}, {149, 176}, 16, 1, 3, 0},
        {"34051 channel 16 is no counter",
         {slot("34051", [](FakeSlot &s) { s.diCounterEnable[16] = true; })}, kCurrent, 16, 1, 3, 0},
        {"34040 counter 31 at any version",
         {slot("34040", [](FakeSlot &s) { s.diCounterEnable[31] = true; })}, {100, 100}, 32, 2, 4, 0},
        {"34026P counters at Modbus 167",
         {slot("34026P", [](FakeSlot &s) { s.diCounterEnable[0] = s.diCounterEnable[1] = true; })},
         {167, 176}, 2, 3, 9, 2},
        {"34026P counters at Modbus 168",
         {slot("34026P", [](FakeSlot &s) { s.diCounterEnable[0] = s.diCounterEnable[1] = true; })},
         {168, 176}, 2, 5, 11, 2},
        {"unknown model takes nothing", {slot("9999")}, kCurrent, 0, 1, 3, 0},
        {"model names keep their case", {slot("34017rc")}, kCurrent, 0, 1, 3, 0},
        {"mixed 8 slots",
         {slot("3540"), slot("3541"), slot("3542"), slot("34016"), slot("3526"), slot("34005"),
          slot("34028"), slot("3515-12")},
         kCurrent, 32 + 16 + 2 + 2, 32 + 16 + 2 + 2 + 8 + 1, 2 + 6 + 8 + 12 + 3, 1 + 2 + 8},
    };
    for (const LayoutCase &c : cases) {
        // The rows share one test, so the trace tags any failure with the row's name.
        SCOPED_TRACE(c.name);
        // Only the totals are compared here; the start indices are checked in the next test.
        const FakeLayout layout = computeLayout(c.slotList, c.versions);
        EXPECT_EQ(layout.diTotal, c.diTotal);
        EXPECT_EQ(layout.doTotal, c.doTotal);
        EXPECT_EQ(layout.aiTotal, c.aiTotal);
        EXPECT_EQ(layout.aoTotal, c.aoTotal);
    }
}

TEST(FakeModuleTable, SlotsArePackedInSlotOrderAndEmptySlotsTakeNoRoom)
{
    // Slot 1 is empty and takes no room, so every later DI start is 8, right after the 3552's DI 0
    // to 7.
    const FakeLayout layout = computeLayout({slot("3552"), slot(""), slot("34017"), slot("3588")}, kCurrent);
    EXPECT_EQ(layout.diStart, (std::vector<int>{0, 8, 8, 8}));
    // The 3588 has no AI, yet its start is 8: the next free register after the 34017's AI 0 to 7.
    EXPECT_EQ(layout.aiStart, (std::vector<int>{0, 0, 0, 8}));
    // No slot before the 3588 has DO or AO, so every DO and AO start stays 0, including the 3588's
    // own.
    EXPECT_EQ(layout.doStart, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(layout.aoStart, (std::vector<int>{0, 0, 0, 0}));
    // On-line bits follow the DI channels, one per slot.
    EXPECT_EQ(layout.onlineBit(0), 8);
    // The on-line bit of slot n is diTotal + n: 8 + 3 = 11.
    EXPECT_EQ(layout.onlineBit(3), 11);
    // After the slots: reset coil at DO 8, update times at AI 8, 9, 10.
    EXPECT_EQ(layout.resetCoil(), 8);
    EXPECT_EQ(layout.updateTimeRegister(), 8);
}

TEST(FakeModuleTable, DiCounterPointsComeBeforeTheUpdateTimePoints)
{
    // With counters 1 and 2 enabled, their clear coils and counter registers come right after all
    // slot points, one per enabled counter: coils 16 and 17, registers 8 and 9.
    FakeSlot counters = slot("34042");
    counters.diCounterEnable[1] = counters.diCounterEnable[2] = true;
    const FakeLayout layout = computeLayout({slot("34017"), counters}, kCurrent);
    // DO: 16 points of the 34042, clear coils 16 and 17, reset coil 18.
    EXPECT_EQ(layout.firstDiCounterCoil(), 16);
    EXPECT_EQ(layout.resetCoil(), 18);
    // AI: 8 registers of the 34017, counter registers 8 and 9, update times from 10.
    EXPECT_EQ(layout.firstDiCounterRegister(), 8);
    EXPECT_EQ(layout.updateTimeRegister(), 10);
    // 8 module registers, plus 2 counter registers, plus 3 update times, give 13.
    EXPECT_EQ(layout.aiTotal, 13);
}

TEST(FakeModuleTable, LargestLayoutsStayBelowTheFixedBlocks)
{
    // Eight 34040 slots with all 32 counters on: 256 counter coils plus the reset coil give DO
    // 257, and 256 counter registers plus 3 update times give AI 259.
    std::vector<FakeSlot> di32(8, slot("34040", [](FakeSlot &s) { s.diCounterEnable.fill(true); }));
    const FakeLayout counters = computeLayout(di32, kCurrent);
    EXPECT_EQ(counters.doTotal, 8 * 32 + 1);
    EXPECT_EQ(counters.aiTotal, 8 * 32 + 3);
    EXPECT_LT(counters.aiTotal, 316);
    // Eight 34041 slots give 8 × 32 DO plus the reset coil, 257, the same DO total as the counter
    // layout.
    const FakeLayout outputs = computeLayout(std::vector<FakeSlot>(8, slot("34041")), kCurrent);
    EXPECT_EQ(outputs.doTotal, 257);
}

// A controller has 1, 4 or 8 slots: a shorter list is padded with empty slots, whose on-line bits
// are off and readable, so a DI read of the points and every slot's bit is served.
TEST(FakeModuleTable, ShortSlotListsArePaddedToTheControllersSlotCount)
{
    // Each row holds the model list handed to setSlotModels and the slot count it must yield; even
    // an empty list gives one slot, and two names already give four.
    const struct {
        QStringList models;
        int count;
    } cases[] = {
        {{}, 1}, {{"3552"}, 1}, {{"3552", ""}, 4}, {{"3552", "34017", "3588", "3546"}, 4},
        {{"34017", "3580", "34040", "3590", "3526"}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.models.join(u',').toStdString());
        FakeControllerState state;
        ASSERT_TRUE(state.setSlotModels(c.models));
        ASSERT_EQ(state.slotCount(), c.count);
        const int di = state.layout().diTotal;
        // The DI area must cover exactly the slot points plus one on-line bit per slot: reading di
        // + count points from 0 is served, and one more point is not.
        EXPECT_TRUE(state.isMapped(ModbusArea::DiscreteInputs, 0, di + c.count));
        EXPECT_FALSE(state.isMapped(ModbusArea::DiscreteInputs, 0, di + c.count + 1));
        // A slot is on line only if a non-empty model name was given for it; padded slots and
        // blank names are off.
        for (int slot = 0; slot < c.count; ++slot)
            EXPECT_EQ(state.isOnline(slot), slot < c.models.size() && !c.models[slot].isEmpty()) << slot;
    }
}
