/*
 * Builds the serial mailbox on the shared context and result handler, and offers its link close to
 * the context's operations only while this object exists.
 */
#include "core/link_serial/serial_link.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/link_serial/serial_link_results.h"
#include "core/platform/pending_code.h"

namespace rigwell::link_serial {

SerialLink::SerialLink(CoreContext &ctx, SerialLinkResults &results, QObject *parent)
    : QObject(parent),
      m_ctx(ctx),
      m_results(results),
      m_mailbox(ctx, results)
{
    m_ctx.operations.CloseMBRTUConnection.set(this, [this] { CloseMBRTUConnection(); });
}

SerialLink::~SerialLink()
{
    m_ctx.operations.CloseMBRTUConnection.clear(this);
}

void SerialLink::CloseMBRTUConnection()
{
    app::showOffline(m_ctx);
    m_ctx.mbRTU.CloseLink();
    // The code is reset after the close, so waitForIdle in the mailbox finds the link idle again.
    m_ctx.mbRTU.Tag = platform::PendingCode::idleCode();
}

} // namespace rigwell::link_serial
