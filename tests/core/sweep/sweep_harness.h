// The fault sweep's harness: a controller and the program's Ethernet side, the requests a flow
// sends, how one of them is disturbed, and the checks after each run. A flow table lives in a
// test file of its own and is swept with RIGWELL_SWEEP_FLOWS.
#pragma once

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
#include "core/link_ethernet/link_test_support.h"
#include "core/mapping/read_back_rig.h"

#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_settings_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace rigwell::sweep {

using namespace rigwell::testing;
using link_ethernet::testing::FakeEthernetController;

constexpr int kStation = 3;
// Scaled down from the 30 s of a real controller: a silent request costs this much.
constexpr int kWaitLimitMs = 400;
// The rig's own read-out before a run, which no fault touches: a loaded machine must not end it.
constexpr int kRigStartLimitMs = 10000;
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
    // How a failure line names it ("slot 0 channel 3 DO power-on value"): a line that says
    // "<said>: the controller holds X" must name the value the controller holds.
    QString said = {};
};

struct Rig;

// How the rig is set up for a flow: the modules in the slots (default: kModels). A flow that
// needs more of the rig adds a field here.
struct RigSetup
{
    QStringList models = {};
    // The gateway controller ("MBTCP_4E") in place of the slot controller.
    bool gateway = false;
};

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
    RigSetup setup = {};
    // Brings the program's state in line with the controller before the run (default: the
    // read-out of the default layout's analog slots, filter, whitelist, watchdog and system
    // settings).
    std::function<bool(Rig &)> readOut = {};
};

// A controller and the program's Ethernet side, wired as the main window wires them.
struct Rig
{
    explicit Rig(const RigSetup &setup = {});
    ~Rig();

    // The program's state brought in line with the controller before a run, as a read-out
    // does: range codes and offsets of the analog slots, the filter count, the watchdog block.
    bool readOut();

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

QString hex2(int code);
// A held code as a saved file keeps it: blank when no read stored it.
QString hex2(const state::Value<state::Integer> &code);

// A request of a recorded run, and how to disturb only it.
struct Request
{
    enum class Kind { Console, Modbus, Frame, Alias } kind;
    QString word;       // console; alias: the datagram's code
    int key = 0;        // settings frame
    int function = 0;   // Modbus
    int address = 0;
    int occurrence = 0; // matching requests before it in the run
    QString text;
    int position = 0;   // console: console commands before it in the run
};

// Refused to Wrong: the value faults. Paused: the reply paused inside it (console and settings
// frames: below the console's quiet time after its first byte, longer before its last: on every
// other console command longer than the two quiet times a reply taken by the quiet time waits, so
// that the rest comes in front of the next reply; Modbus: before its last byte, inside the reply
// time-out); Twice: the reply, then a copy of it after
// longer than the quiet time; Late: the reply after its request has given up.
enum class Fault { Refused, Cut, Silent, Wrong, Paused, Twice, Late };
const char *faultName(Fault f);
// Whether the fault only moves the reply in time: a run must then never store a value the
// controller did not send for that very request.
bool isFramingFault(Fault f);
// A pause inside a reply below the 50 ms the quiet time promises to join, and the longer pauses
// before its last byte: past one quiet time, and past the two a reply taken by it waits.
constexpr int kPauseInsideMs = 40;
constexpr int kPauseBeforeLastMs = link_ethernet::kConsoleQuietMs * 8 / 5;
constexpr int kLongPauseBeforeLastMs = link_ethernet::kConsoleQuietMs * 4;
constexpr int kFramePauseBeforeLastMs = 80;
// How much later than its request's wait limit a late reply comes.
constexpr int kLateByMs = 100;

QList<Request> recorded(Rig &r);
// How many Modbus requests of `log` before the `n`-th match it as a fault rule does: the same
// function and a range that covers its first address.
int modbusMatchesBefore(const QList<fake::RequestLogEntry> &log, qsizetype n);
// Whether Paused holds the last byte of the reply to `q` for kLongPauseBeforeLastMs.
bool pausedBeyondQuiet(const Request &q);

// False when the fault does not apply to the request (a console command has no exception).
bool disturb(Rig &r, const Request &q, Fault f, const QHash<QString, QString> &wrong);
// The fake's rule that disturbs only the `occurrence`-th Modbus request of `function` covering
// `address` (a late reply is only late against a slower next reply: the caller slows the fake).
fake::FaultRule modbusFaultRule(int function, int address, int occurrence, Fault f);

// What differs between the program and the controller, and between a saved file and the
// controller.
// What differs between the stored values and the controller's, and between a settings file
// saved now and the controller's.
QStringList heldDifferences(CoreContext &ctx, const QList<Held> &held, const QString &file);
QStringList differences(Rig &r, const Flow &flow, const QString &file);

// What a failure line claims the controller holds that it does not: each "<name>: the
// controller holds X" whose name is the `said` of a held value must give that value.
QStringList falseClaims(const QString &line, const QList<Held> &held);
// Whether a failure line names what was not confirmed (a value, a refusal, a read that failed).
bool namesWhatFailed(const QString &line);
// Whether the run's link stayed silent for a whole limit, so that the flow's later requests on
// it ended unsent (the line names them): what they would have read back is not known.
bool fellSilent(const QString &line);


struct Outcome
{
    bool ok = false;
    qint64 ms = 0;
    QString status;
    QStringList differences;
    QStringList controller; // what the controller holds after the run
    QStringList falseClaims; // what the status line says the controller holds, wrongly
};

Outcome runOnce(const Flow &flow, const std::function<bool(Rig &)> &prepare, QList<Request> *record,
                const QString &file);

// A run in which a link fell silent part-way: how many requests reached the silent controller
// (each of them waited its whole limit), whether the flow reported success, and its lines.
struct SilentRun
{
    int unanswered = 0;
    bool ok = false;
    QString status;
};

// Runs the flow once with the console silent to the commands `words` (every one of them, from
// the first on); `windowFlow` not empty: inside a flow of that name, as the window starts a flow
// that does not start itself.
SilentRun runWithSilentConsole(const Flow &flow, const QStringList &words, const QString &windowFlow = {});

// A flow of a table whose console falls silent part-way: to the commands `words` on.
struct SilentCase
{
    const char *flow;
    QStringList words;
    QString windowFlow = {};
};
// Runs each case's flow (of `flows`, by name): two requests in a row left unanswered wait their
// limit (the second tells a dead link from a lost reply), the later ones on that link end at once
// unsent, the flow fails and a line names them.
void expectTwoLimitsAfterSilence(const QList<Flow> &flows, const QList<SilentCase> &cases);

// Records the flow's requests in a clean run, then runs it once per request and fault with
// only that request disturbed, checking each run.
void sweepFlow(const Flow &flow);
// A Set All page of `rows` rows, each range and offset shown, offsets 11.., AO power-on values
// 100.. and safe values 200.. (their boxes shown when `aoBoxes`).
config::SetAllPage analogPage(int rows, bool aoBoxes);
// The flow's name as a test name.
std::string testName(const Flow &flow);
// sweepFlow over every `shards`-th request from `shard` on, so a long flow runs as several
// tests (the clean run is repeated by each).
void sweepFlowShard(const Flow &flow, int shard, int shards);

} // namespace rigwell::sweep

// Sweeps every flow of `table` (a QList<Flow>), a test each.
#define RIGWELL_SWEEP_FLOWS(suite, table)                                                               \
    class suite : public ::testing::TestWithParam<int>                                                \
    {                                                                                                 \
    };                                                                                                \
    TEST_P(suite, EveryRequestDisturbedLeavesTheControllersValuesAndSaysWhatFailed)                   \
    {                                                                                                 \
        ::rigwell::sweep::sweepFlow(table[GetParam()]);                                               \
    }                                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Flows, suite, ::testing::Range(0, int(table.size())),                    \
                             [](const ::testing::TestParamInfo<int> &info) {                          \
                                 return ::rigwell::sweep::testName(table[info.param]);                \
                             })

// Sweeps every flow of `table` in `shards` tests per flow, each disturbing a share of its
// requests.
#define RIGWELL_SWEEP_FLOWS_SHARDED(suite, table, shards)                                               \
    class suite : public ::testing::TestWithParam<int>                                                \
    {                                                                                                 \
    };                                                                                                \
    TEST_P(suite, EveryRequestDisturbedLeavesTheControllersValuesAndSaysWhatFailed)                   \
    {                                                                                                 \
        ::rigwell::sweep::sweepFlowShard(table[GetParam() / (shards)], GetParam() % (shards), shards); \
    }                                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Flows, suite, ::testing::Range(0, int(table.size()) * (shards)),         \
                             [](const ::testing::TestParamInfo<int> &info) {                          \
                                 return ::rigwell::sweep::testName(table[info.param / (shards)])      \
                                        + "Part" + std::to_string(info.param % (shards));             \
                             })
