/*
 * Builds one optional sample per trend channel, in channel order, by looking up each channel's row
 * by kind and address and reading that row's ValueNumber.
 */
#include "core/monitor/trend_sampling.h"

namespace rigwell::monitor {

std::vector<std::optional<double>> trendSamples(const io_tables::IoTables &tables,
                                                const std::vector<TrendChannel> &channels)
{
    std::vector<std::optional<double>> samples;
    samples.reserve(channels.size());
    for (const TrendChannel &channel : channels) {
        const int row = tables.findRowByOffset(channel.kind, channel.address);
        std::optional<double> number;
        if (row >= 0)
            number = tables.rows(channel.kind)[std::size_t(row)].ValueNumber;
        // The round trip through float means 0.1 comes back as about 0.10000000149.
        if (number)
            number = double(float(*number));
        samples.push_back(number);
    }
    return samples;
}

} // namespace rigwell::monitor
