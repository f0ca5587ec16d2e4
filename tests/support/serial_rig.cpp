/*
 * Builds the serial test rig. FakeSerialLine owns or borrows the fake controller and console
 * state, and serves Modbus on one end of a socat pty pair. With a line model, a second pair and a
 * LineRelay sit between the master and the fake. SerialRig owns or borrows a CoreContext and its
 * serial results. It starts the line first and only then points ctx.mbRTU at masterEnd(), which
 * exists only after plugging. stop() closes the master and runs pending events before the line and
 * the context are destroyed.
 */
#include "support/writable_state.h"
#include "support/serial_rig.h"

#include <QCoreApplication>

namespace rigwell::testing {

// This works only because m_ownController and m_ownConsole are declared before the reference
// members, so both objects already exist when the references bind to them.
FakeSerialLine::FakeSerialLine()
    : m_ownController(std::make_unique<fake::FakeControllerState>()),
      m_ownConsole(std::make_unique<fake::FakeConsoleState>(*m_ownController)),
      controller(*m_ownController),
      console(*m_ownConsole),
      mailbox(console),
      server(controller)
{
}

// The console is the line's own, while the controller is the caller's and may be shared with other
// fakes.
FakeSerialLine::FakeSerialLine(fake::FakeControllerState &controller)
    : m_ownConsole(std::make_unique<fake::FakeConsoleState>(controller)),
      controller(controller),
      console(*m_ownConsole),
      mailbox(console),
      server(controller)
{
}

// Both objects are borrowed; the controller comes from the console itself, so the two always
// match.
FakeSerialLine::FakeSerialLine(fake::FakeConsoleState &console)
    : controller(console.controller()), console(console), mailbox(console), server(controller)
{
}

bool FakeSerialLine::start(const SerialRigOptions &options)
{
    if (!controller.setUnitIds(options.units)) {
        m_error = QStringLiteral("no unit id for the fake");
        return false;
    }
    if (options.versions)
        controller.setVersions(*options.versions);
    // An empty model list keeps the fake's current slots.
    if (!options.models.isEmpty() && !controller.setSlotModels(options.models)) {
        m_error = QStringLiteral("the fake takes at most %1 slots").arg(fake::FakeControllerState::kMaxSlots);
        return false;
    }
    // The options are kept so that plugIn() can reopen the line with the same framing, baud and
    // line model.
    m_options = options;
    return plug();
}

bool FakeSerialLine::plug()
{
    // Replacing the pairs destroys the old ones, which stops their socat and removes their folder,
    // so each plug gives the master's end a new path.
    m_pty = std::make_unique<PtyPair>();
    m_masterPty = std::make_unique<PtyPair>();
    // Cleared so that masterEnd() points at the direct pair until the relay is running.
    m_relayed = false;
    if (!m_pty->start()) {
        m_error = QStringLiteral("no pty pair (is socat installed?)");
        return false;
    }
    const auto framing =
        m_options.ascii ? fake::FakeModbusSerialServer::Framing::Ascii : fake::FakeModbusSerialServer::Framing::Rtu;
    if (!server.open(m_pty->endB(), framing, m_options.lineBaud)) {
        m_error = QStringLiteral("the fake cannot open %1: %2").arg(m_pty->endB(), server.errorString());
        return false;
    }
    // With a line model, the master uses the second pair, and the relay joins that pair's endB to
    // the first pair's endA at lineBaud.
    if (m_options.line) {
        if (!m_masterPty->start()
            || !m_relay.start(m_masterPty->endB(), m_pty->endA(), m_options.lineBaud, 10, *m_options.line)) {
            m_error = QStringLiteral("no line relay between the master and the fake");
            return false;
        }
        m_relayed = true;
    }
    return true;
}

void FakeSerialLine::unplug()
{
    // The fake releases its end before socat stops and both pty ends vanish.
    server.close();
    m_relay.stop();
    if (m_pty)
        m_pty->stop();
    if (m_masterPty)
        m_masterPty->stop();
}

bool FakeSerialLine::plugIn()
{
    return plug();
}

bool setUpSerialMaster(modbus::ModbusMaster &master, const QString &device, const SerialRigOptions &options)
{
    master.ComPort = 1;
    master.SerialDevice = device;
    master.BaudIndex = options.baudIndex;
    master.AsciiMode = options.ascii ? 1 : 0;
    master.TimeoutMs = options.timeoutMs;
    // When openMaster is false, this returns true without opening, so the test can open the master
    // itself.
    return !options.openMaster || master.OpenLink();
}

SerialRig::SerialRig() : SerialRig(std::make_unique<CoreFixture>(), nullptr, nullptr, nullptr) {}

SerialRig::SerialRig(CoreContext &ctx, link_serial::SerialLinkResults &results)
    : SerialRig(nullptr, &ctx, &results, nullptr)
{
}

SerialRig::SerialRig(fake::FakeConsoleState &console)
    : SerialRig(std::make_unique<CoreFixture>(), nullptr, nullptr, &console)
{
}

// All public constructors lead here. m_fixture is null when the caller supplies ctx, and
// m_ownResults is made only when no results are given. The link uses this-> because the parameters
// shadow the ctx and results members.
SerialRig::SerialRig(std::unique_ptr<CoreFixture> fixture, CoreContext *ctx,
                     link_serial::SerialLinkResults *results, fake::FakeConsoleState *console)
    : m_fixture(std::move(fixture)),
      m_ownResults(results ? nullptr
                           : std::make_unique<link_serial::SerialLinkResults>(ctx ? *ctx : *m_fixture->core)),
      m_fake(console ? std::make_unique<FakeSerialLine>(*console) : std::make_unique<FakeSerialLine>()),
      ctx(ctx ? *ctx : *m_fixture->core),
      results(results ? *results : *m_ownResults),
      fake(*m_fake),
      link(this->ctx, this->results)
{
}

SerialRig::~SerialRig()
{
    stop();
}

void SerialRig::stop()
{
    // Pending runs end on the closed link before the link and the fake go.
    ctx.mbRTU.CloseLink();
    // Runs queued events, so work that closing the link ends is delivered while the link and its
    // listeners still exist.
    QCoreApplication::processEvents();
}

bool SerialRig::start(const SerialRigOptions &options)
{
    if (options.englishTexts && !ctx.language.ReCoverEnglishINI()) {
        m_error = QStringLiteral("cannot write the English language file");
        return false;
    }
    if (!fake.start(options)) {
        m_error = fake.errorString();
        return false;
    }
    // The master is set up only after fake.start(), because masterEnd() is empty until the line is
    // plugged.
    if (!setUpSerialMaster(ctx.mbRTU, fake.masterEnd(), options)) {
        m_error = QStringLiteral("the master cannot open %1").arg(fake.masterEnd());
        return false;
    }
    return true;
}

void SerialRig::goOnline()
{
    ctx.session.Online = 1;
    ctx.session.MBRTUMode = true;
    // writable() also marks an empty session as shown from the controller, so a later save writes
    // this state.
    rigwell::testing::writable(ctx).NetID = fake.controller.unitId();
    ctx.session.CommunicationMode = state::kModeOnlineCom;
}

QString SerialRig::errorString() const
{
    return m_error;
}

} // namespace rigwell::testing
