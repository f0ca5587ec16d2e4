// The fault sweep: every configuration flow is run once against the fake controller to record
// the requests it sends, then once more per recorded request and fault (refused, failure or
// exception, cut, silent, a plausible wrong answer) with only that request disturbed. After each
// run: it ended within its limit; "ok" only when every stored value equals the controller's;
// after a failure every stored value equals the controller's and the status says what failed;
// a settings file saved next holds the controller's values. A flow is one row of kFlows.
#include "core/config/cjc_settings.h"
#include "core/config/dio_config.h"
#include "core/config/do_power_safe.h"
#include "core/config/ip_filter.h"
#include "core/config/set_all.h"
#include "core/config/watchdog_settings.h"
#include "core/files/settings_file_writer.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_readout.h"
#include "core/monitor/output_writes.h"
#include "core/watchdog/watchdog_results.h"
#include "link_test_support.h"
#include "read_back_rig.h"

#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_settings_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rigwell;
using namespace rigwell::testing;
using link_ethernet::testing::FakeEthernetController;

namespace {

constexpr int kStation = 3;
// Scaled down from the 30 s of a real controller: a silent request costs this much.
constexpr int kWaitLimitMs = 400;
constexpr int kModbusReplyTimeoutMs = 150;
// No run may take longer, whatever fails.
constexpr qint64 kRunLimitMs = 6000;
const QStringList kModels{"3554", "3550", "3526", "3524", "34082"};

// One value the program stores, beside what the controller holds and where a saved settings
// file keeps it (`key` empty: the file does not keep it).
struct Held
{
    QString name;
    QString stored;
    QString controller;
    QString section = {};
    QString key = {};
};

struct Rig;

// One configuration flow. `arrange` puts the user's request on the page and state, `run`
// presses the button and tells whether the flow reported success, `held` lists what it may
// change, `wrong` gives a plausible wrong console reply per command word, `said` where the
// flow reports a failure (the status box when empty).
struct Flow
{
    const char *name;
    std::function<void(Rig &)> arrange;
    std::function<bool(Rig &)> run;
    std::function<QList<Held>(Rig &)> held;
    QHash<QString, QString> wrong;
    std::function<QString(Rig &)> said = {};
};

// A controller and the program's Ethernet side, wired as the main window wires them.
struct Rig
{
    Rig()
    {
        rig.ctx.language.ReCoverEnglishINI();
        rig.ctx.abort.setDefaultLimitMs(kWaitLimitMs);
        rig.s.ControllerType = state::kTypeSlotController;
        fake.controller.setUnitId(kStation);
        fake.controller.setVersions({166, 155});
        ok = fake.controller.setSlotModels(kModels);
        // A watchdog block with something to clear: reset cause, CPU resets, time, events.
        for (const auto &[address, value] : {std::pair{316, 1}, {317, 3}, {318, 10}, {319, 5}})
            fake.controller.setReg(fake::ModbusArea::HoldingRegisters, address, quint16(value));
        QObject::disconnect(&link, &link_ethernet::EthernetLink::consoleConnected, &link.handshake(), nullptr);
        rig.ctx.state.IPText = QStringLiteral("127.0.0.1");
        link.cmdConnect_Click();
        ok = ok && link.wsk3500().waitConnected(3000) == link_ethernet::ExchangeResult::Replied
             && link.wsk502().waitConnected(3000) == link_ethernet::ExchangeResult::Replied;
        rig.setSlots(kModels);
        rig.s.NetID = kStation;
        rig.s.IOLibVersionNum = 155;
        rig.s.ModbusLibVersionNum = 166;
        rig.s.ModbusLibVersion = QStringLiteral("v1.6.6");
        rig.s.CommunicationMode = state::kModeOnlineEthernet;
        rig.tcp.setModbusPort(fake.settingsServer.port());
        rig.tcp.setReplyTimeoutMs(kModbusReplyTimeoutMs);
        rig.tcp.setConsoleConnected(true);
        rig.mapping.RebuildAddressMapping();
        ok = ok && rig.ctx.Modbus.IsLinkOpen();
    }
    ~Rig()
    {
        rig.ctx.Modbus.CloseLink();
        link.cmdDisconnect_Click();
    }

    // The program's state brought in line with the controller before a run, as a read-out
    // does: range codes and offsets of the analog slots, the filter count, the watchdog block.
    bool readOut()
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
        return !rig.s.WDTText.isEmpty() && link.wsk502().ReadSystemSettings();
    }

    quint16 holding(int address) const { return fake.controller.reg(fake::ModbusArea::HoldingRegisters, address); }
    bool coil(int address) const { return fake.controller.coil(address); }

    MappingRig rig;
    FakeEthernetController fake;
    link_ethernet::EthernetLink link{rig.ctx, fake.ports()};
    link_serial::SerialLink serialLink{rig.ctx, rig.serial};
    monitor::OutputWrites outputs{rig.ctx, rig.tables};
    config::SetAll setAll{rig.ctx, link.wsk3500(), serialLink.mailbox(), outputs, rig.mapping};
    config::CjcSettings cjc{rig.ctx, link.wsk3500()};
    watchdog::WatchdogResults &results = rig.tcp.watchdog();
    config::WatchdogSettings watchdog{rig.ctx, results, serialLink.mailbox()};
    config::DOPowerSafe doPowerSafe{rig.ctx, outputs, serialLink.mailbox()};
    link_serial::SerialReadout readout{rig.ctx, serialLink};
    config::DioConfig dio{rig.ctx, link.wsk3500(), serialLink, readout};
    config::IpFilterSettings ipFilter{rig.ctx, link};
    bool ok = false;
};

QString hex2(int code)
{
    return QStringLiteral("%1").arg(code & 0xFFFF, 2, 16, QLatin1Char('0')).toUpper();
}

// The analog slot `slot`: range codes, offsets and AO power-on and safe values of `rows` rows.
QList<Held> analogHeld(Rig &r, int slot, int aiRows, QList<int> aoChannels)
{
    QList<Held> out;
    const auto i = std::size_t(slot);
    const QString section = QStringLiteral("Slot%1").arg(slot);
    QList<int> rows;
    for (int ch = 0; ch < aiRows; ++ch)
        rows << ch;
    for (int ch : aoChannels) {
        if (!rows.contains(ch))
            rows << ch;
    }
    for (int ch : rows) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 ch %2 range code").arg(slot).arg(ch), hex2(r.rig.s.SlotRec[i].RangeCode[c]),
                    hex2(r.fake.console.consoleSlots[i].rangeCodes[c]), section, QStringLiteral("RangeCode_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 offset").arg(slot).arg(ch), QString::number(r.rig.s.AIOffset[i][c]),
                    QString::number(r.fake.console.consoleSlots[i].aiOffsets[c]), section,
                    QStringLiteral("Offset_%1").arg(ch)};
    }
    for (int ch : aoChannels) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 ch %2 AO power-on").arg(slot).arg(ch), QString::number(r.rig.s.AOPowerOnValue[i][c]),
                    QString::number(qint16(r.holding(320 + 8 * slot + ch))), section,
                    QStringLiteral("PowerOnValue_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 AO safe").arg(slot).arg(ch), QString::number(r.rig.s.AOSafeValue[i][c]),
                    QString::number(qint16(r.holding(384 + 8 * slot + ch))), section,
                    QStringLiteral("SafeValue_%1").arg(ch)};
    }
    return out;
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


// The watchdog dialog reports in its own log, newest line first.
QString newestWatchdogLine(Rig &r)
{
    return r.results.log().section(QStringLiteral("\r\n"), 0, 0);
}

const QHash<QString, QString> kWrongAnalog{
    {"SetRangeCode", "0"}, {"getrangecode", "07"}, {"SetAIOffset", "0"},
    {"GetAIOffset", "     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9"},
};

const QList<Flow> kFlows{
    {"Set All, AO module",
     [](Rig &r) {
         r.rig.s.CurrentSlot = 3;
         for (int ch = 0; ch < 4; ++ch)
             r.rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = state::Integer(0x30 + ch);
     },
     [](Rig &r) { return r.setAll.SetAllTCP(analogPage(4, true)) == config::SetAll::End::Ok; },
     [](Rig &r) { return analogHeld(r, 3, 0, {0, 1, 2, 3}); },
     kWrongAnalog},
    {"Set All, mixed module",
     [](Rig &r) {
         r.rig.s.CurrentSlot = 2;
         for (int ch = 0; ch < 8; ++ch)
             r.rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x09 : 0x31);
     },
     [](Rig &r) { return r.setAll.SetAllTCP(analogPage(8, false)) == config::SetAll::End::Ok; },
     [](Rig &r) { return analogHeld(r, 2, 6, {6, 7}); },
     kWrongAnalog},
    {"AI filter",
     [](Rig &r) { r.rig.fixture.prompter.queueInput(QStringLiteral("12")); },
     [](Rig &r) {
         const qsizetype shown = r.rig.fixture.prompter.messageTexts().size();
         r.cjc.cmdFilterSetting_Click();
         return r.rig.fixture.prompter.messageTexts().size() > shown;
     },
     [](Rig &r) {
         return QList<Held>{{"AI filter count", QString::number(r.rig.s.AIFilterFIFO),
                             QString::number(r.fake.console.filterCount), "Config", "AIFilterFIFO"}};
     },
     {{"get_filter_n", "6"}, {"set_filter_n", "0"}}},
    {"watchdog time",
     [](Rig &) {},
     [](Rig &r) { return r.watchdog.cmdWDTSet_Click(QStringLiteral("7")); },
     [](Rig &r) {
         return QList<Held>{{"watchdog time", r.rig.s.WDTText, QString::number(qint16(r.holding(318))), "Config", "WDT"},
                            {"watchdog duration", QString::number(r.rig.s.WDTDuration),
                             QString::number(qint16(r.holding(318)))}};
     },
     {},
     newestWatchdogLine},
    {"watchdog event count clear",
     [](Rig &) {},
     [](Rig &r) { return r.watchdog.cmdWDTEventCountClear_Click(); },
     [](Rig &r) {
         return QList<Held>{{"watchdog events", r.rig.s.WDTEventCountText, QString::number(r.holding(319)), "Config",
                             "WDTEventCount"}};
     },
     {},
     newestWatchdogLine},
    {"CPU reset count clear",
     [](Rig &) {},
     [](Rig &r) { return r.watchdog.cmdCPUResetEventsClear_Click(); },
     [](Rig &r) {
         return QList<Held>{{"CPU resets", r.rig.s.CPUResetEventsText, QString::number(r.holding(317)), "Config",
                             "CPUResetEvents"}};
     },
     {},
     newestWatchdogLine},
    {"system settings",
     [](Rig &) {},
     [](Rig &r) {
         return r.link.wsk502().SetSystemSettings(QString::number(kStation), QStringLiteral("20"))
                    == link_ethernet::ExchangeResult::Replied
                && r.rig.ctx.status.text().endsWith(QLatin1String("Set system setting ok"));
     },
     [](Rig &r) {
         return QList<Held>{{"stations per COM port", QString::number(r.rig.s.StationPerCOMPort),
                             QString::number(r.fake.console.stationsPerPort), "Config", "StationPerCOMPort"},
                            {"NetID", QString::number(r.rig.s.NetID), QString::number(r.fake.controller.unitId())}};
     },
     {}},
    {"3550 DI number",
     [](Rig &r) {
         r.rig.s.CurrentSlot = 1;
         r.dio.setSplitSettleMs(0);
     },
     [](Rig &r) { return r.dio.cmdSet3550DIONum_Click({"3550", "6"}) == config::SetEnd::Done; },
     [](Rig &r) {
         // The file keeps the split from I/O library 162 on only; this controller has 155.
         return QList<Held>{{"3550 split", QString::number(r.rig.s.DIOConfig[1], 16).toUpper(),
                             QString::number(r.fake.controller.slotList()[1].dioMask, 16).toUpper()}};
     },
     {{"set3550config", "0"}, {"get3550config", "3"}}},
    {"34082 mode",
     [](Rig &r) { r.rig.s.CurrentSlot = 4; },
     [](Rig &r) {
         config::Mode34082Page page;
         page.modeIndex = 1;
         page.connectIndex = {1, 0};
         return r.dio.cmd34082Set_Click(page) == config::SetEnd::Done;
     },
     [](Rig &r) {
         QList<Held> out;
         for (int ch = 0; ch < 3; ++ch) {
             // A counter module's file keys are fixed, not its codes.
             out << Held{QStringLiteral("34082 ch %1 code").arg(ch), hex2(r.rig.s.SlotRec[4].RangeCode[std::size_t(ch)]),
                         hex2(r.fake.console.consoleSlots[4].rangeCodes[std::size_t(ch)])};
         }
         return out;
     },
     {{"SetRangeCode", "0"}, {"getrangecode", "52"}}},
    {"IP whitelist",
     [](Rig &) {},
     [](Rig &r) {
         config::IpFilterRows rows;
         for (auto &row : rows)
             row = {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), false};
         rows[0] = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), true};
         rows[1] = {QStringLiteral("10.1.2.1"), QStringLiteral("10.1.2.9"), true};
         return r.ipFilter.cmdSetIPFilter_Click(rows);
     },
     [](Rig &r) {
         QList<Held> out;
         for (int row = 0; row < state::kIpFilterRows; ++row) {
             const auto i = std::size_t(row);
             const fake::FakeIpFilterRow &f = r.fake.console.ipFilter[i];
             out << Held{QStringLiteral("whitelist row %1").arg(row),
                         QStringLiteral("%1 %2 %3").arg(r.rig.s.IPFilterStart[i], r.rig.s.IPFilterEnd[i]).arg(r.rig.s.IPFilterEnable[i]),
                         QStringLiteral("%1 %2 %3").arg(f.start, f.end).arg(f.enable)};
         }
         return out;
     },
     {{"set_ipfilter", "0"}, {"get_ipfilter", "0 127.0.0.1 127.0.0.8 1"}}},
    {"DO power-on and safe",
     [](Rig &r) { r.rig.s.CurrentSlot = 0; },
     [](Rig &r) {
         config::DOBoxes boxes;
         for (int ch = 0; ch < 8; ++ch) {
             boxes.powerOn[std::size_t(ch)] = ch % 2 == 0;
             boxes.safe[std::size_t(ch)] = ch % 3 == 0;
         }
         return r.doPowerSafe.cmdSetDOPowerOnSafe_Click(QStringLiteral("3554"), boxes) == config::DOSetEnd::Written;
     },
     [](Rig &r) {
         QList<Held> out;
         for (int ch = 0; ch < 8; ++ch) {
             const auto c = std::size_t(ch);
             out << Held{QStringLiteral("DO %1 power-on").arg(ch), QString::number(r.rig.s.DOPowerOnValue[0][c]),
                         QString::number(r.coil(320 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_PowerONValue_%1").arg(ch)};
             out << Held{QStringLiteral("DO %1 safe").arg(ch), QString::number(r.rig.s.DOSafeValue[0][c]),
                         QString::number(r.coil(576 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_SafeValue_%1").arg(ch)};
         }
         return out;
     },
     {}},
};

// A request of a recorded run, and how to disturb only it.
struct Request
{
    enum class Kind { Console, Modbus, Frame } kind;
    QString word;       // console
    int key = 0;        // settings frame
    int function = 0;   // Modbus
    int address = 0;
    int occurrence = 0; // matching requests before it in the run
    QString text;
};

enum class Fault { Refused, Cut, Silent, Wrong };
const char *faultName(Fault f)
{
    switch (f) {
    case Fault::Refused: return "refused";
    case Fault::Cut: return "cut";
    case Fault::Silent: return "silent";
    case Fault::Wrong: return "wrong";
    }
    return "";
}

QList<Request> recorded(Rig &r)
{
    QList<Request> out;
    for (const QString &command : r.fake.console.commandLog) {
        const QString word = fake::consoleCommandWord(command);
        const int before = int(std::count_if(out.begin(), out.end(), [&](const Request &q) {
            return q.kind == Request::Kind::Console && q.word == word;
        }));
        out << Request{Request::Kind::Console, word, 0, 0, 0, before, command};
    }
    for (const QByteArray &frame : r.fake.console.frameLog) {
        const int key = fake::settingsFrameKey(frame);
        const int before = int(std::count_if(out.begin(), out.end(), [&](const Request &q) {
            return q.kind == Request::Kind::Frame && q.key == key;
        }));
        out << Request{Request::Kind::Frame, {}, key, 0, 0, before, QStringLiteral("frame %1").arg(key)};
    }
    const QList<fake::RequestLogEntry> log = r.fake.controller.requestLog();
    for (qsizetype n = 0; n < log.size(); ++n) {
        const fake::RequestLogEntry &e = log[n];
        // As the fault rule matches: same function, a range that covers the first address.
        int before = 0;
        for (qsizetype k = 0; k < n; ++k) {
            const fake::RequestLogEntry &p = log[k];
            if (p.function == e.function && e.address >= p.address
                && e.address < p.address + std::max<int>(p.quantity, 1))
                ++before;
        }
        out << Request{Request::Kind::Modbus, {}, 0, e.function, e.address, before,
                       QStringLiteral("FC%1 @%2x%3").arg(e.function).arg(e.address).arg(e.quantity)};
    }
    return out;
}

// False when the fault does not apply to the request (a console command has no exception).
bool disturb(Rig &r, const Request &q, Fault f, const QHash<QString, QString> &wrong)
{
    using fake::LinkFault;
    if (q.kind == Request::Kind::Console) {
        LinkFault fault;
        fault.remaining = 1;
        fault.skip = q.occurrence;
        switch (f) {
        case Fault::Refused: fault.action = LinkFault::Action::MinusOne; break;
        case Fault::Cut: fault.action = LinkFault::Action::Short; fault.bytes = 1; break;
        case Fault::Silent: fault.action = LinkFault::Action::Silent; break;
        case Fault::Wrong:
            if (!wrong.contains(q.word))
                return false;
            fault.action = LinkFault::Action::Answer;
            fault.text = wrong.value(q.word);
            break;
        }
        r.fake.console.addConsoleFault(q.word, fault);
        return true;
    }
    if (q.kind == Request::Kind::Frame) {
        LinkFault fault;
        fault.remaining = 1;
        fault.skip = q.occurrence;
        switch (f) {
        case Fault::Refused: fault.action = LinkFault::Action::MinusOne; break;
        case Fault::Cut: fault.action = LinkFault::Action::Short; fault.bytes = 8; break;
        case Fault::Silent: fault.action = LinkFault::Action::Silent; break;
        case Fault::Wrong: fault.action = LinkFault::Action::Answer; break;
        }
        r.fake.console.addFrameFault(q.key, fault);
        return true;
    }
    fake::FaultRule rule;
    rule.function = q.function;
    rule.address = q.address;
    rule.remaining = 1;
    rule.skip = q.occurrence;
    switch (f) {
    case Fault::Refused: rule.action = fake::FaultRule::Action::Exception; rule.exceptionCode = 4; break;
    case Fault::Cut: rule.action = fake::FaultRule::Action::Cut; rule.cutBytes = 1; break;
    case Fault::Silent: rule.action = fake::FaultRule::Action::Silence; break;
    case Fault::Wrong: rule.action = fake::FaultRule::Action::Wrong; break;
    }
    r.fake.controller.addFault(rule);
    return true;
}

// What differs between the program and the controller, and between a saved file and the
// controller.
QStringList differences(Rig &r, const Flow &flow, const QString &file)
{
    QStringList out;
    const QList<Held> held = flow.held(r);
    for (const Held &h : held) {
        if (h.stored != h.controller)
            out << QStringLiteral("%1: stored %2, controller %3").arg(h.name, h.stored, h.controller);
    }
    files::SettingsFileWriter writer(r.rig.ctx);
    if (!writer.saveSettings(file)) {
        out << QStringLiteral("the settings file was not saved: %1").arg(writer.lastError());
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

struct Outcome
{
    bool ok = false;
    qint64 ms = 0;
    QString status;
    QStringList differences;
    QStringList controller; // what the controller holds after the run
};

Outcome runOnce(const Flow &flow, const std::function<bool(Rig &)> &prepare, QList<Request> *record,
                const QString &file)
{
    Rig r;
    if (!r.ok || !r.readOut())
        return {false, 0, QStringLiteral("the rig did not start"), {QStringLiteral("no rig")}, {}};
    flow.arrange(r);
    r.fake.console.commandLog.clear();
    r.fake.console.frameLog.clear();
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
    for (const Held &h : flow.held(r))
        out.controller << h.name + u'=' + h.controller;
    out.differences = differences(r, flow, file);
    return out;
}

class FaultSweep : public ::testing::TestWithParam<int>
{
};

TEST_P(FaultSweep, EveryRequestDisturbedLeavesTheControllersValuesAndSaysWhatFailed)
{
    const Flow &flow = kFlows[GetParam()];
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
    for (const Request &q : requests) {
        for (Fault f : {Fault::Refused, Fault::Cut, Fault::Silent, Fault::Wrong}) {
            const std::string label = q.text.toStdString() + " #" + std::to_string(q.occurrence) + " " + faultName(f);
            SCOPED_TRACE(label);
            const Outcome o = runOnce(
                flow, [&](Rig &r) { return disturb(r, q, f, flow.wrong); }, nullptr, file);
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
                // Says what failed: more than a bare marker.
                EXPECT_GT(o.status.trimmed().size(), 20) << o.status.toStdString();
            }
        }
    }
    std::cout << flow.name << ": " << requests.size() << " requests, " << runs << " disturbed runs\n";
}

INSTANTIATE_TEST_SUITE_P(Flows, FaultSweep, ::testing::Range(0, int(kFlows.size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             QString name = QString::fromLatin1(kFlows[info.param].name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

} // namespace
