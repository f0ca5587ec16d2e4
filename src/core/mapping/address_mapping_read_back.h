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

    // Which blocks the last read stored a whole reply of, in the order of kReadBackBlocks (a
    // block with nothing to read counts as stored). Cleared by each read of all four.
    using Stored = std::array<bool, catalogue::kReadBackBlocks.size()>;
    const Stored &stored() const { return m_stored; }
    void forgetStored() { m_stored = {}; }

    // The four blocks on `Modbus` with handles 7 to 10, each awaited through RequestDone (the
    // link's result handlers store the values and set the flag). False when aborted.
    bool readOverTcp();
    // The four blocks on `mbRTU` with handle 2 under the blocks' pending codes. Each block waits
    // until the link is idle, sets its code and waits for its own result; on its own error it
    // sets the code back itself and goes on with the next block. False when aborted or the link
    // stayed busy.
    bool readOverSerial();
    // One block alone, on whichever link serves the controller, waiting at most `limitMs` (below
    // 0: the default limit). True only when a whole reply was stored.
    bool readBlock(const ReadBackBlock &block, int limitMs);

private:
    enum class BlockEnd { Stored, Failed, Stop };
    BlockEnd readTcpBlock(const ReadBackBlock &block, int limitMs);
    BlockEnd readSerialBlock(const ReadBackBlock &block, int limitMs);
    void define(modbus::ModbusMaster &master, const ReadBackBlock &block, int handle, int quantity);

    CoreContext &m_ctx;
    Stored m_stored{};
};

} // namespace rigwell::mapping
