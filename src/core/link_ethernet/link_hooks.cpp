/*
 * Default hooks: the tag file opens through io_tables::TagFile, serial Disconnect closes
 * core.mbRTU, and the address-map rebuild does nothing.
 */
#include "core/link_ethernet/link_hooks.h"

#include "core/app/core_context.h"
#include "core/io_tables/tag_file.h"

namespace rigwell::link_ethernet {

void LinkHooks::OpenTagFile(CoreContext &core, const QString &ipText)
{
    io_tables::TagFile(core).OpenTagFile(ipText);
}

void LinkHooks::closeSerialLink(CoreContext &core)
{
    core.mbRTU.CloseLink();
}

void LinkHooks::RebuildAddressMapping(CoreContext &) {}

} // namespace rigwell::link_ethernet
