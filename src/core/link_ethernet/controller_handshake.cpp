/*
 * Runs the connect sequence once the console is up: it asks the controller's name and decides its
 * kind from it, then asks the OS and virtual-COM versions, runs ControllerQuery's read-out for a
 * slot controller, waits for the console to settle and for the settings socket, reads the system
 * settings and releases the window. Before each step m_stoppedAt names that step, so a run that
 * stops there leaves its name behind. run returns a HandshakeEnd, which wsk3500_Connect stores and
 * sends with finished. m_running keeps a second call out while the run waits for replies.
 */
#include "core/link_ethernet/controller_handshake.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_dispatcher.h"
#include "core/link_ethernet/console_text.h"
#include "core/link_ethernet/link_events.h"
#include "core/link_ethernet/settings_link.h"

namespace rigwell::link_ethernet {

ControllerHandshake::ControllerHandshake(CoreContext &core, LinkEvents &events,
                                         ConsoleClient &console, SettingsLink &settings,
                                         ControllerQuery &query, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_events(events)
    , m_console(console)
    , m_settings(settings)
    , m_query(query)
{
}

void ControllerHandshake::wsk3500_Connect()
{
    // The run waits for replies inside its requests, so a call made meanwhile returns at once and
    // does not start a nested handshake.
    if (m_running)
        return;
    m_running = true;
    // Cleared so that a stop names only a step of this run.
    m_stoppedAt.clear();
    m_lastEnd = run();
    // Cleared before the signal, so a receiver of finished already sees isRunning false.
    m_running = false;
    emit finished(m_lastEnd);
}

HandshakeEnd ControllerHandshake::run()
{
    // True once the console has closed or the flow was aborted; either case leaves the off-line
    // state to the disconnect.
    const auto gone = [this] {
        return !m_console.isConnected() || m_console.abortToken().isAborted();
    };
    // What a step that did not go on leaves: a closed link is the disconnect's business; an
    // open one waits for the user's Disconnect with the window released.
    const auto stopped = [&] {
        if (gone())
            return HandshakeEnd::LinkGone;
        releaseWindow();
        return HandshakeEnd::NoReply;
    };
    if (gone())
        return HandshakeEnd::LinkGone;

    m_stoppedAt = QStringLiteral("\"10\" (the controller's name)");
    if (!m_query.plain(console_code::kController, QStringLiteral("10")))
        return stopped();
    decideKind();
    m_stoppedAt = QStringLiteral("\"22\" (the OS version)");
    if (!m_query.plain(console_code::kKelvix, QStringLiteral("22")))
        return stopped();
    m_stoppedAt = QStringLiteral("\"01\" (the virtual-COM version)");
    if (!m_query.plain(console_code::kPortlane, QStringLiteral("01")))
        return stopped();

    m_stoppedAt = QStringLiteral("the information read-out");
    // Only a slot controller gets the read-out. Only Ended stops here; Completed and
    // VersionUnreadable both go on.
    if (m_core.session.ControllerType == state::kTypeSlotController
        && m_query.QueryControllerInfo() == ReadOutEnd::Ended)
        return stopped();
    // The last console reply may still be voided by a late tail: Connect ends on none such.
    m_stoppedAt = QStringLiteral("the last console reply");
    if (!m_console.settle())
        return stopped();
    // The settle may have waited, and the link can have closed during that wait.
    if (gone())
        return HandshakeEnd::LinkGone;

    m_stoppedAt = QStringLiteral("the system and COM-port settings (port 502)");
    switch (m_settings.waitConnected()) {
    case ExchangeResult::Replied:
        break;
    case ExchangeResult::TimedOut:
        // A timed-out settings socket is named in the status box, then stops like any other failed
        // step.
        m_core.reportStatus(QStringLiteral(" Controller(502) is not connected."));
        return stopped();
    default:
        // The settings socket failed and has reported it; the console stays for Disconnect.
        return stopped();
    }
    m_settings.ReadSystemSettings();
    if (gone())
        return HandshakeEnd::LinkGone;

    // Disconnect and Restore are enabled only here, after every step ran; a stopped run leaves
    // them as they were.
    releaseWindow();
    emit m_core.events.disconnectEnabled(true);
    emit m_core.events.restoreEnabled(true);
    return HandshakeEnd::Released;
}

void ControllerHandshake::decideKind()
{
    // The kind comes from the name that the "10" reply stored. The setting menu is enabled only
    // for a slot controller, while the window menus stay off.
    m_core.session.ControllerType = controllerTypeOfName(m_core.state.ControllerName);
    emit m_events.controllerKindShown(m_core.session.ControllerType);
    emit m_core.events.windowMenusEnabled(false);
    emit m_core.events.settingMenuEnabled(m_core.session.ControllerType == state::kTypeSlotController);
}

void ControllerHandshake::releaseWindow()
{
    emit m_core.events.hourglass(false);
    emit m_events.slotFrameEnabled(true);
}

} // namespace rigwell::link_ethernet
