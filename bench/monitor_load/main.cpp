// What live monitoring costs the program: the main window with its subsystems (in this process,
// offscreen, shown) connects to `fake-controller`, a process of its own, and monitors at 100 ms
// while the values change: a second client (libmodbus, its own thread) writes new values into all
// coils and holding registers of the fake every 100 ms, and the AO table, whose cells then change
// at every cycle, is the one in view. Beside it a libmodbus loop in its own thread makes the same
// four reads of the same fake every 100 ms for the same time, for comparison. The measured time
// is cut into rounds; per round the program's CPU is the process's minus both threads'.
//
// Layout: the most rows per slot come from a 34040 with its 32 DI counters (32 DI, 32 clear
// coils, 32 count registers); seven of them and one 3588 (the most AO registers) so that all four
// reads run. The AI read (227 registers) goes out as two requests.
//
// Targets: program CPU under 3% of one core (median of the rounds); resident memory growth after
// the warm-up under 1 MB; the fake sees the program's four reads 10 times a second (36 to 44
// reads/s, counted by their first request at address 0) and no more requests than they need.
// The ratio of the program's CPU to the loop's is printed, not gated: the loop draws nothing,
// and what the window costs beyond it is Qt's event loop and repaint.
//
// A failed request, or no poll result or AO change at all, fails the run even where the
// targets are not gated (a smoke run, which also shortens the warm-up).
//
//     monitor_load [seconds]    (default 60, or RIGWELL_MONITOR_LOAD_SECONDS)
#include "core/app/controller_kind.h"
#include "core/app/core_context.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/modbus/request_handles.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/resources/resources.h"
#include "gui/subsystems/subsystems.h"
#include "common/connected_window.h"
#include "common/smoke.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <modbus.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace rigwell;
using rigwell::bench::residentKb;
using rigwell::bench::runFor;

namespace {

constexpr int kDefaultSeconds = 60;
constexpr int kWarmUpMs = 5000;
constexpr int kIdleMs = 3000;
constexpr int kRounds = 6;
constexpr int kIntervalMs = 100;
constexpr double kCorePercentTarget = 3.0;
constexpr double kRssGrowthTargetKb = 1024;
constexpr double kReadsPerSecondLow = 36, kReadsPerSecondHigh = 44;
constexpr int kMaxRegisters = 125;
constexpr int kMaxBits = 2000;
const char kSlots[] = "34040,34040,34040,34040,34040,34040,34040,3588";

qint64 clockNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The four reads and their quantities, as the program defines them (0: not defined).
struct PollQuantities
{
    int di = 0, co = 0, ir = 0, hr = 0;

    int reads() const { return (di > 0) + (co > 0) + (ir > 0) + (hr > 0); }
    // Requests one cycle needs, at most 125 registers or 2000 bits each.
    int requests() const
    {
        auto split = [](int quantity, int limit) { return (quantity + limit - 1) / limit; };
        return split(di, kMaxBits) + split(co, kMaxBits) + split(ir, kMaxRegisters) + split(hr, kMaxRegisters);
    }
};

// A libmodbus client on the fake that runs `cycle` every interval in a thread of its own, so
// its CPU time can be told apart from the program's.
class LibmodbusThread
{
public:
    LibmodbusThread(const char *name, quint16 port, int unit) : m_name(name), m_port(port), m_unit(unit) {}
    virtual ~LibmodbusThread() { stop(); }

    bool start()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", m_port);
        if (!m_ctx || modbus_connect(m_ctx) != 0) {
            std::fprintf(stderr, "%s: %s\n", m_name, modbus_strerror(errno));
            return false;
        }
        modbus_set_slave(m_ctx, m_unit);
        m_thread = std::thread([this] { run(); });
        return pthread_getcpuclockid(m_thread.native_handle(), &m_cpuClock) == 0;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
            m_ctx = nullptr;
        }
    }

    qint64 cpuNs() const { return clockNs(m_cpuClock); }
    int requests() const { return m_requests; }
    int failures() const { return m_failures; }

protected:
    // One interval's requests; `number` counts from 1.
    virtual void cycle(int number) = 0;

    modbus_t *m_ctx = nullptr;
    std::atomic<int> m_requests{0}, m_failures{0};

private:
    void run()
    {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int number = 1; !m_stop; ++number) {
            cycle(number);
            next.tv_nsec += kIntervalMs * 1'000'000L;
            if (next.tv_nsec >= 1'000'000'000L) {
                next.tv_nsec -= 1'000'000'000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    const char *m_name;
    quint16 m_port;
    int m_unit;
    std::thread m_thread;
    clockid_t m_cpuClock{};
    std::atomic<bool> m_stop{false};
};

// libmodbus's own client making the program's four reads every interval until stopped.
class LibmodbusLoop : public LibmodbusThread
{
public:
    LibmodbusLoop(quint16 port, int unit, PollQuantities quantities)
        : LibmodbusThread("libmodbus loop", port, unit), m_q(quantities),
          m_bits(std::size_t(std::max(m_q.di, m_q.co))), m_registers(std::size_t(std::max(m_q.ir, m_q.hr)))
    {
    }
    ~LibmodbusLoop() override { stop(); }

    int cycles() const { return m_cycles; }

private:
    void cycle(int) override
    {
        read(m_q.di, kMaxBits, [&](int at, int n) { return modbus_read_input_bits(m_ctx, at, n, &m_bits[at]); });
        read(m_q.co, kMaxBits, [&](int at, int n) { return modbus_read_bits(m_ctx, at, n, &m_bits[at]); });
        read(m_q.ir, kMaxRegisters,
             [&](int at, int n) { return modbus_read_input_registers(m_ctx, at, n, &m_registers[at]); });
        read(m_q.hr, kMaxRegisters,
             [&](int at, int n) { return modbus_read_registers(m_ctx, at, n, &m_registers[at]); });
        ++m_cycles;
    }
    template <typename Request>
    void read(int quantity, int limit, Request request)
    {
        for (int at = 0; at < quantity; at += limit) {
            const int n = std::min(limit, quantity - at);
            if (request(at, n) != n)
                ++m_failures;
            ++m_requests;
        }
    }

    PollQuantities m_q;
    std::vector<uint8_t> m_bits;
    std::vector<uint16_t> m_registers;
    std::atomic<int> m_cycles{0};
};

// The controller's inputs moving: every interval new values in all `coils` coils and `registers`
// holding registers from address 0, until stopped.
class ValueWriter : public LibmodbusThread
{
public:
    ValueWriter(quint16 port, int unit, int coils, int registers)
        : LibmodbusThread("value writer", port, unit), m_coils(coils), m_registerCount(registers),
          m_bits(std::size_t(std::max(1, coils))), m_values(std::size_t(std::max(1, registers)))
    {
    }
    ~ValueWriter() override { stop(); }

    int fromZero() const { return m_fromZero; }

private:
    void cycle(int number) override
    {
        for (int i = 0; i < m_coils; ++i)
            m_bits[std::size_t(i)] = uint8_t(((i + number) % 3) == 0);
        for (int i = 0; i < m_registerCount; ++i)
            m_values[std::size_t(i)] = uint16_t((number * 37 + i * 11) % 4000);
        if (m_coils > 0)
            count(0, modbus_write_bits(m_ctx, 0, m_coils, m_bits.data()) == m_coils);
        for (int at = 0; at < m_registerCount; at += 123) {
            const int n = std::min(123, m_registerCount - at);
            count(at, modbus_write_registers(m_ctx, at, n, &m_values[std::size_t(at)]) == n);
        }
    }
    void count(int address, bool ok)
    {
        ++m_requests;
        m_fromZero += address == 0;
        m_failures += !ok;
    }

    int m_coils, m_registerCount;
    std::vector<uint8_t> m_bits;
    std::vector<uint16_t> m_values;
    std::atomic<int> m_fromZero{0};
};

// fake-controller as its own process; every request it serves is one line of its log file. It
// is started detached, so that none of its pipes sits in the program's event loop.
class FakeProcess
{
public:
    ~FakeProcess()
    {
        if (m_pid > 0) {
            kill(pid_t(m_pid), SIGTERM);
            waitpid(pid_t(m_pid), nullptr, 0);
        }
    }

    bool start(const QString &folder)
    {
        m_logPath = folder + QStringLiteral("/fake.log");
        const QString readyPath = folder + QStringLiteral("/fake.ready");
        m_settingsPort = freePort();
        const QString shared = QString::number(m_settingsPort);
        QProcess process;
        process.setProgram(QStringLiteral(RIGWELL_FAKE_CONTROLLER));
        process.setArguments({QStringLiteral("--slots"), QLatin1String(kSlots), QStringLiteral("--di-counters"),
                              QStringLiteral("--console-port"), QStringLiteral("0"), QStringLiteral("--settings-port"),
                              shared, QStringLiteral("--modbus-port"), shared, QStringLiteral("--alias-port"),
                              QStringLiteral("0"), QStringLiteral("--verbose")});
        process.setStandardOutputFile(readyPath);
        process.setStandardErrorFile(m_logPath);
        if (!process.startDetached(&m_pid))
            return false;
        QString ready;
        for (int waited = 0; waited < 10000 && !ready.endsWith(u'\n'); waited += 20) {
            QThread::msleep(20);
            QFile file(readyPath);
            if (file.open(QIODevice::ReadOnly))
                ready = QString::fromLatin1(file.readAll());
        }
        const auto port = [&](const char *name) {
            const QRegularExpression re(QStringLiteral("%1=(\\d+)").arg(QLatin1String(name)));
            return quint16(re.match(ready).captured(1).toUInt());
        };
        m_consolePort = port("console-port");
        m_aliasPort = port("alias-port");
        return ready.startsWith(QLatin1String("ready")) && m_consolePort != 0 && port("settings-port") == m_settingsPort;
    }

    link_ethernet::LinkPorts ports() const { return {m_consolePort, m_settingsPort, 0, m_aliasPort}; }
    quint16 modbusPort() const { return m_settingsPort; }

    // Modbus requests logged so far: all of them, and those that start at address 0.
    struct Count
    {
        int requests = 0, fromZero = 0;
    };
    // Read on from where the last count stopped, so the growing log is not read whole (and its
    // copy does not weigh on the memory measured).
    Count count()
    {
        QFile log(m_logPath);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(m_read))
            return m_count;
        const QByteArray fresh = log.readAll();
        const qsizetype end = fresh.lastIndexOf('\n') + 1; // whole lines only
        m_read += end;
        for (qsizetype from = 0; from < end;) {
            const qsizetype eol = fresh.indexOf('\n', from);
            const QByteArrayView line(fresh.constData() + from, eol - from);
            if (line.startsWith("tcp ")) {
                ++m_count.requests;
                m_count.fromZero += line.contains(" address=0 ");
            }
            from = eol + 1;
        }
        return m_count;
    }

private:
    qint64 m_pid = 0;
    QString m_logPath;
    qint64 m_read = 0;
    Count m_count;
    quint16 m_settingsPort = 0, m_consolePort = 0, m_aliasPort = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Sample
{
    qint64 processNs = 0, loopNs = 0, writerNs = 0, wallNs = 0;
    qint64 resumeNs = 0; // process CPU after the sample itself, which the next round leaves out
    FakeProcess::Count fake;
    int loopRequests = 0, loopCycles = 0, writerRequests = 0, writerFromZero = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::initResources();
    const int seconds = bench::benchSeconds(argc, argv, "RIGWELL_MONITOR_LOAD_SECONDS", kDefaultSeconds, kRounds);
    if (seconds == 0)
        return 2;

    QTemporaryDir folder;
    FakeProcess fake;
    if (!folder.isValid() || !fake.start(folder.path())) {
        std::printf("monitor_load: fake-controller did not start\n");
        return 1;
    }

    // The program as main.cpp builds it, with scripted message boxes.
    bench::ConnectedWindow connected;
    if (!connected.start(folder.path(), fake.ports(), fake.modbusPort(), "monitor_load"))
        return 1;
    CoreContext &ctx = *connected.ctx;
    platform::ScriptedPrompter &prompter = connected.prompter;
    gui::MainWindow &window = connected.window();
    gui::Subsystems &subsystems = connected.subsystems();
    const bool released = connected.connect();
    const state::ControllerState &s = ctx.state;
    if (!released || s.TotalSlot != 8) {
        std::printf("monitor_load: the connect read-out did not complete (%d slots)\n", int(s.TotalSlot));
        return 1;
    }
    const PollQuantities quantities{s.DITotal + s.TotalSlot, s.DOTotal, s.AITotal, s.AOTotal};

    // The user watches the AO table, whose values the writer changes at every cycle: its tab is
    // shown and the keyboard focus goes there, out of the text boxes whose blinking cursor would
    // repaint the window twice a second whatever the monitoring does.
    QWidget *watched = window.findChild<QWidget *>(QStringLiteral("lvwAOMapping"));
    QTabWidget *tabs = nullptr;
    for (QWidget *w = watched; w && !tabs; w = w->parentWidget())
        tabs = qobject_cast<QTabWidget *>(w);
    if (!watched || !tabs) {
        std::printf("monitor_load: the window has no AO table in a tab\n");
        return 1;
    }
    tabs->setCurrentIndex(tabs->indexOf(watched) >= 0 ? tabs->indexOf(watched) : tabs->currentIndex());
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(watched) || tabs->widget(i) == watched)
            tabs->setCurrentIndex(i);
    }
    watched->setFocus();
    const auto programCpuNs = [] { return clockNs(CLOCK_PROCESS_CPUTIME_ID); };
    // For comparison: the window on line without monitoring, once the read-out has been shown.
    const int idleMs = bench::smokeOr(kIdleMs, 500);
    runFor(idleMs);
    const qint64 idleStart = programCpuNs(), idleWallStart = clockNs(CLOCK_MONOTONIC);
    runFor(idleMs);
    const double idleMsPerS =
        1e3 * double(programCpuNs() - idleStart) / double(clockNs(CLOCK_MONOTONIC) - idleWallStart);

    // Monitoring at 100 ms.
    int pollResults = 0;
    QList<int> pollErrors;
    QObject::connect(&subsystems.modbusTcpLink(), &link_ethernet::ModbusTcpLink::pollResult, [&](int) { ++pollResults; });
    QObject::connect(&ctx.Modbus, &modbus::ModbusMaster::ResultError, [&](int handle, int code) {
        if (handle >= modbus::tcp_handle::kPollDI && handle <= modbus::tcp_handle::kPollAO)
            pollErrors << code;
    });
    // Monitor > Enable, then Monitor > Timer Interval with 100 typed, as the user does.
    prompter.queueInput(QString::number(kIntervalMs));
    for (const char *item : {"mnuTimerEnable", "mnuTimerInterval"}) {
        QAction *action = window.findChild<QAction *>(QLatin1String(item));
        if (!action) {
            std::printf("monitor_load: the window has no %s\n", item);
            return 1;
        }
        action->trigger();
    }
    if (ctx.session.PollInterval != kIntervalMs || !subsystems.modbusTcpLink().isMonitoringEnabled()) {
        std::printf("monitor_load: monitoring did not start at %d ms\n", kIntervalMs);
        return 1;
    }

    LibmodbusLoop loop(fake.modbusPort(), s.NetID, quantities);
    ValueWriter writer(fake.modbusPort(), s.NetID, quantities.co, quantities.hr);
    if (!loop.start() || !writer.start())
        return 1;
    const int warmUpMs = bench::smokeOr(kWarmUpMs, 1000);
    runFor(warmUpMs);
    // The shown AO cells follow the writer.
    const QAbstractItemModel *aoModel = qobject_cast<QAbstractItemView *>(watched)
                                            ? qobject_cast<QAbstractItemView *>(watched)->model()
                                            : nullptr;
    int aoCellChanges = 0;
    if (aoModel) {
        QObject::connect(aoModel, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
            aoCellChanges += (to.row() - from.row() + 1) * (to.column() - from.column() + 1);
        });
    }

    const auto sample = [&] {
        Sample x;
        x.processNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        x.loopNs = loop.cpuNs();
        x.writerNs = writer.cpuNs();
        x.writerRequests = writer.requests();
        x.writerFromZero = writer.fromZero();
        x.wallNs = clockNs(CLOCK_MONOTONIC);
        x.loopRequests = loop.requests();
        x.loopCycles = loop.cycles();
        x.fake = fake.count();
        x.resumeNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        return x;
    };
    const double rssStartKb = residentKb();
    const int resultsStart = pollResults;
    std::vector<double> ratios, corePercents, programMs, loopMs, rssKb;
    Sample first = sample(), before = first;
    for (int round = 0; round < kRounds; ++round) {
        runFor(seconds * 1000 / kRounds);
        const Sample after = sample();
        const double loopNs = double(after.loopNs - before.loopNs);
        const double programNs =
            double(after.processNs - before.resumeNs) - loopNs - double(after.writerNs - before.writerNs);
        const double wallNs = double(after.wallNs - before.wallNs);
        ratios.push_back(programNs / loopNs);
        corePercents.push_back(100 * programNs / wallNs);
        programMs.push_back(programNs / 1e6 / (wallNs / 1e9));
        loopMs.push_back(loopNs / 1e6 / (wallNs / 1e9));
        rssKb.push_back(residentKb() - rssStartKb);
        before = after;
    }
    const Sample last = before;
    const double rssGrowthKb = residentKb() - rssStartKb;
    loop.stop();
    writer.stop();

    const double wallS = double(last.wallNs - first.wallNs) / 1e9;
    const int loopRequests = last.loopRequests - first.loopRequests;
    const int loopReads = (last.loopCycles - first.loopCycles) * quantities.reads();
    const int writerRequests = last.writerRequests - first.writerRequests;
    const int writerFromZero = last.writerFromZero - first.writerFromZero;
    const double programRequestsPerS =
        (last.fake.requests - first.fake.requests - loopRequests - writerRequests) / wallS;
    const double programReadsPerS = (last.fake.fromZero - first.fake.fromZero - loopReads - writerFromZero) / wallS;
    const double resultsPerS = (pollResults - resultsStart) / wallS;
    const double expectedRequestsPerS = 1000.0 / kIntervalMs * quantities.requests();

    const double ratio = median(ratios);
    const double corePercent = median(corePercents);
    const bool coreOk = corePercent < kCorePercentTarget;
    const bool rssOk = rssGrowthKb < kRssGrowthTargetKb;
    const bool readsOk = programReadsPerS >= kReadsPerSecondLow && programReadsPerS <= kReadsPerSecondHigh;
    const bool requestsOk = programRequestsPerS <= expectedRequestsPerS * 1.1;
    const bool clean = pollErrors.isEmpty() && loop.failures() == 0 && writer.failures() == 0;
    const double aoChangesPerS = aoCellChanges / wallS;
    const bool changing = aoChangesPerS >= 5 * quantities.hr; // at least half the cycles change every cell

    std::printf("monitor_load: the window monitoring at %d ms against fake-controller (%s, DI counters on),\n"
                "beside a libmodbus loop making the same reads; %d rounds over %.1f s after a %d ms warm-up\n",
                kIntervalMs, kSlots, kRounds, wallS, warmUpMs);
    std::printf("  reads: DI %d bits, DO %d coils, AI %d registers, AO %d registers: %d requests a cycle\n",
                quantities.di, quantities.co, quantities.ir, quantities.hr, quantities.requests());
    std::printf("  CPU per second of wall time (medians): program %.2f ms, libmodbus loop %.2f ms\n",
                median(programMs), median(loopMs));
    std::printf("  (the program on line without monitoring: %.2f ms per second)\n", idleMsPerS);
    std::printf("  program CPU / loop CPU   %6.2f   (rounds %.2f-%.2f; not gated)\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  program CPU, %% of a core %6.2f   (rounds %.2f-%.2f; target < %.1f)   %s\n", corePercent,
                *std::min_element(corePercents.begin(), corePercents.end()),
                *std::max_element(corePercents.begin(), corePercents.end()), kCorePercentTarget, coreOk ? "ok" : "MISS");
    std::printf("  AO cells changed in the model %.0f /s (%d registers, written every %d ms)  %s\n", aoChangesPerS,
                quantities.hr, kIntervalMs, changing ? "ok" : "MISS");
    std::printf("  resident memory growth   %6.0f kB (target < %.0f)  %s\n", rssGrowthKb, kRssGrowthTargetKb,
                rssOk ? "ok" : "MISS");
    std::printf("    after each round:");
    for (double kb : rssKb)
        std::printf(" %.0f", kb);
    std::printf(" kB\n");
    std::printf("  reads the fake saw       %6.1f /s (target %.0f-%.0f)  %s\n", programReadsPerS, kReadsPerSecondLow,
                kReadsPerSecondHigh, readsOk ? "ok" : "MISS");
    std::printf("  requests the fake saw    %6.1f /s (%.0f expected, at most 10%% more)  %s\n", programRequestsPerS,
                expectedRequestsPerS, requestsOk ? "ok" : "MISS");
    std::printf("  poll results in the program %.1f /s; failed requests: program %d, loop %d, writer %d\n",
                resultsPerS, int(pollErrors.size()), loop.failures(), writer.failures());

    if (!clean || pollResults == resultsStart || aoCellChanges == 0)
        return 1;
    return bench::targetsStatus(coreOk && rssOk && readsOk && requestsOk && changing);
}
