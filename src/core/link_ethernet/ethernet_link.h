#pragma once

#include "core/app/busy_flows.h"
#include "core/link_ethernet/alias_client.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_dispatcher.h"
#include "core/link_ethernet/controller_handshake.h"
#include "core/link_ethernet/controller_query.h"
#include "core/link_ethernet/link_events.h"
#include "core/link_ethernet/settings_link.h"
#include "core/state/controller_state.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace rigwell::link_ethernet {

// txtIP, as the message that refuses its text names it.
inline const QString kIPBoxName = QStringLiteral("IP address");

// Host ports of the Ethernet link; tests give ephemeral ones.
struct LinkPorts
{
    quint16 console = kConsolePort;
    quint16 settings = kSettingsPort;
    quint16 aliasLocal = kAliasLocalPort;
    quint16 aliasRemote = kAliasRemotePort;
};

// The connection to an Ethernet controller: the console socket `wsk3500` with its reply
// dispatcher, the settings socket `wsk502`, the alias socket `Winsock1`, connect and disconnect,
// the 30-second guard `timerBlocked`, the handshake that runs once the console is connected and
// the information read-out. Core stores and
// reports; the main window shows what events() asks for.
//
// Disconnect is offered from connect on, so the user can end a handshake that waits; Connect is
// offered again only once an interrupted handshake has unwound.
class EthernetLink : public QObject
{
    Q_OBJECT
public:
    // The guard fires once, this long after connect or after the last reply that came, unless
    // the read-out has ended before.
    static constexpr int kGuardIntervalMs = 30000;

    // Registers cmdDisconnect_Click on the context's operations while it lives.
    EthernetLink(CoreContext &core, const LinkPorts &ports = {}, QObject *parent = nullptr);
    ~EthernetLink() override;

    LinkEvents &events() { return m_events; }
    ConsoleClient &wsk3500() { return m_console; }
    const ConsoleClient &wsk3500() const { return m_console; }
    SettingsLink &wsk502() { return m_settings; }
    AliasClient &Winsock1() { return m_alias; }
    ConsoleDispatcher &dispatcher() { return m_dispatcher; }
    ControllerHandshake &handshake() { return m_handshake; }
    ControllerQuery &query() { return m_query; }

    // Connect to the typed address (ControllerState::IPText), read once by the one address rule
    // (platform::parseIpAddress with the PC's networks). The state shown stays until the
    // controller's first reply; then it is emptied and the address kept as ConnectedAddress,
    // which names the controller from then on. A Connect that ends before any reply leaves the
    // file or controller shown as it was (mode box and tags too). In
    // serial mode the address (none when the rule refuses the text) binds the tag file and the
    // station search is asked for. Otherwise a text the rule refuses gives a message box and
    // nothing else; an address gets its tag file bound, the console and settings sockets opened
    // to it and the guard started, and the file actions wait until the read-out has ended.
    // Ignored while an interrupted handshake is still unwinding.
    void cmdConnect_Click();
    // Disconnect: closes whichever link is open and sets the off-line state. Safe to repeat;
    // ends every wait on the closed sockets.
    void cmdDisconnect_Click();
    // The user's Disconnect, reachable whatever runs: during an Ethernet Connect (or with no flow) it is
    // cmdDisconnect_Click; while another flow waits, the links close at once, so that the flow's
    // wait ends (LinkClosed) and the flow ends with its own line, its values not read back
    // unknown, and Disconnect follows once it has ended. Refused with a line only while the
    // serial Disconnect's own freeze runs.
    void requestDisconnect();
    // The guard: reports a console or settings request still without a reply.
    void timerBlocked_Timer();
    void restartGuard();
    bool isGuardRunning() const { return m_timerBlocked.isActive(); }
    // Tests make the guard fire sooner; its message still names the design's 30 seconds.
    void setGuardDelayMs(int ms) { m_guardDelayMs = ms; }

    // `QueryControllerInfo`: the read-out of a controller with slots (also the refresh).
    ReadOutEnd QueryControllerInfo() { return m_query.QueryControllerInfo(); }

    // The slot controller's switches to the COM-port page, the picture button
    // `cmdComportSetting` and the label `labComSetting`.
    void cmdComportSetting_Click();
    void labComSetting_Click();

signals:
    // `wsk3500_Connect`: the console is connected; the handshake starts here.
    void consoleConnected();

private:
    // The first reply of a Connect: the state shown so far gives way to the new controller's.
    void takeAnswer();
    void wsk3500_Error(const QString &description);
    void handshakeFinished(HandshakeEnd end);
    void showComPortPage(bool fromLabel);
    // The dead-link rule found `link` silent in a flow: the session goes off line once the flow
    // has ended (Connect's read-out keeps its own guard and ending).
    void silentInFlow(const QString &link);
    // After the flow that ran: Disconnect's follow-up or the off line of a dead link.
    void flowEnded();
    // Every link of this controller closed as it is (no freeze into a link that failed).
    void closeEveryLink();

    CoreContext &m_core;
    LinkPorts m_ports;
    LinkEvents m_events;
    ConsoleClient m_console;
    ConsoleDispatcher m_dispatcher;
    SettingsLink m_settings;
    AliasClient m_alias;
    ControllerQuery m_query;
    ControllerHandshake m_handshake;
    // The state before and after the reply handed on last was handled, to take back what that
    // reply stored when it turns out void.
    struct HandledReply
    {
        state::ControllerState before;
        state::ControllerState after;
    };
    std::optional<HandledReply> m_lastHandled;
    // Held from Connect until its read-out has ended (or the link closed before it began).
    std::optional<app::BusyFlows::Hold> m_readOut;
    // The controller of the last Connect has answered: its state replaced the one shown.
    bool m_answered = false;
    bool m_droppedEdits = false; // this Connect's answer dropped the file's edits
    // A Disconnect came while a flow waited: it follows the flow's end.
    bool m_disconnectAfterFlow = false;
    // The flow Disconnect ended was the serial Connect (its search says what it did): nothing set.
    bool m_disconnectedReadOnly = false;
    // The link the dead-link rule found silent in the flow that runs ("" while none).
    QString m_silentLink;
    QTimer m_timerBlocked;
    int m_guardDelayMs = kGuardIntervalMs;
};

} // namespace rigwell::link_ethernet
