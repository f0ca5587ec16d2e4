#pragma once

#include "core/app/controller_events.h"
#include "core/link_ethernet/settings_frames.h"
#include "core/state/controller_state.h"

#include <QList>
#include <QStringList>

namespace rigwell::link_ethernet {

// Which refresh writes a mode line: a port that is neither a known mode nor a gateway reads
// "  = ---" after a COM-port reply and "  = ---(other)" after a system write or a file load.
enum class ModeLineKind { AfterPortReply, AfterUpdate };

// The mode line of port `port` in mode `mode`; `first` and `last` are the stations a gateway
// port serves.
QString modeLine(int port, int mode, int first, int last, ModeLineKind kind);

// The line of a port whose settings a port-502 read left unknown: the port alone, no mode.
QString unknownModeLine(int port);

// NetID as the system panel shows it: a slot controller's console read-out reads it; a gateway's
// comes only with the system settings of port 502, so it is unknown when they are.
state::Known<state::Integer> heldNetId(const state::ControllerState &s, const QString &controllerType);

// Stores a port record into the per-port tables at its port number. False (nothing stored)
// for a port outside 1 to 8.
bool storePortRecord(state::ControllerState &s, const PortRecord &record);
// Port `port` (1 to 8) as the per-port tables hold it.
PortRecord storedPortRecord(const state::ControllerState &s, int port);

// The settings as a confirmed write compares them and names them in its failure line.
QString systemSettingsText(int netId, int stationsPerPort, int comPorts);
QString portSettingsText(const PortRecord &record);

// The port list and mode labels that ShowCOMPortModes builds.
struct PortListing
{
    QStringList items;              // "COM<n>", in port order
    QList<int> ports;               // the port of each item
    QList<app::ModeLabel> labels;   // all eight labels, hidden unless listed
    QList<int> downgradedPorts;     // ports in mode 7 the settings library cannot serve (now 3)
};

// Steps 3 to 6 of ShowCOMPortModes on the stored tables: one item and one label per port 1 to
// TotalCOMPort (at most 8), port 2 skipped on a slot controller without COM2. A port in mode 7
// below settings library 175 is set to mode 3 and named in downgradedPorts. Ports whose settings
// are unknown get unknownModeLine.
PortListing listComPorts(state::ControllerState &s, const QString &controllerType);

// UpdateCOMPortModes: the labels of ports 1 to TotalCOMPort (at most 8), port 2 not skipped but
// left without caption (and without a station block) on a slot controller without COM2; ports
// whose settings are unknown get unknownModeLine. Labels of higher ports are not named.
QList<app::ModeLabel> updateModeLines(const state::ControllerState &s, const QString &controllerType);

// The message shown for a port downgraded from mode 7.
QString rtuGatewayUnsupportedText(int port);

} // namespace rigwell::link_ethernet
