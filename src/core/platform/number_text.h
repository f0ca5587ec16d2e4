#pragma once

#include <QString>

#include <optional>

namespace rigwell::platform {

// Numbers are shown and stored with "." as the decimal separator whatever the system locale:
// the texts go into tables read back by the trend, into logs, settings files and exports.

// `value` with exactly `decimals` digits after the point and at least one before it, no group
// separators ("#0.000" is formatNumber(v, 3)). A value that rounds to zero shows no minus sign.
QString formatNumber(double value, int decimals);

// A decimal number typed or read from a file ("12", "-0.5", ".5", "1e3"); blanks around it
// are ignored. Nothing for empty, malformed, infinite or NaN text.
std::optional<double> parseNumber(const QString &text);

// Rounds to the nearest integer, halves to the even neighbour, whatever rounding mode is set.
double roundHalfEven(double value);

// A typed number as a 16-bit whole number: rounded to the nearest, a half to the even neighbour
// ("2.5" gives 2, "3.5" gives 4). Nothing for text that is not a number or a result outside
// -32768 to 32767.
std::optional<qint16> parseInteger16(const QString &text);

// A whole number with blanks around it that must lie in [low, high]; nothing otherwise.
std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high);

// "leading number of a text": the decimal number at the start of the text, blanks skipped
// (also between its digits), 0 when there is none; not rounded. It never fails.
double leadingNumber(const QString &text);
// The same, but nothing when the text does not start with a number.
std::optional<double> leadingNumberIfAny(const QString &text);

} // namespace rigwell::platform
