#pragma once

#include "core/catalogue/read_back_blocks.h"
#include "core/platform/confirmed_write.h"

#include <QString>

#include <vector>

namespace rigwell {
class CoreContext;
}

namespace rigwell::mapping {

// The one read-back of DO and AO power-on and safe values a configuration flow confirms with.
// Its read fails (nothing to compare, "not read back" in the failure line) unless every block
// of `targets` stored a whole reply; a failed read leaves the stored values as they were, so a
// comparison never takes an old value for the controller's.
//
// After a write the map is built again, and the rebuild's own read-back is the read:
platform::ConfirmedWrite::Setting powerOnSafeByRebuild(CoreContext &ctx, const QString &name,
                                                      std::vector<catalogue::ReadBackTarget> targets);
// One block read alone (a run that writes slot after slot and rebuilds once at its end),
// waiting at most `limitMs`:
platform::ConfirmedWrite::Setting powerOnSafeBlock(CoreContext &ctx, const QString &name,
                                                  catalogue::ReadBackTarget target, int limitMs);

} // namespace rigwell::mapping
