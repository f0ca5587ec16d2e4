/*
 * Holds the fixed text of each range code and copies the texts into the state's RangeText table.
 * The entries form a constexpr array whose order is checked at compile time, which lets lookups
 * use binary search. A code missing from the array yields an empty string; this covers gaps such
 * as 1D to 1F and any negative or very large value. fillRangeText writes every index of the table,
 * so earlier texts at unfilled codes are cleared as well.
 */
#include "core/catalogue/range_texts.h"

#include "core/catalogue/fixed_text.h"

#include <algorithm>

namespace rigwell::catalogue {

// Texts repeat on purpose (0A/04, 0B/03, 0D/06, 62/61): the controller knows both codes.
constexpr std::array<RangeTextEntry, 84> kRangeTextEntries = {{
    {0x00, "+/- 15.0 mV"},
    {0x01, "+/- 50.0 mV"},
    {0x02, "+/- 100.0 mV"},
    {0x03, "+/- 500.0 mV"},
    {0x04, "+/- 1.0 V"},
    {0x05, "+/- 2.5 V"},
    {0x06, "+/- 20.0 mA"},
    {0x07, "+/- 1.25 V"},
    {0x08, "+/- 10.0 V"},
    {0x09, "+/- 5.0 V"},
    {0x0A, "+/- 1.0 V"},
    {0x0B, "+/- 500.0 mV"},
    {0x0C, "+/- 150.0 mV"},
    {0x0D, "+/- 20.0 mA"},
    {0x0E, "T/C J-type (+760.0 ~ -210.0 C)"},
    {0x0F, "T/C K-type (+1372.0 ~ -270.0 C)"},
    {0x10, "T/C T-type (+400.0 ~ -270.0 C)"},
    {0x11, "T/C E-type (+1000.0 ~ -270.0 C)"},
    {0x12, "T/C R-type (+1768.0 ~ 0.0 C)"},
    {0x13, "T/C S-type (+1768.0 ~ 0.0 C)"},
    {0x14, "T/C B-type (+1820.0 ~ 0.0 C)"},
    {0x15, "T/C N-type (+1300.0 ~ -270.0 C)"},
    {0x16, "T/C C-type (+2320.0 ~ 0.0 C)"},
    {0x17, "T/C L-type (+800.0 ~ -200.0 C)"},
    {0x18, "T/C M-type (+100.0 ~ -200.0 C)"},
    {0x19, "T/C L-type(DIN43710) (+900.0 ~ -200.0 C)"},
    {0x1A, "+0.0 ~ +20.0 mA"},
    {0x1B, "+/- 150 V"},
    {0x1C, "+/- 50V"},
    {0x20, "-100.0 To +100.0 C (Platinum 100 a=0.00385)"},
    {0x21, "+0.0 To +100.0 C (Platinum 100 a=0.00385)"},
    {0x22, "+0.0 To +200.0 C (Platinum 100 a=0.00385)"},
    {0x23, "+0.0 To +600.0 C (Platinum 100 a=0.00385)"},
    {0x24, "-100.0 To +100.0 C (Platinum 100 a=0.003916)"},
    {0x25, "+0.0 To +100.0 C (Platinum 100 a=0.003916)"},
    {0x26, "+0.0 To +200.0 C (Platinum 100 a=0.003916)"},
    {0x27, "+0.0 To +600.0 C (Platinum 100 a=0.003916)"},
    {0x28, "-80.0 To +100.0 C(Nickel 120)"},
    {0x29, "+0.0 To +100.0 C (Nickel 120)"},
    {0x2A, "-200.0 To +600.0 C (Platinum 1000 a=0.00385)"},
    {0x2B, "-20.0 To +150.0 C (Cu 100 a = 0.00421)"},
    {0x2C, "0.0 To +200.0 C (Cu 100 a = 0.00421)"},
    {0x2D, "-20.0 To +150.0 C (Cu 1000 a = 0.00421)"},
    {0x2E, "-200.0 To +200.0 C (Platinum 100 a=0.00385)"},
    {0x2F, "-200.0 To +200.0 C (platinum 100 a=0.003916)"},
    {0x30, "+0.0 To +20.0 mA"},
    {0x31, "+4.0 To +20.0 mA"},
    {0x32, "+0.0 To +10.0 V"},
    {0x33, "-10.0 To +10.0 V"},
    {0x34, "+0.0 To +5.0 V"},
    {0x35, "-5.0 To +5.0 V"},
    {0x36, "+0.0 To +20.0 V"},
    {0x40, "Digital module"},
    {0x50, "34K Counter"},
    {0x51, "34K Frequency"},
    {0x60, "Precon ST-A3 (-30 to 240 degree Fahrenheit)"},
    {0x61, "Type u Fenwell (-50 to 150 degree Celsius)"},
    {0x62, "Type u Fenwell (-50 to 150 degree Celsius)"},
    {0x63, "YSI L Mix 100"},
    {0x64, "YSI L Mix 300"},
    {0x65, "YSI L Mix 1000"},
    {0x66, "YSI B Mix 2252"},
    {0x67, "YSI B Mix 3000"},
    {0x68, "YSI B Mix 5000"},
    {0x69, "YSI B Mix 6000"},
    {0x6A, "YSI B Mix 10K"},
    {0x6B, "YSI H Mix 10K"},
    {0x6C, "YSI H Mix 30K"},
    {0x70, "User defined(0x70, -50 ~ +150 C)"},
    {0x71, "User defined(0x71, -50 ~ +150 C)"},
    {0x72, "User defined(0x72, -50 ~ +150 C)"},
    {0x73, "User defined(0x73, -50 ~ +150 C)"},
    {0x74, "User defined(0x74, -50 ~ +150 C)"},
    {0x75, "User defined(0x75, -50 ~ +150 C)"},
    {0x76, "User defined(0x76, -50 ~ +150 C)"},
    {0x77, "User defined(0x77, -50 ~ +150 C)"},
    {0x80, "-200.0 To +600.0 C (Platinum 100 a=0.00385)"},
    {0x81, "-200.0 To +600.0 C (platinum 100 a=0.003916)"},
    {0x82, "-50.0 To +150.0 C (Cu 50)"},
    {0x83, "-60.0 To +180.0 C (Ni 100)"},
    {0x84, "-80.0 To +150.0 C (Ni 120)"},
    {0x85, "0.0 To +150.0 C (Cu 100 a=0.00428)"},
    {0x86, "-100.0 To +300.0 C (platinum 100 a=0.00385)"},
    {0x87, "-100.0 To +300.0 C (platinum 100 a=0.003916)"},
}};

namespace {
// The check is strict: a repeated code fails it, just as an out-of-order one does.
constexpr bool ascending()
{
    for (std::size_t i = 1; i < kRangeTextEntries.size(); ++i)
        if (kRangeTextEntries[i - 1].code >= kRangeTextEntries[i].code)
            return false;
    return true;
}
// Evaluated during compilation, so an entry added out of order or twice stops the build instead of
// breaking the search.
static_assert(ascending(), "range text entries must be ascending by code");

// Binary search; the entries are ascending by code.
std::string_view fixedText(int code)
{
    // lower_bound finds the first entry whose code is not below the one wanted. The equality test
    // then rejects a gap: 0x1D lands on 0x20 and gives empty.
    const auto it = std::lower_bound(kRangeTextEntries.begin(), kRangeTextEntries.end(), code,
                                     [](const RangeTextEntry &e, int c) { return e.code < c; });
    return (it != kRangeTextEntries.end() && it->code == code) ? it->text : std::string_view();
}
} // namespace

QString fixedRangeText(int code)
{
    const std::string_view text = fixedText(code);
    return toQString(text);
}

void fillRangeText(RangeTextTable &table)
{
    // Every index from 0 to kRangeTextCount - 1 is overwritten. Codes without an entry become
    // empty.
    for (int code = 0; code < state::kRangeTextCount; ++code)
        table[static_cast<std::size_t>(code)] = fixedRangeText(code);
}

} // namespace rigwell::catalogue
