#include "support/core_fixture.h"

namespace rigwell::testing {

CoreFixture::CoreFixture()
{
    core = std::make_unique<CoreContext>(
        dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability});
    // The PC's networks are the loopback network alone, whatever interfaces the machine has.
    core->pcNetworks = [] { return platform::IpNetworks{{0x7F000001u, 0xFF000000u}}; };
}

} // namespace rigwell::testing
