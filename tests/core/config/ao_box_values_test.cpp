// The AO power-on and safe boxes: typed text to raw value by display scale, and back.
#include "core/config/ao_box_values.h"

#include <gtest/gtest.h>

#include <optional>

using namespace rigwell;
using app::DisplayScale;
using config::aoBoxRaw;
using config::aoBoxText;
using config::aoConversionKey;

TEST(AoBoxValues, TextToRawByScale)
{
    const struct
    {
        const char *text;
        DisplayScale scale;
        const char *key;
        std::optional<int> raw;
    } cases[] = {
        {"12.5", DisplayScale::Decimal, "8", 12},
        {"13.5", DisplayScale::Decimal, "8", 14},
        {"-2.5", DisplayScale::Decimal, "8", -2},
        {" 12V", DisplayScale::Decimal, "8", 12},      // the number at the start
        {"32767", DisplayScale::Decimal, "8", 32767},
        {"-32768", DisplayScale::Decimal, "8", -32768},
        {"40000", DisplayScale::Decimal, "8", std::nullopt},
        {"", DisplayScale::Decimal, "8", std::nullopt},
        {"abc", DisplayScale::Decimal, "8", std::nullopt},
        {"FFFF", DisplayScale::Hexadecimal, "8", -1},
        {"7FFF", DisplayScale::Hexadecimal, "8", 32767},
        {"ff", DisplayScale::Hexadecimal, "8", 255},
        {"10000", DisplayScale::Hexadecimal, "8", std::nullopt},
        {"", DisplayScale::Hexadecimal, "8", std::nullopt},
        {"xyz", DisplayScale::Hexadecimal, "8", std::nullopt},
        {"10", DisplayScale::Value, "8", 32767},         // -10~+10 V
        {"12", DisplayScale::Value, "8", 32767},         // clamped to the key's range
        {"20", DisplayScale::Value, "34028U_1", -1},     // 4~20 mA: the full 16 bits
        {"25", DisplayScale::Value, "34028U_1", -1},
        {"1", DisplayScale::Value, "no such key", 0},
        {"volts", DisplayScale::Value, "8", std::nullopt},
    };
    for (const auto &c : cases) {
        // Taken as QLatin1String, so the case strings are passed without conversion to QString.
        const std::optional<state::Integer> raw = aoBoxRaw(QLatin1String(c.text), c.scale, QLatin1String(c.key));
        EXPECT_EQ(raw ? std::optional<int>(*raw) : std::nullopt, c.raw) << c.text << " key " << c.key;
    }
}

TEST(AoBoxValues, ConversionKeyTakesTheUnipolarCodesOfTwoModels)
{
    // Only 34028U and 34024U prefix the model and keep the low digit of the code (0x31 gives
    // "34028U_1"). Other models get the code in hex without padding, so 0x8 gives "8" and -1 gives
    // "FFFF".
    const struct
    {
        const char *model;
        int code;
        const char *key;
    } cases[] = {
        {"34028U", 0x31, "34028U_1"}, {"34028U", 0x34, "34028U_4"}, {"34028U", 0x33, "33"},
        {"34024U", 0x30, "34024U_0"}, {"34024U", 0x32, "34024U_2"}, {"34028", 0x31, "31"},
        {"3524", 0x8, "8"},           {"3524", -1, "FFFF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(aoConversionKey(QLatin1String(c.model), c.code), QLatin1String(c.key)) << c.model << ' ' << c.code;
}

TEST(AoBoxValues, RawToTextByScale)
{
    // Hexadecimal shows the 16-bit pattern in upper case without padding, and Decimal shows the
    // signed value.
    EXPECT_EQ(aoBoxText(-1, DisplayScale::Hexadecimal, "8"), QStringLiteral("FFFF"));
    EXPECT_EQ(aoBoxText(255, DisplayScale::Hexadecimal, "8"), QStringLiteral("FF"));
    EXPECT_EQ(aoBoxText(-200, DisplayScale::Decimal, "8"), QStringLiteral("-200"));
    EXPECT_EQ(aoBoxText(32767, DisplayScale::Value, "8"), QStringLiteral("10.000"));
    // Both directions under one key give the value back.
    const QString key = aoConversionKey(QStringLiteral("34028U"), 0x31);
    const auto raw = aoBoxRaw(QStringLiteral("12"), DisplayScale::Value, key);
    ASSERT_TRUE(raw);
    EXPECT_EQ(aoBoxText(*raw, DisplayScale::Value, key), QStringLiteral("12.000"));
}
