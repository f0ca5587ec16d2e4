#pragma once

#include "core/io_tables/io_tables.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

namespace rigwell::monitor {

// What a Value cell shows and the number it stands for; no number for "N/A" or an empty text.
// A hexadecimal text stands for its unsigned value ("FFFF" is 65535).
struct ShownValue
{
    QString text;
    std::optional<double> number;
};

// How one display scale shows a row's register (and, for the 32-bit forms, the next register as
// the high word).
enum class ValueForm : std::uint8_t {
    Convert,      // ConverBitDec2Value(raw, key)
    ConvertExt,   // ConverBitDec2ValueExt(raw, key)
    Convert34H17, // ConverBitDec2Value34H17(raw, key)
    Convert3911,  // ConverBitDec2Value_3911(raw, key)
    Signed,       // -32768 .. 32767
    Unsigned,     // IntegerToUnsigned(raw)
    Signed32,     // high (signed) * 65536 + unsigned low
    Unsigned32,   // unsigned high * 65536 + unsigned low
    Hex,          // the 16 bits, upper case, no leading zeros
    Hex32,        // high word in hex, then the low word as exactly four digits
};

// The display rule of one AI or AO row: the form per ScaleMode and the converter key. It follows
// from the row's Module, Slot and Comment texts alone, which never change after a rebuild, so a
// row's rule is found once.
struct RowRule
{
    ValueForm value = ValueForm::Convert; // ScaleMode 0
    ValueForm decimal = ValueForm::Signed; // ScaleMode 10
    ValueForm hex = ValueForm::Hex;        // ScaleMode 16
    QString key;
};

// Rule of an AI row. Rows of a 3518 or 3515 are converted in tenths or hundredths of a degree in
// the engineering scale; in the decimal and hexadecimal scales they are shown like any other
// row, code 80 included (their temperature code is no counter, so its next register is not a
// high word).
RowRule aiRowRule(const QString &module, const QString &slot, const QString &comment);
// Rule of an AO row.
RowRule aoRowRule(const QString &module, const QString &comment);

// The Value cell for ScaleMode 0, 10 or 16; no value for any other scale (the cell keeps its
// text). `high` is read only by the 32-bit forms.
std::optional<ShownValue> showValue(const RowRule &rule, int scaleMode, qint16 raw, qint16 high);

// Log cells of the data-log line: "    0," for a DI or DO channel; an AI value right-aligned in
// 16 characters and an AO value in 12, each followed by ",".
const QString &digitalLogCell(bool on);
QString aiLogCell(const QString &value);
QString aoLogCell(const QString &value);

// The opening of a data-log line: a blank, "HH:mm:ss", ",", the sample count right-aligned in
// nine characters, ",".
QString LogLinePrefix(const QTime &time, qint32 sampleCount);

// What the line cells of a poll cycle depend on: the totals and the AI table's row count (which
// differs from AITotal where an AI row spans two registers).
struct LogCellTotals
{
    int di = 0;
    int dout = 0;
    int ai = 0;
    int ao = 0;
    int aiRows = 0;
};
// First log cell of a table's rows (`LogCellOffset`); the AO cells follow the AI rows.
int LogCellOffset(io_tables::IoTable table, const LogCellTotals &t);
// The cells of the line that `LogLineComplete` writes after a table's result, or none when a
// later table of the order DI, DO, AI, AO has points and completes the line.
std::optional<int> logLineCellCount(io_tables::IoTable table, const LogCellTotals &t);

} // namespace rigwell::monitor
