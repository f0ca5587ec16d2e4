/*
 * Tests `computeAddressLayout`. From each slot's module name, channel settings and the Modbus and
 * I/O library versions, it fills per-slot DI, DO, AI and AO starts and counts and the totals in
 * `ControllerState`. It also returns side results such as `resetCoil`, `updateTimeAi`,
 * `onlineBits`, `aiBase` and `diCounterTally`. `layoutOf` builds a state with one slot per model
 * name, at Modbus 166 and I/O 176 unless told otherwise. `setModes` fills one slot's eight channel
 * modes. `InitBitMask` and the mask helpers are checked last.
 */
#include "core/catalogue/address_layout.h"

#include <gtest/gtest.h>

using namespace rigwell;
using catalogue::computeAddressLayout;
using state::ControllerState;

namespace {

ControllerState layoutOf(std::initializer_list<const char *> models, int modbus = 166, int io = 176)
{
    ControllerState s;
    s.TotalSlot = static_cast<state::Integer>(models.size());
    s.ModbusLibVersionNum = static_cast<state::Integer>(modbus);
    s.IOLibVersionNum = static_cast<state::Integer>(io);
    int i = 0;
    for (const char *m : models) {
        s.ModuleName[i] = QString::fromLatin1(m);
        // A slot counts as present only when its model name is non-empty.
        s.SlotPresent[i] = *m != '\0';
        ++i;
    }
    return s;
}

void setModes(ControllerState &s, int slot, std::array<int, 8> modes)
{
    for (int ch = 0; ch < 8; ++ch)
        s.ChannelMode[slot][ch] = static_cast<state::Integer>(modes[ch]);
}

} // namespace

TEST(AddressLayout, FourEmptySlots)
{
    ControllerState s = layoutOf({"", "", "", ""});
    const auto r = computeAddressLayout(s);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.DIStart[i] + s.DOStart[i] + s.AIStart[i] + s.AOStart[i], 0);
        EXPECT_EQ(s.DICount[i] + s.DOCount[i] + s.AICount[i] + s.AOCount[i], 0);
    }
    EXPECT_EQ(s.DITotal, 0);
    // With no modules, a DO total of 1 and an AI total of 3 remain. These trailing points lie
    // beyond the slots at these library versions.
    EXPECT_EQ(s.DOTotal, 1);
    EXPECT_EQ(s.AITotal, 3);
    EXPECT_EQ(s.AOTotal, 0);
    EXPECT_EQ(r.resetCoil, 0);
    EXPECT_EQ(r.updateTimeAi, 0);
    EXPECT_TRUE(r.onlineBits);
}

TEST(AddressLayout, EmptySlotTakesTheCurrentTotalsAsStarts)
{
    ControllerState s = layoutOf({"3552", "", "34017"});
    computeAddressLayout(s);
    EXPECT_EQ(s.DICount[0], 8);
    // The empty slot 1 takes the running totals as its starts. DI starts at 8 after slot 0's eight
    // DIs. Slot 2's AI starts at 0 because no earlier slot has AIs.
    EXPECT_EQ(s.DIStart[1], 8);
    EXPECT_EQ(s.DIStart[2], 8);
    EXPECT_EQ(s.AIStart[2], 0);
    EXPECT_EQ(s.AICount[2], 8);
    EXPECT_EQ(s.DITotal, 8);
    // Slot 2's eight AIs plus the three trailing AI points.
    EXPECT_EQ(s.AITotal, 8 + 3);
    EXPECT_EQ(s.SlotRec[0].RangeCode[0], catalogue::kDigitalMarker);
    EXPECT_FALSE(s.SlotRec[2].RangeCode[0].known()); // no read stored it, no mark
}

TEST(AddressLayout, SplitModule3550)
{
    const struct {
        int io;
        int dioConfig;
        int di, dout;
        bool marker;
    } cases[] = {
        {162, 0xFF, 8, 8, true},
        {162, 5, 0, 16, true},     // not a 2^n - 1 mask
        {162, 0xFFF, 12, 4, true},
        {161, 0xFF, 0, 0, false},  // below its version: no points, marker untouched
    };
    for (const auto &c : cases) {
        ControllerState s = layoutOf({"3550"}, 166, c.io);
        s.DIOConfig[0] = c.dioConfig;
        // The range code is preset to 7, so the check below shows whether the layout overwrote it
        // with 0x40.
        s.SlotRec[0].RangeCode[0] = 7;
        computeAddressLayout(s);
        EXPECT_EQ(s.DICount[0], c.di) << c.io << " " << c.dioConfig;
        EXPECT_EQ(s.DOCount[0], c.dout) << c.io << " " << c.dioConfig;
        EXPECT_EQ(s.SlotRec[0].RangeCode[0], c.marker ? 0x40 : 7);
    }
}

TEST(AddressLayout, CounterFrequencyModule34082)
{
    const struct {
        int code, dout;
    } cases[] = {{0x50, 4}, {0x51, 2}, {0x07, 0}};
    for (const auto &c : cases) {
        ControllerState s = layoutOf({"34082"});
        s.SlotRec[0].RangeCode[0] = static_cast<state::Integer>(c.code);
        const auto r = computeAddressLayout(s);
        EXPECT_EQ(s.DOCount[0], c.dout);
        EXPECT_EQ(s.AICount[0], 2);
        EXPECT_EQ(r.aiBase, 4);
    }
}

TEST(AddressLayout, PwmModuleTakes24Registers)
{
    ControllerState s = layoutOf({"3588", "34028"});
    computeAddressLayout(s);
    EXPECT_EQ(s.DOCount[0], 8);
    EXPECT_EQ(s.AOCount[0], 8);
    // The 3588 counts 8 AOs yet moves the next slot's AO start to 24. The total of 32 is those 24
    // plus slot 1's 8.
    EXPECT_EQ(s.AOStart[1], 24);
    EXPECT_EQ(s.AOTotal, 32);
}

TEST(AddressLayout, CounterModules)
{
    const struct {
        const char *model;
        std::array<int, 8> modes;
        int ai, dout;
    } cases[] = {
        {"3584", {0, 0, 2, 3, 4, 4, 2, 2}, 12, 3},
        {"3584", {2, 2, 2, 2, 2, 2, 2, 1}, 16, 1}, // mode 1 on channel 7 starts a pair
        {"3580", {0, 3, 9, 9, 9, 9, 9, 9}, 4, 2},  // inconsistent pair: partner counted again
        {"3584", {0, 3, 9, 9, 9, 9, 9, 9}, 2, 1},
        {"34084", {1, 1, 1, 1, 1, 1, 1, 1}, 8, 4},
    };
    for (const auto &c : cases) {
        ControllerState s = layoutOf({c.model}, 166, 176);
        setModes(s, 0, c.modes);
        computeAddressLayout(s);
        EXPECT_EQ(s.AICount[0], c.ai) << c.model;
        EXPECT_EQ(s.DOCount[0], c.dout) << c.model;
    }
}

TEST(AddressLayout, CounterModuleVersionGates)
{
    const struct {
        const char *model;
        int modbus, io;
        bool counted;
    } cases[] = {
        {"3580", 130, 176, false}, {"3580", 131, 100, true}, {"3584", 166, 159, false},
        {"3584", 166, 160, true},  {"34084", 166, 169, false}, {"34084", 166, 170, true},
    };
    for (const auto &c : cases) {
        ControllerState s = layoutOf({c.model}, c.modbus, c.io);
        setModes(s, 0, {3, 3, 3, 3, 3, 3, 3, 3});
        computeAddressLayout(s);
        EXPECT_EQ(s.AICount[0], c.counted ? 16 : 0) << c.model << " " << c.modbus << " " << c.io;
    }
}

TEST(AddressLayout, EncoderModules)
{
    ControllerState s = layoutOf({"3593", "3590"});
    s.ChannelEnable[0][0] = 1;
    s.ChannelEnable[0][2] = 1;
    computeAddressLayout(s);
    // The 3593 with channels 0 and 2 enabled gets 2 DI, 2 DO and 4 AI. The 3590 after it gets
    // nothing here.
    EXPECT_EQ(s.DICount[0], 2);
    EXPECT_EQ(s.DOCount[0], 2);
    EXPECT_EQ(s.AICount[0], 4);
    EXPECT_EQ(s.DICount[1] + s.DOCount[1] + s.AICount[1] + s.AOCount[1], 0);
    EXPECT_EQ(s.DOTotal, 2 + 1);
}

TEST(AddressLayout, DiCounterTally)
{
    const struct {
        const char *model;
        int modbus;
        std::vector<int> enabled;
        int tally;
    } cases[] = {
        {"34051", 150, {0, 3, 15}, 3},
        {"34051", 149, {0, 3, 15}, 0},
        {"34051", 150, {16}, 0},           // only channels 0 to 15 count
        {"34040", 100, {0, 31}, 2},        // every library version
        {"34026P", 167, {0, 1}, 0},
        {"34026P", 168, {0, 1}, 2},
        {"3551", 166, {0, 1}, 0},          // not a counting model
    };
    for (const auto &c : cases) {
        ControllerState s = layoutOf({c.model}, c.modbus, 176);
        for (int ch : c.enabled)
            s.ChannelEnable[0][ch] = 1;
        const auto r = computeAddressLayout(s);
        EXPECT_EQ(r.diCounterTally, c.tally) << c.model << " " << c.modbus;
        EXPECT_EQ(s.DOTotal, s.DOCount[0] + c.tally + 1) << c.model;
        EXPECT_EQ(r.updateTimeAi, s.AICount[0] + c.tally) << c.model;
    }
}

TEST(AddressLayout, OnlineBitsFromModbus131)
{
    ControllerState s = layoutOf({"3552"}, 130);
    // Below Modbus 131 there are no on-line bits, though the trailing DO and AI points stay.
    EXPECT_FALSE(computeAddressLayout(s).onlineBits);
    EXPECT_EQ(s.DOTotal, 1);
    EXPECT_EQ(s.AITotal, 3);
    s.ModbusLibVersionNum = 131;
    EXPECT_TRUE(computeAddressLayout(s).onlineBits);
    EXPECT_EQ(s.DITotal, 8); // on-line bits stand outside DITotal
}

TEST(AddressLayout, LargestLayoutStaysBelowTheFixedBlocks)
{
    ControllerState s = layoutOf({"34042", "34042", "34042", "34042", "34042", "34042", "34042", "34042"}, 166, 176);
    for (int slot = 0; slot < 8; ++slot)
        for (int ch = 0; ch < 16; ++ch)
            s.ChannelEnable[slot][ch] = 1;
    computeAddressLayout(s);
    EXPECT_EQ(s.DITotal, 128);
    // Eight 34042 slots with 16 counters each: 128 DOs, plus 128 tallied counters, plus the
    // trailing one, gives 257.
    EXPECT_EQ(s.DOTotal, 128 + 128 + 1);
    EXPECT_LT(s.DOTotal, 316);
    EXPECT_LT(s.AITotal, 316);
}

TEST(AddressLayout, LogCellBufferHoldsEveryPointOfTheLargestEightSlotLayout)
{
    // One slot per model at the newest libraries with every channel, axis and DI counter on,
    // tried with each channel mode, DI/DO split and counter mode.
    const auto pointsOf = [](const ControllerState &s) { return s.DITotal + s.DOTotal + s.AITotal + s.AOTotal; };
    // Library versions of 999 open every version gate. The variant walks the DI/DO split masks
    // (2^n − 1 for n = 0 to 16), the five channel modes and the counter and frequency range codes.
    const auto slotWith = [](const QString &model, int variant, int slotCount) {
        ControllerState s;
        s.TotalSlot = static_cast<state::Integer>(slotCount);
        s.ModbusLibVersionNum = 999;
        s.IOLibVersionNum = 999;
        for (int slot = 0; slot < slotCount; ++slot) {
            s.ModuleName[slot] = model;
            s.SlotPresent[slot] = true;
            s.ChannelEnable[slot].fill(1);
            s.ChannelMode[slot].fill(static_cast<state::Integer>(variant % 5));
            s.DIOConfig[slot] = (1 << variant) - 1;
            s.SlotRec[slot].RangeCode[0] = variant % 2 == 0 ? catalogue::kCounterModeCode
                                                            : catalogue::kFrequencyModeCode;
        }
        computeAddressLayout(s);
        return s;
    };
    ControllerState none = layoutOf({"", "", "", "", "", "", "", ""});
    computeAddressLayout(none);
    // These are the points present with no module, subtracted so that each single-slot run counts
    // only the slot's own points.
    const int trailing = pointsOf(none);

    int largest = 0;
    QString largestModel;
    int largestVariant = 0;
    for (const QString &model : catalogue::layoutModels()) {
        for (int variant = 0; variant <= 16; ++variant) {
            const int points = pointsOf(slotWith(model, variant, 1)) - trailing;
            if (points > largest) {
                largest = points;
                largestModel = model;
                largestVariant = variant;
            }
        }
    }
    ASSERT_FALSE(largestModel.isEmpty());
    // Slots add their points independently: eight of the largest make the largest layout.
    EXPECT_EQ(pointsOf(slotWith(largestModel, largestVariant, 8)), state::kLogCellCount)
        << largestModel.toStdString();
    EXPECT_EQ(8 * largest + trailing, state::kLogCellCount);
}

TEST(AddressLayout, UnknownModelAndStaleSlotsBeyondTotal)
{
    ControllerState s = layoutOf({"9999"});
    // This count sits beyond `TotalSlot`; the layout must reset it to 0.
    s.DICount[5] = 4; // from an earlier controller
    computeAddressLayout(s);
    EXPECT_EQ(s.DICount[0] + s.DOCount[0] + s.AICount[0] + s.AOCount[0], 0);
    EXPECT_EQ(s.DICount[5], 0);
}

TEST(BitMask, Tables)
{
    state::SessionState s;
    catalogue::InitBitMask(s);
    EXPECT_EQ(s.BitMask[0], 1);
    EXPECT_EQ(s.BitMask[30], 1 << 30);
    // Bit 31 is the sign bit of a 32-bit integer, so its mask is the most negative value.
    EXPECT_EQ(s.BitMask[31], std::numeric_limits<std::int32_t>::min());

    const struct {
        qint64 mask;
        int n;
    } counts[] = {{0, 0}, {1, 1}, {3, 2}, {7, 3}, {0xFF, 8}, {0xFFFF, 16}, {5, 0}, {0x1FFFF, 0}, {-1, 0}};
    for (const auto &c : counts)
        EXPECT_EQ(catalogue::MaskToBitCount(c.mask), c.n) << c.mask;

    // The output is upper-case hex without a prefix, and 0 bits give "0".
    EXPECT_EQ(catalogue::BitCountToMaskHex(0), QStringLiteral("0"));
    EXPECT_EQ(catalogue::BitCountToMaskHex(8), QStringLiteral("FF"));
    EXPECT_EQ(catalogue::BitCountToMaskHex(12), QStringLiteral("FFF"));
    EXPECT_EQ(catalogue::BitCountToMaskHex(16), QStringLiteral("FFFF"));
}
