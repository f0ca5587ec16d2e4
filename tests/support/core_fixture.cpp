#include "support/core_fixture.h"

namespace rigwell::testing {

CoreFixture::CoreFixture()
{
    core = std::make_unique<CoreContext>(
        dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability});
}

} // namespace rigwell::testing
