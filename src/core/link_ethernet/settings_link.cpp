/*
 * Drives the settings link to the controller. Each request goes through exchangeFrame, which sends
 * one frame under a pending code and waits. When a gathered reply settles, wsk502_DataArrival
 * dispatches on that code to a handler that stores into the controller state or checks an echo,
 * then resets the code and runs the actions queued with later(). ReadSystemSettings reads library
 * information, system information and each port in turn, and keeps the settings marked unknown
 * until that sequence ends whole. The Set and Restore paths check each write's echo and then
 * confirm it with a full read-back through confirmSettings and ConfirmedWrite; the m_confirming
 * flags keep the echo handlers from storing anything meanwhile.
 */
#include "core/link_ethernet/settings_link.h"

#include "core/platform/confirmed_write.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/com_port_modes.h"
#include "core/link_ethernet/console_text.h"
#include "core/platform/number_text.h"
#include "core/state/com_port_blanks.h"

#include "core/state/state_replacement.h"

#include <algorithm>
#include <utility>

namespace rigwell::link_ethernet {

using namespace settings_code;
using platform::wholeNumber;
using state::namesList;

SettingsLink::SettingsLink(CoreContext &core, LinkEvents &events, QObject *parent)
    : RequestLink(core.abort, QStringLiteral("Controller(502)"), parent)
    , m_core(core)
    , m_events(events)
{
    // When the settle timer fires, the gathered bytes count as one arrival. Ending a resync emits
    // gatheringEnded(), which releases a request held in letLateReplyPass, and a pending request
    // then has its reply handled.
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (std::exchange(m_resyncing, false))
            emit gatheringEnded();
        // With an idle code the gathered bytes answer no request and are not handled here.
        if (!pending().isIdle())
            wsk502_DataArrival();
    });
    // A reply the close cut short is given up with the link: nothing of it is handled later.
    connect(this, &RequestLink::closed, this, [this] {
        m_settle.stop();
        m_collected.clear();
    });
    // An error here is reported and ends this link's waits; the console of a slot controller
    // stays on line (a gateway's link goes off line, see EthernetLink).
    connect(this, &RequestLink::failed, this, [this](const QString &description) {
        // Naming the pending code shows which request the error cut off.
        status(QStringLiteral(" wsk502_Error. tag=") + pending().code() + QStringLiteral("err=")
               + description);
    });
}

void SettingsLink::status(const QString &text)
{
    m_core.reportStatus(text);
}

// Why a write was not confirmed: refused with an exception, a failure frame or a differing echo
// was not taken; a reply that never came (in time) says nothing of what the controller did.
QString SettingsLink::notTakenText(ExchangeResult result, const QString &what) const
{
    // A Modbus exception recorded for the reply is named before the exchange result is looked at.
    if (m_refusal)
        return QStringLiteral("the controller refused %1 (Modbus exception %2)").arg(what).arg(*m_refusal);
    // Replied without a confirmed write means the answer came but did not match; any other result
    // means no answer in time.
    return result == ExchangeResult::Replied ? QStringLiteral("the controller did not take ") + what
                                             : QStringLiteral("no reply to ") + what;
}

void SettingsLink::reportNotSent(ExchangeResult result, int code)
{
    // Only a timeout gets a line here; other results go back to the caller without one.
    if (result == ExchangeResult::TimedOut)
        status(QStringLiteral(" Controller(502) does not response. Code:") + QString::number(code));
}

ExchangeResult SettingsLink::exchangeFrame(int code, const QByteArray &frame, int limitMs)
{
    if (!isConnected()) {
        status(QStringLiteral(" Controller(502) is not connected."));
        return ExchangeResult::NotSent;
    }
    // Each settings frame waits for the idle code first, so it never overtakes a request still
    // awaiting its reply.
    const ExchangeResult result = exchange(QString::number(code), frame, limitMs, true);
    // A recorded refusal turns any result into BadReply, so callers never take an exception reply
    // as a setting that was accepted.
    if (m_refusal) {
        status(QStringLiteral(" Controller(502) refused the frame: Modbus exception %1. Code:%2")
                   .arg(*m_refusal)
                   .arg(code));
        return ExchangeResult::BadReply;
    }
    reportNotSent(result, code);
    return result;
}

void SettingsLink::wsk502_DataArrival()
{
    // The gathered bytes become m_reply for the handlers. m_later is cleared first, so actions
    // queued by an earlier arrival that was not dispatched do not run now.
    m_settle.stop();
    m_reply = m_collected;
    m_collected.clear();
    m_later.clear();
    // The pending code decides how the bytes are read. An idle or unknown code returns below
    // without resetting the code, so its waiter ends only at its limit.
    const int code = pending().code().toInt();
    if (code == kLibraryInfo) {
        onLibraryVersion();
    } else if (code == kLibraryInfo + 1) {
        // nothing is read
    } else if (code == kLibraryInfo + 2) {
        // Only a gateway's version is taken from this reply; other controller types keep the
        // version they hold.
        if (m_core.session.ControllerType == state::kTypeGateway) {
            if (const auto v = parseLibraryVersion(m_reply, false))
                m_core.stateWriter({}).TCPIPLibVersion = shortVersionText(*v);
            else
                status(QStringLiteral(" Settings reply too short: %1 bytes.").arg(m_reply.size()));
        }
    } else if (code == kSystemInfo) {
        // A system-information reply puts the session on line before the reply is parsed.
        m_core.session.Online = 1;
        app::setCommunicationMode(m_core, m_core.session.CommunicationMode);
        ParseSystemInfo();
    } else if (code == kWriteSystem) {
        onSystemWriteEcho();
    } else if (code > kReadPort && code <= kReadPort + state::kMaxComPorts) {
        // Passing the port asked for lets ShowCOMPortModes refuse a reply for another port;
        // m_portStored tells the read sequence whether anything was stored.
        m_portStored = ShowCOMPortModes(false, code - kReadPort);
        app::setCommunicationMode(m_core, state::kModeOnlineEthernet);
    } else if (code > kWritePort && code <= kWritePort + state::kMaxComPorts) {
        onPortReply();
    } else {
        return;
    }
    // Resetting the code wakes the exchange waiting on this reply, and replyCame follows.
    pending().reset();
    emit replyCame();
    // The queued actions run only after the code is idle, so anything they do that sends or waits
    // finds the link free. Swapping first means an action that queues more does not change this
    // loop.
    std::vector<std::function<void()>> actions;
    actions.swap(m_later);
    for (const auto &action : actions)
        action();
}

void SettingsLink::onLibraryVersion()
{
    state::ControllerState &s = m_core.stateWriter({});
    if (m_core.session.ControllerType == state::kTypeGateway) {
        if (const auto v = parseLibraryVersion(m_reply, true)) {
            s.ModbusLibVersion = modbusLibVersionText(*v);
            m_core.status.setText(QStringLiteral("Firmware:  ") + s.ModbusLibVersion);
        } else {
            status(QStringLiteral(" Settings reply too short: %1 bytes.").arg(m_reply.size()));
        }
    }
    // The version is shown and its number derived for every type, from the text already held when
    // this reply was not read.
    app::showModbusLibVersion(m_core, s.ModbusLibVersion);
    // readSettingsFrames compares this number with the update threshold right after this reply.
    s.SettingsLibVersionNum = state::Integer(state::VersionNumber(s.ModbusLibVersion));
}

void SettingsLink::ParseSystemInfo()
{
    state::ControllerState &s = m_core.stateWriter({});
    const auto info = parseSystemInfo(m_reply);
    if (!info) {
        status(QStringLiteral(" Settings reply too short: %1 bytes.").arg(m_reply.size()));
        return;
    }
    int total = info->totalComPorts;
    // A count above kMaxComPorts is reported and limited, so a reported 12 stores kMaxComPorts.
    if (total > state::kMaxComPorts) {
        status(QStringLiteral(" TotalCOMPort %1 is more than %2; %2 are used.").arg(total).arg(state::kMaxComPorts));
        total = state::kMaxComPorts;
    }
    s.TotalCOMPort = state::Integer(total);
    // Kept so that the next system write sends the byte back unchanged.
    m_reservedSystemByte = info->reservedByte;
    s.NetID = info->netId;
    s.StationPerCOMPort = info->stationsPerPort;
    // Set only after every field is stored; readSettingsFrames clears it before the request and
    // stops when it stays false.
    m_systemStored = true;
    showSystemPanel();
}

void SettingsLink::showSystemPanel()
{
    const state::ControllerState &s = m_core.state;
    const QString &type = m_core.session.ControllerType;
    // The second argument is true for every type except a slot controller.
    emit m_core.events.systemPanelShown(heldNetId(s, type), type != state::kTypeSlotController,
                                        s.stationsPerComPort());
}

bool SettingsLink::echoMatches()
{
    const std::optional<QString> failure = echoFailureText(m_frame, m_reply);
    if (!failure)
        return true;
    // The failure message is queued with later(), so it appears only after the reply is handled
    // and the code is idle.
    later([this, text = *failure] { m_core.platform.prompter.plain(text); });
    return false;
}

void SettingsLink::onSystemWriteEcho()
{
    // The echo stores nothing: a refused setting (the failure frame) must not reach the mode
    // lines or a saved file. The read after the write stores what the controller holds.
    m_systemEchoMatched = echoMatches();
    // Inside a confirmed run the success line waits for the read-back.
    if (m_systemEchoMatched && !m_confirmingSystem)
        status(QStringLiteral("Set system setting ok"));
}

void SettingsLink::onPortReply()
{
    // A failure frame, or a reply that is not the echo, holds settings the controller did not
    // take: it is never stored. A confirmed run stores only what it reads back.
    m_portEchoMatched = echoMatches();
    if (!m_portEchoMatched || m_confirmingPorts)
        return;
    // Outside a confirmed run, a matching echo is stored as the port's settings and listed.
    ShowCOMPortModes(true);
    status(QStringLiteral("Set COM port ok"));
}

bool SettingsLink::ShowCOMPortModes(bool fromEcho, int askedPort)
{
    state::ControllerState &s = m_core.stateWriter({});
    // Slot controllers below the library version with COM settings hold no port settings: nothing
    // is stored or listed.
    if (m_core.session.ControllerType == state::kTypeSlotController
        && s.ModbusLibVersionNum < state::version::kModbusComSettingsOnSlotController)
        return false;
    bool stored = false;
    if (const auto record = parsePortRecord(m_reply)) {
        // A reply for a port other than the one asked for is not stored; askedPort 0, as for an
        // echo, accepts any port.
        if (askedPort > 0 && record->port != askedPort)
            status(QStringLiteral(" COM port %1 of the reply is not the port %2 asked for; ignored.")
                       .arg(record->port).arg(askedPort));
        else if (!storePortRecord(s, *record))
            status(QStringLiteral(" COM port %1 of the reply is not a port 1 to %2; ignored.")
                       .arg(record->port).arg(state::kMaxComPorts));
        else
            stored = true;
        // Only ports stored by a read, not by an echo, during a read sequence count toward the
        // rewrite below.
        if (stored && !fromEcho && m_reading)
            m_portsRead.insert(record->port);
    } else {
        status(QStringLiteral(" Settings reply too short: %1 bytes.").arg(m_reply.size()));
    }
    const PortListing listing = listComPorts(s, m_core.session.ControllerType);
    // The last item of the list is the one selected.
    emit m_core.events.comPortListShown(listing.items, listing.ports, int(listing.items.size()) - 1);
    emit m_core.events.modeLabelsShown(listing.labels);
    // Each port that listComPorts downgraded gets its own queued message.
    for (const int port : listing.downgradedPorts)
        later([this, port] { m_core.platform.prompter.plain(rtuGatewayUnsupportedText(port)); });
    if (fromEcho)
        return stored;
    // Listing a port selects it, and the panel rewrites a port of no known mode as a virtual
    // COM port. That write waits for the link, so it runs once this reply is handled.
    for (const int port : listing.ports) {
        const int mode = s.COMEnableMode[size_t(port)];
        // A port is rewritten at most once per read sequence, because ReadSystemSettings clears
        // m_portsRead and m_portsRewritten together at its start.
        const bool unknownMode = mode == 5 || mode < 0 || mode > 7;
        if (unknownMode && m_portsRead.contains(port) && !m_portsRewritten.contains(port))
            scheduleVirtualComRewrite(port);
    }
    return stored;
}

void SettingsLink::scheduleVirtualComRewrite(int port)
{
    const state::ControllerState &s = m_core.state;
    // Marked before the queued call, so a later reply in the same sequence does not schedule the
    // port again.
    m_portsRewritten.insert(port);
    const auto p = size_t(port);
    PortRecord record;
    record.port = quint8(port);
    record.baudRate = s.COMBaudrate[p];
    record.dataBits = quint8(s.COMDataBit[p]);
    record.parity = quint8(s.COMParity[p]);
    record.stopBits = quint8(s.COMStopBit[p]);
    // Only the mode changes, to 0; the other fields are the held values, written back as they are.
    record.mode = 0;
    record.timeout = s.COMTimeout[p];
    // Queued so that the write starts after the current reply handler returns and the code is
    // idle; a session that went off line meanwhile sends nothing.
    QMetaObject::invokeMethod(
        this,
        [this, record] {
            if (m_core.session.Online == 1)
                rewritePort(record);
        },
        Qt::QueuedConnection);
}

void SettingsLink::rewritePort(const PortRecord &record)
{
    // Confirmed by reading the port back; only that read is stored.
    const int port = record.port;
    // The confirm step reads only this port back. It clears m_portStored first, so a reply that
    // stores nothing counts as no read-back.
    const platform::ConfirmedWrite::Setting setting{
        QStringLiteral("COM%1").arg(port), [this, port]() -> std::optional<QString> {
            m_portStored = false;
            if (exchangeFrame(kReadPort + port, readPortRequest(quint8(port))) != ExchangeResult::Replied
                || !m_portStored)
                return std::nullopt;
            return portSettingsText(storedPortRecord(m_core.stateWriter({}), port));
        }};
    platform::ConfirmedWrite run;
    // m_confirmingPorts keeps onPortReply from storing the echo; clearing m_portEchoMatched keeps
    // a result that had no echo from counting as matched.
    m_confirmingPorts = true;
    m_portEchoMatched = false;
    const ExchangeResult result = writePort(record);
    m_confirmingPorts = false;
    // A frame never sent leaves nothing to confirm; exchangeFrame has already reported why.
    if (result == ExchangeResult::NotSent)
        return;
    // Only a reply with a matching echo counts as written; the read-back is then compared with the
    // text of the record that was sent.
    if (run.written(setting, result == ExchangeResult::Replied && m_portEchoMatched,
                    notTakenText(result, QStringLiteral("the settings of COM%1").arg(port))))
        run.confirm(setting, portSettingsText(record));
    if (!run.finish()) {
        // On failure the panels are drawn again from the held values, with this port selected.
        showHeldSettings(port);
        status(QStringLiteral(" Set COM port error: %1.").arg(run.problem()));
        return;
    }
    status(QStringLiteral("Set COM port ok"));
}

void SettingsLink::UpdateCOMPortModes()
{
    emit m_core.events.modeLabelsShown(updateModeLines(m_core.state, m_core.session.ControllerType));
}

QStringList SettingsLink::heldSettings(const state::ControllerState &s)
{
    // Item 0 is the system settings and item n the text of port n, for ports 1 to TotalCOMPort
    // limited to 0 to kMaxComPorts.
    QStringList items{systemSettingsText(s.NetID, s.StationPerCOMPort, s.TotalCOMPort)};
    for (int port = 1; port <= std::clamp<int>(s.TotalCOMPort, 0, state::kMaxComPorts); ++port)
        items << portSettingsText(storedPortRecord(s, port));
    return items;
}

bool SettingsLink::confirmSettings(const Wanted &wantedOf, const Writes &writes, QString &problem, int shownPort)
{
    // The read sequence is the only read of these settings: it reads them all, so the items
    // the run did not write are compared with what was held before it. Held values a cut read
    // left unknown are not judged: what the read-back reports makes them known, and the run's
    // own values are laid over it.
    const bool heldKnown = m_core.state.stationsPerComPort().known();
    QStringList wanted = wantedOf(m_core.state);
    QStringList got;
    const platform::ConfirmedWrite::Setting setting{
        QStringLiteral("the system and COM port settings"), [this, &got, &wanted, &wantedOf, heldKnown]() -> std::optional<QString> {
            if (!ReadSystemSettings())
                return std::nullopt;
            got = heldSettings(m_core.state);
            if (!heldKnown)
                wanted = wantedOf(m_core.state);
            // The joined text is only the step's single value; confirmAll compares the items one
            // by one.
            return got.join(u'|');
        }};
    // An item past a list's end reads as "no such port", so a port present on one side only counts
    // as differing.
    const auto item = [](const QStringList &items, int i) {
        return i < items.size() ? items.at(i) : QStringLiteral("no such port");
    };
    // Unknown held: every port the read-back may report, so a port written is judged wherever it is.
    const int count = heldKnown ? int(wanted.size()) : state::kMaxComPorts + 1;
    platform::ConfirmedWrite run;
    // confirmAll runs only when writes reports every write as taken.
    if (writes(run, setting)) {
        run.confirmAll(
            setting, count, [&](int i) { return item(wanted, i); }, [&](int i) { return item(got, i); },
            [](int i) { return i == 0 ? QStringLiteral("the system settings") : QStringLiteral("COM%1").arg(i); });
    }
    const bool confirmed = run.finish();
    problem = run.problem();
    if (!confirmed)
        showHeldSettings(shownPort);
    return confirmed;
}

void SettingsLink::showHeldSettings(int shownPort)
{
    // What was typed was only a request: the boxes show what is held, the controller's values
    // as last read, or the unknown look when the re-read did not end whole.
    state::ControllerState &s = m_core.stateWriter({});
    showSystemPanel();
    if (m_core.session.ControllerType == state::kTypeSlotController
        && s.ModbusLibVersionNum < state::version::kModbusComSettingsOnSlotController)
        return;
    const PortListing listing = listComPorts(s, m_core.session.ControllerType);
    const qsizetype chosen = listing.ports.indexOf(shownPort);
    emit m_core.events.comPortListShown(listing.items, listing.ports,
                                        int(chosen >= 0 ? chosen : listing.items.size() - 1));
    emit m_core.events.modeLabelsShown(listing.labels);
}

bool SettingsLink::ReadSystemSettings()
{
    // While a read is already running, another call only repeats the frames and leaves the marking
    // and confirming to the outer call.
    if (m_reading)
        return readSettingsFrames();
    state::ControllerState &s = m_core.stateWriter({});
    const bool wasKnown = s.stationsPerComPort().known();
    m_reading = true;
    m_portsRead.clear();
    // Both sets start empty for each read, so a port is rewritten at most once per read.
    m_portsRewritten.clear();
    // Until this read ends whole, the settings held are not known to be the controller's: the
    // panels drawn reply by reply show the ports not read yet as unread, never as a mode (a
    // Connect's emptied tables hold mode 0 and 0 baud).
    if (!s.Unread.contains(state::kUnreadPortSettings))
        s.Unread << state::kUnreadPortSettings;
    s.Unknown.mark({state::ValueKind::ComSettings});
    const bool whole = readSettingsFrames();
    m_reading = false;
    // A read that did not end whole leaves the settings held unknown (the ports it stored
    // included: they are not known to be one controller's set).
    if (whole)
        s.Unknown.confirm({state::ValueKind::ComSettings});
    // Once the read has ended whole, or when it put known settings in doubt, the panels show at
    // once what is now known. A link that went is drawn by its end.
    if ((whole || wasKnown) && isConnected())
        showHeldSettings(-1);
    return whole;
}

bool SettingsLink::readSettingsFrames()
{
    state::ControllerState &s = m_core.stateWriter({});

    // NetID 0 is said only once the controller has reported it (a slot controller's console
    // read, a gateway's system information below), and as a line: a box would stop the read-out.
    const auto warnNetIdZero = [this, &s] {
        if (s.NetID == 0)
            status(QStringLiteral(" NetID=0: the controller reports Modbus unit id 0."));
    };
    // Slot controllers below that library version have no settings frames: the read counts as
    // whole at once, with the settings button off.
    if (m_core.session.ControllerType == state::kTypeSlotController
        && s.ModbusLibVersionNum < state::version::kModbusComSettingsOnSlotController) {
        status(QStringLiteral("COM Port setting disable"));
        s.Unread.removeAll(state::kUnreadPortSettings);
        warnNetIdZero();
        emit m_core.events.comPortSettingButtonEnabled(false);
        return true;
    }
    emit m_core.events.comPortSettingButtonEnabled(true);
    const auto step = [this](int code, const QByteArray &frame) {
        return exchangeFrame(code, frame) == ExchangeResult::Replied;
    };
    // Item 0's reply stores the library version and its number, which the check below uses.
    if (!step(kLibraryInfo, libraryInfoRequest(0)) || !step(kLibraryInfo + 1, libraryInfoRequest(1)))
        return false;
    if (s.SettingsLibVersionNum < state::version::kSettingsUpdateMessageBelow) {
        QString text = QStringLiteral("Please update the Modbus firmware to ver. 1.5.5 or later.");
        if (!m_firmwarePage.isEmpty())
            text += QLatin1Char('\n') + m_firmwarePage;
        m_core.platform.prompter.warning(text);
        // Too old for the settings link.
        m_core.operations.cmdDisconnect_Click();
        return false;
    }
    if (!step(kLibraryInfo + 2, libraryInfoRequest(2)))
        return false;
    // A reply that stored nothing (a failure frame, a short one) leaves the settings unread.
    m_systemStored = false;
    // A system reply that stored nothing ends the read, as does a missing reply.
    if (!step(kSystemInfo, systemInfoRequest()) || !m_systemStored)
        return false;
    // Ports 1 to TotalCOMPort as the system reply just stored it; the first port not stored ends
    // the read as not whole.
    for (int port = 1; port <= std::min<int>(s.TotalCOMPort, state::kMaxComPorts); ++port) {
        m_portStored = false;
        const bool replied = step(kReadPort + port, readPortRequest(quint8(port)));
        if (!replied || !m_portStored) {
            // The step without a reply has said so; a reply that stored nothing says it here.
            if (replied)
                status(QStringLiteral(" Read COM port settings error! COM%1 was not read; the port settings "
                                      "are not known until a read confirms them.")
                           .arg(port));
            return false;
        }
    }
    // Writing is enabled only after every port has been read and stored.
    emit m_core.events.settingsWriteEnabled(true);
    emit m_events.comSettingLabelEnabled(true);
    s.Unread.removeAll(state::kUnreadPortSettings);
    warnNetIdZero();
    return true;
}

ExchangeResult SettingsLink::WriteSystemSettings(const QString &netIdText, const QString &stationsText)
{
    // Both values must be whole numbers from 0 to 255; otherwise nothing is sent and the result is
    // NotSent.
    const auto netId = wholeNumber(netIdText, 0, 255);
    const auto stations = wholeNumber(stationsText, 0, 255);
    if (!netId || !stations) {
        status(QStringLiteral(" System settings not sent: NetID and stations per COM port must be "
                              "whole numbers from 0 to 255."));
        return ExchangeResult::NotSent;
    }
    m_stationsSent = int(*stations);
    // The reserved byte from the last system read is sent back unchanged.
    return exchangeFrame(kWriteSystem,
                         writeSystemRequest(m_reservedSystemByte, quint8(*netId), quint8(*stations)));
}

ExchangeResult SettingsLink::SetSystemSettings(const QString &netIdText, const QString &stationsText)
{
    state::ControllerState &s = m_core.stateWriter({});
    // A box left blank where the value is unknown was not typed: nothing stands in for it.
    const state::Known<state::Integer> heldId = heldNetId(s, m_core.session.ControllerType);
    const state::Known<state::Integer> heldStations = s.stationsPerComPort();
    QStringList notTyped;
    // A blank box is refused here only when the held value is unknown.
    if (netIdText.trimmed().isEmpty() && !heldId.known())
        notTyped << QStringLiteral("NetID");
    if (stationsText.trimmed().isEmpty() && !heldStations.known())
        notTyped << QStringLiteral("the stations per COM port");
    if (!notTyped.isEmpty()) {
        status(QStringLiteral(" System settings not sent: %1 not known (the last read of %2 got no whole "
                              "answer); type a value.")
                   .arg(namesList(notTyped), heldStations.unknownName()));
        return ExchangeResult::NotSent;
    }
    const auto netId = wholeNumber(netIdText, 0, 255);
    const auto stations = wholeNumber(stationsText, 0, 255);
    // Text that is not valid goes to WriteSystemSettings only so that it reports it and returns
    // NotSent, without a confirmed run.
    if (!netId || !stations)
        return WriteSystemSettings(netIdText, stationsText);
    // Wanted is the held list with item 0 replaced by the typed values; the ports are expected
    // unchanged.
    const auto wanted = [&](const state::ControllerState &held) {
        QStringList items = heldSettings(held);
        items[0] = systemSettingsText(int(*netId), int(*stations), held.TotalCOMPort);
        return items;
    };
    ExchangeResult result = ExchangeResult::NotSent;
    QString problem;
    const bool confirmed = confirmSettings(wanted, [&](platform::ConfirmedWrite &run, const auto &setting) {
        m_confirmingSystem = true;
        m_systemEchoMatched = false;
        result = WriteSystemSettings(netIdText, stationsText);
        m_confirmingSystem = false;
        if (result == ExchangeResult::NotSent)
            return run.fail(QStringLiteral("the system settings were not sent"));
        return run.written(setting, result == ExchangeResult::Replied && m_systemEchoMatched,
                           notTakenText(result, QStringLiteral("the system settings")));
    }, problem);
    // With nothing sent there is no mode update and no further line; the cause was already
    // reported.
    if (result == ExchangeResult::NotSent)
        return result;
    UpdateCOMPortModes();
    if (!confirmed) {
        const state::Known<state::Integer> keptId = heldNetId(s, m_core.session.ControllerType);
        const state::Known<state::Integer> keptStations = s.stationsPerComPort();
        // Only values the controller reported are named as kept.
        const QString kept = keptId.known() && keptStations.known()
                                 ? QStringLiteral("kept: NetID %1, %2 stations per COM port")
                                       .arg(*keptId.value())
                                       .arg(*keptStations.value())
                                 : QStringLiteral("what the controller holds is not known until a read confirms it");
        status(QStringLiteral(" Set system setting error: %1; %2.").arg(problem, kept));
        // A reply that failed confirmation is returned as BadReply; timeouts and closures pass
        // through unchanged.
        return result == ExchangeResult::Replied ? ExchangeResult::BadReply : result;
    }
    status(QStringLiteral("Set system setting ok"));
    return result;
}

ComPortPanel SettingsLink::restoredPort(int port)
{
    ComPortPanel panel;
    panel.portText = QStringLiteral("COM") + QString::number(port);
    panel.baudRateText = QStringLiteral("9600");
    panel.dataBitsText = QStringLiteral("8");
    panel.stopBitsText = QStringLiteral("1");
    panel.parityIndex = 0;
    panel.modeText = portModeText(1);
    panel.timeoutText = QStringLiteral("200");
    return panel;
}

ExchangeResult SettingsLink::RestoreSettings()
{
    // The port count is taken once, before any write, so the system write cannot change how many
    // ports are restored.
    const int ports = std::clamp<int>(m_core.stateWriter({}).TotalCOMPort, 0, state::kMaxComPorts);
    QStringList restored;
    for (int port = 1; port <= ports; ++port) {
        // A port whose defaults panelRecord refuses is left out of the wanted list.
        if (const std::optional<PortRecord> record = panelRecord(restoredPort(port)))
            restored << portSettingsText(*record);
    }
    const auto wanted = [&](const state::ControllerState &held) {
        QStringList items = heldSettings(held);
        items[0] = systemSettingsText(kRestoredNetId, kRestoredStationsPerPort, held.TotalCOMPort);
        // Restored port i + 1 replaces item i + 1, and is appended when the held list is shorter.
        for (qsizetype i = 0; i < restored.size(); ++i) {
            if (items.size() <= i + 1)
                items << restored.at(i);
            else
                items[i + 1] = restored.at(i);
        }
        return items;
    };
    ExchangeResult result = ExchangeResult::NotSent;
    QString problem;
    const bool confirmed = confirmSettings(wanted, [&](platform::ConfirmedWrite &run, const auto &setting) {
        m_confirmingSystem = true;
        m_systemEchoMatched = false;
        result = WriteSystemSettings(QString::number(kRestoredNetId), QString::number(kRestoredStationsPerPort));
        m_confirmingSystem = false;
        if (result == ExchangeResult::NotSent)
            return run.fail(QStringLiteral("the system settings were not sent"));
        if (!run.written(setting, result == ExchangeResult::Replied && m_systemEchoMatched,
                         notTakenText(result, QStringLiteral("the system settings"))))
            return false;
        // Ports are written only after the system write was taken; the first port not taken ends
        // the run.
        for (int port = 1; port <= ports; ++port) {
            m_confirmingPorts = true;
            m_portEchoMatched = false;
            result = WriteCOMPortSettings(restoredPort(port));
            m_confirmingPorts = false;
            if (result == ExchangeResult::NotSent)
                return run.fail(QStringLiteral("the settings of COM%1 were not sent").arg(port));
            if (!run.written(setting, result == ExchangeResult::Replied && m_portEchoMatched,
                             notTakenText(result, QStringLiteral("the settings of COM%1").arg(port))))
                return false;
        }
        return true;
    }, problem);
    if (result == ExchangeResult::NotSent)
        return result;
    UpdateCOMPortModes();
    if (!confirmed) {
        status(QStringLiteral(" Restore settings error: %1.").arg(problem));
        return result == ExchangeResult::Replied ? ExchangeResult::BadReply : result;
    }
    status(QStringLiteral("Set COM port ok"));
    return result;
}

namespace {

const QString kConfigSection = QStringLiteral("Config");

// The port count of a settings file (`given`, when asked) and the ports of it the table holds.
int filePortCount(const ini::IniFile &file, int *given = nullptr)
{
    // The value stored in given is the file's count before the limit of kMaxComPorts is applied.
    const int count = int(roundHalfEven(leadingNumber(file.GetKey(kConfigSection, QStringLiteral("TotalCOMPort")))));
    if (given)
        *given = count;
    return std::min<int>(count, state::kMaxComPorts);
}

// Port `port` of a settings file as the COM-port writer sends it; nothing, with the first key
// that is not valid in `badKey`, otherwise.
std::optional<PortRecord> filePort(const ini::IniFile &file, int port, QString *badKey)
{
    const QString section = QStringLiteral("COM") + QString::number(port);
    const auto key = [&](const char *name) { return file.GetKey(section, QLatin1String(name)); };
    // Records the key, its section and its text for the caller and ends the read with nothing.
    const auto bad = [&](const char *name) {
        *badKey = QStringLiteral("%1 of [%2] (\"%3\")").arg(QLatin1String(name), section, key(name));
        return std::nullopt;
    };
    const auto baud = wholeNumber(key("Baudrate"), 0, 0xFFFFFFFFLL);
    if (!baud)
        return bad("Baudrate");
    const auto dataBits = wholeNumber(key("DataBit"), 0, 255);
    if (!dataBits)
        return bad("DataBit");
    const auto parity = wholeNumber(key("Parity"), 0, 255);
    if (!parity)
        return bad("Parity");
    const auto stopBits = wholeNumber(key("StopBit"), 0, 255);
    if (!stopBits)
        return bad("StopBit");
    // EnableMode alone is read with leadingInteger rather than wholeNumber.
    const auto mode = leadingInteger(key("EnableMode"), 0, 255);
    if (!mode.ok())
        return bad("EnableMode");
    const auto timeout = wholeNumber(key("Timeout"), 0, 0xFFFF);
    if (!timeout)
        return bad("Timeout");
    PortRecord record;
    record.port = quint8(port);
    record.baudRate = quint32(*baud);
    record.dataBits = quint8(*dataBits);
    record.parity = quint8(*parity);
    record.stopBits = quint8(*stopBits);
    record.mode = quint8(mode.value);
    record.timeout = quint16(*timeout);
    return record;
}

} // namespace

ExchangeResult SettingsLink::WriteSystemSettingsFromFile()
{
    return WriteSystemSettings(m_core.iniFile.GetKey(kConfigSection, QStringLiteral("NetID")),
                               m_core.iniFile.GetKey(kConfigSection, QStringLiteral("StationPerCOMPort")));
}

std::optional<QString> SettingsLink::fileSettingsProblem() const
{
    const ini::IniFile &file = m_core.iniFile;
    // The check goes through NetID, StationPerCOMPort and then each port up to the limited count,
    // and returns the first key that is not valid.
    for (const char *name : {"NetID", "StationPerCOMPort"}) {
        const QString text = file.GetKey(kConfigSection, QLatin1String(name));
        if (!wholeNumber(text, 0, 255))
            return QStringLiteral("%1 of [Config] (\"%2\")").arg(QLatin1String(name), text);
    }
    const int count = filePortCount(file);
    for (int port = 1; port <= count; ++port) {
        QString badKey;
        if (!filePort(file, port, &badKey))
            return badKey;
    }
    return std::nullopt;
}

ExchangeResult SettingsLink::writePort(const PortRecord &record)
{
    return exchangeFrame(kWritePort + record.port, writePortRequest(record));
}

std::optional<PortRecord> SettingsLink::panelRecord(const ComPortPanel &panel)
{
    const state::ControllerState &s = m_core.state;
    // The port number is the last character of the port text, so "COM3" gives 3; only ports 1 to
    // kMaxComPorts pass.
    const auto port = wholeNumber(panel.portText.right(1), 1, state::kMaxComPorts);
    const auto baud = wholeNumber(panel.baudRateText, 0, 0xFFFFFFFFLL);
    const auto dataBits = wholeNumber(panel.dataBitsText, 0, 255);
    const auto stopBits = wholeNumber(panel.stopBitsText, 0, 255);
    const auto timeout = wholeNumber(panel.timeoutText, 0, 0xFFFF);
    const bool parityOk = panel.parityIndex >= 0 && panel.parityIndex <= 255;
    // The blanks check needs a valid port and runs before the general check, so its more specific
    // line is the one shown.
    if (port) {
        if (const QString line = state::comPortBlanksLine(s, int(*port), panel); !line.isEmpty()) {
            status(line);
            return std::nullopt;
        }
    }
    if (!port || !baud || !dataBits || !stopBits || !timeout || !parityOk) {
        status(QStringLiteral(" COM port settings not sent: a port 1 to 8, a baud rate, data bits, "
                              "stop bits, parity and a time-out of 0 to 65535 are needed."));
        return std::nullopt;
    }
    const std::optional<int> typedMode = portModeCode(panel.modeText);
    if (!typedMode) {
        // A mode the list cannot show is not sent as another.
        status(QStringLiteral(" COM port settings not sent: the mode \"%1\" is not one the list offers; "
                              "choose a mode.")
                   .arg(panel.modeText));
        return std::nullopt;
    }
    int mode = *typedMode;
    // Mode 6 needs a library number at or above kSettingsAsciiSlaveMode; below it a message is
    // shown and nothing is sent.
    if (mode == 6 && s.SettingsLibVersionNum < state::version::kSettingsAsciiSlaveMode) {
        m_core.platform.prompter.plain(
            QStringLiteral("Update Modbus Library Version to V1.7.0 or later to support "
                           "Modbus/ASCII Slave\nThis firmware use Modbus Library ")
            + s.ModbusLibVersion);
        return std::nullopt;
    }
    // Mode 7 on a library below kSettingsRtuGatewayMode is sent as mode 0 instead of being
    // refused.
    if (mode == 7 && s.SettingsLibVersionNum < state::version::kSettingsRtuGatewayMode)
        mode = 0;
    PortRecord record;
    record.port = quint8(*port);
    record.baudRate = quint32(*baud);
    record.dataBits = quint8(*dataBits);
    record.parity = quint8(panel.parityIndex);
    record.stopBits = quint8(*stopBits);
    record.mode = quint8(mode);
    record.timeout = quint16(*timeout);
    return record;
}

ExchangeResult SettingsLink::WriteCOMPortSettings(const ComPortPanel &panel)
{
    if (m_core.session.Online != 1)
        return ExchangeResult::NotSent;
    const std::optional<PortRecord> record = panelRecord(panel);
    return record ? writePort(*record) : ExchangeResult::NotSent;
}

ExchangeResult SettingsLink::SetCOMPortSettings(const ComPortPanel &panel)
{
    if (m_core.session.Online != 1)
        return ExchangeResult::NotSent;
    const std::optional<PortRecord> record = panelRecord(panel);
    if (!record)
        return ExchangeResult::NotSent;
    // heldSettings has TotalCOMPort + 1 items, so a port number at or above that size would not be
    // read back.
    if (record->port >= heldSettings(m_core.state).size()) {
        // The read-back reads ports 1 to TotalCOMPort only: this one could not be confirmed.
        status(QStringLiteral(" COM port settings not sent: the controller has no COM%1.").arg(record->port));
        return ExchangeResult::NotSent;
    }
    const auto wanted = [&](const state::ControllerState &held) {
        QStringList items = heldSettings(held);
        // Padding makes the item index equal the port number even when the held list is shorter.
        while (items.size() <= record->port)
            items << QStringLiteral("no such port");
        items[record->port] = portSettingsText(*record);
        return items;
    };
    ExchangeResult result = ExchangeResult::NotSent;
    QString problem;
    const bool confirmed = confirmSettings(wanted, [&](platform::ConfirmedWrite &run, const auto &setting) {
        m_confirmingPorts = true;
        m_portEchoMatched = false;
        result = writePort(*record);
        m_confirmingPorts = false;
        if (result == ExchangeResult::NotSent)
            return run.fail(QStringLiteral("the settings of COM%1 were not sent").arg(record->port));
        return run.written(setting, result == ExchangeResult::Replied && m_portEchoMatched,
                           notTakenText(result, QStringLiteral("the settings of COM%1").arg(record->port)));
    }, problem, record->port);
    if (result == ExchangeResult::NotSent)
        return result;
    if (!confirmed) {
        status(QStringLiteral(" Set COM port error: %1.").arg(problem));
        return result == ExchangeResult::Replied ? ExchangeResult::BadReply : result;
    }
    status(QStringLiteral("Set COM port ok"));
    return result;
}

ExchangeResult SettingsLink::WriteCOMPortSettingsFromFile()
{
    if (m_core.session.Online != 1)
        return ExchangeResult::NotSent;
    const ini::IniFile &file = m_core.iniFile;
    int given = 0;
    const int count = filePortCount(file, &given);
    // given is the file's count; count is limited to kMaxComPorts.
    if (given > count)
        status(QStringLiteral(" TotalCOMPort %1 is more than %2; %2 are used.").arg(given).arg(state::kMaxComPorts));
    // Ports are written in order; the first section that is not valid, or the first result other
    // than Replied, stops the rest, and ports already written stay written.
    for (int port = 1; port <= count; ++port) {
        QString badKey;
        const std::optional<PortRecord> record = filePort(file, port, &badKey);
        if (!record) {
            status(QStringLiteral(" COM port settings of the file not sent: section COM%1 holds a "
                                  "value that is not valid.").arg(port));
            return ExchangeResult::NotSent;
        }
        // The braces build a one-element vector, so the overload that checks echoes without
        // storing does the write.
        if (const ExchangeResult result = WriteCOMPortSettings({*record}); result != ExchangeResult::Replied)
            return result;
    }
    return ExchangeResult::Replied;
}

std::optional<SettingsLink::FileSettings> SettingsLink::fileSettings() const
{
    // fileSettingsProblem has already checked every key, so each filePort below yields a record.
    if (fileSettingsProblem())
        return std::nullopt;
    const ini::IniFile &file = m_core.iniFile;
    FileSettings settings;
    settings.netIdText = file.GetKey(kConfigSection, QStringLiteral("NetID"));
    settings.stationsText = file.GetKey(kConfigSection, QStringLiteral("StationPerCOMPort"));
    const int count = filePortCount(file);
    for (int port = 1; port <= count; ++port) {
        QString badKey;
        settings.ports.push_back(*filePort(file, port, &badKey));
    }
    return settings;
}

ExchangeResult SettingsLink::WriteCOMPortSettings(const std::vector<PortRecord> &ports)
{
    if (m_core.session.Online != 1)
        return ExchangeResult::NotSent;
    // Its caller confirms by a read-back: an echo is only an answer and stores nothing.
    for (const PortRecord &record : ports) {
        m_confirmingPorts = true;
        m_portEchoMatched = false;
        const ExchangeResult result = writePort(record);
        m_confirmingPorts = false;
        if (result != ExchangeResult::Replied)
            return result;
        // A reply that is not the matching echo stops the list with BadReply.
        if (!m_portEchoMatched)
            return ExchangeResult::BadReply;
    }
    return ExchangeResult::Replied;
}

} // namespace rigwell::link_ethernet
