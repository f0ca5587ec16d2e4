#pragma once

#include "core/app/busy_flows.h"
#include "core/app/controller_events.h"
#include "core/app/core_operations.h"
#include "core/app/trace_file.h"
#include "core/ini/ini_file.h"
#include "core/language/language_texts.h"
#include "core/modbus/awaited_runs.h"
#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/document_opener.h"
#include "core/platform/ip_address.h"
#include "core/platform/link_silence.h"
#include "core/platform/program_launcher.h"
#include "core/platform/prompter.h"
#include "core/platform/serial_ports.h"
#include "core/platform/wait.h"
#include "core/platform/writability_probe.h"
#include "core/state/controller_state.h"
#include "core/state/writer_key.h"
#include "core/state/status_box.h"

#include <QObject>

namespace rigwell {

// The services every subsystem shares, the way the main window owns them: the platform, the
// controller state, the status box, the shared controller events, the INI files and the two main
// Modbus links. Created once by
// the application (or a test) and passed by reference; no subsystem creates its own.
struct Platform
{
    platform::Prompter &prompter;
    platform::Clock &clock;
    platform::DocumentOpener &documents;
    platform::ProgramLauncher &programs;
    platform::SerialPortEnumerator &serialPorts;
    platform::WritabilityProbe &writability;
};

class CoreContext
{
public:
    CoreContext(const QString &programFolder, const Platform &platform);
    CoreContext(const CoreContext &) = delete;
    CoreContext &operator=(const CoreContext &) = delete;

    platform::AppPaths paths;
    Platform platform;
    platform::AbortToken abort;

private:
    state::ControllerState m_state;

public:
    // The controller's picture, read-only for everyone; its owners write through stateWriter().
    const state::ControllerState &state = m_state;
    state::ControllerState &stateWriter(const state::WriterKey &) { return m_state; }
    state::SessionState session;   // mode, typed address, page shown, scale, polling
    state::StatusBox status;      // txtStatus
    app::ControllerEvents events; // controls that no single link owns
    app::CoreOperations operations; // what one core subsystem asks of another
    app::BusyFlows busy{abort};     // whether a flow reads or sets the controller
    // The PC's own IPv4 networks, asked whenever an address to connect to is checked; tests
    // give a list instead of the system's interfaces.
    platform::IpNetworkSource pcNetworks = platform::systemIpNetworks;

    ini::IniFile iniConfig;       // config.ini
    ini::IniFile iniTemp;         // tag file of the controller address
    ini::IniFile iniFile;         // settings file being loaded, saved or written back
    language::LanguageTexts language; // iniLng, iniLngEng
    app::TraceFile trace;         // debug.txt, open while the main window lives

    modbus::ModbusMaster Modbus;  // Modbus TCP client
    modbus::ModbusMaster mbRTU;   // serial RTU/ASCII master
    // The one way to await a result on either master. On `mbRTU` the awaited requests (the
    // mailbox write and every handle-2 read and write) take turns under the ticket rule: whoever
    // waits for one of them opens its phase here. The TCP handles each have one user at a time.
    modbus::AwaitedRuns rtuAwaited{mbRTU,
                                   {modbus::serial_handle::kMailboxWrite, modbus::serial_handle::kSingleRead},
                                   abort, [this](const QString &line) { reportStatus(line); }};
    modbus::AwaitedRuns tcpAwaited{Modbus, {}, abort, [this](const QString &line) { reportStatus(line); }};
    // What a flow learns of the two masters' links falling silent (set on them at construction).
    platform::LinkSilence modbusSilence{abort, QStringLiteral("the controller (Modbus TCP)")};
    platform::LinkSilence rtuSilence{abort, QStringLiteral("the controller (serial)")};

    // Status line led by the time of day, as most reports are written.
    void reportStatus(const QString &message);
    // Adds to the status line the flow has written last (the lines that follow a flow's end).
    void addToStatus(const QString &message);
    QString Lng_Getkey(const QString &section, const QString &key) const
    {
        return language.Lng_Getkey(section, key);
    }
};

} // namespace rigwell
