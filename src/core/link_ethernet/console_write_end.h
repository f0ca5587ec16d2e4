#pragma once

#include "core/link_ethernet/console_client.h"
#include "core/platform/confirmed_write.h"

namespace rigwell::link_ethernet {

// How a console write ended, for ConfirmedWrite: "-1" is the controller's refusal; anything
// else that is not a whole answer leaves open whether it applied the write.
inline platform::ConfirmedWrite::Sent sentOf(const ConsoleAnswer &answer)
{
    using Sent = platform::ConfirmedWrite::Sent;
    if (answer.accepted())
        return Sent::Taken;
    return answer.refused() ? Sent::Refused : Sent::NoReply;
}

} // namespace rigwell::link_ethernet
