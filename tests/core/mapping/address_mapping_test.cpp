// Whole rebuilds of the address map without a link: layout, the rows of the four I/O tables and
// the summary with their exact texts, and the tags by row position.
#include "support/writable_state.h"
#include "core/mapping/address_mapping.h"
#include "core/catalogue/range_texts.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/io_tables/tag_file.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::IoTableRow;
using io_tables::SummaryRow;

namespace {

// Offset and the Channel and Comment cells: what most row checks compare.
struct RowCheck
{
    // Expected offset within the table, compared with IoTableRow::offset;
    // RowsLaidOutAfterAnUnknownValueHaveNoAddress shows a row without an address holds -1 there.
    int offset;
    const char *channel;
    const char *comment;
};

// Each test sets slots and fields on s, calls rebuild(), then reads the four tables or the summary
// that the rebuild refilled. A test can rebuild more than once on the same fixture; state set
// earlier stays unless the test overwrites it.
class MappingTest : public ::testing::Test
{
protected:
    // Range texts live in the session, not in s, so they survive the state reset in the gap test.
    // The two version numbers are the defaults here; the tests for 130, 149, 150 and 167 overwrite
    // ModbusLibVersionNum before rebuilding.
    MappingTest()
    {
        catalogue::fillRangeText(ctx.session.RangeText);
        s.ModbusLibVersionNum = 166;
        s.IOLibVersionNum = 176;
    }

    // Sets TotalSlot to the list length and names slots 0 upward; slots past the list keep
    // whatever an earlier call left in them, which TagsStayWithRowPositions relies on only for
    // slots it names again.
    void setSlots(std::initializer_list<const char *> models)
    {
        s.TotalSlot = static_cast<state::Integer>(models.size());
        int i = 0;
        for (const char *m : models) {
            s.ModuleName[std::size_t(i)] = QString::fromLatin1(m);
            // An empty model string marks the slot absent, so {"3552", ""} leaves slot 1 without a
            // module but still counted in TotalSlot.
            s.SlotPresent[std::size_t(i)] = *m != '\0';
            ++i;
        }
    }

    // A whole rebuild with no link connected: it refills all four tables and the summary and
    // writes totals and start offsets such as DITotal and AIStart back into s.
    void rebuild() { mapping.RebuildAddressMapping(); }
    const std::vector<IoTableRow> &rows(IoTable t) const { return tables.rows(t); }

    // The rows of one slot's points in a table, in table order (not its on-line row).
    std::vector<IoTableRow> slotRows(IoTable t, int slot) const
    {
        // Both filters are needed: on-line DI rows carry a slot number in Slot too, so without the
        // Channel test each slot's list would gain one extra row. Status rows use Slot "ALL",
        // which never matches a number.
        std::vector<IoTableRow> out;
        for (const IoTableRow &r : rows(t))
            if (r.Slot == QString::number(slot) && r.Channel != QLatin1String("All"))
                out.push_back(r);
        return out;
    }

    void expectRows(const std::vector<IoTableRow> &actual, const std::vector<RowCheck> &expected,
                    const char *what)
    {
        // ASSERT on the size first so the loop below never indexes past actual; each failure names
        // the label and the row index.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].offset, expected[i].offset) << what << " row " << i;
            EXPECT_EQ(actual[i].Channel, QLatin1String(expected[i].channel)) << what << " row " << i;
            EXPECT_EQ(actual[i].Comment, QLatin1String(expected[i].comment)) << what << " row " << i;
        }
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(ctx);
    io_tables::IoTables tables;
    // Declaration order is construction order: ctx and s bind to the fixture's core, and link and
    // mapping take references to ctx, tables and link, so each must stay below what it uses.
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
};

// Fills cells left to right; cells not given keep what a default SummaryRow holds. Tests pass all
// ten: slot, module, then address and count for DI, DO, AI and AO, e.g. the 3526 row reads DI "08
// [08]" x2, DO "00 [00]" x2, AI "08 [08]" x6, AO "00 [00]" x2.
SummaryRow summary(std::initializer_list<const char *> cells)
{
    SummaryRow row;
    std::size_t i = 0;
    for (const char *c : cells)
        row[i++] = QString::fromLatin1(c);
    return row;
}

} // namespace

// The label is the offset mod 100 in decimal then the offset mod 256 in two hex digits: 105 gives
// "05" and 0x69, 256 gives "56" and 0x00.
TEST(AddressLabel, KeepsTwoDigitsOfEachForm)
{
    const struct {
        int offset;
        const char *label;
    } cases[] = {{0, "00 [00]"}, {5, "05 [05]"}, {26, "26 [1A]"}, {99, "99 [63]"},
                 {100, "00 [64]"}, {105, "05 [69]"}, {256, "56 [00]"}};
    for (const auto &c : cases)
        EXPECT_EQ(io_tables::AddressLabel(c.offset), QLatin1String(c.label)) << c.offset;
}

// Code as two uppercase hex digits in brackets, a space, then the table's text; a code with no
// text keeps the trailing space, and -1 prints as "-1" rather than in hex.
TEST(rangeComment, CodeInBracketsAndItsText)
{
    catalogue::RangeTextTable text;
    catalogue::fillRangeText(text);
    EXPECT_EQ(io_tables::rangeComment(text, 0x1A), QStringLiteral("[1A] +0.0 ~ +20.0 mA"));
    EXPECT_EQ(io_tables::rangeComment(text, 7), QStringLiteral("[07] +/- 1.25 V"));
    EXPECT_EQ(io_tables::rangeComment(text, 0xC8), QStringLiteral("[C8] ")); // no text
    EXPECT_EQ(io_tables::rangeComment(text, -1), QStringLiteral("[-1] "));   // unreadable code
}

// Slot 1 is empty and slot 2 holds only AI, so slot 3's DI and DO follow slot 0's with no gap.
TEST_F(MappingTest, MixedControllerWholeRun)
{
    setSlots({"3552", "", "34017", "3526"});
    // All eight channels at 0x08, then channel 1 alone at 0x07, whose text depends on the model
    // (see RangeCode07ShowsTheMilliampText).
    for (int ch = 0; ch < 8; ++ch)
        s.SlotRec[2].RangeCode[std::size_t(ch)] = 0x08;
    s.SlotRec[2].RangeCode[1] = 0x07; // a 4 to 20 mA input on the 34017
    s.SlotRec[3].RangeCode[0] = 0x1A;
    s.SlotRec[3].RangeCode[6] = 0x30; // AO codes follow the six AI codes
    s.SlotRec[3].RangeCode[7] = 0x32;
    rebuild();

    // Totals include the status points of DO and AI: DO is the 3526's 2 plus the reset coil, AI is
    // 8 + 6 plus three update-time registers. The four on-line DI rows are in the table but not in
    // DITotal.
    EXPECT_EQ(s.DITotal, 10);
    EXPECT_EQ(s.DOTotal, 3);
    EXPECT_EQ(s.AITotal, 8 + 6 + 3);
    EXPECT_EQ(s.AOTotal, 2);

    const auto &di = rows(IoTable::DI);
    // 8 DI of slot 0, 2 of slot 3, then four on-line rows, one per slot including the empty one.
    ASSERT_EQ(di.size(), 8u + 2u + 4u);
    EXPECT_EQ(di[0].AddressLabel, QStringLiteral("00 [00]"));
    EXPECT_EQ(di[0].Module, QStringLiteral("Q-3552"));
    EXPECT_EQ(di[0].Slot, QStringLiteral("0"));
    // DI and DO comments differ in letter case ("Module" here, "module" in DO) and the checks are
    // exact.
    EXPECT_EQ(di[7].Comment, QStringLiteral("[40]Digital Module"));
    EXPECT_EQ(di[8].Module, QStringLiteral("Q-3526"));
    // Row 8 is slot 3's first DI at offset 8, straight after slot 0's eight.
    EXPECT_EQ(di[8].offset, 8);
    // On-line rows: one per slot after DITotal, "-" for the empty slot.
    expectRows({di.begin() + 10, di.end()},
               {{10, "All", "On Line =1 / Off Line =0"}, {11, "All", "On Line =1 / Off Line =0"},
                {12, "All", "On Line =1 / Off Line =0"}, {13, "All", "On Line =1 / Off Line =0"}},
               "on-line");
    // The empty slot still has an on-line row, with "-" as its module.
    EXPECT_EQ(di[11].Module, QStringLiteral("-"));
    EXPECT_EQ(di[11].Slot, QStringLiteral("1"));

    // The 3526's two DO take offsets 0 and 1; the reset coil follows at offset 2 with Channel "-"
    // and Slot "ALL".
    expectRows(rows(IoTable::DO),
               {{0, "0", "[40]Digital module"}, {1, "1", "[40]Digital module"}, {2, "-", "1=Reset I/O update time."}},
               "DO");
    EXPECT_EQ(rows(IoTable::DO)[2].Module, QStringLiteral("Reset I/O update time"));
    EXPECT_EQ(rows(IoTable::DO)[2].Slot, QStringLiteral("ALL"));

    const auto &ai = rows(IoTable::AI);
    ASSERT_EQ(ai.size(), 8u + 6u + 3u);
    // Row 1 is code 0x07 on the 34017, which shows milliamp text here while rangeComment gives
    // "+/- 1.25 V" for the same code, so the model picks the text.
    EXPECT_EQ(ai[0].Comment, QStringLiteral("[08] +/- 10.0 V"));
    EXPECT_EQ(ai[1].Comment, QStringLiteral("[07] +4.0 To +20.0 mA"));
    EXPECT_EQ(ai[8].Comment, QStringLiteral("[1A] +0.0 ~ +20.0 mA"));
    EXPECT_EQ(ai[8].offset, 8);
    // The three update-time registers follow the 14 module AI, at offsets 14, 15 and 16.
    const char *updateNames[] = {"I/O Update Time(Current)", "I/O Update Time(Max.)", "I/O Update Time(Min.)"};
    for (int i = 0; i < 3; ++i) {
        const IoTableRow &r = ai[std::size_t(14 + i)];
        EXPECT_EQ(r.offset, 14 + i);
        EXPECT_EQ(r.Module, QLatin1String(updateNames[i]));
        EXPECT_EQ(r.Slot, QStringLiteral("ALL"));
        EXPECT_EQ(r.Channel, QStringLiteral("-"));
        EXPECT_EQ(r.Comment, QStringLiteral("ms"));
    }

    // The AO comments come from RangeCode[6] and [7] of slot 3, set above.
    expectRows(rows(IoTable::AO), {{0, "0", "[30] +0.0 To +20.0 mA"}, {1, "1", "[32] +0.0 To +10.0 V"}}, "AO");

    // One row per slot holding a module, so empty slot 1 has none, then a Status row: the four
    // on-line DI at 10 [0A]. "-" marks a kind the module lacks, and the Status row shows "-" for
    // DO and AI although the reset coil and update-time registers exist.
    const std::vector<SummaryRow> expected{
        summary({"0", "Q-3552", "00 [00]", "8", "-", "-", "-", "-", "-", "-"}),
        summary({"2", "Q-34017", "-", "-", "-", "-", "00 [00]", "8", "-", "-"}),
        summary({"3", "Q-3526", "08 [08]", "2", "00 [00]", "2", "08 [08]", "6", "00 [00]", "2"}),
        summary({"ALL", "Status", "10 [0A]", "4", "-", "-", "-", "-", "-", "-"}),
    };
    EXPECT_EQ(tables.summary(), expected);
}

// Same code 0x07 on channel 0 of each model: the first four show milliamp text, the last two the
// table's voltage text. Each pass reuses the fixture with one slot.
TEST_F(MappingTest, RangeCode07ShowsTheMilliampText)
{
    const struct {
        const char *model;
        const char *comment;
    } cases[] = {{"34017", "[07] +4.0 To +20.0 mA"},  {"34019Z", "[07] +4.0 To +20.0 mA"},
                 {"34026P", "[07] +4.0 To +20.0 mA"}, {"34H17", "[07] +4.0 To +20.0 mA"},
                 {"3517", "[07] +/- 1.25 V"},         {"34018", "[07] +/- 1.25 V"}};
    for (const auto &c : cases) {
        setSlots({c.model});
        s.SlotRec[0].RangeCode[0] = 0x07;
        rebuild();
        ASSERT_FALSE(rows(IoTable::AI).empty());
        EXPECT_EQ(rows(IoTable::AI)[0].Comment, QLatin1String(c.comment)) << c.model;
    }
}

// A code no read stored (lost, or never read) gives its row no comment: never the text of an
// old code or of 0.
TEST_F(MappingTest, AChannelWhoseCodeIsNotKnownHasNoComment)
{
    setSlots({"34017", "3588"});
    s.SlotRec[0].RangeCode.fill(0x08);
    // Losing channel 1's code keeps the 0x08 from the fill out of its comment; row 0 still shows
    // it.
    s.lose({state::ValueKind::RangeCode, 0, 1});
    s.SlotRec[1].RangeCode.fill(0);
    // forget leaves the code unknown without marking it lost; its row also gets no comment instead
    // of the "[00]" text that channel 0 shows.
    s.SlotRec[1].RangeCode[2].forget();
    rebuild();
    const auto &ai = rows(IoTable::AI);
    ASSERT_GE(ai.size(), 2u);
    EXPECT_TRUE(ai[0].Comment.startsWith(QStringLiteral("[08] "))) << ai[0].Comment.toStdString();
    EXPECT_EQ(ai[1].Comment, QString());
    const auto &ao = rows(IoTable::AO);
    ASSERT_GE(ao.size(), 3u);
    // Channel 0 of the 3588 with code 0 shows the burst text; ao[2] is channel 2, because each PWM
    // channel has one row here.
    EXPECT_EQ(ao[0].Comment, QStringLiteral("[00] Burst Count (32 Bits: 0 ~ 500000)"));
    EXPECT_EQ(ao[2].Comment, QString());
}

// Modes 1 and 0 pair a channel with the next (channels 1 and 7 get no row), modes 2 and 3 give
// each channel its own counter. Each counter takes two registers, so offsets step by 2 and AICount
// is 6 x 2 = 12.
TEST_F(MappingTest, CounterModuleRowsFollowChannelModes)
{
    setSlots({"3584"});
    const int modes[8] = {1, 1, 2, 2, 3, 3, 0, 0};
    for (int ch = 0; ch < 8; ++ch)
        s.ChannelMode[0][std::size_t(ch)] = static_cast<state::Integer>(modes[ch]);
    rebuild();
    expectRows(slotRows(IoTable::AI, 0),
               {{0, "0", "[80] A0/B0  (Up/Down Counter)   (32 Bits: +2147483647 ~ -2147483648) Mode 1"},
                {2, "2", "[80] A1  (Frequency) (32 Bits: 1M ~ 0) Mode 2"},
                {4, "3", "[80] B1  (Frequency) (32 Bits: 1M ~ 0) Mode 2"},
                {6, "4", "[80] A2  (Up Counter)   (32 Bits: 4294967295 ~0) Mode 3"},
                {8, "5", "[80] B2  (Up Counter)   (32 Bits: 4294967295 ~0) Mode 3"},
                {10, "6", "[80] A3/B3  (Pulse/Direction Counter)   (32 Bits: +2147483647 ~ -2147483648) Mode 0"}},
               "AI");
    // Only the up/down, up and pulse/direction counters get a clear coil; the frequency channels 2
    // and 3 get none.
    expectRows(slotRows(IoTable::DO, 0),
               {{0, "0", "1=Clear A0/B0 (Up/Down)"},
                {1, "4", "1=Clear A2 (Up)"},
                {2, "5", "1=Clear B2 (Up)"},
                {3, "6", "1=Clear A3/B3 (Pulse/Dir)"}},
               "DO");
    EXPECT_EQ(s.AICount[0], 12);
}

TEST_F(MappingTest, CounterChannelWithInvalidModeKeepsAnEmptyRow)
{
    // 3580 frequency text, A/B phase on a 34084, and a mode no module knows on channel 1.
    setSlots({"3580", "34084"});
    // The 3580's frequency text ends at 450000, where the 3584's ends at 1M.
    const int modes3580[8] = {2, 9, 3, 3, 2, 2, 2, 2};
    const int modes34084[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    for (int ch = 0; ch < 8; ++ch) {
        s.ChannelMode[0][std::size_t(ch)] = static_cast<state::Integer>(modes3580[ch]);
        s.ChannelMode[1][std::size_t(ch)] = static_cast<state::Integer>(modes34084[ch]);
    }
    rebuild();
    // Every channel of the 3580 keeps a row, eight in all, even channel 1 with mode 9, which takes
    // no registers.
    const auto ai = slotRows(IoTable::AI, 0);
    ASSERT_EQ(ai.size(), 8u);
    expectRows({ai.begin(), ai.begin() + 3},
               {{0, "0", "[80] A0  (Frequency) (32 Bits: 450000 ~ 0) Mode 2"},
                {2, "1", ""}, // shares its offset with the next counter
                {2, "2", "[80] A1  (Up Counter)   (32 Bits: 4294967295 ~0) Mode 3"}},
               "3580 AI");
    // Only the two mode-3 channels get clear coils; frequency mode and the invalid mode get none.
    expectRows(slotRows(IoTable::DO, 0), {{0, "2", "1=Clear A1 (Up)"}, {1, "3", "1=Clear B1 (Up)"}}, "3580 DO");
    // Offsets count from the 34084's AIStart, which the 3580's counters before it fix; each A/B
    // phase pair takes two registers.
    expectRows(slotRows(IoTable::AI, 1),
               {{s.AIStart[1] + 0, "0", "[80] A0/B0  (A/B Phase)   (32 Bits: +2147483647 ~ -2147483648) Mode 4"},
                {s.AIStart[1] + 2, "2", "[80] A1/B1  (A/B Phase)   (32 Bits: +2147483647 ~ -2147483648) Mode 4"},
                {s.AIStart[1] + 4, "4", "[80] A2/B2  (A/B Phase)   (32 Bits: +2147483647 ~ -2147483648) Mode 4"},
                {s.AIStart[1] + 6, "6", "[80] A3/B3  (A/B Phase)   (32 Bits: +2147483647 ~ -2147483648) Mode 4"}},
               "34084 AI");
    EXPECT_EQ(slotRows(IoTable::DO, 1).front().Comment, QStringLiteral("1=Clear A0/B0 (A/B Phase)"));
}

TEST_F(MappingTest, PwmModuleRows)
{
    // Eight burst or continuous rows of two registers (offsets 0 to 14), then eight duty-cycle
    // rows of one register (16 to 23), so AOTotal is 8 x 2 + 8 = 24.
    setSlots({"3588"});
    s.SlotRec[0].RangeCode.fill(0);
    s.SlotRec[0].RangeCode[1] = 1;
    rebuild();
    const auto &ao = rows(IoTable::AO);
    ASSERT_EQ(ao.size(), 16u);
    EXPECT_EQ(ao[0].Comment, QStringLiteral("[00] Burst Count (32 Bits: 0 ~ 500000)"));
    EXPECT_EQ(ao[1].offset, 2);
    // The comment text is compared exactly, spelling included.
    EXPECT_EQ(ao[1].Comment, QStringLiteral("[01] Continous (32 Bits: 0 ~ 500000)"));
    EXPECT_EQ(ao[7].offset, 14);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(ao[std::size_t(8 + ch)].offset, 16 + ch);
        EXPECT_EQ(ao[std::size_t(8 + ch)].Channel, QString::number(ch));
        EXPECT_EQ(ao[std::size_t(8 + ch)].Comment, QStringLiteral("[00] Duty cycle (0~99)"));
    }
    EXPECT_EQ(slotRows(IoTable::DO, 0).size(), 8u);
    EXPECT_EQ(rows(IoTable::DO)[0].Comment, QStringLiteral("[88]Start/Stop PWM"));
    EXPECT_EQ(s.AOTotal, 24);
}

// Each enabled axis takes one DI, one DO and two AI registers even when its row is missing or has
// no comment, so the 3590's only enabled axis lands at DI 2, DO 2 and AI 4.
TEST_F(MappingTest, EncoderRows)
{
    setSlots({"3593", "3590"});
    s.ChannelEnable[0][0] = 1;
    s.ChannelEnable[0][1] = 1;
    s.AxisMode[0][0] = 3;
    s.AxisMode[0][1] = -1; // no index row for an axis with a negative mode
    // Axes of the 3590 that are not enabled take nothing.
    s.ChannelEnable[1][2] = 1;
    s.AxisMode[1][2] = 0x10;
    rebuild();
    expectRows(slotRows(IoTable::DI, 0), {{0, "0", "Index of X-axis"}}, "3593 DI");
    expectRows(slotRows(IoTable::DO, 0), {{0, "0", "1=Reset X-axis"}, {1, "1", "1=Reset Y-axis"}}, "3593 DO");
    expectRows(slotRows(IoTable::AI, 0), {{0, "0", "[93] Quadrant mode"}, {2, "1", ""}}, "3593 AI");
    expectRows(slotRows(IoTable::DI, 1), {{2, "2", "Index of Z-axis"}}, "3590 DI");
    expectRows(slotRows(IoTable::DO, 1), {{2, "2", "1=Reset Z-axis"}}, "3590 DO");
    expectRows(slotRows(IoTable::AI, 1), {{4, "2", "[90] CW-CCW mode"}}, "3590 AI");
}

// With 0xFFF the 3550's DO rows carry channels 12 to 15, after its DI.
TEST_F(MappingTest, SplitAndCounterFrequencyModules)
{
    setSlots({"3550", "34082", "34082"});
    s.DIOConfig[0] = 0xFFF; // 12 DI, 4 DO
    s.SlotRec[1].RangeCode[0] = 0x51;
    s.SlotRec[1].RangeCode[1] = 0x51;
    s.SlotRec[2].RangeCode[0] = 0x50;
    rebuild();
    EXPECT_EQ(slotRows(IoTable::DI, 0).size(), 12u);
    expectRows(slotRows(IoTable::DO, 0),
               {{0, "12", "[40]Digital module"}, {1, "13", "[40]Digital module"},
                {2, "14", "[40]Digital module"}, {3, "15", "[40]Digital module"}},
               "3550 DO");
    // The 34082 with 0x51 has two outputs and two frequency AI of two registers each, so slot 2
    // starts at AI 4; with 0x50 it adds two clear-counter coils after its outputs.
    expectRows(slotRows(IoTable::DO, 1), {{4, "0", "[40]Digital Output"}, {5, "1", "[40]Digital Output"}}, "34082 F");
    expectRows(slotRows(IoTable::AI, 1), {{0, "0", "[51] 34K Frequency"}, {2, "1", "[51] 34K Frequency"}}, "34082 AI");
    expectRows(slotRows(IoTable::DO, 2),
               {{6, "0", "[40]Digital Output"}, {7, "1", "[40]Digital Output"},
                {8, "0", "Clear Counter"}, {9, "1", "Clear Counter"}},
               "34082 C");
    EXPECT_EQ(s.AIStart[2], 4);
}

TEST_F(MappingTest, DiCounterRowsAndSummary)
{
    setSlots({"34017", "34051"});
    // Library 150 is the lowest in these tests that gives the 34051 counters rows.
    s.ModbusLibVersionNum = 150;
    for (int ch : {0, 3, 15})
        s.ChannelEnable[1][std::size_t(ch)] = 1;
    rebuild();
    // Clear coils and counter registers right after the slots, then the update-time points.
    expectRows(slotRows(IoTable::DO, 1),
               {{0, "0", "Clear Counter"}, {1, "3", "Clear Counter"}, {2, "15", "Clear Counter"}}, "DO");
    // One register per enabled counter, 8 to 10, after the 34017's eight AI; the update-time
    // registers then start at 11.
    expectRows(slotRows(IoTable::AI, 1),
               {{8, "0", "[40] Low Speed Counter"}, {9, "3", "[40] Low Speed Counter"},
                {10, "15", "[40] Low Speed Counter"}},
               "AI");
    EXPECT_EQ(rows(IoTable::AI)[11].offset, 11);
    EXPECT_EQ(rows(IoTable::AI)[11].Module, QStringLiteral("I/O Update Time(Current)"));
    // The reset coil's offset 3 follows the three clear coils.
    EXPECT_EQ(rows(IoTable::DO).back().offset, 3);
    const auto &sum = tables.summary();
    ASSERT_EQ(sum.size(), 4u);
    // The 34051 takes two summary rows: its 16 DI in one, its three clear coils and counter
    // registers in the other.
    EXPECT_EQ(sum[1], summary({"1", "Q-34051", "00 [00]", "16", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(sum[2], summary({"1", "Q-34051", "-", "-", "00 [00]", "3", "08 [08]", "3", "-", "-"}));
}

TEST_F(MappingTest, DiCounterRowsFollowTheTally)
{
    // Below Modbus library 150 the 34040 counters are counted but get no rows; a 34026P below
    // 168 has neither, whatever its enable flags say.
    setSlots({"34040", "34026P"});
    // The tally is 2: both 34040 enables count, the 34026P's does not.
    s.ModbusLibVersionNum = 149;
    s.ChannelEnable[0][0] = 1;
    s.ChannelEnable[0][31] = 1;
    s.ChannelEnable[1][0] = 1;
    rebuild();
    EXPECT_EQ(mapping.layout().diCounterTally, 2);
    for (const IoTableRow &r : rows(IoTable::AI))
        EXPECT_NE(r.Comment, QStringLiteral("[40] Low Speed Counter"));
    // The 34026P's six AI fill rows 0 to 5; the two tallied counters still hold registers 6 and 7,
    // so the update-time register lands on 8.
    EXPECT_EQ(rows(IoTable::AI)[6].offset, 6 + 2); // first update-time register after the tally

    s.ModbusLibVersionNum = 167;
    rebuild();
    EXPECT_EQ(mapping.layout().diCounterTally, 2);
    // At 167 the 34040's two counters get rows while the 34026P's still gets none.
    EXPECT_EQ(slotRows(IoTable::AI, 0).size(), 2u);
    EXPECT_EQ(slotRows(IoTable::AI, 1).size(), 6u); // its AI channels only
}

TEST_F(MappingTest, ModbusLibrary130HasNoOnlineRows)
{
    setSlots({"3552", "", "", ""});
    // At 130 no on-line rows and no Status summary row are made, while the DO reset coil and the
    // three update-time registers remain.
    s.ModbusLibVersionNum = 130;
    rebuild();
    EXPECT_EQ(rows(IoTable::DI).size(), 8u);
    EXPECT_EQ(rows(IoTable::AI).size(), 3u);
    EXPECT_EQ(rows(IoTable::DO).size(), 1u);
    ASSERT_EQ(tables.summary().size(), 1u);
    EXPECT_EQ(tables.summary()[0][0], QStringLiteral("0"));
}

TEST_F(MappingTest, UnknownAndUnnamedModulesGetAnEmptySummaryRow)
{
    // "x" only makes setSlots mark slot 1 present; its name is then cleared.
    setSlots({"9999", "x"});
    s.ModuleName[1] = QString(); // present but without a name
    rebuild();
    const auto &sum = tables.summary();
    ASSERT_EQ(sum.size(), 3u);
    // An unknown model still gets a summary row with "Q-" prefixed to its name and every cell "-".
    EXPECT_EQ(sum[0], summary({"0", "Q-9999", "-", "-", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(sum[1], summary({"1", "Q-", "-", "-", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(rows(IoTable::DI).size(), 2u); // the on-line rows only
}

TEST_F(MappingTest, TagsStayWithRowPositions)
{
    io_tables::TagFile tagFile(ctx);
    ASSERT_TRUE(tagFile.OpenTagFile(rigwell::testing::ipAddress("10.0.0.7")));
    // Section and key are written in two letter cases and both land on one row, so lookup ignores
    // case. ROW5 is DI row index 4, so rows count from 1, and COL7 and COL8 feed Tag and
    // Description.
    ASSERT_TRUE(ctx.iniTemp.WriteKey(QStringLiteral("ditable"), QStringLiteral("row5_col7"), QStringLiteral("Pump")));
    ASSERT_TRUE(ctx.iniTemp.WriteKey(QStringLiteral("DITable"), QStringLiteral("ROW5_COL8"), QStringLiteral("Main pump")));
    ASSERT_TRUE(ctx.iniTemp.WriteKey(QStringLiteral("AOTable"), QStringLiteral("ROW70_COL7"), QStringLiteral("far")));

    int tagSignals = 0;
    // tagsRead is expected once per rebuild: two rebuilds, two signals.
    QObject::connect(&tables, &io_tables::IoTables::tagsRead, [&] { ++tagSignals; });
    setSlots({"3552", "3551"});
    rebuild();
    EXPECT_EQ(rows(IoTable::DI)[4].offset, 4);
    EXPECT_EQ(rows(IoTable::DI)[4].Tag, QStringLiteral("Pump"));
    EXPECT_EQ(rows(IoTable::DI)[4].Description, QStringLiteral("Main pump"));
    EXPECT_TRUE(rows(IoTable::DI)[3].Tag.isEmpty());

    // Tags follow row position, not the point: after the layout change the fifth DI row is an
    // on-line row and it still carries "Pump".
    setSlots({"3564", "3563"}); // the DI points move: slot 1's 4 DI now come first
    rebuild();
    EXPECT_EQ(rows(IoTable::DI)[4].Slot, QStringLiteral("0")); // an on-line row now
    EXPECT_EQ(rows(IoTable::DI)[4].Tag, QStringLiteral("Pump"));
    EXPECT_EQ(tagSignals, 2);
}

TEST_F(MappingTest, LabelsWrapButOffsetsFindTheirRows)
{
    // 3 x 32 DI + 16 DI: offsets beyond 99 share labels with lower ones.
    setSlots({"3540", "3540", "3540", "3551"});
    rebuild();
    const int row105 = tables.findRowByOffset(IoTable::DI, 105);
    const int row5 = tables.findRowByOffset(IoTable::DI, 5);
    ASSERT_GE(row105, 0);
    EXPECT_NE(row105, row5);
    EXPECT_EQ(rows(IoTable::DI)[std::size_t(row105)].AddressLabel, QStringLiteral("05 [69]"));
    EXPECT_EQ(rows(IoTable::DI)[std::size_t(row105)].Slot, QStringLiteral("3"));
    // A table with no rows returns -1 for any offset.
    EXPECT_EQ(tables.findRowByOffset(IoTable::AO, 0), -1);
}

namespace {

// What a table shows of a map laid out past a value no read confirmed: how many rows keep an
// address (they come first), how many have none, and the Comment of the first without one (the
// slot that holds the unknown value shows one row saying why).
struct GapCheck
{
    IoTable table;
    // Rows from the table's start that must have an offset of 0 or more and the label AddressLabel
    // gives for it.
    int addressed;
    // The rows after those, which must have offset -1 and an empty label.
    int unaddressed;
    // Expected Comment of the first row without an address; only checked when unaddressed is above
    // 0.
    const char *firstUnaddressed;
};

struct GapCase
{
    const char *name;
    // Runs after the loop resets the state, and captures the fixture to write into s.
    std::function<void()> setUp;
    std::vector<GapCheck> checks;
};

} // namespace

// A slot whose layout needs a value that was lost (or that a read-out cut part-way never read)
// and every point after it in the same table have no address: a map laid out on a guess would
// send the reads and writes of later modules to other modules' points.
TEST_F(MappingTest, RowsLaidOutAfterAnUnknownValueHaveNoAddress)
{
    const GapCase cases[] = {
        {"lost DI/DO split",
         [this] {
             // DI: the slot-1 placeholder and three on-line rows, none addressed. DO: the 3564's 8
             // keep addresses, then the placeholder, the 3556's 16 and the reset coil lose them.
             // AI does not depend on the split, so its three update-time registers keep theirs.
             setSlots({"3564", "3550", "3556"});
             s.DIOConfig[1].lose();
         },
         {{IoTable::DI, 0, 1 + 3, "DI/DO split of slot 1 not read back"},
          {IoTable::DO, 8, 1 + 16 + 1, "DI/DO split of slot 1 not read back"},
          {IoTable::AI, 3, 0, ""}}},
        {"lost 34082 mode before an encoder",
         [this] {
             setSlots({"34082", "3590", "3564"});
             s.SlotRec[0].RangeCode[0] = 0x50; // the mode held before
             // The lost 34082 mode moves only the DO layout here: its placeholder comes first, so
             // every DO row loses its address while DI and AI keep theirs.
             s.lose({state::ValueKind::RangeCode, 0, 0});
             s.ChannelEnable[1][0] = 1;
             s.AxisMode[1][0] = 0;
         },
         {{IoTable::DI, 1 + 3, 0, ""},
          {IoTable::DO, 0, 1 + 1 + 8 + 1, "34082 mode of slot 0 not read back"},
          {IoTable::AI, 2 + 1 + 3, 0, ""}}},
        {"counter modes a cut read-out did not reach",
         [this] {
             setSlots({"3584", "3564"});
             // Counter modes named in Unread are treated as unknown without any value marked lost.
             s.Unread = QStringList{QStringLiteral("the counter settings of slot 0")};
         },
         {{IoTable::DI, 2, 0, ""},
          {IoTable::DO, 0, 1 + 8 + 1, "Counter modes of slot 0 not read"},
          {IoTable::AI, 0, 1 + 3, "Counter modes of slot 0 not read"}}},
        {"lost DI counter enable",
         [this] {
             setSlots({"34051", "3564"});
             s.ModbusLibVersionNum = 150;
             s.ChannelEnable[0][0] = 1;
             // Counter coils and registers sit after all slots' points, so the 3564's 8 DO keep
             // their addresses and only the placeholder and status points after them lose theirs.
             s.ChannelEnable[0][3].lose();
         },
         {{IoTable::DI, 16 + 2, 0, ""},
          {IoTable::DO, 8, 1 + 1, "DI counter enables of slot 0 not read back"},
          {IoTable::AI, 0, 1 + 3, "DI counter enables of slot 0 not read back"}}},
        {"lost axis mode of an enabled axis",
         [this] {
             setSlots({"3593", "3551"});
             s.ChannelEnable[0][0] = 1;
             s.ChannelEnable[0][1] = 1;
             s.AxisMode[0][0] = 1;
             // Only DI depends on an axis mode, through the index row; the axes' DO and AI keep
             // their addresses.
             s.AxisMode[0][1].lose();
         },
         {{IoTable::DI, 0, 1 + 16 + 2, "Axis modes of slot 0 not read back"},
          {IoTable::DO, 2 + 1, 0, ""},
          {IoTable::AI, 2 + 3, 0, ""}}},
        // Values this controller does not call for lay the map out as it always did.
        {"split below its library, lost axis mode of a disabled axis",
         [this] {
             setSlots({"3550", "3590", "3564"});
             // At library 161 the 3550's split is not consulted, and axis 2 of the 3590 is not
             // enabled, so neither lost value moves any row.
             s.IOLibVersionNum = 161;
             s.DIOConfig[0].lose();
             s.ChannelEnable[1][0] = 1;
             s.AxisMode[1][0] = 0;
             s.AxisMode[1][2].lose();
         },
         {{IoTable::DI, 1 + 3, 0, ""}, {IoTable::DO, 1 + 8 + 1, 0, ""}, {IoTable::AI, 1 + 3, 0, ""}}},
    };
    for (const GapCase &c : cases) {
        // Each case starts from a fresh state so lost flags and slots of the previous case cannot
        // carry over; the reset replaces the versions the constructor set, so they are set again.
        s = state::ControllerState{};
        s.ModbusLibVersionNum = 166;
        s.IOLibVersionNum = 176;
        c.setUp();
        rebuild();
        for (const GapCheck &check : c.checks) {
            const std::vector<IoTableRow> &list = rows(check.table);
            const auto what = [&] { return std::string(c.name) + " table " + std::to_string(int(check.table)); };
            ASSERT_EQ(int(list.size()), check.addressed + check.unaddressed) << what();
            for (int i = 0; i < int(list.size()); ++i) {
                const IoTableRow &row = list[std::size_t(i)];
                if (i < check.addressed) {
                    EXPECT_GE(row.offset, 0) << what() << " row " << i;
                    // An addressed row's label must be the one its own offset gives.
                    EXPECT_EQ(row.AddressLabel, io_tables::AddressLabel(row.offset)) << what() << " row " << i;
                } else {
                    EXPECT_EQ(row.offset, -1) << what() << " row " << i;
                    EXPECT_TRUE(row.AddressLabel.isEmpty()) << what() << " row " << i;
                }
            }
            // Only index the first unaddressed row when there is one; with 0 unaddressed,
            // list[addressed] would be past the end.
            if (check.unaddressed > 0)
                EXPECT_EQ(list[std::size_t(check.addressed)].Comment, QLatin1String(check.firstUnaddressed)) << what();
        }
    }
}

TEST_F(MappingTest, SummaryLeavesUnknownAddressesAndPointsBlankUntilAReadLaysTheMapOutAgain)
{
    setSlots({"3564", "3550", "3556"});
    s.DIOConfig[1].lose();
    rebuild();
    // sum is read again after the second rebuild, so this test counts on summary() returning the
    // tables' own container and not a copy.
    const auto &sum = tables.summary();
    ASSERT_EQ(sum.size(), 4u);
    EXPECT_EQ(sum[0], summary({"0", "Q-3564", "-", "-", "00 [00]", "8", "-", "-", "-", "-"}));
    // Unknown cells are "" rather than "-": the 3550 may have DI and DO, so all four stay blank.
    EXPECT_EQ(sum[1], summary({"1", "Q-3550", "", "", "", "", "-", "-", "-", "-"}));
    // The 3556's DO count is still known, but its address follows the unknown split and stays
    // blank.
    EXPECT_EQ(sum[2], summary({"2", "Q-3556", "-", "-", "", "16", "-", "-", "-", "-"}));
    EXPECT_EQ(sum[3], summary({"ALL", "Status", "", "3", "-", "-", "-", "-", "-", "-"}));
    // DO row 8, after the 3564's eight, is slot 1's placeholder.
    const IoTableRow &placeholder = rows(IoTable::DO)[8];
    EXPECT_EQ(placeholder.Slot, QStringLiteral("1"));
    EXPECT_EQ(placeholder.Channel, QStringLiteral("-"));

    s.DIOConfig[1] = 0xFFF; // the split read again: 12 DI, 4 DO
    rebuild();
    // With 12 DI and 4 DO read back, the 3556's DO start after the 3564's 8 and the 3550's 4, at
    // 12.
    EXPECT_EQ(sum[1], summary({"1", "Q-3550", "00 [00]", "12", "08 [08]", "4", "-", "-", "-", "-"}));
    EXPECT_EQ(sum[2], summary({"2", "Q-3556", "-", "-", "12 [0C]", "16", "-", "-", "-", "-"}));
    // Once the split is known, every row in every table has a label again.
    for (IoTable t : io_tables::kIoTables)
        for (const IoTableRow &row : rows(t))
            EXPECT_FALSE(row.AddressLabel.isEmpty()) << int(t) << " " << row.Comment.toStdString();
}
