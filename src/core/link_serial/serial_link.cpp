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
    emit m_events.disconnectEnabled(false);
    emit m_events.connectEnabled(true);
    emit m_events.aliasButtonVisible(false);
    emit m_events.settingsButtonsEnabled(false);
    emit m_events.windowMenusEnabled(true);
    emit m_events.scopeUnloadRequested();
    emit m_ctx.events.monitorUiEnabled(false);
    m_ctx.state.Online = 0;
    app::setCommunicationMode(m_ctx, state::kModeOffline);
    m_ctx.state.ModbusLibVersionText.clear();
    emit m_events.modbusLibVersionShown(QString());
    emit m_events.hourglass(false);
    m_ctx.mbRTU.CloseLink();
    m_ctx.mbRTU.Tag = platform::PendingCode::idleCode();
}

} // namespace rigwell::link_serial
