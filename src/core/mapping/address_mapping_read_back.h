#pragma once

#include "core/catalogue/read_back_blocks.h"

#include <QString>

#include <array>
#include <string_view>

namespace rigwell {
class CoreContext;
namespace modbus {
class ModbusMaster;
}
} // namespace rigwell

namespace rigwell::mapping {

using catalogue::ReadBackBlock;

// Reads the DO and AO power-on and safe values back into the state (the read-back step of the
// address-map rebuild). Every wait processes events; the master's own time-out ends a silent
// request.
class PowerOnSafeReadBack
{
public:
    explicit PowerOnSafeReadBack(CoreContext &ctx) : m_ctx(ctx) {}

    // The four blocks on `Modbus` with handles 7 to 10, each awaited through RequestDone (the
    // link's result handlers store the values and set the flag). False when aborted.
    bool readOverTcp();
    // The four blocks on `mbRTU` with handle 2 under the blocks' pending codes. Each block waits
    // until the link is idle, sets its code and waits for its own result; on its own error it
    // sets the code back itself and goes on with the next block. False when aborted or the link
    // stayed busy.
    bool readOverSerial();

private:
    void define(modbus::ModbusMaster &master, const ReadBackBlock &block, int handle, int quantity);

    CoreContext &m_ctx;
};

} // namespace rigwell::mapping
