#pragma once

#include <QString>

namespace rigwell::catalogue {

// Engineering-value text of a number: first rounded to single precision (read, as a single reads,
// to seven significant digits), then to `decimals` places with ties away from zero; at least one
// integer digit, a leading "-" for a negative value (also when it shows as zero). The decimal
// separator is always ".", whatever the locale: the tables' values are read back by the trend,
// and go into logs and exports that must read the same everywhere.
// decimals 3 is the pattern "#0.000", 2 "#0.00", 1 "#0.0".
QString formatEngineering(double value, int decimals = 3);

} // namespace rigwell::catalogue
