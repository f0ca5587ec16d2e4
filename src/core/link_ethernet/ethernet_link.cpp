#include "core/link_ethernet/ethernet_link.h"

#include "core/app/core_context.h"
#include "core/app/replaced_state.h"
#include "core/io_tables/tag_file.h"
#include "core/state/state_replacement.h"
#include "core/state/take_back.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace rigwell::link_ethernet {

namespace {

// A reply as a status line shows it: bounded, control characters as "?".
QString shownReply(const QString &reply)
{
    constexpr qsizetype kShown = 40;
    QString shown = reply.left(kShown);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return reply.size() > kShown ? shown + QStringLiteral("...") : shown;
}

} // namespace

EthernetLink::EthernetLink(CoreContext &core, const LinkPorts &ports, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_ports(ports)
    , m_console(core.abort)
    , m_dispatcher(core, m_events)
    , m_settings(core, m_events)
    , m_alias(core, m_events, ports.aliasLocal, ports.aliasRemote)
    , m_query(core, m_events, m_console, m_alias)
    , m_handshake(core, m_events, m_console, m_settings, m_query)
{
    m_timerBlocked.setSingleShot(true);
    connect(&m_timerBlocked, &QTimer::timeout, this, &EthernetLink::timerBlocked_Timer);
    for (RequestLink *link : std::initializer_list<RequestLink *>{&m_console, &m_settings})
        link->silence().setReport([this](const QString &line) { m_core.addToStatus(line); });
    platform::LinkSilence::group({&m_console.silence(), &m_settings.silence(), &m_core.modbusSilence});
    const std::pair<platform::LinkSilence *, QString> silences[] = {
        {&m_console.silence(), QStringLiteral("Controller(10000)")},
        {&m_settings.silence(), QStringLiteral("Controller(502)")},
        {&m_core.modbusSilence, QStringLiteral("the controller (Modbus TCP)")},
        {&m_core.rtuSilence, QStringLiteral("the controller (serial)")}};
    for (const auto &silence : silences)
        silence.first->setOnSilent([this, name = silence.second] { silentInFlow(name); });
    // Out of the flow's own call: it has unwound (and written its line) before Disconnect runs.
    connect(&m_core.abort, &platform::AbortToken::flowEnded, this, &EthernetLink::flowEnded, Qt::QueuedConnection);
    connect(&m_settings, &SettingsLink::replyCame, this, &EthernetLink::restartGuard);
    connect(&m_console, &ConsoleClient::replyBytesCame, this, &EthernetLink::restartGuard);

    m_console.setReplyHandler([this](const QString &reply) {
        takeAnswer();
        state::ControllerState before = m_core.stateWriter({});
        const bool taken = m_dispatcher.wsk3500_DataArrival(m_console.pending(), reply);
        m_lastHandled = HandledReply{std::move(before), m_core.stateWriter({})};
        return taken;
    });
    // A void reply's value is not kept: the state holds what it held before, until it is asked
    // again.
    connect(&m_console, &ConsoleClient::handedVoid, this, [this] {
        if (m_lastHandled)
            state::takeBack(m_core.stateWriter({}), m_lastHandled->before, m_lastHandled->after);
        m_lastHandled.reset();
    });
    m_core.operations.cmdDisconnect_Click.set(this, [this] { cmdDisconnect_Click(); });
    connect(&m_console, &ConsoleClient::connected, this, &EthernetLink::consoleConnected);
    connect(&m_console, &ConsoleClient::failed, this, &EthernetLink::wsk3500_Error);
    // A gateway is configured and counts as on line through its settings link alone: once that
    // is lost the program is off line, also in the middle of a flow, which then ends on the
    // closed link with its own line.
    connect(&m_settings, &RequestLink::failed, this, [this] {
        if (m_core.session.ControllerType == state::kTypeGateway && !m_core.session.MBRTUMode)
            cmdDisconnect_Click();
    });
    connect(&m_console, &ConsoleClient::replyCut, this, [this] {
        m_core.reportStatus(QStringLiteral(" Controller(10000) reply longer than %1 bytes: the rest is dropped.")
                                .arg(kConsoleReplyBound));
    });
    connect(&m_console, &ConsoleClient::replyUnfit, this,
            [this](const QString &command, const QString &reply, bool askingAgain) {
                m_core.reportStatus(QStringLiteral(" Controller(10000) reply to %1 does not fit: \"%2\".%3")
                                        .arg(command, shownReply(reply),
                                             askingAgain ? QStringLiteral(" Asking again.")
                                                         : QStringLiteral(" Nothing is stored.")));
            });
    connect(&m_console, &ConsoleClient::tailDropped, this, [this](const QString &command) {
        m_core.reportStatus(command.isEmpty()
                                ? QStringLiteral(" Controller(10000) sent more after a whole reply: dropped.")
                                : QStringLiteral(" Controller(10000) sent more after its reply to %1: dropped.")
                                      .arg(command));
    });
    connect(&m_console, &ConsoleClient::answersDiffer, this,
            [this](const QString &command, const QString &first, const QString &second) {
                m_core.reportStatus(
                    QLatin1Char(' ')
                    + m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Controller_Answers_Differ"))
                          .arg(command, shownReply(first), shownReply(second)));
            });
    connect(&m_console, &ConsoleClient::replyUnsettled, this, [this](const QString &command) {
        m_core.reportStatus(QStringLiteral(" Controller(10000) reply to %1 may have been cut (no whole answer came "
                                           "after it): that reply is void.")
                                .arg(command));
    });
    connect(&m_console, &ConsoleClient::replyVoided, this, [this](const QString &command, VoidThen then) {
        const QString next = then == VoidThen::AskingAgain ? QStringLiteral(" Asking again.")
                             : then == VoidThen::VoidAgain
                                 ? QStringLiteral(" It was void when asked again too.")
                                 : QStringLiteral(" A setting is not sent twice.");
        m_core.reportStatus(QStringLiteral(" Controller(10000) sent more after its reply to %1: that reply is void.%2")
                                .arg(command, next));
    });
    // The handshake waits for replies: it starts from the event loop, not inside the socket's
    // own connect notification.
    connect(this, &EthernetLink::consoleConnected, &m_handshake,
            &ControllerHandshake::wsk3500_Connect, Qt::QueuedConnection);
    connect(&m_handshake, &ControllerHandshake::finished, this, &EthernetLink::handshakeFinished);
}

EthernetLink::~EthernetLink()
{
    // The Modbus TCP link outlives this one: its group no longer holds the links that end here.
    platform::LinkSilence::group({&m_core.modbusSilence});
    m_core.modbusSilence.setOnSilent({});
    m_core.rtuSilence.setOnSilent({});
    m_core.operations.cmdDisconnect_Click.clear(this);
    m_console.disconnect(this);
}

void EthernetLink::cmdConnect_Click()
{
    if (m_handshake.isRunning() || !app::startFlow(m_core, app::flow_name::kConnect))
        return;
    // The typed text is read once, here, on either link. The address so read names the controller
    // (tag file, saved files, exports, log header) until the next Connect or load; every link
    // below uses it. The box is only the input of the next Connect.
    const platform::IpNetworks pcNetworks = m_core.pcNetworks ? m_core.pcNetworks() : platform::IpNetworks{};
    const std::optional<platform::IpAddress> address =
        platform::parseIpAddress(m_core.session.IPText, platform::AddressUse::Host, pcNetworks);
    if (!address && !m_core.session.MBRTUMode) {
        m_core.platform.prompter.warning(
            platform::refusedAddressText(kIPBoxName, m_core.session.IPText, platform::AddressUse::Host, pcNetworks));
        return;
    }
    // The file or controller shown stays until the new controller answers (takeAnswer).
    state::beginConnect(m_core.session, address);
    m_answered = false;
    emit m_core.events.configTextButtonVisible(false);

    if (m_core.session.MBRTUMode) {
        // The serial controller needs no address: without one it keeps no tags.
        if (!address)
            m_core.reportStatus(QStringLiteral(" No tag file: ")
                                + platform::refusedAddressText(kIPBoxName, m_core.session.IPText, platform::AddressUse::Host,
                                                               pcNetworks));
        io_tables::TagFile(m_core).OpenTagFile(address);
        // The search is this Connect's first part: Disconnect ends it.
        emit m_core.events.connectEnabled(false);
        emit m_core.events.disconnectEnabled(true);
        emit m_events.stationSearchRequested();
        return;
    }
    m_alias.setControllerAddress(*address);
    io_tables::TagFile(m_core).OpenTagFile(address);
    // The file actions wait from here until the read-out has ended.
    m_readOut.emplace(m_core.busy.hold(app::flow_name::kConnect));
    emit m_core.events.hourglass(true);
    emit m_events.slotFrameEnabled(false);
    emit m_core.events.connectEnabled(false);
    emit m_core.events.disconnectEnabled(true);
    emit m_core.events.aliasButtonVisible(true);
    const QString &type = m_core.session.ControllerType;
    if (type == state::kTypeGateway || type == state::kTypeSlotController)
        emit m_events.controllerFrameShown(type);
    m_core.iniConfig.WriteKey(QStringLiteral("Main"), QStringLiteral("IP"), address->toString());
    // The sockets last: one that fails at once (no route, no socket) has put the window off line
    // through its error handler, and nothing here may show it on line again.
    m_console.pending().reset();
    m_settings.pending().reset();
    m_timerBlocked.start(m_guardDelayMs);
    m_console.connectTo(*address, m_ports.console);
    if (m_console.socketState() == QAbstractSocket::UnconnectedState)
        return;
    m_settings.connectTo(*address, m_ports.settings);
}

void EthernetLink::takeAnswer()
{
    bool droppedPicks = false;
    if (!state::takeAnswer(m_core.stateWriter({}), m_core.session, &droppedPicks))
        return;
    m_answered = true;
    // The first answer came after Connect's own steps had ended without one (its first reply
    // lost or late): nothing Connect reads was read on this connection, and a later read-out
    // of the console's part alone must not pass for a whole one.
    if (!m_handshake.isRunning())
        m_core.stateWriter({}).Unread << state::kUnreadFrom + QStringLiteral("\"10\" (the controller's name) on");
    m_droppedEdits = droppedPicks;
    app::showReplacedState(m_core, droppedPicks);
}

void EthernetLink::cmdDisconnect_Click()
{
    // A Connect that got no answer shows again what was shown before it, tags included.
    const bool unanswered = m_core.session.ConnectPending.has_value();
    const std::optional<state::PendingConnect> pending = m_core.session.ConnectPending;
    // Nothing of this connection outlives it: its guard, its alias query, its read-out.
    m_timerBlocked.stop();
    m_alias.close();
    if (!m_core.session.MBRTUMode) {
        m_console.close();
        m_settings.close();
    } else {
        // The serial link's last command and its close; a bare master is closed alone.
        if (!m_core.operations.DisconnectMBRTU())
            m_core.mbRTU.CloseLink();
    }
    // An interrupted handshake offers Connect, and lets the file actions run, once it has
    // unwound.
    if (!m_handshake.isRunning())
        m_readOut.reset();
    // The serial close may have shown the off-line state already and taken the pending Connect.
    m_core.session.ConnectPending = pending;
    app::showOffline(m_core, !m_handshake.isRunning());
    m_core.Modbus.CloseLink();
    emit m_events.slotFrameEnabled(true);
    if (unanswered) {
        io_tables::TagFile(m_core).OpenTagFile(m_core.state.ConnectedAddress);
        if (m_core.session.CommunicationMode == state::kModeOfflineFile
            && m_core.session.ControllerType != state::kTypeGateway)
            emit m_core.events.configTextButtonVisible(true);
    }
}

void EthernetLink::requestDisconnect()
{
    const QString running = m_core.busy.runningFlow();
    if (running == app::flow_name::kDisconnect) {
        app::startFlow(m_core, app::flow_name::kDisconnect);   // refused: the freeze waits
        return;
    }
    // The serial Connect (its station search, then its read-out) ends like any other flow: no
    // freeze is sent into its waits.
    if (running.isEmpty() || (running == app::flow_name::kConnect && !m_core.session.MBRTUMode)) {
        const bool readingOut = m_readOut.has_value();
        cmdDisconnect_Click();
        if (readingOut)
            m_core.addToStatus(QStringLiteral(" Connect ended by Disconnect before its read-out was whole."));
        return;
    }
    m_disconnectAfterFlow = true;
    m_disconnectedReadOnly = running == app::flow_name::kConnect;
    // The flow's waits end now, whatever they wait for (a dialog that holds the flow closes on
    // it); then nothing of this session stays open.
    m_core.abort.abortFlow();
    closeEveryLink();
}

void EthernetLink::closeEveryLink()
{
    m_alias.close();
    m_console.close();
    m_settings.close();
    m_core.Modbus.CloseLink();
    // No freeze is sent into a flow's wait nor over a dead line: the serial link closes as it is.
    if (m_core.session.MBRTUMode)
        m_core.mbRTU.CloseLink();
}

void EthernetLink::silentInFlow(const QString &link)
{
    if (m_core.busy.runningFlow() == app::flow_name::kConnect || !m_silentLink.isEmpty())
        return;
    m_silentLink = link;
}

void EthernetLink::flowEnded()
{
    const QString silent = std::exchange(m_silentLink, QString());
    if (std::exchange(m_disconnectAfterFlow, false)) {
        if (!std::exchange(m_disconnectedReadOnly, false))
            m_core.addToStatus(QStringLiteral(" Ended by Disconnect: what it did not read back may differ from the controller."));
        cmdDisconnect_Click();
        return;
    }
    // A dead link takes the session off line as Disconnect does: no connection to the
    // controller stays open once the window says off line.
    if (silent.isEmpty() || m_core.session.Online == 0)
        return;
    m_core.addToStatus(QStringLiteral(" %1 fell silent: off line, every link to the controller closed.").arg(silent));
    closeEveryLink();
    cmdDisconnect_Click();
}

// The guard counts from the last reply that came: a read-out that makes progress, however many
// requests it sends, is never told it got no answer.
void EthernetLink::restartGuard()
{
    if (m_timerBlocked.isActive())
        m_timerBlocked.start(m_guardDelayMs);
}

void EthernetLink::timerBlocked_Timer()
{
    // The window is released before the boxes: it is free while they are read and after them,
    // also while a request the boxes name still waits for its own limit.
    m_timerBlocked.stop();
    emit m_core.events.hourglass(false);
    emit m_events.slotFrameEnabled(true);
    const QString seconds = QString::number(kGuardIntervalMs / 1000);
    // The codes as they stand now: a box may be open while a request ends.
    const QString consoleCode = m_console.pending().isIdle() ? QString() : m_console.pending().code();
    const QString settingsCode = m_settings.pending().isIdle() ? QString() : m_settings.pending().code();
    const auto report = [&](const QString &name, const QString &code) {
        if (!code.isEmpty())
            m_core.platform.prompter.plain(QStringLiteral("Controller(") + name
                                           + QStringLiteral(") does not response for ") + seconds
                                           + QStringLiteral(" sec. Code:") + code);
    };
    report(QStringLiteral("10000"), consoleCode);
    report(QStringLiteral("502"), settingsCode);
}

void EthernetLink::wsk3500_Error(const QString &description)
{
    // Off line first (guard stopped, mode box off line), then the one box: a box left open
    // does not let the guard raise a second one beside it.
    const QString text = QStringLiteral("wsk3500_Error. tag=") + m_console.pending().code() + QStringLiteral("err=")
                         + description;
    cmdDisconnect_Click();
    m_core.platform.prompter.plain(text);
}

void EthernetLink::handshakeFinished(HandshakeEnd end)
{
    // The guard watches Connect's read-out only: a later flow's request has its own limit and
    // says so itself.
    m_timerBlocked.stop();
    m_readOut.reset();
    // A read-out cut part-way is marked so: no save writes what it did not read.
    state::ControllerState &s = m_core.stateWriter({});
    s.Unread.removeAll(state::kReadOutNotEnded);
    const bool placed = std::any_of(s.Unread.cbegin(), s.Unread.cend(),
                                    [](const QString &item) { return item.startsWith(state::kUnreadFrom); });
    if (end != HandshakeEnd::Released && m_answered && !placed)
        s.Unread << state::kUnreadFrom + m_handshake.stoppedAt() + QStringLiteral(" on");
    if (end == HandshakeEnd::LinkGone && !m_console.isConnected())
        emit m_core.events.connectEnabled(true);
    if (std::exchange(m_droppedEdits, false))
        app::repeatDroppedEdits(m_core);
}

void EthernetLink::showComPortPage(bool fromLabel)
{
    const state::ControllerState &s = m_core.state;
    if (m_core.session.ControllerType == state::kTypeSlotController
        && s.ModbusLibVersionNum < state::version::kModbusComSettingsOnSlotController) {
        m_core.reportStatus(QStringLiteral("COM Port setting disable"));
        return;
    }
    if (fromLabel)
        m_core.status.setText(QStringLiteral("IO Version:  ") + s.IOLibVersion);
    emit m_events.comPortPageShown();
}

void EthernetLink::cmdComportSetting_Click()
{
    showComPortPage(false);
}

void EthernetLink::labComSetting_Click()
{
    showComPortPage(true);
}

} // namespace rigwell::link_ethernet
