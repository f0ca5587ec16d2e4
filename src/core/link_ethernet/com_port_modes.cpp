/*
 * Turns the controller state's per-port tables into COM mode lines, a COM port listing and
 * settings texts, and copies port records into and out of those tables. listComPorts and
 * updateModeLines both walk ports 1 to the clamped port count in order, and pass each port to
 * lineFor. A fresh StationBlocks is made for each walk and hands out station ranges to gateway
 * ports. From settings library kSettingsComModeLines on, those ranges follow the order the
 * gateways are met, so the walk must stay in port order.
 */
#include "core/link_ethernet/com_port_modes.h"

#include "core/state/controller_state.h"

#include <algorithm>

namespace rigwell::link_ethernet {

namespace {

int portCount(const state::ControllerState &s)
{
    // A negative TotalCOMPort gives no ports, and one above kMaxComPorts is cut to it, so the
    // loops never index past the tables.
    return std::clamp<int>(s.TotalCOMPort, 0, state::kMaxComPorts);
}

bool isGatewayMode(int mode)
{
    // Only these two modes (TCP and RTU gateway) take a station block.
    return mode == 1 || mode == 7;
}

// Hands out the station blocks of the gateway ports while the lines are built in port order.
class StationBlocks
{
public:
    explicit StationBlocks(const state::ControllerState &s)
        : m_stations(s.StationPerCOMPort)
        , m_consecutive(s.SettingsLibVersionNum >= state::version::kSettingsComModeLines)
        , m_counter(s.StationPerCOMPort)
    {
    }

    // The first and last station of a gateway port.
    std::pair<int, int> next(int port)
    {
        // Older settings libraries tie the block to the port number. With 4 stations per port,
        // port 1 gets 4..7 and port 2 gets 8..11, whether or not other ports are gateways.
        if (!m_consecutive)
            return {m_stations * port, m_stations * (port + 1) - 1};
        // The counter starts at the stations per port, so with 4 the first gateway gets 1..4 and
        // the next gets 5..8, whatever their port numbers; ports that are not gateways use up
        // nothing.
        const std::pair<int, int> block{m_counter - m_stations + 1, m_counter};
        m_counter += m_stations;
        return block;
    }

private:
    int m_stations;
    bool m_consecutive;
    int m_counter;
};

QString lineFor(const state::ControllerState &s, int port, StationBlocks &blocks,
                ModeLineKind kind)
{
    // Not a mode: the values held may be another read's or the emptied state's.
    if (!s.comPort(port).known())
        return unknownModeLine(port);
    // Read only after the known check, so a port with unknown settings returns early and takes no
    // station block.
    const int mode = s.COMEnableMode[size_t(port)];
    if (isGatewayMode(mode)) {
        const auto [first, last] = blocks.next(port);
        return modeLine(port, mode, first, last, kind);
    }
    return modeLine(port, mode, 0, 0, kind);
}

bool withoutCom2(const state::ControllerState &s, const QString &controllerType)
{
    // Only a slot controller can lack COM2; every other type always lists port 2.
    return controllerType == state::kTypeSlotController && !s.COM2Available;
}

} // namespace

QString modeLine(int port, int mode, int first, int last, ModeLineKind kind)
{
    const QString com = QStringLiteral("COM") + QString::number(port);
    const auto gateway = [&](const char *kindText) {
        return QStringLiteral("Modbus ID (%1~%2) ==> ").arg(first).arg(last) + com
               + QStringLiteral(" = Gateway(") + QLatin1String(kindText) + QLatin1Char(')');
    };
    switch (mode) {
    case 0: return com + QStringLiteral("  = Portlane Mode");
    case 1: return gateway("TCP");
    case 2: return com + QStringLiteral("  = Programming Mode");
    case 3: return com + QStringLiteral("  = Modbus/RTU Slave");
    case 4: return com + QStringLiteral("  = Debug Mode");
    case 6: return com + QStringLiteral("  = Modbus/ASCII Slave");
    case 7: return gateway("RTU");
    default:
        // Any mode outside 0 to 4, 6 and 7 (for example 5) gets this placeholder, worded by which
        // refresh builds the line.
        return com + (kind == ModeLineKind::AfterPortReply ? QStringLiteral("  = ---")
                                                            : QStringLiteral("  = ---(other)"));
    }
}

QString unknownModeLine(int port)
{
    return QStringLiteral("COM") + QString::number(port);
}

state::Known<state::Integer> heldNetId(const state::ControllerState &s, const QString &controllerType)
{
    // A slot controller's NetID is always treated as known; other types depend on whether the
    // ComSettings values are known.
    if (controllerType == state::kTypeSlotController)
        return state::Known<state::Integer>::of(s.NetID);
    return s.known({state::ValueKind::ComSettings}, s.NetID);
}

bool storePortRecord(state::ControllerState &s, const PortRecord &r)
{
    // Table index 0 is never written here; a rejected record leaves every table untouched.
    if (r.port < 1 || r.port > state::kMaxComPorts)
        return false;
    const auto p = size_t(r.port);
    s.COMBaudrate[p] = r.baudRate;
    s.COMDataBit[p] = r.dataBits;
    s.COMParity[p] = r.parity;
    s.COMStopBit[p] = r.stopBits;
    s.COMEnableMode[p] = r.mode;
    s.COMTimeout[p] = r.timeout;
    return true;
}

PortRecord storedPortRecord(const state::ControllerState &s, int port)
{
    // An out-of-range port is clamped, so it reads index 0 or kMaxComPorts, and the returned
    // record names the clamped port.
    const auto p = size_t(std::clamp(port, 0, state::kMaxComPorts));
    PortRecord r;
    r.port = quint8(p);
    r.baudRate = s.COMBaudrate[p];
    r.dataBits = quint8(s.COMDataBit[p]);
    r.parity = quint8(s.COMParity[p]);
    r.stopBits = quint8(s.COMStopBit[p]);
    r.mode = quint8(s.COMEnableMode[p]);
    r.timeout = s.COMTimeout[p];
    return r;
}

QString systemSettingsText(int netId, int stationsPerPort, int comPorts)
{
    return QStringLiteral("NetID %1, %2 stations per COM port, %3 COM ports").arg(netId).arg(stationsPerPort).arg(comPorts);
}

QString portSettingsText(const PortRecord &r)
{
    return QStringLiteral("%1 baud, %2 data bits, parity %3, %4 stop bits, mode %5, time-out %6")
        .arg(r.baudRate)
        .arg(r.dataBits)
        .arg(r.parity)
        .arg(r.stopBits)
        .arg(r.mode)
        .arg(r.timeout);
}

PortListing listComPorts(state::ControllerState &s, const QString &controllerType)
{
    PortListing listing;
    // All eight labels start hidden, so ports above the count or skipped ones stay hidden.
    for (int port = 1; port <= state::kMaxComPorts; ++port)
        listing.labels.append(app::ModeLabel{port, false, QString()});
    StationBlocks blocks(s);
    for (int port = 1; port <= portCount(s); ++port) {
        // A skipped port gets no item, no station block and a hidden label.
        if (port == 2 && withoutCom2(s, controllerType))
            continue;
        listing.items.append(QStringLiteral("COM") + QString::number(port));
        listing.ports.append(port);
        auto &mode = s.COMEnableMode[size_t(port)];
        // The state itself is rewritten before lineFor, so the line shows mode 3 and the port
        // takes no gateway block.
        if (mode == 7 && s.SettingsLibVersionNum < state::version::kSettingsRtuGatewayMode) {
            mode = 3;
            listing.downgradedPorts.append(port);
        }
        app::ModeLabel &label = listing.labels[port - 1];
        label.visible = true;
        label.caption = lineFor(s, port, blocks, ModeLineKind::AfterPortReply);
    }
    return listing;
}

QList<app::ModeLabel> updateModeLines(const state::ControllerState &s, const QString &controllerType)
{
    QList<app::ModeLabel> labels;
    StationBlocks blocks(s);
    for (int port = 1; port <= portCount(s); ++port) {
        // A port the controller does not have serves no stations: it takes no block here either,
        // so the same settings show the same ranges after a port reply and after a refresh.
        const bool absent = port == 2 && withoutCom2(s, controllerType);
        // An absent port 2 stays visible with an empty caption, unlike listComPorts, which hides
        // it.
        labels.append(app::ModeLabel{port, true, absent ? QString() : lineFor(s, port, blocks, ModeLineKind::AfterUpdate)});
    }
    return labels;
}

QString rtuGatewayUnsupportedText(int port)
{
    return QStringLiteral("COM") + QString::number(port)
           + QStringLiteral(" not support Modbus RTU-to-RTU Gateway. Click\"Restore\"to refresh.");
}

} // namespace rigwell::link_ethernet
