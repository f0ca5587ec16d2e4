/*
 * Builds ConfirmedWrite settings whose read confirms DO and AO power-on and safe values through
 * the context's operations, either by a whole rebuild or by one block read. Each read returns an
 * empty string when every wanted block stored a whole reply, and nullopt when the operation call
 * returns false or a wanted block was not stored.
 */
#include "core/mapping/power_on_safe_setting.h"

#include "core/app/core_context.h"

#include <algorithm>

namespace rigwell::mapping {

using catalogue::ReadBackTarget;
using platform::ConfirmedWrite;

namespace {

int indexOf(ReadBackTarget target)
{
    // Position of the first block with this target, in the same order as the stored array.
    const auto it = std::find_if(catalogue::kReadBackBlocks.begin(), catalogue::kReadBackBlocks.end(),
                                 [&](const catalogue::ReadBackBlock &b) { return b.target == target; });
    return int(it - catalogue::kReadBackBlocks.begin());
}

} // namespace

ConfirmedWrite::Setting powerOnSafeByRebuild(CoreContext &ctx, const QString &name, std::vector<ReadBackTarget> targets)
{
    // targets is copied into the setting, while ctx is held by reference and must outlive it.
    return {name, [&ctx, targets]() -> std::optional<QString> {
                std::array<bool, 4> stored{};
                if (!ctx.operations.RebuildReadingBack(stored))
                    return std::nullopt;
                for (ReadBackTarget target : targets) {
                    // One unstored target fails the read; for example, DOSafeValue stored but
                    // AOSafeValue not gives nullopt.
                    if (!stored[std::size_t(indexOf(target))])
                        return std::nullopt;
                }
                return QString();
            }};
}

ConfirmedWrite::Setting powerOnSafeBlock(CoreContext &ctx, const QString &name, ReadBackTarget target, int limitMs)
{
    return {name, [&ctx, target, limitMs]() -> std::optional<QString> {
                bool stored = false;
                if (!ctx.operations.ReadPowerOnSafeBlock(indexOf(target), limitMs, stored) || !stored)
                    return std::nullopt;
                return QString();
            }};
}

} // namespace rigwell::mapping
