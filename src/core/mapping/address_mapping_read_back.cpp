#include "core/mapping/address_mapping_read_back.h"

#include "core/app/core_context.h"
#include "core/catalogue/fixed_text.h"
#include "core/modbus/request_handles.h"
#include "core/modbus/modbus_result_texts.h"
#include "core/platform/pending_code.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rigwell::mapping {

using namespace catalogue;

using modbus::ModbusMaster;
using modbus::serial_handle::kSingleRead;
using platform::WaitResult;
using state::ControllerState;
using state::Integer;

void PowerOnSafeReadBack::define(ModbusMaster &master, const ReadBackBlock &block, int handle, int quantity)
{
    const int unit = m_ctx.state.NetID;
    if (block.coils)
        master.DefineReadCoils(handle, unit, block.firstAddress, quantity, kReadBackPeriodMs);
    else
        master.DefineReadHoldingRegisters(handle, unit, block.firstAddress, quantity, kReadBackPeriodMs);
}

bool PowerOnSafeReadBack::readOverTcp()
{
    ModbusMaster &master = m_ctx.Modbus;
    ControllerState &s = m_ctx.state;
    for (const ReadBackBlock &block : kReadBackBlocks) {
        const int quantity = readBackQuantity(s, block);
        if (quantity == 0)
            continue;
        const int handle = block.tcpHandle;
        define(master, block, handle, quantity);
        s.RequestDone[std::size_t(handle)] = false;
        // A failed read is reported by the result handler and the next block goes on; a read
        // that never ends, a closed link or the window closing stops the read-back.
        const WaitResult result = m_ctx.tcpAwaited.await(handle, QStringLiteral("Read back")).wait;
        if (result != WaitResult::Replied)
            return false;
    }
    return true;
}

bool PowerOnSafeReadBack::readOverSerial()
{
    ModbusMaster &master = m_ctx.mbRTU;
    const QString idle = platform::PendingCode::idleCode();
    for (const ReadBackBlock &block : kReadBackBlocks) {
        const int quantity = readBackQuantity(m_ctx.state, block);
        if (quantity == 0)
            continue;

        platform::Wait wait(m_ctx.abort);
        wait.wakeOn(&master, &ModbusMaster::ResultOk)
            .wakeOn(&master, &ModbusMaster::ResultError)
            .closeOn(&master, &ModbusMaster::linkClosed);
        WaitResult result = wait.until(
            [&] { return master.Tag == idle && !master.IsRequestPending(kSingleRead); });
        if (result != WaitResult::Replied) {
            if (result == WaitResult::TimedOut)
                m_ctx.reportStatus(modbus::modbusResultErrorLine(QString(), modbus::TimeOutError));
            return false;
        }

        const QString code = toQString(block.serialCode);
        master.Tag = code;
        define(master, block, kSingleRead, quantity);
        // Our run is the phase's ticket: only its result ends the wait, and the serial result
        // handler stores it and sets the link idle.
        result = m_ctx.rtuAwaited.await(kSingleRead, QStringLiteral("Read back")).wait;
        // Our own error or time-out leaves our code set: the link is free again.
        if (master.Tag == code)
            master.Tag = idle;
        if (result != WaitResult::Replied)
            return false;
    }
    return true;
}

} // namespace rigwell::mapping
