#pragma once

// The program's main window as the program builds and ends it (scripted message boxes, a program
// folder of its own), connected to a fake controller the way a user connects: the set-up the
// window benchmarks share.
#include "common/smoke.h"
#include "core/app/controller_kind.h"
#include "core/app/core_context.h"
#include "core/link_ethernet/controller_handshake.h"
#include "core/link_ethernet/ethernet_link.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_window.h"
#include "gui/subsystems/program_window.h"
#include "gui/subsystems/subsystems.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace rigwell::bench {

// Resident memory of this process in kB.
inline double residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

// Lets the event loop run for `ms`.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// How long a window benchmark runs: its first argument, else a second a round in a smoke run,
// else `envName`, else `fallback`; 0 (after a usage line) when that is fewer than `rounds` seconds.
inline int benchSeconds(int argc, char *argv[], const char *envName, int fallback, int rounds)
{
    int seconds = fallback;
    if (argc > 1)
        seconds = std::atoi(argv[1]);
    else if (smokeRun())
        seconds = rounds;
    else if (!qEnvironmentVariableIsEmpty(envName))
        seconds = qEnvironmentVariableIntValue(envName);
    if (seconds < rounds) {
        std::fprintf(stderr, "usage: %s [seconds, at least %d]\n", argv[0], rounds);
        return 0;
    }
    return seconds;
}

class ConnectedWindow
{
public:
    ConnectedWindow() = default;
    ConnectedWindow(const ConnectedWindow &) = delete;
    ConnectedWindow &operator=(const ConnectedWindow &) = delete;

    gui::MainWindow &window() { return program->window(); }
    gui::Subsystems &subsystems() { return program->subsystems(); }

    // The window shown, with its subsystems on `ports` and Modbus TCP on `modbusPort`, its program
    // folder inside `folder`. False (with a line naming `name`) when the load step ended it.
    bool start(const QString &folder, const link_ethernet::LinkPorts &ports, quint16 modbusPort, const char *name)
    {
        const QString programFolder = QDir(folder).filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        ctx = std::make_unique<CoreContext>(
            programFolder, Platform{prompter, clock, documents, programs, serialPorts, writability});
        program = std::make_unique<gui::ProgramWindow>(*ctx, app::ControllerKind::EthernetSlot, ports);
        subsystems().modbusTcpLink().setModbusPort(modbusPort);
        window().hooks().endProgram = [] {};
        if (!program->open()) {
            std::printf("%s: the load step ended the program\n", name);
            return false;
        }
        return true;
    }

    // Connect, as the user does, and wait for the read-out; true when the handshake released.
    bool connect()
    {
        bool released = false;
        QEventLoop loop;
        QObject::connect(&subsystems().ethernetLink().handshake(), &link_ethernet::ControllerHandshake::finished,
                         &loop, [&](link_ethernet::HandshakeEnd end) {
                             released = end == link_ethernet::HandshakeEnd::Released;
                             loop.quit();
                         });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        window().controllerFrame().txtIP()->setText(QStringLiteral("127.0.0.1"));
        window().controllerFrame().cmdConnect()->click();
        loop.exec();
        return released;
    }

    platform::ScriptedPrompter prompter;
    platform::SystemClock clock;
    platform::RecordingDocumentOpener documents;
    platform::RecordingProgramLauncher programs;
    platform::FixedSerialPorts serialPorts;
    platform::FolderWritabilityProbe writability;
    std::unique_ptr<CoreContext> ctx;
    std::unique_ptr<gui::ProgramWindow> program; // ends before the context
};

} // namespace rigwell::bench
