// The console's numbered pending codes: what the read-out sets before a command must come back
// to the same slot and channel in the reply handler, and no two blocks may share a code.

#include "core/link_ethernet/console_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <utility>

using namespace rigwell::link_ethernet::console_code;

namespace {

using Entry = std::pair<int, int>;   // slot (or row) and channel

// One block of numbered codes as these checks see it: its range, the slots and channels it serves,
// and an encode/decode pair whose decode gives nullopt for a code that names no entry of the
// block.
struct Block
{
    const char *name;
    CodeRange range;
    int slotCount;
    int channelCount;
    std::function<int(int, int)> encode;
    std::function<std::optional<Entry>(int)> decode;
    bool everyCodeIsAnEntry;   // each code of the block decodes to an entry that encodes back
};

// Builds a block with one code per slot: encode ignores its second argument, decode always gives
// channel 0, and channelCount 1 keeps the check from asking for any other channel.
Block perSlot(const char *name, CodeRange range, int slotCount)
{
    return {name, range, slotCount, 1, [range](int slot, int) { return range.code(slot); },
            [range](int code) -> std::optional<Entry> {
                if (const auto slot = range.indexOf(code))
                    return Entry{*slot, 0};
                return std::nullopt;
            },
            true};
}

// Builds a block keyed by slot and channel through SlotChannelCodes, taking the range from
// codes.range so the range checks and the decoder work to the same bounds.
Block perChannel(const char *name, SlotChannelCodes codes, int slotCount, int channelCount)
{
    return {name, codes.range, slotCount, channelCount,
            [codes](int slot, int channel) { return codes.code(slot, channel); },
            [codes](int code) -> std::optional<Entry> {
                if (const auto entry = codes.decode(code))
                    return Entry{entry->slot, entry->channel};
                return std::nullopt;
            },
            true};
}

// The whitelist blocks serve 6 rows where the others serve 8 slots; the last two blocks build
// their pairs by hand and are marked not full.
std::vector<Block> blocks()
{
    return {
        perSlot("IDName", kIdName, 8),
        perSlot("idname_real", kIdNameReal, 8),
        perSlot("fwver", kFirmware, 8),
        perSlot("GetAIOffset", kGetAiOffset, 8),
        perSlot("get_34kdi_counter_enable", kDiCounterEnable, 8),
        perSlot("set_34kdi_counter_enable", kSetDiCounterEnable, 8),
        perSlot("Get3550Config", kGet3550Config, 8),
        perSlot("set3550config", kSet3550Config, 8),
        perSlot("get_34kdi_counter_enable2", kDiCounterEnable2, 8),
        perSlot("get_ipfilter row", kGetIpFilterRow, 6),
        perSlot("set_ipfilter row", kSetIpFilterRow, 6),
        perSlot("set_do_poweron", kDoPowerOnEcho, 8),
        perSlot("set_do_safe", kDoSafeEcho, 8),
        perChannel("getrangecode", kRangeCode, 8, 20),
        perChannel("set_ao_poweron", kAoPowerOnEcho, 8, 8),
        perChannel("set_ao_safe", kAoSafeEcho, 8, 8),
        // The reply handler rounds the slot to the nearest, so only the channels a request
        // names come back: 0 to 7 of a counter, axes 0 to 2 as mode and then as enable.
        {"counter config", kCounterConfig, 8, 8, counterConfigCode,
         [](int code) -> std::optional<Entry> {
             if (const auto entry = decodeCounterConfig(code))
                 return Entry{entry->slot, entry->channel};
             return std::nullopt;
         },
         false},
        {"axis mode and enable", kAxis, 8, 6,
         [](int slot, int k) { return k < 3 ? axisModeCode(slot, k) : axisEnableCode(slot, k - 3); },
         [](int code) -> std::optional<Entry> {
             // Folds mode and enable into one channel index: axis a gives a in mode and a + 3 in
             // enable, so the encoder's k 4, axisEnableCode(slot, 1), decodes back to channel 4.
             if (const auto axis = decodeAxis(code))
                 return Entry{axis->slot, axis->axis + (axis->enable ? 3 : 0)};
             return std::nullopt;
         },
         false},
    };
}

// Checks each block three ways: every (slot, channel) pair encodes inside the range and decodes
// back to itself, no two pairs of the block share a code, and the codes just below first and just
// above last() decode to nothing.
TEST(ConsoleCodes, EveryEntryComesBackFromItsCode)
{
    for (const Block &block : blocks()) {
        SCOPED_TRACE(block.name);
        std::set<int> codes;
        for (int slot = 0; slot < block.slotCount; ++slot) {
            for (int channel = 0; channel < block.channelCount; ++channel) {
                const int code = block.encode(slot, channel);
                EXPECT_TRUE(block.range.holds(code)) << slot << " " << channel;
                EXPECT_EQ(block.decode(code), (Entry{slot, channel})) << code;
                // insert reports false when an earlier pair of this block already produced the
                // code.
                EXPECT_TRUE(codes.insert(code).second) << code;
            }
        }
        // A block marked false holds codes with no entry, so the sweep from first to last()
        // inclusive runs only for full blocks, where every code must decode and encode back to
        // itself.
        if (block.everyCodeIsAnEntry) {
            for (int code = block.range.first; code <= block.range.last(); ++code) {
                const auto entry = block.decode(code);
                ASSERT_TRUE(entry.has_value()) << code;
                EXPECT_EQ(block.encode(entry->first, entry->second), code);
            }
        }
        EXPECT_FALSE(block.decode(block.range.first - 1).has_value());
        EXPECT_FALSE(block.decode(block.range.last() + 1).has_value());
    }
}

// Walks kNumberedRanges in its own order: each range holds at least one code and starts after the
// previous one's last code, so the ranges rise strictly and no two of them, adjacent or not, can
// overlap.
TEST(ConsoleCodes, BlocksStandInCodeOrderWithoutSharingACode)
{
    const CodeRange *previous = nullptr;
    for (const CodeRange &range : kNumberedRanges) {
        EXPECT_GE(range.count, 1) << range.first;
        if (previous) {
            EXPECT_LT(previous->last(), range.first) << previous->first << " and " << range.first;
        }
        previous = &range;
    }
}

} // namespace
