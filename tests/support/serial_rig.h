#pragma once

#include "core/app/core_context.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "support/core_fixture.h"
#include "support/line_relay.h"
#include "support/pty_pair.h"

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_mailbox.h"
#include "fake_controller/fake_modbus_serial_server.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace rigwell::testing {

// What the serial tests vary on the line, on the fake and on the master.
struct SerialRigOptions
{
    QStringList models{};                         // the fake's slots, "" an empty one; none: keep its slots
    QList<quint8> units{3};                       // unit ids the fake answers; the first is the station
    std::optional<fake::FakeVersions> versions{}; // none: keep the fake's
    bool ascii = false;                           // Modbus ASCII on both ends, else RTU
    qint32 lineBaud = 19200;                      // the fake's serial port (a pty ignores it)
    int baudIndex = 7;                            // the master's BaudIndex (7: 19200)
    int timeoutMs = 3000;                         // the master's reply time-out
    bool openMaster = true;                       // false: the master is set up, the test opens it
    bool englishTexts = true;                     // the English language file written, as after start-up
    // The line between master and fake as hardware has it: paced at lineBaud, the replies handed
    // to the master in pieces, with its own request heard back (see LineModel). None: a bare pty.
    std::optional<LineModel> line{};
};

// The controller's end of a serial line: the fake controller's state, its console state (module
// and COM-port settings), the command mailbox and the Modbus serial server, on one end of a socat
// pty pair. The other end, masterEnd(), is for our master. The state is the line's own, or the
// one a caller's Ethernet fake serves too (then both links see one controller).
class FakeSerialLine
{
public:
    FakeSerialLine();
    explicit FakeSerialLine(fake::FakeControllerState &controller);
    explicit FakeSerialLine(fake::FakeConsoleState &console);
    FakeSerialLine(const FakeSerialLine &) = delete;
    FakeSerialLine &operator=(const FakeSerialLine &) = delete;

    // Sets the fake's units, versions and slots, starts socat and opens the server on its end;
    // false (see errorString) when socat or the port fails.
    bool start(const SerialRigOptions &options = {});
    QString masterEnd() const { return m_relayed ? m_masterPty->endA() : m_pty ? m_pty->endA() : QString(); }
    QString errorString() const { return m_error; }
    // Takes the line away as an unplugged adapter would: the fake lets go of its end and socat
    // ends, so both pty ends vanish.
    void unplug();
    // Plugs the line in again after unplug(), on the same fake: a new pty pair, so the master's
    // end comes back under another name, as an adapter plugged in again may. False (see
    // errorString) when socat or the port fails.
    bool plugIn();
    // With a line model: what went over the line so far (see LineRelay::takeLog).
    std::vector<LineRelay::Byte> takeLineLog() { return m_relay.takeLog(); }

private:
    std::unique_ptr<fake::FakeControllerState> m_ownController;
    std::unique_ptr<fake::FakeConsoleState> m_ownConsole;
    // Opens new pty pairs and the fake's end of them with the options of start().
    bool plug();

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<PtyPair> m_masterPty; // with a line model: the master's end, the relay between the two pairs
    LineRelay m_relay;
    bool m_relayed = false;
    SerialRigOptions m_options;
    QString m_error;

public:
    fake::FakeControllerState &controller;
    fake::FakeConsoleState &console;
    fake::FakeMailbox mailbox;
    fake::FakeModbusSerialServer server;
};

// Points a serial master at `device` with the options' baud, framing and time-out, as COM port 1;
// opens it when the options say so. False when the open fails.
bool setUpSerialMaster(modbus::ModbusMaster &master, const QString &device, const SerialRigOptions &options);

// The serial rig of the core tests: a core context whose serial master `mbRTU` talks over a pty
// to a FakeSerialLine, with the serial link (results, replies, mailbox) on it. The context and
// its serial results are the rig's own, or a caller's (there is one results object per context).
// stop() closes the master and delivers what that ends; a test whose own objects hear the link
// calls it in TearDown, before they go. The destructor calls it too.
class SerialRig
{
public:
    SerialRig();
    SerialRig(CoreContext &ctx, link_serial::SerialLinkResults &results);
    // A core of its own on a fake the caller's Ethernet fake serves too.
    explicit SerialRig(fake::FakeConsoleState &console);
    ~SerialRig();
    SerialRig(const SerialRig &) = delete;
    SerialRig &operator=(const SerialRig &) = delete;

    // The English texts (when asked for), the line started and the master set up on it; false
    // (see errorString) when a step fails.
    bool start(const SerialRigOptions &options = {});
    // The state of a serial link that is on line with the fake's first unit.
    void goOnline();
    void stop();
    QString errorString() const;

    // The rig's own core fixture (its prompter, clock, folder); only with a core of its own.
    CoreFixture &fixture() { return *m_fixture; }

private:
    SerialRig(std::unique_ptr<CoreFixture> fixture, CoreContext *ctx, link_serial::SerialLinkResults *results,
              fake::FakeConsoleState *console);

    std::unique_ptr<CoreFixture> m_fixture;
    std::unique_ptr<link_serial::SerialLinkResults> m_ownResults;
    std::unique_ptr<FakeSerialLine> m_fake;
    QString m_error;

public:
    CoreContext &ctx;
    link_serial::SerialLinkResults &results;
    FakeSerialLine &fake;
    link_serial::SerialLink link;
};

} // namespace rigwell::testing
