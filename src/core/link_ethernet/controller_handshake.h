#pragma once

#include "core/link_ethernet/controller_query.h"

#include <QObject>
#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

class ConsoleClient;
class LinkEvents;
class SettingsLink;

// How the last handshake ended.
enum class HandshakeEnd {
    Released,   // every step ran and the window was released
    LinkGone,   // the console or settings link closed (or the window closed) on the way
    NoReply,    // a request got no reply in time; the link stays open for Disconnect
};

// `wsk3500_Connect`: once the console is connected, identifies the controller by its name,
// decides its kind, reads the OS and virtual-COM versions, runs the information read-out of a
// controller with slots, waits for the settings socket, reads the system settings and releases
// the window. It stops where the link is gone: the off-line state is then the disconnect's, and
// Disconnect and Restore are not enabled here.
class ControllerHandshake : public QObject
{
    Q_OBJECT
public:
    ControllerHandshake(CoreContext &core, LinkEvents &events, ConsoleClient &console,
                        SettingsLink &settings, ControllerQuery &query, QObject *parent = nullptr);

    void wsk3500_Connect();
    bool isRunning() const { return m_running; }
    HandshakeEnd lastEnd() const { return m_lastEnd; }
    // The step the last handshake did not get past, for what it left unread.
    const QString &stoppedAt() const { return m_stoppedAt; }

signals:
    // The handshake has unwound, however it ended.
    void finished(rigwell::link_ethernet::HandshakeEnd end);

private:
    HandshakeEnd run();
    // Step 2: the kind from the controller's name.
    void decideKind();
    // Ends the hourglass and enables the slot frame again, as the connect command left them.
    void releaseWindow();

    CoreContext &m_core;
    LinkEvents &m_events;
    ConsoleClient &m_console;
    SettingsLink &m_settings;
    ControllerQuery &m_query;
    bool m_running = false;
    HandshakeEnd m_lastEnd = HandshakeEnd::Released;
    QString m_stoppedAt;
};

} // namespace rigwell::link_ethernet
