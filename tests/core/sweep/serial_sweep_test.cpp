// The fault sweep of the configuration flows on the serial controller: every Modbus request of
// every flow (mailbox blocks, answer reads, plain writes, read-backs) refused with an exception,
// cut, left silent or answered with a plausible wrong value, once each. After each run: it ended
// within its limit; "ok" only when every stored value equals the controller's; after a failure
// every stored value equals the controller's and the status says what failed; a settings file
// saved next holds the controller's values. A flow is one row of kSerialFlows; a long flow
// is swept in parts, a test each.
#include "serial_sweep_rig.h"

#include "core/link_serial/mailbox_codes.h"

#include "core/config/axis_config.h"
#include "core/config/counter_config.h"

#include <bit>

namespace {

using namespace rigwell;
using namespace rigwell::sweep;
using namespace rigwell::sweep::serial;

// Each flow on a controller of one module: the read-out before every run stays short.
constexpr int kDoSlot = 0;
constexpr int kSplitSlot = 0;
constexpr int kAoSlot = 0;
constexpr int kAiSlot = 0;
constexpr int kCounterSlot = 0;
constexpr int k3584Slot = 0;
constexpr int kAxisSlot = 0;

// The analog slot's range codes and offsets of `channels` channels, and their AO power-on and
// safe values on an output module.
QList<Held> analogHeld(SerialSweepRig &r, int slot, int channels, bool outputs)
{
    QList<Held> out;
    const auto i = std::size_t(slot);
    const QString section = QStringLiteral("Slot%1").arg(slot);
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 ch %2 range code").arg(slot).arg(ch), hex2(r.rig.s.SlotRec[i].RangeCode[c]),
                    hex2(r.console.consoleSlots[i].rangeCodes[c]), section, QStringLiteral("RangeCode_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 offset").arg(slot).arg(ch), state::valueText(r.rig.s.AIOffset[i][c]),
                    QString::number(r.console.consoleSlots[i].aiOffsets[c]), section, QStringLiteral("Offset_%1").arg(ch)};
        if (!outputs)
            continue;
        out << Held{QStringLiteral("slot %1 ch %2 AO power-on").arg(slot).arg(ch),
                    state::valueText(r.rig.s.AOPowerOnValue[i][c]), QString::number(qint16(r.holding(320 + 8 * slot + ch))),
                    section, QStringLiteral("PowerOnValue_%1").arg(ch),
                    QStringLiteral("slot %1 channel %2 AO power-on value").arg(slot).arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 AO safe").arg(slot).arg(ch), state::valueText(r.rig.s.AOSafeValue[i][c]),
                    QString::number(qint16(r.holding(384 + 8 * slot + ch))), section,
                    QStringLiteral("SafeValue_%1").arg(ch), QStringLiteral("slot %1 channel %2 AO safe value").arg(slot).arg(ch)};
    }
    return out;
}

// The watchdog dialog reports in its own log, newest line first.
QString newestWatchdogLine(SerialSweepRig &r)
{
    return r.results.log().section(QStringLiteral("\r\n"), 0, 0);
}

QList<Held> watchdogHeld(SerialSweepRig &r)
{
    const state::ControllerState &s = r.rig.s;
    return {{"watchdog time", s.WDTText.valueOr(QString()), QString::number(qint16(r.holding(318))), "Config", "WDT"},
            {"watchdog duration", state::valueText(s.WDTDuration), QString::number(qint16(r.holding(318)))},
            {"watchdog events", s.WDTEventCountText.valueOr(QString()), QString::number(r.holding(319)), "Config", "WDTEventCount"},
            {"CPU resets", s.CPUResetEventsText.valueOr(QString()), QString::number(r.holding(317)), "Config", "CPUResetEvents"}};
}

QString comPortText(quint32 baud, int dataBits, int parity, int stopBits, int mode, int timeout)
{
    return QStringLiteral("%1 %2 %3 %4 mode %5 timeout %6").arg(baud).arg(dataBits).arg(parity).arg(stopBits).arg(mode).arg(timeout);
}

// The 3584's channel settings, each beside the controller's.
QList<Held> held3584(SerialSweepRig &r)
{
    QList<Held> out;
    const auto i = std::size_t(k3584Slot);
    const state::ControllerState &s = r.rig.s;
    const fake::FakeConsoleSlot &f = r.console.consoleSlots[i];
    const QString section = QStringLiteral("Slot%1").arg(k3584Slot);
    for (int ch = 0; ch < 8; ++ch) {
        const auto c = std::size_t(ch);
        const auto text = [](auto mode, auto x, auto lpf, auto us, auto freq) {
            return QStringLiteral("%1 %2 %3 %4 %5").arg(mode, x, lpf, us, freq);
        };
        const auto number = [](int v) { return QString::number(v); };
        out << Held{QStringLiteral("3584 ch %1").arg(ch),
                    text(state::valueText(s.ChannelMode[i][c]), state::valueText(s.ChannelXOR[i][c]),
                         state::valueText(s.LPFStatus[i][c]), state::valueText(s.LPFUs[i][c]),
                         state::valueText(s.FreqMode[i][c])),
                    text(number(r.controller.slotList()[i].channelMode[c]), number(f.counterXor[c]),
                         number(f.lpfStatus[c]), number(f.lpfUs[c]), number(f.freqMode[c]))};
        out << Held{QStringLiteral("3584 ch %1 mode").arg(ch), state::valueText(s.ChannelMode[i][c]),
                    QString::number(r.controller.slotList()[i].channelMode[c]), section,
                    QStringLiteral("ChannelMode_%1").arg(ch)};
        out << Held{QStringLiteral("3584 ch %1 low-pass time").arg(ch), state::valueText(s.LPFUs[i][c]),
                    QString::number(f.lpfUs[c]), section, QStringLiteral("LPF_Us_%1").arg(ch)};
    }
    return out;
}

// The 3584's eight channels make a long flow: it is swept in two parts, a test each.
const SerialFlow k3584Flow{"3584 channels",
        [](SerialSweepRig &r) { r.rig.session.CurrentSlot = k3584Slot; },
        [](SerialSweepRig &r) {
            config::CounterConfig counter{r.rig.ctx, r.consoleClient, r.mailbox};
            counter.hooks().pause = [](int) { return true; };
            config::CounterPageFields page;
            for (int ch = 0; ch < 8; ++ch)
                page.channels[std::size_t(ch)] = {ch % 4, ch % 2, 1, QString::number(300 + ch), ch % 3};
            return counter.cmdSet3580_Click(QStringLiteral("3584"), page);
        },
        held3584,
        [](SerialSweepRig &r) { return r.readCounters(k3584Slot, 25); },
        {},
        {{"3584"}}};

// The DI counters are confirmed by the whole read-out: a long flow, swept in two parts.
const SerialFlow kDiCounterFlow{"DI counters",
     [](SerialSweepRig &r) { r.rig.session.CurrentSlot = kCounterSlot; },
     [](SerialSweepRig &r) {
         config::DiCounterPage page;
         for (int ch = 0; ch < 8; ++ch)
             page.counting[std::size_t(ch)] = ch % 3 != 1;
         return r.dio.cmdSet_34K_DI_Counter_Click(page) == config::SetEnd::Done;
     },
     [](SerialSweepRig &r) {
         QList<Held> out;
         const auto i = std::size_t(kCounterSlot);
         for (int ch = 0; ch < 8; ++ch) {
             out << Held{QStringLiteral("DI counter %1").arg(ch), state::valueText(r.rig.s.ChannelEnable[i][std::size_t(ch)]),
                         QString::number(r.controller.slotList()[i].diCounterEnable[std::size_t(ch)] ? 1 : 0),
                         QStringLiteral("Slot%1").arg(kCounterSlot), QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch)};
         }
         return out;
     },
     [](SerialSweepRig &r) { return r.readDiCounters(kCounterSlot); },
     {},
     {{"34052"}},
     0,
     1,
     {link_serial::command::kDiCounters}};

// Set All of an input module: a pause before each range write, four channels; swept in two parts.
const SerialFlow kAiModuleFlow{"Set All, AI module",
     [](SerialSweepRig &r) {
         r.rig.session.CurrentSlot = kAiSlot;
         r.setAll.setPause([](int) { return true; });
         for (int ch = 0; ch < 4; ++ch)
             r.rig.s.SlotRec[kAiSlot].RangeCode[std::size_t(ch)] = state::Integer(0x07 + ch);
     },
     [](SerialSweepRig &r) { return r.setAll.SetAllMBRTU(analogPage(4, false)) == config::SetAll::End::Ok; },
     [](SerialSweepRig &r) { return analogHeld(r, kAiSlot, 4, false); },
     [](SerialSweepRig &r) { return r.readRanges(kAiSlot, 4); },
     {},
     {{"34013"}}};

// Set All of a mixed module: six inputs and the outputs 6 and 7, whose eight-register blocks
// carry the inputs' entries as held; swept in two parts.
const SerialFlow kMixedModuleFlow{"Set All, mixed module",
     [](SerialSweepRig &r) {
         r.rig.ctx.session.CurrentSlot = kAiSlot;
         r.setAll.setPause([](int) { return true; });
         for (int ch = 0; ch < 8; ++ch)
             r.rig.s.SlotRec[kAiSlot].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x09 : 0x31);
     },
     [](SerialSweepRig &r) { return r.setAll.SetAllMBRTU(analogPage(8, false)) == config::SetAll::End::Ok; },
     [](SerialSweepRig &r) {
         QList<Held> out = analogHeld(r, kAiSlot, 6, false);
         const auto i = std::size_t(kAiSlot);
         const QString section = QStringLiteral("Slot%1").arg(kAiSlot);
         for (int ch : {6, 7}) {
             const auto c = std::size_t(ch);
             out << Held{QStringLiteral("slot %1 ch %2 range code").arg(kAiSlot).arg(ch), hex2(r.rig.s.SlotRec[i].RangeCode[c]),
                         hex2(r.console.consoleSlots[i].rangeCodes[c]), section, QStringLiteral("RangeCode_%1").arg(ch)};
             out << Held{QStringLiteral("slot %1 ch %2 AO power-on").arg(kAiSlot).arg(ch),
                         state::valueText(r.rig.s.AOPowerOnValue[i][c]),
                         QString::number(qint16(r.holding(320 + 8 * kAiSlot + ch))), section,
                         QStringLiteral("PowerOnValue_%1").arg(ch),
                         QStringLiteral("slot %1 channel %2 AO power-on value").arg(kAiSlot).arg(ch)};
             out << Held{QStringLiteral("slot %1 ch %2 AO safe").arg(kAiSlot).arg(ch),
                         state::valueText(r.rig.s.AOSafeValue[i][c]),
                         QString::number(qint16(r.holding(384 + 8 * kAiSlot + ch))), section,
                         QStringLiteral("SafeValue_%1").arg(ch),
                         QStringLiteral("slot %1 channel %2 AO safe value").arg(kAiSlot).arg(ch)};
         }
         return out;
     },
     [](SerialSweepRig &r) { return r.readRanges(kAiSlot, 8); },
     {},
     {{"3526"}}};

// The factory settings are the module's own: a defaults command acknowledged but not run, or a
// read-back wrong but whole, cannot be told from them, so neither gets a wrong answer. Eight
// read-backs make a long flow: swept in two parts.
const SerialFlow k3584DefaultsFlow{"3584 defaults",
     [](SerialSweepRig &r) { r.rig.session.CurrentSlot = k3584Slot; },
     [](SerialSweepRig &r) {
         config::CounterConfig counter{r.rig.ctx, r.consoleClient, r.mailbox};
         counter.hooks().pause = [](int) { return true; };
         return counter.cmdSet3580_Default_Click(QStringLiteral("3584"));
     },
     held3584,
     [](SerialSweepRig &r) {
         // Away from the factory settings (all 0), so a defaults command not run shows.
         std::vector<fake::FakeSlot> slotList = r.controller.slotList();
         fake::FakeConsoleSlot &cs = r.console.consoleSlots[k3584Slot];
         for (std::size_t c = 0; c < 8; ++c) {
             slotList[k3584Slot].channelMode[c] = 1;
             cs.counterXor[c] = 1;
             cs.lpfStatus[c] = 1;
             cs.lpfUs[c] = int(300 + c);
             cs.freqMode[c] = 1;
         }
         r.controller.setSlots(slotList);
         return r.readCounters(k3584Slot, 25);
     },
     {},
     {{"3584"}},
     0,
     1,
     {-1},
     {link_serial::command::kFactory3584}};

const QList<SerialFlow> kShortFlows{
    {"Set All, AO module",
     [](SerialSweepRig &r) {
         r.rig.session.CurrentSlot = kAoSlot;
         r.setAll.setPause([](int) { return true; });
         for (int ch = 0; ch < 2; ++ch)
             r.rig.s.SlotRec[kAoSlot].RangeCode[std::size_t(ch)] = state::Integer(0x30 + ch);
     },
     [](SerialSweepRig &r) { return r.setAll.SetAllMBRTU(analogPage(2, true)) == config::SetAll::End::Ok; },
     [](SerialSweepRig &r) { return analogHeld(r, kAoSlot, 2, true); },
     [](SerialSweepRig &r) { return r.readRanges(kAoSlot, 2); },
     {},
     {{"34022"}}},
    {"DO power-on and safe",
     [](SerialSweepRig &r) { r.rig.session.CurrentSlot = kDoSlot; },
     [](SerialSweepRig &r) {
         config::DOBoxes boxes;
         for (int ch = 0; ch < 8; ++ch) {
             boxes.powerOn[std::size_t(ch)] = ch % 2 == 0;
             boxes.safe[std::size_t(ch)] = ch % 3 == 0;
         }
         return r.doPowerSafe.cmdSetDOPowerOnSafe_Click(QStringLiteral("3554"), boxes) == config::DOSetEnd::Written;
     },
     [](SerialSweepRig &r) {
         QList<Held> out;
         for (int ch = 0; ch < 8; ++ch) {
             const auto c = std::size_t(ch);
             out << Held{QStringLiteral("DO %1 power-on").arg(ch), state::valueText(r.rig.s.DOPowerOnValue[kDoSlot][c]),
                         QString::number(r.coil(320 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_PowerONValue_%1").arg(ch)};
             out << Held{QStringLiteral("DO %1 safe").arg(ch), state::valueText(r.rig.s.DOSafeValue[kDoSlot][c]),
                         QString::number(r.coil(576 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_SafeValue_%1").arg(ch)};
         }
         return out;
     },
     [](SerialSweepRig &) { return true; }},
    {"watchdog time",
     [](SerialSweepRig &) {},
     [](SerialSweepRig &r) { return r.watchdog.cmdWDTSet_Click(QStringLiteral("7")); },
     watchdogHeld,
     [](SerialSweepRig &r) { return r.readWatchdog(); },
     newestWatchdogLine},
    {"watchdog event count clear",
     [](SerialSweepRig &r) { r.rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes); },
     [](SerialSweepRig &r) { return r.watchdog.cmdWDTEventCountClear_Click(); },
     watchdogHeld,
     [](SerialSweepRig &r) { return r.readWatchdog(); },
     newestWatchdogLine},
    {"CPU reset count clear",
     [](SerialSweepRig &r) { r.rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes); },
     [](SerialSweepRig &r) { return r.watchdog.cmdCPUResetEventsClear_Click(); },
     watchdogHeld,
     [](SerialSweepRig &r) { return r.readWatchdog(); },
     newestWatchdogLine},
    {"3550 DI number",
     [](SerialSweepRig &r) { r.rig.session.CurrentSlot = kSplitSlot; },
     [](SerialSweepRig &r) { return r.dio.cmdSet3550DIONum_Click({"3550", "6"}) == config::SetEnd::Done; },
     [](SerialSweepRig &r) {
         const auto i = std::size_t(kSplitSlot);
         return QList<Held>{{"3550 split", QString::number(r.rig.s.DIOConfig[i].valueOr(-1), 16).toUpper(),
                             QString::number(r.controller.slotList()[i].dioMask, 16).toUpper()},
                            {"3550 DI count", QString::number(r.rig.s.DICount[i]),
                             QString::number(std::popcount(r.controller.slotList()[i].dioMask))}};
     },
     [](SerialSweepRig &r) { return r.readSplit(kSplitSlot); },
     {},
     {{"3550"}}},
    {"3590 axes",
     [](SerialSweepRig &r) { r.rig.session.CurrentSlot = kAxisSlot; },
     [](SerialSweepRig &r) {
         config::AxisConfig axes{r.rig.ctx, r.consoleClient, r.mailbox};
         return axes.cmdSet3590_Click({{1, 0, 2}, {true, false, true}});
     },
     [](SerialSweepRig &r) {
         QList<Held> out;
         const auto i = std::size_t(kAxisSlot);
         for (int axis = 0; axis < 3; ++axis) {
             const auto a = std::size_t(axis);
             out << Held{QStringLiteral("axis %1 mode").arg(axis), state::valueText(r.rig.s.AxisMode[i][a]),
                         QString::number(r.console.consoleSlots[i].axisMode[a])};
             out << Held{QStringLiteral("axis %1 enable").arg(axis), state::valueText(r.rig.s.ChannelEnable[i][a]),
                         QString::number(r.controller.slotList()[i].axisEnable[a] ? 1 : 0),
                         QStringLiteral("Slot%1").arg(kAxisSlot), QStringLiteral("Enable_%1").arg(axis)};
         }
         return out;
     },
     [](SerialSweepRig &r) { return r.readAxes(kAxisSlot); },
     {},
     {{"3590"}}},
    {"COM port",
     [](SerialSweepRig &) {},
     [](SerialSweepRig &r) {
         link_serial::ComPortFields fields;
         fields.portText = QStringLiteral("COM2");
         fields.baudRateText = QStringLiteral("38400");
         fields.dataBitsText = QStringLiteral("7");
         fields.parityIndex = 1;
         fields.stopBitsText = QStringLiteral("2");
         fields.modeText = QStringLiteral("Modbus/ASCII Slave");
         fields.timeoutText = QStringLiteral("350");
         return r.comPorts.cmdSetCOMPortSetting_Click(fields);
     },
     [](SerialSweepRig &r) {
         // The serial controller tells no port count, so a save keeps no COM sections.
         QList<Held> out;
         const state::ControllerState &s = r.rig.s;
         for (int port = 1; port <= 4; ++port) {
             const auto p = std::size_t(port);
             const fake::FakeComPort &f = r.console.comPorts[p];
             out << Held{QStringLiteral("COM%1").arg(port),
                         comPortText(s.COMBaudrate[p], s.COMDataBit[p], s.COMParity[p], s.COMStopBit[p],
                                     s.COMEnableMode[p], s.COMTimeout[p]),
                         comPortText(f.baudRate, f.dataBits, f.parity, f.stopBits, f.mode, f.timeout)};
         }
         return out;
     },
     [](SerialSweepRig &r) { return r.readComPorts(); }},
};

const QList<SerialFlow> kSerialFlows = kShortFlows + inParts(kAiModuleFlow, 2) + inParts(kMixedModuleFlow, 2) + inParts(k3584Flow, 2) + inParts(k3584DefaultsFlow, 2) + inParts(kDiCounterFlow, 2);

RIGWELL_SERIAL_SWEEP_FLOWS(SerialFaultSweep, kSerialFlows);

// The line falls silent after the flow's first request: two requests wait their limit, the rest
// of the flow's requests end at once.
TEST(SilentLine, SerialFlowsWaitTwoLimitsAfterTheLineFellSilent)
{
    expectTwoLimitsAfterSilentLine(kShortFlows, {{"DO power-on and safe", 1}});
}

} // namespace
