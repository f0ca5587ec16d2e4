#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::files {

// Sections and keys of a settings file, the families its slot sections come in and the value
// encodings, shared by the writer and the reader (and by whoever else reads such a file).
namespace settings_key {
inline const QString kConfig = QStringLiteral("Config");
inline QString slotSection(int slot) { return QStringLiteral("Slot") + QString::number(slot); }
inline QString comSection(int port) { return QStringLiteral("COM") + QString::number(port); }
// `name` followed by the channel (or entry) number in decimal: "RangeCode_3", "IPFilterStart0".
inline QString numbered(const char *name, int n) { return QLatin1String(name) + QString::number(n); }
} // namespace settings_key

// The key groups a slot section holds, chosen by the writer in this order (exact model match):
// a range code 40 (hexadecimal) on channel 0 makes any model digital; then the lists; any other
// model (the 34082 among them) gets a section with `Module` alone.
enum class SlotFamily { Digital, Mixed, AnalogOutput, AnalogInput, Counter, Axis, Other };
SlotFamily savedFamily(const QString &model, state::Integer rangeCode0);

// What the reader restores for a model that is not digital: the family and the channels
// 0 to channels - 1 (fixed per model, as the writer's counts from the address map give them).
// Empty for a model whose section holds nothing beyond `Module` and the range code of channel 0.
struct ReadPlan
{
    SlotFamily family = SlotFamily::Other;
    int channels = 0;
};
std::optional<ReadPlan> readPlan(const QString &model);

// Channels 0 to this - 1 of a digital module carry a DI counter enable: 32 on the 34040, else 16.
int diCounterChannels(const QString &model);

// Encodings as the file writes them.
QString decimalText(qint64 value);
// Exactly two upper-case hexadecimal digits of the low eight bits ("FF" for -1).
QString twoHexDigits(int value);
// Upper-case hexadecimal without leading zeros; a negative 16-bit value as its four-digit two's
// complement ("FFF0" for -16), a lower negative 32-bit value as its eight digits.
QString hexText(qint64 value);

// Encodings as the file is read; nothing for a text that is not such a number.
// A decimal whole number: an optional "-" and digits, blanks around it ignored.
std::optional<qint64> readDecimal(const QString &text);
// A hexadecimal number of at most eight digits, either case.
std::optional<qint64> readHex(const QString &text);
// The number at the start of the text, 0 when it starts with none (a missing key too), rounded
// to a whole number; nothing when that does not fit 16 bits.
std::optional<state::Integer> readValue(const QString &text);
// A 16-bit value from four hexadecimal digits as the writer gave it ("FFF0" reads -16).
state::Integer asInteger16(qint64 hex);

// The values a key of a settings file may hold, one table for every reader (the loaders and the
// recovery), so what one refuses the other refuses too. `name` is the key without its channel or
// port number ("RangeCode_3" is "RangeCode_"); nothing for a key whose value is text.
struct KeyRange
{
    qint64 low = 0;
    qint64 high = 0;
};
std::optional<KeyRange> keyRange(const QString &name);
// Whether `value` is one the key may hold (any value of a key the table does not limit).
bool inKeyRange(const QString &name, qint64 value);
// The key name without its channel or port number: "RangeCode_3" gives "RangeCode_",
// "IPFilterEnable0" gives "IPFilterEnable".
QString keyBase(const QString &name);

// The version number of a "vA.B.C [date]" text (its 2nd, 4th and 6th characters).
int versionNumberOf(const QString &text);

// The text report and JSON export of a settings file at `path`: a final ".ini" (any case)
// replaced by `extension` (".txt", ".json"), or `extension` appended when there is none.
QString exportPath(const QString &path, const QString &extension);

} // namespace rigwell::files
