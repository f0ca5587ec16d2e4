#include "core/link_ethernet/link_hooks.h"

#include "core/app/core_context.h"
#include "core/monitor/tag_file.h"

namespace rigwell::link_ethernet {

void LinkHooks::OpenTagFile(CoreContext &core, const QString &ipText)
{
    monitor::TagFile(core).OpenTagFile(ipText);
}

void LinkHooks::closeSerialLink(CoreContext &core)
{
    core.mbRTU.CloseLink();
}

void LinkHooks::RebuildAddressMapping(CoreContext &) {}

} // namespace rigwell::link_ethernet
