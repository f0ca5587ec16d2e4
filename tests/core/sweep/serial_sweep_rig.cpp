/*
 * Sweeps serial flows against a fake Modbus controller, injecting one fault into one recorded
 * request per run and checking how each flow copes. SerialSweepRig starts a fake link and
 * controller, brings it online and fills session state as a finished read-out would; its read
 * helpers wrap mailbox queries and report whether every query ended Done. runSerialOnce builds a
 * fresh rig for each run, prepares it, runs the flow and gathers status, held values, false claims
 * and differences. sweepSerialFlow first runs the flow cleanly to record its requests, then
 * replays it with each fault on each request in its part.
 */
#include "serial_sweep_rig.h"

#include "core/link_serial/mailbox_codes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>

namespace rigwell::sweep::serial {

// The holding registers are seeded before goOnline, and the rig.s fields are set afterwards. ok
// records only the result of serial.start, so callers must check it before using the rig.
SerialSweepRig::SerialSweepRig(const SerialSetup &setup)
{
    rig.ctx.abort.setDefaultLimitMs(kSerialWaitLimitMs);
    rig.serial.setWatchdog(&results);
    rig.session.ControllerType = state::kTypeSlotController;
    ok = serial.start({.models = setup.models,
                       .units = {quint8(kStation)},
                       .versions = fake::FakeVersions{166, 162},
                       .timeoutMs = kSerialReplyTimeoutMs});
    mailbox.setTimings({kMailboxDeadlineMs, kMailboxDeadlineMs, kMailboxDeadlineMs, kMailboxPauseMs});
    // A watchdog block with something to clear: reset cause, CPU resets, time, events.
    for (const auto &[address, value] : {std::pair{316, 1}, {317, 3}, {318, 10}, {319, 5}})
        controller.setReg(fake::ModbusArea::HoldingRegisters, address, quint16(value));
    serial.goOnline();
    // As the read-out leaves it: the controller's slots and library versions.
    rig.setSlots(setup.models);
    rig.s.IOLibVersionNum = 162;
    rig.s.ModbusLibVersionNum = 166;
    rig.s.ControllerName = QStringLiteral("qN-3411-MRTU");
}

SerialSweepRig::~SerialSweepRig()
{
    serial.stop();
}

// Queries one range code per channel, then the AI offsets, stopping at the first query that does
// not end Done. The pending id for each channel is kRangeCodeBase + kRangeCodesPerSlot * slot +
// ch, so slot 2, channel 3 gives base + 2 * kRangeCodesPerSlot + 3.
bool SerialSweepRig::readRanges(int slot, int channels)
{
    using namespace link_serial;
    for (int ch = 0; ch < channels; ++ch) {
        if (mailbox.query(pending::kRangeCodeBase + pending::kRangeCodesPerSlot * slot + ch, command::kRangeCode,
                          {slot, ch}, kStation, 1)
            != MailboxEnd::Done)
            return false;
    }
    return mailbox.query(pending::kAiOffsetsBase + slot, command::kAiOffsets, {slot}, kStation, 20) == MailboxEnd::Done;
}

bool SerialSweepRig::readSplit(int slot)
{
    using namespace link_serial;
    return mailbox.query(command::kDiDoSplit, command::kDiDoSplit, {slot}, kStation, 1) == MailboxEnd::Done;
}

// Always queries exactly eight channels, and passes command as both the pending id and the command
// code.
bool SerialSweepRig::readCounters(int slot, int command)
{
    for (int ch = 0; ch < 8; ++ch) {
        if (mailbox.query(command, command, {slot, ch}, kStation, 5) != link_serial::MailboxEnd::Done)
            return false;
    }
    return true;
}

bool SerialSweepRig::readDiCounters(int slot)
{
    using namespace link_serial;
    return mailbox.query(pending::kDiCountersBase + slot, command::kDiCounters, {slot}, kStation, 32)
           == MailboxEnd::Done;
}

// The enables query runs only if the modes query ended Done, because && short-circuits.
bool SerialSweepRig::readAxes(int slot)
{
    using namespace link_serial;
    return mailbox.query(command::kAxisModes, command::kAxisModes, {slot}, kStation, 3) == MailboxEnd::Done
           && mailbox.query(command::kAxisEnables, command::kAxisEnables, {slot}, kStation, 3) == MailboxEnd::Done;
}

bool SerialSweepRig::readComPorts()
{
    return comPorts.ReadCOMPortMBRTU(kStation);
}

// Success is judged by whether WDTText now holds non-empty text, not by anything the click
// returns.
bool SerialSweepRig::readWatchdog()
{
    watchdog.cmdWDT_Click();
    return !rig.s.WDTText.valueOr(QString()).isEmpty();
}

// The result is whether the link is still open after the mapping rebuild, not a result from the
// rebuild itself.
bool SerialSweepRig::rebuild()
{
    rig.mapping.RebuildAddressMapping();
    return rig.ctx.mbRTU.IsLinkOpen();
}

// Turns the fake controller's request log into one SerialRequest per entry. The count from
// modbusMatchesBefore later becomes the occurrence that disturbSerial targets.
QList<SerialRequest> recordedSerial(const SerialSweepRig &r)
{
    QList<SerialRequest> out;
    const QList<fake::RequestLogEntry> log = r.controller.requestLog();
    int lastCommand = -1;
    for (qsizetype n = 0; n < log.size(); ++n) {
        const fake::RequestLogEntry &e = log[n];
        const int before = modbusMatchesBefore(log, n);
        // A mailbox block names its command.
        const QString command = e.function == 16 && e.address == 1000 && e.values.size() > 2
                                    ? QStringLiteral(" command %1").arg(e.values[2])
                                    : QString();
        // A command write counts as a query only when the very next log entry is an FC3 read at
        // address 1100.
        const bool query = !command.isEmpty() && n + 1 < log.size() && log[n + 1].function == 3
                           && log[n + 1].address == 1100;
        // An FC3 read at 1100 is tied to the latest command seen before it, or gets -1 if no
        // command has appeared yet.
        const int answerOf = e.function == 3 && e.address == 1100 ? lastCommand : -1;
        const int block = command.isEmpty() ? -1 : e.values[2];
        if (!command.isEmpty())
            lastCommand = e.values[2];
        // For example, function 3 at address 1100 with quantity 4 and no command gives the text
        // "FC3 @1100x4".
        out << SerialRequest{e.function, e.address, before,
                             QStringLiteral("FC%1 @%2x%3%4").arg(e.function).arg(e.address).arg(e.quantity).arg(command),
                             query, answerOf, block};
    }
    return out;
}

// Attaches a fault that hits the request with the same function and address, at the recorded
// occurrence.
void disturbSerial(SerialSweepRig &r, const SerialRequest &q, Fault f)
{
    r.controller.addFault(modbusFaultRule(q.function, q.address, q.occurrence, f));
}

namespace {

QStringList serialDifferences(SerialSweepRig &r, const SerialFlow &flow, const QString &file)
{
    return heldDifferences(r.rig.ctx, flow.held(r), file);
}

// Every call builds a new rig, so no earlier run's faults or logs can leak into this one. A rig
// that fails to start or read out yields a fixed failed Outcome.
Outcome runSerialOnce(const SerialFlow &flow, const std::function<void(SerialSweepRig &)> &prepare,
                      QList<SerialRequest> *record, const QString &file)
{
    SerialSweepRig r(flow.setup);
    if (!r.ok || !flow.readOut(r) || !r.rebuild())
        return {false, 0, QStringLiteral("the rig did not start"), {QStringLiteral("no rig")}, {}};
    flow.arrange(r);
    // The logs are cleared after arrange, so recorded requests and occurrence counts cover only
    // the run itself. prepare comes after the clearing so that its fault applies to the run.
    r.controller.clearRequestLog();
    r.serial.fake.mailbox.clearLog();
    if (prepare)
        prepare(r);
    r.rig.ctx.status.setText(QString());
    QElapsedTimer timer;
    timer.start();
    Outcome out;
    out.ok = flow.run(r);
    out.ms = timer.elapsed();
    // Uses the flow's own said reader when it has one, otherwise the shared status text.
    out.status = flow.said ? flow.said(r) : r.rig.ctx.status.text();
    r.controller.clearFaults();
    if (record)
        *record = recordedSerial(r);
    const QList<Held> held = flow.held(r);
    for (const Held &h : held)
        out.controller << h.name + u'=' + h.controller;
    out.falseClaims = falseClaims(out.status, held);
    out.differences = serialDifferences(r, flow, file);
    return out;
}

} // namespace

// For each case, finds the flow by name and adds a fault rule whose only set field is skip =
// c.served. The run must then fail, leave exactly two unanswered requests in the log, and give a
// status that fellSilent accepts.
void expectTwoLimitsAfterSilentLine(const QList<SerialFlow> &flows, const QList<SilentLineCase> &cases)
{
    for (const SilentLineCase &c : cases) {
        SCOPED_TRACE(c.flow);
        const auto flow = std::find_if(flows.begin(), flows.end(), [&](const SerialFlow &f) { return f.name == c.flow; });
        ASSERT_NE(flow, flows.end());
        SerialSweepRig r(flow->setup);
        ASSERT_TRUE(r.ok && flow->readOut(r) && r.rebuild());
        flow->arrange(r);
        r.controller.clearRequestLog();
        fake::FaultRule silence;
        silence.skip = c.served;
        r.controller.addFault(silence);
        r.rig.ctx.status.setText(QString());
        EXPECT_FALSE(flow->run(r));
        const QString status = r.rig.ctx.status.text();
        const QList<fake::RequestLogEntry> log = r.controller.requestLog();
        const auto unanswered = std::count_if(log.begin(), log.end(), [](const fake::RequestLogEntry &e) { return !e.answered; });
        EXPECT_EQ(unanswered, 2) << status.toStdString();
        EXPECT_TRUE(fellSilent(status)) << status.toStdString();
    }
}

void sweepSerialFlow(const SerialFlow &flow)
{
    SCOPED_TRACE(flow.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sweep.ini"));

    QElapsedTimer wall;
    wall.start();
    QList<SerialRequest> requests;
    // The clean run must succeed, show no differences and record at least one request, because
    // every disturbed run is compared against it.
    const Outcome clean = runSerialOnce(flow, {}, &requests, file);
    ASSERT_TRUE(clean.ok) << clean.status.toStdString();
    ASSERT_TRUE(clean.differences.isEmpty()) << clean.differences.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(requests.isEmpty());

    int runs = 0, failed = 0;
    // Visits every parts-th request, starting at part; for example, part 1 of 3 visits requests 1,
    // 4, 7 and so on.
    for (qsizetype n = flow.part; n < requests.size(); n += flow.parts) {
        const SerialRequest &q = requests[n];
        for (Fault f : {Fault::Refused, Fault::Cut, Fault::Silent, Fault::Wrong}) {
            const std::string label = q.text.toStdString() + " #" + std::to_string(q.occurrence) + " " + faultName(f);
            SCOPED_TRACE(label);
            // Wrong is skipped for query writes and for blocks listed in unconfirmableBlocks.
            if (f == Fault::Wrong && (q.query || flow.unconfirmableBlocks.contains(q.block)))
                continue;
            // When wrongAnswers is non-empty, Wrong is applied to an answer read only if that
            // read's command is in the list.
            if (f == Fault::Wrong && q.answerOf >= 0 && !flow.wrongAnswers.isEmpty()
                && !flow.wrongAnswers.contains(q.answerOf))
                continue;
            const Outcome o = runSerialOnce(flow, [&](SerialSweepRig &r) { disturbSerial(r, q, f); }, nullptr, file);
            ++runs;
            failed += o.ok ? 0 : 1;
            EXPECT_LT(o.ms, kRunLimitMs);
            EXPECT_TRUE(o.differences.isEmpty())
                << (o.ok ? "reported ok: " : "after failure: ") << o.status.toStdString() << "\n"
                << o.differences.join(QLatin1Char('\n')).toStdString();
            // A run that reports success must leave the same controller values as the clean run. A
            // failure must give a trimmed status longer than 20 characters that namesWhatFailed
            // accepts.
            if (o.ok) {
                EXPECT_EQ(o.controller, clean.controller) << o.status.toStdString();
            } else {
                EXPECT_GT(o.status.trimmed().size(), 20) << o.status.toStdString();
                EXPECT_TRUE(namesWhatFailed(o.status)) << o.status.toStdString();
            }
            // False claims are checked for every fault except Wrong.
            if (f != Fault::Wrong)
                EXPECT_TRUE(o.falseClaims.isEmpty()) << o.falseClaims.join(QLatin1Char('\n')).toStdString();
        }
    }
    std::cout << flow.name << ": " << requests.size() << " requests, " << runs << " disturbed runs (" << failed << " reported a failure), "
              << wall.elapsed() << " ms\n";
}

// Makes one copy of the flow per part, with a suffix such as ", part 1 of 3" and the part and
// parts values that the sweep stride uses.
QList<SerialFlow> inParts(const SerialFlow &flow, int parts)
{
    QList<SerialFlow> out;
    for (int part = 0; part < parts; ++part) {
        SerialFlow row = flow;
        row.name += ", part " + std::to_string(part + 1) + " of " + std::to_string(parts);
        row.part = part;
        row.parts = parts;
        out << row;
    }
    return out;
}

// Strips every character that is not an ASCII letter or digit, so "AI ranges, part 1 of 2" becomes
// "AIrangespart1of2".
std::string serialTestName(const SerialFlow &flow)
{
    QString name = QString::fromStdString(flow.name);
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return name.toStdString();
}

} // namespace rigwell::sweep::serial
