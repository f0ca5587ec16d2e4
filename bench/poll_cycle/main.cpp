// Time of one poll cycle as the window sees it: the four results (DI, DO, AI, AO) written by the
// poll results into the tables, the table models announcing them and the I/O tables view shown
// offscreen, its dataChanged handled and its repaint run by the event loop. The values in the
// master's buffers change every cycle, so every channel's cell really changes. Each layout is
// timed once with each of its non-empty tables as the tab in front (only that one paints) and
// the slowest of those medians counts.
//
// Targets: median under 0.5 ms per cycle, and exactly one dataChanged per table per cycle (none
// for a table whose cells hold still: no rows, or the on-line bits alone), counted on the models
// in every timed cycle. A miss, a failed result, a
// cell that did not change or shows the wrong bit, or a view that did not repaint makes the exit
// status non-zero.
//
//     poll_cycle [cycles per shown tab]     (default 1000, after 200 of warm-up)
#include "common/smoke.h"
#include "support/writable_state.h"
#include "core/app/core_context.h"
#include "core/catalogue/range_texts.h"
#include "core/mapping/address_mapping.h"
#include "core/modbus/request_handles.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/monitor/poll_results.h"
#include "gui/monitor/io_tables_view.h"
#include "support/platform_doubles.h"
#include "support/core_fixture.h"
#include "support/slot_layouts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rigwell;
using io_tables::IoTable;
namespace tcp = modbus::tcp_handle;

namespace {

constexpr double kTargetUs = 500.0;
const int kWarmUpCycles = bench::smokeOr(200, 10);

struct Layout
{
    const char *name;
    std::function<void(state::ControllerState &)> set;
};

const Layout kLayouts[] = {
    {"8 x 34040, 32 DI counters each",
     [](state::ControllerState &s) {
         testing::fillEightSlots(s, "34040");
         testing::enableAllDiCounters(s);
     }},
    {"8 x 3540", [](state::ControllerState &s) { testing::fillEightSlots(s, "3540"); }},
    {"8 x 34017Z-SE (AI over 125 registers)",
     [](state::ControllerState &s) {
         testing::fillEightSlots(s, "34017Z-SE");
         for (auto &slot : s.SlotRec)
             slot.RangeCode.fill(0x08);
     }},
};

constexpr std::array<int, io_tables::kIoTableCount> kHandles{tcp::kPollDI, tcp::kPollDO, tcp::kPollAI,
                                                             tcp::kPollAO};

// Channel bits alternate with the cycle; the on-line bits stay 1 (an off-line slot is an alarm,
// not a value). Registers move by a large step, so every converted text changes too.
bool bitOf(int offset, int cycle) { return ((offset + cycle) & 1) != 0; }
int registerOf(int offset, int cycle) { return (offset * 97 + cycle * 1031) & 0xFFFF; }

void setBuffers(modbus::ModbusMaster &master, const state::ControllerState &s, int cycle)
{
    for (int i = 0; i < s.DITotal; ++i)
        master.setCoilValue(tcp::kPollDI, i, bitOf(i, cycle));
    for (int i = 0; i < s.TotalSlot; ++i)
        master.setCoilValue(tcp::kPollDI, s.DITotal + i, true);
    for (int i = 0; i < s.DOTotal; ++i)
        master.setCoilValue(tcp::kPollDO, i, bitOf(i, cycle));
    for (int i = 0; i < s.AITotal; ++i)
        master.setRegisterValue(tcp::kPollAI, i, registerOf(i, cycle));
    for (int i = 0; i < s.AOTotal; ++i)
        master.setRegisterValue(tcp::kPollAO, i, registerOf(i + 7, cycle));
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

// Paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(50, std::atoi(argv[1])) : bench::smokeOr(1000, 50);

    testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    testing::prepareOfflineContext(ctx);
    state::ControllerState &s = testing::writable(ctx);

    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link(ctx);
    mapping::AddressMapping mapping(ctx, tables, link);
    monitor::PollResults poll(ctx, tables);
    gui::monitor::IoTablesView view(tables);
    view.resize(1000, 700);
    view.show();

    std::array<int, io_tables::kIoTableCount> announced{};
    for (IoTable t : io_tables::kIoTables)
        QObject::connect(view.model(t), &QAbstractItemModel::dataChanged, [&announced, t] { ++announced[int(t)]; });

    std::printf("poll cycle: four results into the table models, the view shown and repainted "
                "(%d cycles per shown tab after %d of warm-up)\n", cycles, kWarmUpCycles);
    std::printf("%-38s %-10s %4s %4s %4s %4s  %9s %9s %9s  %s\n", "layout", "tab shown", "DI", "DO", "AI", "AO",
                "median us", "p90 us", "min us", "dataChanged per table");
    bool ok = true, fast = true;
    int cycle = 0;
    for (const Layout &layout : kLayouts) {
        layout.set(s);
        mapping.RebuildAddressMapping();
        link.definePollRequests(link_ethernet::kDefaultPollIntervalMs, link_ethernet::kDefaultPollIntervalMs);
        std::array<int, io_tables::kIoTableCount> rows{};
        // Tables whose cells change every cycle: all rows but the DI table's on-line bits, which
        // stay 1 (a table of on-line bits alone has nothing to announce or repaint).
        std::array<bool, io_tables::kIoTableCount> changing{};
        for (IoTable t : io_tables::kIoTables) {
            rows[int(t)] = tables.rowCount(t);
            changing[int(t)] = t == IoTable::DI ? s.DITotal > 0 : rows[int(t)] > 0;
        }
        QStringList errors;
        double worstMedian = 0;
        int mostAnnounced = 0;

        for (IoTable shown : io_tables::kIoTables) {
            if (!changing[int(shown)])
                continue;
            QTreeView *front = view.table(shown);
            view.setCurrentWidget(front);
            PaintCounter painted;
            front->viewport()->installEventFilter(&painted);
            QApplication::processEvents();

            std::vector<double> times;
            times.reserve(std::size_t(cycles));
            QElapsedTimer timer;
            std::vector<QString> before;
            for (int i = 0; i < kWarmUpCycles + cycles; ++i, ++cycle) {
                setBuffers(ctx.Modbus, s, cycle);
                if (i == kWarmUpCycles + cycles - 1)
                    for (IoTable t : io_tables::kIoTables)
                        for (const io_tables::IoTableRow &row : tables.rows(t))
                            before.push_back(row.Value);
                if (i == kWarmUpCycles)
                    painted.paints = 0;
                announced.fill(0);
                timer.start();
                for (IoTable t : io_tables::kIoTables)
                    if (link.isPollRequestDefined(kHandles[int(t)]))
                        poll.pollResult(kHandles[int(t)]);
                QApplication::processEvents();
                const double us = timer.nsecsElapsed() / 1000.0;
                if (i >= kWarmUpCycles)
                    times.push_back(us);
                for (IoTable t : io_tables::kIoTables) {
                    mostAnnounced = std::max(mostAnnounced, announced[int(t)]);
                    if (i >= kWarmUpCycles && announced[int(t)] != (changing[int(t)] ? 1 : 0) && errors.size() < 10)
                        errors << QStringLiteral("cycle %1, table %2: %3 dataChanged")
                                      .arg(i).arg(int(t)).arg(announced[int(t)]);
                }
            }
            front->viewport()->removeEventFilter(&painted);
            if (painted.paints < cycles)
                errors << QStringLiteral("the %1 view painted %2 times in %3 cycles")
                              .arg(view.tabText(int(shown))).arg(painted.paints).arg(cycles);

            // The last cycle changed every channel's cell, and the bits are the ones set.
            const int last = cycle - 1;
            std::size_t k = 0;
            for (IoTable t : io_tables::kIoTables) {
                for (int r = 0; r < rows[int(t)]; ++r, ++k) {
                    const io_tables::IoTableRow &row = tables.rows(t)[std::size_t(r)];
                    const bool onLine = t == IoTable::DI && r >= s.DITotal;
                    if (!onLine && row.Value == before[k] && errors.size() < 20)
                        errors << QStringLiteral("table %1 row %2 kept \"%3\"").arg(int(t)).arg(r).arg(row.Value);
                    if (t == IoTable::DI || t == IoTable::DO) {
                        const bool want = onLine || bitOf(row.offset, last);
                        if (row.Value != QLatin1String(want ? "1" : "0") && errors.size() < 20)
                            errors << QStringLiteral("table %1 row %2 shows \"%3\"").arg(int(t)).arg(r).arg(row.Value);
                    }
                }
            }
            if (!ctx.status.text().isEmpty())
                errors << QStringLiteral("status: %1").arg(ctx.status.text());

            const double med = percentile(times, 0.5);
            worstMedian = std::max(worstMedian, med);
            std::printf("%-38s %-10s %4d %4d %4d %4d  %9.1f %9.1f %9.1f\n", layout.name,
                        qPrintable(view.tabText(int(shown))), rows[0], rows[1], rows[2], rows[3], med,
                        percentile(times, 0.9), *std::min_element(times.begin(), times.end()));
        }
        const bool right = mostAnnounced <= 1 && errors.isEmpty();
        const bool inTime = worstMedian < kTargetUs;
        std::printf("%-38s slowest median %.1f us, at most %d dataChanged per table per cycle: %s\n", layout.name,
                    worstMedian, mostAnnounced, right && inTime ? "met" : "MISSED");
        for (const QString &error : errors)
            std::printf("  wrong: %s\n", qPrintable(error));
        ok = ok && right;
        fast = fast && inTime;
    }
    std::printf("target: median under %.0f us per cycle with one dataChanged per table: %s\n", kTargetUs,
                ok && fast ? "met" : "NOT met");
    return ok ? bench::targetsStatus(fast) : 1;
}
