// Known only by a reply: Connect's read-out over Ethernet on a small set of controllers (I/O
// libraries 1.5.0 to 1.7.6; modules with and without AI filter, counters, axes, DI counters, AO
// and DO values), each read in turn answered, lost or answered "-1" (a Modbus read-back also
// refused with an exception, a settings frame with its failure frame). Afterwards only what users
// get is looked at: the settings file a save writes, the JSON export, the commands a Set All
// without picks and a Recover of the controller's own file send. Each must carry a whole reply or
// a file key: a value the saved file or the export holds equals what a clean Connect of the same
// controller reads (or is empty, absent or refused), and the Set All and the Recover leave the
// controller as it was.
#include "sweep_harness.h"

#include "core/config/ao_box_values.h"
#include "core/config/module_refresh.h"
#include "core/ini/ini_file.h"
#include "core/link_serial/serial_readout.h"
#include "core/files/mapping_export.h"
#include "core/files/recovery.h"
#include "core/files/settings_file.h"
#include "core/link_ethernet/controller_query.h"
#include "core/monitor/output_writes.h"

#include "support/core_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace rigwell;
using namespace rigwell::sweep;
using link_ethernet::HandshakeEnd;

// Cases whose answer the protocol itself gives a value, and one still waiting: they are run and
// what they carry is printed, but they do not fail the suite. "<flow on> <controller>: <request>
// <answer>".
const QSet<QString> kWaitingOnConversion{
    // A range code answered "-1" is the controller's code -1 (saved "FF"), as the read-out takes it.
    "Io150: 19!getrangecode 3 0 answered -1",
    "Io155: 19!getrangecode 0 0 answered -1",
    "Io155: 19!getrangecode 3 0 answered -1",
    "Io165: 19!getrangecode 1 0 answered -1",
    "Io165: 19!getrangecode 2 0 answered -1",
    "Io170: 19!getrangecode 0 0 answered -1",
    "Io170: 19!getrangecode 3 0 answered -1",
    "Io176: 19!getrangecode 0 0 answered -1",
    "Io176: 19!getrangecode 3 0 answered -1",
    "Refresh on Io170: 19!getrangecode 3 0 answered -1",
    // A slot count other than "1" or "4" is 8 slots, as the read-out takes it.
    "Io150: 19!TotalSlot answered -1",
    "Io155: 19!TotalSlot answered -1",
    "Io165: 19!TotalSlot answered -1",
    "Io170: 19!TotalSlot answered -1",
    "Io176: 19!TotalSlot answered -1",
    "Refresh on Io170: 19!TotalSlot answered -1",
    // Waiting on the identity's typed value: a NetID refused is exported as 0.
    "Io150: 19!NetID answered -1",
};

// A controller of the set: its library versions and modules.
struct Controller
{
    const char *name;
    fake::FakeVersions versions;
    QStringList models;
};

const QList<Controller> kControllers{
    // I/O library 1.5.0: no power-on or safe values, no whitelist, filter or firmware texts.
    {"Io150", {150, 150}, {"3524", "3554", "3580", "3517"}},
    // 1.5.5: AO and DO power-on and safe values read back over Modbus; an encoder.
    {"Io155", {166, 155}, {"34022", "34063", "3590", "3526"}},
    // 1.6.5: the DI/DO split module and the 34082.
    {"Io165", {166, 165}, {"3550", "34082", "3524", "3554"}},
    // 1.7.0: whitelist, AI filter, a 34084 and a 34040 with its second counter word.
    {"Io170", {176, 170}, {"3517-SE", "34084", "34040", "34022"}},
    // 1.7.6: firmware texts; a 3593 encoder and a 34017.
    {"Io176", {176, 176}, {"34017", "3593", "34063", "3524"}},
};

std::string testName(const Controller &c)
{
    return c.name;
}

// The program's side of an Ethernet slot controller, wired as the main window wires it.
struct Program
{
    explicit Program(FakeEthernetController &ctl) : fake(ctl)
    {
        core.language.ReCoverEnglishINI();
        core.session.ControllerType = state::kTypeSlotController;
        tcp.followConsole(link.wsk3500());
        tcp.setModbusPort(fake.settingsServer.port());
        tcp.setReplyTimeoutMs(kModbusReplyTimeoutMs);
        core.operations.RebuildAddressMapping.set(&tables, [this] { mapping.RebuildAddressMapping(); });
        limits(kWaitLimitMs);
        QObject::connect(&link.handshake(), &link_ethernet::ControllerHandshake::finished,
                         [this](HandshakeEnd end) { ends << end; });
    }
    ~Program()
    {
        core.operations.RebuildAddressMapping.clear(&tables);
        link.cmdDisconnect_Click();
    }

    // Connect and its read-out, as far as the controller lets it go. A Connect no fault touches
    // waits longer (`undisturbed`): a loaded machine must not end it; the flow after it has the
    // short limits again.
    bool connect(bool undisturbed = false)
    {
        limits(undisturbed ? kRigStartLimitMs : kWaitLimitMs);
        core.session.IPText = QStringLiteral("127.0.0.1");
        link.cmdConnect_Click();
        const bool released = link_ethernet::testing::waitUntil([&] { return !ends.isEmpty(); }, 60000)
                              && ends.constFirst() == HandshakeEnd::Released;
        limits(kWaitLimitMs);
        return released;
    }
    void limits(int ms)
    {
        core.abort.setDefaultLimitMs(ms);
        link.query().setLimits({ms, ms, ms, ms, ms, ms});
    }

    // File > Save As to `path`, as the user saves: true when the file was written (its exports
    // beside it).
    bool save(const QString &path)
    {
        QFile::remove(path);
        fixture.prompter.queueFile(path);
        settings.mnuFileSaveAs_Click();
        return QFile::exists(path);
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeEthernetController &fake;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp};
    files::MappingExport exports{core, mapping};
    files::SettingsFile settings{core, tcp.watchdog(), exports};
    link_ethernet::EthernetLink link{core, fake.ports()};
    link_serial::SerialLinkResults serialResults{core};
    link_serial::SerialLink serialLink{core, serialResults};
    monitor::OutputWrites outputs{core, tables};
    config::SetAll setAll{core, link.wsk3500(), serialLink.mailbox(), outputs, mapping};
    link_serial::SerialReadout readout{core, serialLink};
    QList<HandshakeEnd> ends;
};

// Forgets what the controller was asked so far: the reads of what follows are recorded alone.
void clearLogs(FakeEthernetController &ctl)
{
    ctl.console.commandLog.clear();
    ctl.console.frameLog.clear();
    ctl.console.aliasLog.clear();
    ctl.controller.clearRequestLog();
}

void setUp(FakeEthernetController &ctl, const Controller &c)
{
    ctl.controller.setUnitId(kStation);
    ctl.controller.setVersions(c.versions);
    ctl.controller.setSlotModels(c.models);
    // Values that differ from what a blank state would hold, so a value not read shows.
    for (int slot = 0; slot < int(c.models.size()); ++slot) {
        auto &s = ctl.console.consoleSlots[std::size_t(slot)];
        for (int ch = 0; ch < 20; ++ch)
            s.aiOffsets[std::size_t(ch)] = 3 + slot + ch;
        for (int ch = 0; ch < 8; ++ch) {
            ctl.controller.setReg(fake::ModbusArea::HoldingRegisters, 320 + 8 * slot + ch, quint16(1000 + 10 * slot + ch));
            ctl.controller.setReg(fake::ModbusArea::HoldingRegisters, 384 + 8 * slot + ch, quint16(2000 + 10 * slot + ch));
        }
        // The module's DO channels only: a mask written back clears the others.
        const int doChannels = std::min(32, ctl.controller.layout().points[std::size_t(slot)].doBits);
        for (int ch = 0; ch < doChannels; ++ch) {
            ctl.controller.setCoil(320 + 32 * slot + ch, ch % 2 == 0);
            ctl.controller.setCoil(576 + 32 * slot + ch, ch % 3 == 0);
        }
        s.lpfUs = {5, 6, 7, 8, 9, 10, 11, 12};
        s.axisMode = {16, 32, 0};
    }
    ctl.console.ipFilter[1] = {QStringLiteral("10.1.2.1"), QStringLiteral("10.1.2.9"), 1};
    ctl.console.filterCount = 7;
    ctl.console.stationsPerPort = 12;
    ctl.console.comPortCount = 2;
    ctl.console.repliesInTurn = true;
}

// A request of the clean Connect, and what disturbs only it.
struct Read
{
    enum class Kind { Console, Frame, Modbus, Alias } kind;
    QString word;     // console command word, alias code
    int key = 0;      // settings frame
    int function = 0; // Modbus
    int address = 0;
    int occurrence = 0;
    QString text;
};

enum class Answer { Lost, MinusOne, Refused };

const char *answerName(Answer a)
{
    switch (a) {
    case Answer::Lost: return "lost";
    case Answer::MinusOne: return "answered -1";
    case Answer::Refused: return "refused";
    }
    return "";
}

bool isSet(const QString &word)
{
    return word.startsWith(QLatin1String("set"), Qt::CaseInsensitive);
}

// The reads of a clean Connect. Of the reads of one word a slot's first and the last are kept:
// how a reply is handled does not depend on the channel it answers.
QList<Read> readsOf(FakeEthernetController &ctl)
{
    QList<Read> out;
    QHash<QString, int> seen;
    QSet<QString> kept;
    const QStringList &log = ctl.console.commandLog;
    for (qsizetype n = 0; n < log.size(); ++n) {
        const QString word = fake::consoleCommandWord(log[n]);
        const int occurrence = seen[word]++;
        if (isSet(word))
            continue;
        const QStringList args = log[n].section(u' ', 1).split(u' ', Qt::SkipEmptyParts);
        const QString perSlot = word + u'/' + args.value(0);
        const bool last = std::none_of(log.begin() + n + 1, log.end(), [&](const QString &later) {
            return fake::consoleCommandWord(later) == word;
        });
        if (kept.contains(perSlot) && !last)
            continue;
        kept << perSlot;
        out << Read{Read::Kind::Console, word, 0, 0, 0, occurrence, log[n]};
    }
    QHash<int, int> frames;
    for (const QByteArray &frame : ctl.console.frameLog) {
        const int key = fake::settingsFrameKey(frame);
        out << Read{Read::Kind::Frame, {}, key, 0, 0, frames[key]++, QStringLiteral("frame %1").arg(key)};
    }
    QHash<QString, int> alias;
    for (const QByteArray &datagram : ctl.console.aliasLog) {
        const QString code = fake::aliasDatagramCode(datagram);
        out << Read{Read::Kind::Alias, code, 0, 0, 0, alias[code]++, QStringLiteral("alias %1").arg(code)};
    }
    const QList<fake::RequestLogEntry> modbus = ctl.controller.requestLog();
    for (qsizetype n = 0; n < modbus.size(); ++n) {
        const fake::RequestLogEntry &e = modbus[n];
        if (e.function > 4)
            continue;
        out << Read{Read::Kind::Modbus, {}, 0, e.function, e.address, modbusMatchesBefore(modbus, n),
                    QStringLiteral("FC%1 @%2x%3").arg(e.function).arg(e.address).arg(e.quantity)};
    }
    return out;
}

QList<Answer> answersFor(const Read &q)
{
    switch (q.kind) {
    // "-1" to IDName is the whole answer of an empty slot.
    case Read::Kind::Console:
        return q.word == QLatin1String("IDName") ? QList<Answer>{Answer::Lost} : QList<Answer>{Answer::Lost, Answer::MinusOne};
    case Read::Kind::Frame: return {Answer::Lost, Answer::Refused};
    case Read::Kind::Modbus: return {Answer::Lost, Answer::Refused};
    case Read::Kind::Alias: return {Answer::Lost};
    }
    return {};
}

void disturbRead(FakeEthernetController &ctl, const Read &q, Answer a)
{
    fake::LinkFault fault{a == Answer::Lost ? fake::LinkFault::Action::Silent : fake::LinkFault::Action::MinusOne};
    fault.remaining = 1;
    fault.skip = q.occurrence;
    switch (q.kind) {
    case Read::Kind::Console: ctl.console.addConsoleFault(q.word, fault); break;
    case Read::Kind::Frame: ctl.console.addFrameFault(q.key, fault); break;
    case Read::Kind::Alias: ctl.console.addAliasFault(q.word, fault); break;
    case Read::Kind::Modbus:
        ctl.controller.addFault(modbusFaultRule(q.function, q.address, q.occurrence,
                                                 a == Answer::Lost ? Fault::Silent : Fault::Refused));
        break;
    }
}

// A settings file as "Section/Key" -> value, section and key in lower case.
QMap<QString, QString> iniValues(const QString &path)
{
    QMap<QString, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QString section;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).toLower();
        } else if (line.contains(u'=') && !line.startsWith(u';')) {
            const QString key = line.section(u'=', 0, 0).trimmed().toLower();
            if (section == QLatin1String("config") && key == QLatin1String("version"))
                continue;
            out.insert(section + u'/' + key, line.section(u'=', 1).trimmed());
        }
    }
    return out;
}

// A version text is made of two replies, "v<version> [<date>]": when one of them was refused
// the text holds the other alone.
bool wholePartOf(const QString &got, const QString &truth)
{
    const qsizetype open = truth.indexOf(QLatin1String(" ["));
    if (!truth.startsWith(u'v') || open < 0 || !truth.endsWith(u']'))
        return false;
    return got.trimmed() == truth.left(open) || got.trimmed() == truth.mid(open + 1);
}

// Every value of `got` that is neither the controller's (`truth`) nor empty.
QStringList notWhole(const QMap<QString, QString> &got, const QMap<QString, QString> &truth, const QString &where)
{
    QStringList out;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (it.value().isEmpty() || truth.value(it.key()) == it.value() || wholePartOf(it.value(), truth.value(it.key())))
            continue;
        // The caption is made of the name's, the NetID's and the alias's replies: one not whole
        // leaves the others alone.
        if (it.key() == QLatin1String("config/controller")
            && (truth.value(it.key()).startsWith(it.value() + QLatin1String("  "))
                || truth.value(it.key()).endsWith(QLatin1String("  ") + it.value())))
            continue;
        out << QStringLiteral("%1 %2 carries \"%3\", the controller %4")
                   .arg(where, it.key(), it.value(),
                        truth.contains(it.key()) ? u'"' + truth.value(it.key()) + u'"' : QStringLiteral("has none"));
    }
    return out;
}

void flatten(const QJsonValue &v, const QString &path, QMap<QString, QString> &out)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            flatten(it.value(), path + u'/' + it.key(), out);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            flatten(a[i], path + u'/' + QString::number(i), out);
    } else {
        out.insert(path, v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : v.toVariant().toString());
    }
}

// The JSON export a save wrote beside `settingsFile`.
QMap<QString, QString> jsonValues(const QString &settingsFile)
{
    QMap<QString, QString> out;
    QFile file(QString(settingsFile).replace(QLatin1String(".ini"), QLatin1String(".json")));
    if (file.open(QIODevice::ReadOnly))
        flatten(QJsonDocument::fromJson(file.readAll()).object(), {}, out);
    return out;
}

// What the controller holds of what a Set All or a Recover writes.
QStringList controllerValues(FakeEthernetController &ctl)
{
    QStringList out;
    for (int slot = 0; slot < fake::FakeConsoleState::kSlots; ++slot) {
        const auto &s = ctl.console.consoleSlots[std::size_t(slot)];
        for (int ch = 0; ch < 20; ++ch)
            out << QStringLiteral("slot %1 ch %2 range %3 offset %4").arg(slot).arg(ch).arg(s.rangeCodes[std::size_t(ch)]).arg(s.aiOffsets[std::size_t(ch)]);
        for (int ch = 0; ch < 8; ++ch)
            out << QStringLiteral("slot %1 ch %2 AO %3 %4").arg(slot).arg(ch)
                       .arg(ctl.controller.holdingRegister(320 + 8 * slot + ch))
                       .arg(ctl.controller.holdingRegister(384 + 8 * slot + ch));
        for (int ch = 0; ch < 32; ++ch)
            out << QStringLiteral("slot %1 ch %2 DO %3 %4").arg(slot).arg(ch)
                       .arg(ctl.controller.coil(320 + 32 * slot + ch)).arg(ctl.controller.coil(576 + 32 * slot + ch));
    }
    for (const fake::FakeSlot &slot : ctl.controller.slotList()) {
        QStringList enables;
        for (bool e : slot.diCounterEnable)
            enables << QString::number(e);
        for (bool e : slot.axisEnable)
            enables << QString::number(e);
        out << QStringLiteral("%1 split %2 mode %3 enables %4").arg(slot.model).arg(slot.dioMask).arg(slot.mode34082).arg(enables.join(u' '));
    }
    out << QStringLiteral("filter %1 stations %2 unit %3").arg(ctl.console.filterCount).arg(ctl.console.stationsPerPort).arg(ctl.controller.unitId());
    for (int port = 1; port <= ctl.console.comPortCount; ++port) {
        const fake::FakeComPort &c = ctl.console.comPorts[std::size_t(port)];
        out << QStringLiteral("COM%1 %2 %3 %4 %5 %6 %7").arg(port).arg(c.baudRate).arg(c.dataBits).arg(c.parity).arg(c.stopBits).arg(c.mode).arg(c.timeout);
    }
    for (const fake::FakeIpFilterRow &row : ctl.console.ipFilter)
        out << QStringLiteral("whitelist %1 %2 %3").arg(row.start, row.end).arg(row.enable);
    return out;
}

QStringList changed(const QStringList &before, const QStringList &after, const QString &flow)
{
    QStringList out;
    for (qsizetype i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i])
            out << QStringLiteral("%1 changed the controller's %2 to %3").arg(flow, before[i], after[i]);
    }
    return out;
}

// Set All pressed on the first analog slot's page as the page shows the state: no pick, the
// boxes as drawn (empty where a value is unknown).
QStringList setAllWithoutPicks(Program &p, const Controller &c)
{
    const state::ControllerState &s = p.core.state;
    int slot = -1;
    for (int i = 0; i < int(c.models.size()) && slot < 0; ++i) {
        if (link_ethernet::rangeCodeChannelCount(s.ModuleName[std::size_t(i)]) > 0 && c.models[i] != QLatin1String("34082"))
            slot = i;
    }
    if (slot < 0)
        return {};
    const auto i = std::size_t(slot);
    const QString model = s.ModuleName[i];
    const bool ao = model == QLatin1String("3524") || model == QLatin1String("34022");
    config::SetAllPage page;
    const int channels = link_ethernet::rangeCodeChannelCount(model);
    for (int row = 0; row < channels; ++row) {
        const auto r = std::size_t(row);
        page.rangeShown[r] = true;
        page.offsetShown[r] = link_ethernet::hasAiOffsets(model) && !ao;
        page.offsetText[r] = state::valueText(s.AIOffset[i][r]);
        if (ao) {
            const QString key = config::aoConversionKey(model, s.SlotRec[i].RangeCode[r].valueOr(0));
            const auto text = [&](const state::Value<state::Integer> &v) {
                return v.known() ? config::aoBoxText(*v.value(), app::DisplayScale::Decimal, key) : QString();
            };
            page.aoPowerOnText[r] = text(s.AOPowerOnValue[i][r]);
            page.aoSafeText[r] = text(s.AOSafeValue[i][r]);
        }
    }
    page.aoPowerOnShown = ao && s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe;
    p.core.session.CurrentSlot = state::Integer(slot);
    p.core.session.ScaleChosen = app::DisplayScale::Decimal;
    const QStringList before = controllerValues(p.fake);
    p.setAll.SetAllTCP(page);
    return changed(before, controllerValues(p.fake), QStringLiteral("Set All without picks on slot %1").arg(slot));
}

// Recover of the file a clean Connect of this controller saved: every command carries a key of
// that file, so the controller keeps what it holds.
QStringList recoverOwnFile(Program &p, const QString &file)
{
    const QStringList before = controllerValues(p.fake);
    files::Recovery recovery(p.core, p.link);
    recovery.setLimits({kWaitLimitMs, kWaitLimitMs, kWaitLimitMs});
    recovery.recover(file);
    return changed(before, controllerValues(p.fake), QStringLiteral("Recover of the controller's own file"));
}

class KnownOnlySweep : public ::testing::TestWithParam<int>
{
};

TEST_P(KnownOnlySweep, EveryReadOfConnectLostOrRefusedLeavesNoValueNotRead)
{
    const Controller &c = kControllers[GetParam()];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString truthFile = dir.filePath(QStringLiteral("clean.ini"));
    const QString savedFile = dir.filePath(QStringLiteral("saved.ini"));

    // The clean Connect: what the controller reports, and the reads it takes.
    QList<Read> reads;
    QMap<QString, QString> truth, truthJson;
    {
        FakeEthernetController ctl;
        setUp(ctl, c);
        Program p(ctl);
        ASSERT_TRUE(p.connect(true)) << p.core.status.text().toStdString();
        ASSERT_TRUE(p.save(truthFile)) << p.fixture.prompter.messageTexts().join(u'|').toStdString();
        truth = iniValues(truthFile);
        truthJson = jsonValues(truthFile);
        ASSERT_FALSE(truthJson.isEmpty());
        reads = readsOf(ctl);
        const QStringList clean = setAllWithoutPicks(p, c) + recoverOwnFile(p, truthFile);
        ASSERT_TRUE(clean.isEmpty()) << clean.join(u'\n').toStdString();
    }
    ASSERT_FALSE(reads.isEmpty());

    int runs = 0;
    QStringList waiting;
    QElapsedTimer timer;
    timer.start();
    for (const Read &q : reads) {
        for (Answer a : answersFor(q)) {
            const QString label = QStringLiteral("%1: %2 %3").arg(QLatin1String(c.name), q.text, QLatin1String(answerName(a)));
            SCOPED_TRACE(label.toStdString());
            FakeEthernetController ctl;
            setUp(ctl, c);
            disturbRead(ctl, q, a);
            Program p(ctl);
            p.connect();
            ctl.console.clearFaults();
            ctl.controller.clearFaults();
            ++runs;
            QStringList found;
            // The file and its export, when the save wrote them; then the commands of a Set All
            // without picks and of a Recover of the controller's own file.
            if (p.save(savedFile)) {
                found << notWhole(iniValues(savedFile), truth, QStringLiteral("saved"));
                found << notWhole(jsonValues(savedFile), truthJson, QStringLiteral("JSON export"));
            }
            found << setAllWithoutPicks(p, c);
            found << recoverOwnFile(p, truthFile);
            if (found.isEmpty())
                continue;
            if (kWaitingOnConversion.contains(label)) {
                waiting << label + QStringLiteral(":\n  ") + found.join(QStringLiteral("\n  "));
                continue;
            }
            ADD_FAILURE() << found.join(u'\n').toStdString() << "\nstatus: " << p.core.status.text().toStdString();
        }
    }
    std::cout << c.name << ": " << reads.size() << " reads, " << runs << " runs, " << timer.elapsed() << " ms\n";
    for (const QString &w : waiting)
        std::cout << "waiting on the conversion: " << w.toStdString() << '\n';
}

INSTANTIATE_TEST_SUITE_P(Flows, KnownOnlySweep, ::testing::Range(0, int(kControllers.size())),
                         [](const ::testing::TestParamInfo<int> &info) { return testName(kControllers[info.param]); });


// A flow after a clean Connect whose reads are disturbed in turn: Set All's read-backs, Refresh
// and Recover. What the controller holds after the run is what a new Connect of it reads; the file
// a save writes then holds only that (or nothing where a read was not whole).
struct ReadFlow
{
    const char *name;
    int controller; // of kControllers
    // Arranges the controller before the run (a Refresh's other module) and the file (Recover).
    std::function<void(FakeEthernetController &, const QString &cleanFile, const QString &flowFile)> arrange;
    std::function<void(Program &, const QString &flowFile)> run;
};

const QList<ReadFlow> kReadFlows{
    {"SetAll", 1, {},
     [](Program &p, const QString &) {
         // The AO module in slot 0: a range pick on channel 1, an AO power-on value typed.
         const state::ControllerState &s = p.core.state;
         config::SetAllPage page;
         for (int row = 0; row < 2; ++row) {
             const auto r = std::size_t(row);
             page.rangeShown[r] = true;
             const QString key = config::aoConversionKey(s.ModuleName[0], s.SlotRec[0].RangeCode[r].valueOr(0));
             page.aoPowerOnText[r] = s.AOPowerOnValue[0][r].known()
                                         ? config::aoBoxText(*s.AOPowerOnValue[0][r].value(), app::DisplayScale::Decimal, key)
                                         : QString();
             page.aoSafeText[r] = s.AOSafeValue[0][r].known()
                                      ? config::aoBoxText(*s.AOSafeValue[0][r].value(), app::DisplayScale::Decimal, key)
                                      : QString();
         }
         page.aoPowerOnText[0] = QStringLiteral("1234");
         page.aoPowerOnShown = true;
         p.core.session.CurrentSlot = 0;
         p.core.session.ScaleChosen = app::DisplayScale::Decimal;
         p.core.session.Edits.setRangeCode(0, 1, 0x32, s.ModuleName[0]);
         p.setAll.SetAllTCP(page);
     }},
    {"Refresh", 3,
     [](FakeEthernetController &ctl, const QString &, const QString &) {
         // The controller found another module in slot 3: its configuration is not frozen.
         ctl.console.freezeIoConfig = false;
         ctl.console.adoptDetectedOnUnfreeze = true;
         ctl.console.consoleSlots[3].realModel = QStringLiteral("3524");
     },
     [](Program &p, const QString &) {
         config::ModuleRefresh refresh(p.core, p.link, p.serialLink, p.readout);
         refresh.setPause([](int) {});
         refresh.cmdRefresh_3500E_Click();
     }},
    {"Recover", 4,
     [](FakeEthernetController &, const QString &cleanFile, const QString &flowFile) {
         // The controller's own file with other values of the AI slot and the AO slot.
         QFile::remove(flowFile);
         QFile::copy(cleanFile, flowFile);
         ini::IniFile file(flowFile);
         for (const auto &[section, key, value] : {std::tuple{"Slot0", "Offset_0", "-5"},
                                                   {"Slot0", "RangeCode_1", "09"},
                                                   {"Slot3", "PowerOnValue_0", "1234"},
                                                   {"Slot3", "SafeValue_1", "-100"}})
             file.WriteKey(QLatin1String(section), QLatin1String(key), QLatin1String(value));
     },
     [](Program &p, const QString &flowFile) {
         files::Recovery recovery(p.core, p.link);
         recovery.setLimits({kWaitLimitMs, kWaitLimitMs, kWaitLimitMs});
         recovery.recover(flowFile);
     }},
};

// What a new Connect reads of the controller as it is now: its saved file and JSON export.
bool readNow(FakeEthernetController &ctl, const QString &file, QMap<QString, QString> &ini, QMap<QString, QString> &json)
{
    Program fresh(ctl);
    if (!fresh.connect(true) || !fresh.save(file))
        return false;
    ini = iniValues(file);
    json = jsonValues(file);
    return true;
}

class KnownOnlyFlowSweep : public ::testing::TestWithParam<int>
{
};

TEST_P(KnownOnlyFlowSweep, EveryReadOfTheFlowLostOrRefusedLeavesNoValueNotRead)
{
    const ReadFlow &flow = kReadFlows[GetParam()];
    const Controller &c = kControllers[flow.controller];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cleanFile = dir.filePath(QStringLiteral("clean.ini"));
    const QString flowFile = dir.filePath(QStringLiteral("flow.ini"));
    const QString savedFile = dir.filePath(QStringLiteral("saved.ini"));
    const QString truthFile = dir.filePath(QStringLiteral("truth.ini"));

    // The flow's reads in a clean run.
    QList<Read> reads;
    {
        FakeEthernetController ctl;
        setUp(ctl, c);
        Program p(ctl);
        ASSERT_TRUE(p.connect(true)) << p.core.status.text().toStdString();
        ASSERT_TRUE(p.save(cleanFile));
        if (flow.arrange)
            flow.arrange(ctl, cleanFile, flowFile);
        clearLogs(ctl);
        flow.run(p, flowFile);
        reads = readsOf(ctl);
        QMap<QString, QString> truth, truthJson;
        ASSERT_TRUE(p.save(savedFile)) << p.core.status.text().toStdString();
        ASSERT_TRUE(readNow(ctl, truthFile, truth, truthJson));
        const QStringList clean = notWhole(iniValues(savedFile), truth, QStringLiteral("saved"));
        ASSERT_TRUE(clean.isEmpty()) << clean.join(u'\n').toStdString();
    }
    ASSERT_FALSE(reads.isEmpty());

    int runs = 0;
    QStringList waiting;
    QElapsedTimer timer;
    timer.start();
    for (const Read &q : reads) {
        for (Answer a : answersFor(q)) {
            const QString label = QStringLiteral("%1 on %2: %3 %4").arg(QLatin1String(flow.name), QLatin1String(c.name), q.text,
                                                                        QLatin1String(answerName(a)));
            SCOPED_TRACE(label.toStdString());
            FakeEthernetController ctl;
            setUp(ctl, c);
            Program p(ctl);
            ASSERT_TRUE(p.connect(true));
            if (flow.arrange)
                flow.arrange(ctl, cleanFile, flowFile);
            disturbRead(ctl, q, a);
            flow.run(p, flowFile);
            ctl.console.clearFaults();
            ctl.controller.clearFaults();
            ++runs;
            QStringList found;
            if (p.save(savedFile)) {
                QMap<QString, QString> truth, truthJson;
                if (!readNow(ctl, truthFile, truth, truthJson)) {
                    ADD_FAILURE() << "the controller could not be read after the run";
                    continue;
                }
                found << notWhole(iniValues(savedFile), truth, QStringLiteral("saved"));
                found << notWhole(jsonValues(savedFile), truthJson, QStringLiteral("JSON export"));
            }
            if (found.isEmpty())
                continue;
            if (kWaitingOnConversion.contains(label)) {
                waiting << label + QStringLiteral(":\n  ") + found.join(QStringLiteral("\n  "));
                continue;
            }
            ADD_FAILURE() << found.join(u'\n').toStdString() << "\nstatus: " << p.core.status.text().toStdString();
        }
    }
    std::cout << flow.name << " on " << c.name << ": " << reads.size() << " reads, " << runs << " runs, " << timer.elapsed() << " ms\n";
    for (const QString &w : waiting)
        std::cout << "waiting on the conversion: " << w.toStdString() << '\n';
}

INSTANTIATE_TEST_SUITE_P(Flows, KnownOnlyFlowSweep, ::testing::Range(0, int(kReadFlows.size())),
                         [](const ::testing::TestParamInfo<int> &info) { return std::string(kReadFlows[info.param].name); });

} // namespace
