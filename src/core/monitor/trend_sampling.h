#pragma once

#include "core/io_tables/io_tables.h"
#include "core/monitor/trend_channels.h"

#include <optional>
#include <vector>

namespace rigwell::monitor {

// One sample per channel at a sampling tick, in channel order, from the number each row keeps
// beside its Value text (so hexadecimal and 32-bit rows read as their values). A row without a
// number, or one that has gone from its table, is a gap for that channel only. Values are
// rounded to single precision, as the chart has always been given them.
std::vector<std::optional<double>> trendSamples(const io_tables::IoTables &tables,
                                                const std::vector<TrendChannel> &channels);

} // namespace rigwell::monitor
