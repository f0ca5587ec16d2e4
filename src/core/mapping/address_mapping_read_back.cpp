/*
 * Reads the DO and AO power-on and safe value blocks of kReadBackBlocks back from the controller
 * over Modbus TCP or the serial master, and records for each block whether a whole reply was
 * stored. readOverTcp and readOverSerial clear the record, walk every block in order and stop at
 * the first block that ends in Stop. readBlock reads one block on the session's link and updates
 * only that block's entry. Both link paths size the request with readBackQuantity, count an empty
 * block as stored, define the request through define and then await its result.
 */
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
    // The unit id is the controller's NetID; the block chooses coils or holding registers, and
    // kReadBackPeriodMs is the period of the definition.
    const int unit = m_ctx.state.NetID;
    if (block.coils)
        master.DefineReadCoils(handle, unit, block.firstAddress, quantity, kReadBackPeriodMs);
    else
        master.DefineReadHoldingRegisters(handle, unit, block.firstAddress, quantity, kReadBackPeriodMs);
}

namespace {

std::size_t indexOf(const ReadBackBlock &block)
{
    // Position by pointer difference, valid only for a reference to an element of kReadBackBlocks;
    // the loops here pass its elements.
    return std::size_t(&block - kReadBackBlocks.data());
}

} // namespace

PowerOnSafeReadBack::BlockEnd PowerOnSafeReadBack::readTcpBlock(const ReadBackBlock &block, int limitMs)
{
    const int quantity = readBackQuantity(m_ctx.state, block);
    // A block with nothing to read sends no request and counts as stored.
    if (quantity == 0)
        return BlockEnd::Stored;
    const int handle = block.tcpHandle;
    define(m_ctx.Modbus, block, handle, quantity);
    // The flag is cleared before the await; per the header, the link's result handlers set it
    // again.
    m_ctx.session.RequestDone[std::size_t(handle)] = false;
    // A failed read is reported by the result handler and the next block goes on; a read that
    // never ends, a closed link or the window closing stops the read-back.
    const modbus::AwaitedRuns::RunEnd end = m_ctx.tcpAwaited.await(handle, QStringLiteral("Read back"), limitMs);
    // A time-out, a closed link or an abort stops the walk; only a reply tells success from a
    // failed read.
    if (end.wait != WaitResult::Replied)
        return BlockEnd::Stop;
    return end.succeeded ? BlockEnd::Stored : BlockEnd::Failed;
}

PowerOnSafeReadBack::BlockEnd PowerOnSafeReadBack::readSerialBlock(const ReadBackBlock &block, int limitMs)
{
    ModbusMaster &master = m_ctx.mbRTU;
    const QString idle = platform::PendingCode::idleCode();
    const int quantity = readBackQuantity(m_ctx.state, block);
    if (quantity == 0)
        return BlockEnd::Stored;

    // Waits first for the serial link to be idle (Tag back at the idle code and no single read
    // pending), waking on every result and ending if the link closes.
    platform::Wait wait(m_ctx.abort);
    wait.wakeOn(&master, &ModbusMaster::ResultOk)
        .wakeOn(&master, &ModbusMaster::ResultError)
        .closeOn(&master, &ModbusMaster::linkClosed);
    WaitResult result = wait.until([&] { return master.Tag == idle && !master.IsRequestPending(kSingleRead); });
    if (result != WaitResult::Replied) {
        // Only a time-out writes a status line; an abort or a closed link stops silently.
        if (result == WaitResult::TimedOut)
            m_ctx.reportStatus(modbus::modbusResultErrorLine(QString(), modbus::TimeOutError));
        return BlockEnd::Stop;
    }

    const QString code = toQString(block.serialCode);
    // The block's pending code is set before the request is defined, which marks the link as taken
    // by this block.
    master.Tag = code;
    define(master, block, kSingleRead, quantity);
    // Our run is the phase's ticket: only its result ends the wait, and the serial result
    // handler stores it and sets the link idle.
    const modbus::AwaitedRuns::RunEnd end = m_ctx.rtuAwaited.await(kSingleRead, QStringLiteral("Read back"), limitMs);
    // Our own error or time-out leaves our code set: the link is free again.
    if (master.Tag == code)
        master.Tag = idle;
    if (end.wait != WaitResult::Replied)
        return BlockEnd::Stop;
    return end.succeeded ? BlockEnd::Stored : BlockEnd::Failed;
}

bool PowerOnSafeReadBack::readOverTcp()
{
    // Cleared first, so a stop leaves every block after it unstored.
    m_stored = {};
    for (const ReadBackBlock &block : kReadBackBlocks) {
        const BlockEnd end = readTcpBlock(block, platform::kNoLimit);
        m_stored[indexOf(block)] = end == BlockEnd::Stored;
        // A Failed block is recorded as unstored and the next block still runs; only Stop ends the
        // walk with false.
        if (end == BlockEnd::Stop)
            return false;
    }
    return true;
}

bool PowerOnSafeReadBack::readOverSerial()
{
    m_stored = {};
    for (const ReadBackBlock &block : kReadBackBlocks) {
        const BlockEnd end = readSerialBlock(block, platform::kNoLimit);
        m_stored[indexOf(block)] = end == BlockEnd::Stored;
        if (end == BlockEnd::Stop)
            return false;
    }
    return true;
}

bool PowerOnSafeReadBack::readBlock(const ReadBackBlock &block, int limitMs)
{
    // The link follows MBRTUMode; the other entries keep what the last full walk recorded.
    const BlockEnd end = m_ctx.session.MBRTUMode ? readSerialBlock(block, limitMs) : readTcpBlock(block, limitMs);
    m_stored[indexOf(block)] = end == BlockEnd::Stored;
    return end == BlockEnd::Stored;
}

} // namespace rigwell::mapping
