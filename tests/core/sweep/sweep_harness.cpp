#include "sweep_harness.h"

#include "support/writable_state.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <optional>

namespace rigwell::sweep {

namespace {

QStringList models(const RigSetup &setup)
{
    return setup.models.isEmpty() ? kModels : setup.models;
}

} // namespace

Rig::Rig(const RigSetup &setup)
{
    rig.ctx.language.ReCoverEnglishINI();
    rig.ctx.abort.setDefaultLimitMs(kWaitLimitMs);
    rig.session.ControllerType = setup.gateway ? state::kTypeGateway : state::kTypeSlotController;
    fake.controller.setUnitId(kStation);
    fake.controller.setVersions({166, 155});
    ok = fake.controller.setSlotModels(models(setup));
    // A watchdog block with something to clear: reset cause, CPU resets, time, events.
    for (const auto &[address, value] : {std::pair{316, 1}, {317, 3}, {318, 10}, {319, 5}})
        fake.controller.setReg(fake::ModbusArea::HoldingRegisters, address, quint16(value));
    QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
    rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
    link.cmdConnect_Click();
    ok = ok && link.wsk3500().waitConnected(3000) == link_ethernet::ExchangeResult::Replied
         && link.wsk502().waitConnected(3000) == link_ethernet::ExchangeResult::Replied;
    // The handshake that reads the controller out is skipped here: its end releases the Connect.
    emit link.handshake().finished(link_ethernet::HandshakeEnd::Released);
    rigwell::testing::controllerAnswered(rig.ctx);
    rig.setSlots(models(setup));
    rig.s.NetID = kStation;
    rig.s.IOLibVersionNum = 155;
    rig.s.ModbusLibVersionNum = 166;
    rig.s.ModbusLibVersion = QStringLiteral("v1.6.6");
    rig.s.ControllerName = setup.gateway ? QStringLiteral("Q-4988E") : QStringLiteral("Q-3431");
    rig.session.CommunicationMode = state::kModeOnlineEthernet;
    rig.tcp.setModbusPort(fake.settingsServer.port());
    rig.tcp.setReplyTimeoutMs(kModbusReplyTimeoutMs);
    rig.tcp.setConsoleConnected(true);
    rig.mapping.RebuildAddressMapping();
    ok = ok && rig.ctx.Modbus.IsLinkOpen();
}
Rig::~Rig()
{
    rig.ctx.Modbus.CloseLink();
    link.cmdDisconnect_Click();
}

bool Rig::readOut()
{
    auto &console = link.wsk3500();
    for (int slot : {2, 3}) {
        for (int ch = 0; ch < 8; ++ch) {
            if (!console.ask(1536 + 20 * slot + ch, QStringLiteral("19!getrangecode %1 %2").arg(slot).arg(ch)).accepted())
                return false;
        }
        if (!console.ask(528 + slot, QStringLiteral("19!GetAIOffset %1").arg(slot)).accepted())
            return false;
    }
    for (int ch = 0; ch < 3; ++ch) {
        if (!console.ask(1536 + 20 * 4 + ch, QStringLiteral("19!getrangecode 4 %1").arg(ch)).accepted())
            return false;
    }
    if (!console.ask(1312 + 1, QStringLiteral("19!get3550config 1")).accepted())
        return false;
    if (!console.ask(link_ethernet::console_code::kGetFilter, QStringLiteral("19!get_filter_n")).accepted())
        return false;
    for (int row = 0; row < state::kIpFilterRows; ++row) {
        if (!console.ask(link_ethernet::console_code::kGetIpFilterRow.code(row),
                         QStringLiteral("19!get_ipfilter %1").arg(row))
                 .accepted())
            return false;
    }
    watchdog.cmdWDT_Click();
    return !rig.s.WDTText.valueOr(QString()).isEmpty() && link.wsk502().ReadSystemSettings();
}


QString hex2(int code)
{
    return QStringLiteral("%1").arg(code & 0xFFFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hex2(const state::Value<state::Integer> &code)
{
    return code.known() ? hex2(*code.value()) : QString();
}

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::Refused: return "refused";
    case Fault::Cut: return "cut";
    case Fault::Silent: return "silent";
    case Fault::Wrong: return "wrong";
    case Fault::Paused: return "paused";
    case Fault::Twice: return "twice";
    case Fault::Late: return "late";
    }
    return "";
}

bool isFramingFault(Fault f)
{
    return f == Fault::Paused || f == Fault::Twice || f == Fault::Late;
}

bool pausedBeyondQuiet(const Request &q)
{
    return q.kind == Request::Kind::Console && q.position % 2 == 1;
}

int modbusMatchesBefore(const QList<fake::RequestLogEntry> &log, qsizetype n)
{
    const fake::RequestLogEntry &e = log[n];
    return int(std::count_if(log.begin(), log.begin() + n, [&](const fake::RequestLogEntry &p) {
        return p.function == e.function && e.address >= p.address
               && e.address < p.address + std::max<int>(p.quantity, 1);
    }));
}

QList<Request> recorded(Rig &r)
{
    QList<Request> out;
    for (const QString &command : r.fake.console.commandLog) {
        const QString word = fake::consoleCommandWord(command);
        const int before = int(std::count_if(out.begin(), out.end(), [&](const Request &q) {
            return q.kind == Request::Kind::Console && q.word == word;
        }));
        out << Request{Request::Kind::Console, word, 0, 0, 0, before, command, int(out.size())};
    }
    for (const QByteArray &frame : r.fake.console.frameLog) {
        const int key = fake::settingsFrameKey(frame);
        const int before = int(std::count_if(out.begin(), out.end(), [&](const Request &q) {
            return q.kind == Request::Kind::Frame && q.key == key;
        }));
        out << Request{Request::Kind::Frame, {}, key, 0, 0, before, QStringLiteral("frame %1").arg(key)};
    }
    for (const QByteArray &datagram : r.fake.console.aliasLog) {
        const QString code = fake::aliasDatagramCode(datagram);
        const int before = int(std::count_if(out.begin(), out.end(), [&](const Request &q) {
            return q.kind == Request::Kind::Alias && q.word == code;
        }));
        out << Request{Request::Kind::Alias, code, 0, 0, 0, before, QStringLiteral("alias %1").arg(code)};
    }
    const QList<fake::RequestLogEntry> log = r.fake.controller.requestLog();
    for (qsizetype n = 0; n < log.size(); ++n) {
        const fake::RequestLogEntry &e = log[n];
        const int before = modbusMatchesBefore(log, n);
        out << Request{Request::Kind::Modbus, {}, 0, e.function, e.address, before,
                       QStringLiteral("FC%1 @%2x%3").arg(e.function).arg(e.address).arg(e.quantity)};
    }
    return out;
}

namespace {

// A fault of a console reply, a settings frame or an alias answer, for `q` only. A cut keeps
// `cutBytes`; a wrong answer is the fake's own plausible one unless the caller sets its text.
fake::LinkFault streamFault(const Request &q, Fault f, int cutBytes)
{
    using fake::LinkFault;
    LinkFault fault;
    fault.remaining = 1;
    fault.skip = q.occurrence;
    switch (f) {
    case Fault::Refused: fault.action = LinkFault::Action::MinusOne; break;
    case Fault::Cut: fault.action = LinkFault::Action::Short; fault.bytes = cutBytes; break;
    case Fault::Silent: fault.action = LinkFault::Action::Silent; break;
    case Fault::Wrong: fault.action = LinkFault::Action::Answer; break;
    case Fault::Paused:
        fault.action = LinkFault::Action::Split;
        fault.cuts = {{1, kPauseInsideMs}, {-1, kPauseBeforeLastMs}};
        break;
    case Fault::Twice: fault.action = LinkFault::Action::Twice; fault.delayMs = kPauseBeforeLastMs; break;
    case Fault::Late: fault.action = LinkFault::Action::Delay; fault.delayMs = kWaitLimitMs + kLateByMs; break;
    }
    return fault;
}

} // namespace

fake::FaultRule modbusFaultRule(int function, int address, int occurrence, Fault f)
{
    fake::FaultRule rule;
    rule.function = function;
    rule.address = address;
    rule.remaining = 1;
    rule.skip = occurrence;
    switch (f) {
    case Fault::Refused: rule.action = fake::FaultRule::Action::Exception; rule.exceptionCode = 4; break;
    case Fault::Cut: rule.action = fake::FaultRule::Action::Cut; rule.cutBytes = 1; break;
    case Fault::Silent: rule.action = fake::FaultRule::Action::Silence; break;
    case Fault::Wrong: rule.action = fake::FaultRule::Action::Wrong; break;
    case Fault::Paused:
        // The master waits for the length its header gives, not for a quiet line; the pause
        // stays well inside the reply time-out.
        rule.action = fake::FaultRule::Action::Pause;
        rule.cutBytes = -1;
        rule.delayMs = kPauseInsideMs;
        break;
    case Fault::Twice: rule.action = fake::FaultRule::Action::Twice; rule.delayMs = kPauseBeforeLastMs; break;
    case Fault::Late:
        // Just after the time-out, while the next request waits for its slower reply: the late
        // frame comes first and must not be taken for that reply.
        rule.action = fake::FaultRule::Action::Delay;
        rule.delayMs = kModbusReplyTimeoutMs + kLateByMs / 5;
        break;
    }
    return rule;
}

bool disturb(Rig &r, const Request &q, Fault f, const QHash<QString, QString> &wrong)
{
    if (q.kind == Request::Kind::Console) {
        fake::LinkFault fault = streamFault(q, f, 1);
        if (f == Fault::Paused && pausedBeyondQuiet(q))
            fault.cuts = {{1, kPauseInsideMs}, {-1, kLongPauseBeforeLastMs}};
        if (f == Fault::Wrong) {
            if (!wrong.contains(q.word))
                return false;
            fault.text = wrong.value(q.word);
        }
        // A console writes its replies in turn: the rest of a paused reply comes before the
        // next one. A copy or a late reply comes after the next reply has gone out.
        if (f == Fault::Paused)
            r.fake.console.repliesInTurn = true;
        r.fake.console.addConsoleFault(q.word, fault);
        return true;
    }
    if (q.kind == Request::Kind::Frame) {
        fake::LinkFault fault = streamFault(q, f, 8);
        // A frame is taken by the length its header gives, not by a quiet line: its pause stays
        // well inside the link's settle time.
        if (f == Fault::Paused)
            fault.cuts = {{1, kPauseInsideMs}, {-1, kFramePauseBeforeLastMs}};
        r.fake.console.addFrameFault(q.key, fault);
        return true;
    }
    if (q.kind == Request::Kind::Alias) {
        // The alias service has no refusal; a datagram comes whole or not at all (no inside to
        // pause in), so a cut one is the controller's own, its marker lost.
        if (f == Fault::Refused || f == Fault::Paused)
            return false;
        r.fake.console.addAliasFault(q.word, streamFault(q, f, 8));
        return true;
    }
    if (f == Fault::Late)
        r.fake.controller.setReplyDelayMs(kLateByMs / 2);
    r.fake.controller.addFault(modbusFaultRule(q.function, q.address, q.occurrence, f));
    return true;
}

QStringList heldDifferences(CoreContext &ctx, const QList<Held> &held, const QString &file)
{
    QStringList out;
    // A value a lost read left unknown holds nothing (blank): no wrong value, and the save below
    // must refuse it by name.
    const bool lost = !ctx.state.lostNames().isEmpty();
    for (const Held &h : held) {
        if (h.stored != h.controller && !(lost && h.stored.isEmpty()))
            out << QStringLiteral("%1: stored %2, controller %3").arg(h.name, h.stored, h.controller);
    }
    files::SettingsFileWriter writer(ctx);
    if (!writer.saveSettings(file)) {
        // A state holding values a lost read left unknown is refused, naming those it would write.
        const QStringList unknown = ctx.state.lostNames();
        const QString error = writer.lastError();
        const bool named = error.contains(QStringLiteral("Not known: "))
                           && std::any_of(unknown.cbegin(), unknown.cend(),
                                          [&](const QString &name) { return error.contains(name); });
        if (unknown.isEmpty() || !named)
            out << QStringLiteral("the settings file was not saved: %1").arg(error);
        return out;
    }
    const QSettings saved(file, QSettings::IniFormat);
    for (const Held &h : held) {
        if (h.key.isEmpty())
            continue;
        const QString value = saved.value(h.section + u'/' + h.key).toString();
        // The file writes range codes with two digits, as the comparison does.
        if (value.compare(h.controller, Qt::CaseInsensitive) != 0)
            out << QStringLiteral("file %1/%2: %3, controller %4").arg(h.section, h.key, value, h.controller);
    }
    return out;
}

QStringList falseClaims(const QString &line, const QList<Held> &held)
{
    static const QRegularExpression claim(QStringLiteral("([^:;!]+): the controller holds ([^,;]+), not"));
    QStringList out;
    for (auto it = claim.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).trimmed();
        for (const Held &h : held) {
            if (!h.said.isEmpty() && name.endsWith(h.said) && m.captured(2).trimmed() != h.controller)
                out << QStringLiteral("\"%1\" says %2, the controller holds %3").arg(h.said, m.captured(2), h.controller);
        }
    }
    return out;
}

bool namesWhatFailed(const QString &line)
{
    static const QRegularExpression named(QStringLiteral(
        "not read|could not be read|other than the ones read back|the controller holds|not taken|refused|no reply|no result|not valid|cut|not sent|did not|"
        "not confirmed|fail|not frozen|unknown|error|differ|stopped"));
    return line.contains(named);
}

bool fellSilent(const QString &line)
{
    return line.contains(QLatin1String("; not sent: "));
}

QStringList differences(Rig &r, const Flow &flow, const QString &file)
{
    return heldDifferences(r.rig.ctx, flow.held(r), file);
}

Outcome runOnce(const Flow &flow, const std::function<bool(Rig &)> &prepare, QList<Request> *record,
                const QString &file)
{
    Rig r(flow.setup);
    r.rig.ctx.abort.setDefaultLimitMs(kRigStartLimitMs);
    if (!r.ok || !(flow.readOut ? flow.readOut(r) : r.readOut()))
        return {false, 0, QStringLiteral("the rig did not start"), {QStringLiteral("no rig")}, {}};
    r.rig.ctx.abort.setDefaultLimitMs(kWaitLimitMs);
    flow.arrange(r);
    r.fake.console.commandLog.clear();
    r.fake.console.frameLog.clear();
    r.fake.console.aliasLog.clear();
    r.fake.controller.clearRequestLog();
    if (prepare && !prepare(r))
        return {true, -1, {}, {}, {}};
    r.rig.ctx.status.setText(QString());
    QElapsedTimer timer;
    timer.start();
    Outcome out;
    out.ok = flow.run(r);
    out.ms = timer.elapsed();
    out.status = flow.said ? flow.said(r) : r.rig.ctx.status.text();
    r.fake.console.clearFaults();
    r.fake.controller.clearFaults();
    if (record)
        *record = recorded(r);
    const QList<Held> held = flow.held(r);
    for (const Held &h : held)
        out.controller << h.name + u'=' + h.controller;
    out.falseClaims = falseClaims(out.status, held);
    out.differences = differences(r, flow, file);
    return out;
}

SilentRun runWithSilentConsole(const Flow &flow, const QStringList &words, const QString &windowFlow)
{
    Rig r(flow.setup);
    r.rig.ctx.abort.setDefaultLimitMs(kRigStartLimitMs);
    if (!r.ok || !(flow.readOut ? flow.readOut(r) : r.readOut()))
        return {-1, false, QStringLiteral("the rig did not start")};
    r.rig.ctx.abort.setDefaultLimitMs(kWaitLimitMs);
    flow.arrange(r);
    r.fake.console.commandLog.clear();
    for (const QString &word : words)
        r.fake.console.addConsoleFault(word, fake::LinkFault{fake::LinkFault::Action::Silent});
    r.rig.ctx.status.setText(QString());
    SilentRun out;
    {
        std::optional<app::BusyFlows::Hold> window;
        if (!windowFlow.isEmpty())
            window.emplace(r.rig.ctx.busy.hold(windowFlow));
        out.ok = flow.run(r);
    }
    out.status = r.rig.ctx.status.text();
    for (const QString &command : r.fake.console.commandLog)
        out.unanswered += words.contains(fake::consoleCommandWord(command)) ? 1 : 0;
    return out;
}

void expectTwoLimitsAfterSilence(const QList<Flow> &flows, const QList<SilentCase> &cases)
{
    for (const SilentCase &c : cases) {
        SCOPED_TRACE(c.flow);
        const auto flow = std::find_if(flows.begin(), flows.end(), [&](const Flow &f) { return QLatin1String(f.name) == QLatin1String(c.flow); });
        ASSERT_NE(flow, flows.end());
        const SilentRun run = runWithSilentConsole(*flow, c.words, c.windowFlow);
        EXPECT_EQ(run.unanswered, 2) << run.status.toStdString();
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(fellSilent(run.status)) << run.status.toStdString();
    }
}

void sweepFlowShard(const Flow &flow, int shard, int shards)
{
    SCOPED_TRACE(flow.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sweep.ini"));

    QList<Request> requests;
    const Outcome clean = runOnce(flow, {}, &requests, file);
    ASSERT_TRUE(clean.ok) << clean.status.toStdString();
    ASSERT_TRUE(clean.differences.isEmpty()) << clean.differences.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(requests.isEmpty());

    int runs = 0;
    int framingRuns = 0;
    qint64 valueMs = 0;
    qint64 framingMs = 0;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype n = shard; n < requests.size(); n += shards) {
        const Request &q = requests[n];
        for (Fault f : {Fault::Refused, Fault::Cut, Fault::Silent, Fault::Wrong, Fault::Paused, Fault::Twice,
                        Fault::Late}) {
            // How a reply is framed does not depend on which channel it answers: the faults in
            // time take each request's first occurrence, and the run's last request, whose tail
            // can only come after the flow.
            if (isFramingFault(f) && q.occurrence > 0 && n != requests.size() - 1)
                continue;
            const std::string label = q.text.toStdString() + " #" + std::to_string(q.occurrence) + " " + faultName(f);
            SCOPED_TRACE(label);
            const qint64 startedMs = timer.elapsed();
            const Outcome o = runOnce(
                flow, [&](Rig &r) { return disturb(r, q, f, flow.wrong); }, nullptr, file);
            (isFramingFault(f) ? framingMs : valueMs) += timer.elapsed() - startedMs;
            if (o.ms >= 0 && isFramingFault(f))
                ++framingRuns;
            if (o.ms < 0)
                continue;
            ++runs;
            EXPECT_LT(o.ms, kRunLimitMs);
            EXPECT_TRUE(o.differences.isEmpty())
                << (o.ok ? "reported ok: " : "after failure: ") << o.status.toStdString() << "\n"
                << o.differences.join(QLatin1Char('\n')).toStdString();
            // "ok" means the controller took the request, as it did in the clean run.
            if (o.ok)
                EXPECT_EQ(o.controller, clean.controller) << o.status.toStdString();
            if (!o.ok) {
                // Says what failed: more than a bare marker, naming what was not confirmed.
                EXPECT_GT(o.status.trimmed().size(), 20) << o.status.toStdString();
                EXPECT_TRUE(namesWhatFailed(o.status)) << o.status.toStdString();
            }
            // A line names only values the controller reported: a value read before, or one a
            // lost read left, is never given as the controller's (a wrong answer is reported).
            if (f != Fault::Wrong)
                EXPECT_TRUE(o.falseClaims.isEmpty()) << o.falseClaims.join(QLatin1Char('\n')).toStdString();
            // A reply paused inside is still the whole reply: the run is the clean run. One whose
            // last byte comes after the two quiet times is found only with the next reply: when
            // none follows, or only a set's, the run may fail (and says so), never store it.
            if (f == Fault::Paused && !pausedBeyondQuiet(q))
                EXPECT_TRUE(o.ok) << "a paused reply failed the run: " << o.status.toStdString();
        }
    }
    std::cout << flow.name << " part " << shard + 1 << " of " << shards << ": " << requests.size() << " requests, " << runs << " disturbed runs ("
              << framingRuns << " moved in time), " << valueMs << " ms with the value faults, " << framingMs
              << " ms with the faults in time\n";
}

void sweepFlow(const Flow &flow)
{
    sweepFlowShard(flow, 0, 1);
}

config::SetAllPage analogPage(int rows, bool aoBoxes)
{
    config::SetAllPage page;
    for (int row = 0; row < rows; ++row) {
        page.rangeShown[std::size_t(row)] = true;
        page.offsetShown[std::size_t(row)] = true;
        page.offsetText[std::size_t(row)] = QString::number(row + 11);
        page.aoPowerOnText[std::size_t(row)] = QString::number(100 + row);
        page.aoSafeText[std::size_t(row)] = QString::number(200 + row);
    }
    page.aoPowerOnShown = aoBoxes;
    return page;
}

std::string testName(const Flow &flow)
{
    QString name = QString::fromLatin1(flow.name);
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return name.toStdString();
}

} // namespace rigwell::sweep
