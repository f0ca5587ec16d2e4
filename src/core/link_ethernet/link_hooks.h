#pragma once

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

// Operations of other subsystems that the Ethernet link calls, so that a test or the
// application can put its own in their place.
class LinkHooks
{
public:
    virtual ~LinkHooks() = default;

    // `OpenTagFile`: binds `iniTemp` to the tag file of the address. Default: the monitor's tag
    // file.
    virtual void OpenTagFile(CoreContext &core, const QString &ipText);

    // Disconnect in serial mode: the serial link's last command and its close. Default: closes
    // the serial master `mbRTU` (the serial link puts its freeze command here).
    virtual void closeSerialLink(CoreContext &core);

    // `RebuildAddressMapping` in the middle of the information read-out. Default: nothing (a
    // link without an address map, as in tests of the protocol alone).
    virtual void RebuildAddressMapping(CoreContext &core);
};

} // namespace rigwell::link_ethernet
