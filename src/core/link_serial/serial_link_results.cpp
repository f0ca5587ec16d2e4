#include "core/link_serial/serial_link_results.h"

#include "core/app/core_context.h"
#include "core/catalogue/read_back_blocks.h"
#include "core/modbus/request_handles.h"
#include "core/monitor/modbus_result_texts.h"
#include "core/platform/pending_code.h"

namespace rigwell::link_serial {

using modbus::ModbusMaster;

SerialLinkResults::SerialLinkResults(CoreContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    connect(&m_ctx.mbRTU, &ModbusMaster::ResultOk, this, &SerialLinkResults::mbRTU_ResultOk);
    connect(&m_ctx.mbRTU, &ModbusMaster::ResultError, this, &SerialLinkResults::mbRTU_ResultError);
}

void SerialLinkResults::mbRTU_ResultOk(int handle)
{
    if (handle >= modbus::serial_handle::kPollDI && handle <= modbus::serial_handle::kWriteAO) {
        emit pollResult(handle);
        return;
    }
    if (handle != modbus::serial_handle::kSingleRead)
        return;
    const catalogue::ReadBackBlock *block = catalogue::readBackBlockOfPendingCode(m_ctx.mbRTU.Tag);
    if (!block)
        return; // another awaited reply: not a read-back
    catalogue::storeReadBack(m_ctx.state, *block, m_ctx.mbRTU, handle);
    m_ctx.mbRTU.Tag = platform::PendingCode::idleCode();
}

void SerialLinkResults::mbRTU_ResultError(int handle, int code)
{
    if (code == modbus::NoError)
        m_ctx.status.clear();
    else
        m_ctx.reportStatus(monitor::modbusResultErrorLine(monitor::serialRequestName(handle), code));
}

} // namespace rigwell::link_serial
