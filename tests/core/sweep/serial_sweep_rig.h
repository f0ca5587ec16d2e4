// The fault sweep on the serial controller: the program's serial link against the fake
// controller's command mailbox over a pty pair, every Modbus request of a flow (mailbox blocks,
// answer reads, plain writes, read-backs) disturbed once. Reuses the Ethernet harness's Held,
// Fault and checks; the rig and the disturbance are the serial line's own.
#pragma once

#include "sweep_harness.h"

#include "core/link_ethernet/console_client.h"
#include "core/link_serial/serial_com_ports.h"
#include "support/serial_rig.h"

#include <string>

namespace rigwell::sweep::serial {

// Scaled down from the controller's 1.5 s and 1 s: a silent attempt costs this much.
constexpr int kMailboxDeadlineMs = 400;
constexpr int kMailboxPauseMs = 40;
constexpr int kSerialReplyTimeoutMs = 300;
constexpr int kSerialWaitLimitMs = 800;

struct SerialSetup
{
    QStringList models = {"3554"};
};

// A serial slot controller (the fake's mailbox and Modbus serial server on a pty) and the
// program's serial side, wired as the main window wires them.
struct SerialSweepRig
{
    explicit SerialSweepRig(const SerialSetup &setup = {});
    ~SerialSweepRig();

    // What opening the link would have read, brought in line with the controller before a run,
    // each through the program's own queries: the range codes and AI offsets of `slot`'s first
    // `channels` channels, the 3550 split, the DI counters of `slot`, the COM ports, the
    // watchdog block; the address map (and with it the power-on and safe blocks) last.
    bool readRanges(int slot, int channels);
    bool readSplit(int slot);
    // The eight channels of a counter module with its read command (25 for the 3584).
    bool readCounters(int slot, int command);
    bool readDiCounters(int slot);
    bool readAxes(int slot);
    bool readComPorts();
    bool readWatchdog();
    bool rebuild();

    quint16 holding(int address) const { return controller.reg(fake::ModbusArea::HoldingRegisters, address); }
    bool coil(int address) const { return controller.coil(address); }

    MappingRig rig;
    testing::SerialRig serial{rig.ctx, rig.serial};
    fake::FakeControllerState &controller = serial.fake.controller;
    fake::FakeConsoleState &console = serial.fake.console;
    link_ethernet::ConsoleClient consoleClient{rig.ctx.abort}; // never connected on this controller
    monitor::OutputWrites outputs{rig.ctx, rig.tables};
    link_serial::SerialMailbox &mailbox = serial.link.mailbox();
    config::SetAll setAll{rig.ctx, consoleClient, mailbox, outputs, rig.mapping};
    watchdog::WatchdogResults &results = rig.tcp.watchdog();
    config::WatchdogSettings watchdog{rig.ctx, results, mailbox};
    config::DOPowerSafe doPowerSafe{rig.ctx, outputs, mailbox};
    link_serial::SerialReadout readout{rig.ctx, serial.link};
    config::DioConfig dio{rig.ctx, consoleClient, serial.link, readout};
    link_serial::SerialComPorts comPorts{rig.ctx, serial.link};
    bool ok = false;
};

// One configuration flow on the serial controller; the fields as in sweep::Flow.
struct SerialFlow
{
    std::string name;
    std::function<void(SerialSweepRig &)> arrange;
    std::function<bool(SerialSweepRig &)> run;
    std::function<QList<Held>(SerialSweepRig &)> held;
    // What the program reads before the run (the Held values' side of the program).
    std::function<bool(SerialSweepRig &)> readOut;
    std::function<QString(SerialSweepRig &)> said = {};
    SerialSetup setup = {};
    // A long flow is swept in parts, each a test of its own: this row disturbs the requests
    // whose index modulo `parts` is `part`.
    int part = 0;
    int parts = 1;
    // The mailbox commands whose answers a "wrong" fault may falsify (empty: every answer). A
    // flow that reads the whole controller again after its write lists what it wrote: a wrong
    // library version or slot count read there is a whole, plausible answer nothing can refute.
    QList<int> wrongAnswers = {};
    // Mailbox blocks a "wrong" fault (acknowledged, not run) is not put on: commands whose
    // result is the module's own (factory defaults), which nothing can compare with.
    QList<int> unconfirmableBlocks = {};
};

// A Modbus request of a recorded run: function, first address, and how many requests of the
// same function covering that address went before it (the fake's fault rule counts so).
struct SerialRequest
{
    int function = 0;
    int address = 0;
    int occurrence = 0;
    QString text;
    // A mailbox block whose answer is read next from 1100.
    bool query = false;
    // The command whose answer this read from 1100 takes (-1: not an answer read).
    int answerOf = -1;
    // The command of a mailbox block (-1: no block).
    int block = -1;
};

QList<SerialRequest> recordedSerial(const SerialSweepRig &r);
void disturbSerial(SerialSweepRig &r, const SerialRequest &q, Fault f);

// A flow of a table whose line falls silent part-way: after `served` requests every request
// goes unanswered.
struct SilentLineCase
{
    const char *flow;
    int served;
};
// Runs each case's flow (of `flows`, by name): two requests in a row left unanswered wait their
// limit, the later ones end at once unsent, the flow fails and a line names them.
void expectTwoLimitsAfterSilentLine(const QList<SerialFlow> &flows, const QList<SilentLineCase> &cases);

// Records the flow's requests in a clean run, then runs it once per request and fault with only
// that request disturbed, checking each run as the Ethernet sweep does. A query block is not
// answered "wrong" (acknowledged, not run): the answer area would still hold the previous
// command's answer, which nothing in the mailbox tells from a fresh one.
void sweepSerialFlow(const SerialFlow &flow);
std::string serialTestName(const SerialFlow &flow);
// The flow as `parts` rows, each sweeping its share of the requests: a long flow stays a few
// tests of bounded time.
QList<SerialFlow> inParts(const SerialFlow &flow, int parts);

} // namespace rigwell::sweep::serial

#define RIGWELL_SERIAL_SWEEP_FLOWS(suite, table)                                                        \
    class suite : public ::testing::TestWithParam<int>                                                \
    {                                                                                                 \
    };                                                                                                \
    TEST_P(suite, EveryRequestDisturbedLeavesTheControllersValuesAndSaysWhatFailed)                   \
    {                                                                                                 \
        ::rigwell::sweep::serial::sweepSerialFlow(table[GetParam()]);                                 \
    }                                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Flows, suite, ::testing::Range(0, int(table.size())),                    \
                             [](const ::testing::TestParamInfo<int> &info) {                          \
                                 return ::rigwell::sweep::serial::serialTestName(table[info.param]);  \
                             })
