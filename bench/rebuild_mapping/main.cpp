// Microseconds per RebuildAddressMapping for the largest 8-slot layouts, without a link: the
// layout and the rows of the I/O tables and the summary (the target), and the same with the tags
// read from a bound tag file (one INI lookup per cell). Several rounds; the best round counts, so
// that a busy machine disturbs less.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/app/core_context.h"
#include "core/mapping/address_mapping.h"
#include "core/catalogue/range_texts.h"
#include "core/monitor/modbus_tcp_link.h"
#include "core/monitor/tag_file.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

using namespace rigwell;

namespace {

constexpr int kRounds = 5;
constexpr int kRebuildsPerRound = 400;
constexpr double kTargetUs = 1000.0;

struct Layout
{
    const char *name;
    std::function<void(state::ControllerState &)> set;
};

void fill(state::ControllerState &s, const char *model)
{
    s.TotalSlot = 8;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        s.ModuleName[slot] = QLatin1String(model);
        s.SlotPresent[slot] = true;
    }
}

const Layout kLayouts[] = {
    {"8 x 3540 (32 DI)", [](state::ControllerState &s) { fill(s, "3540"); }},
    {"8 x 3541 (32 DO)", [](state::ControllerState &s) { fill(s, "3541"); }},
    {"8 x 34042 with 16 DI counters each",
     [](state::ControllerState &s) {
         fill(s, "34042");
         for (auto &slot : s.ChannelEnable)
             std::fill(slot.begin(), slot.begin() + 16, state::Integer(1));
     }},
    {"8 x 34040 with 32 DI counters each",
     [](state::ControllerState &s) {
         fill(s, "34040");
         for (auto &slot : s.ChannelEnable)
             std::fill(slot.begin(), slot.begin() + 32, state::Integer(1));
     }},
    {"8 x 34017Z-SE (20 AI)", [](state::ControllerState &s) { fill(s, "34017Z-SE"); }},
    {"8 x 3588 (PWM)", [](state::ControllerState &s) { fill(s, "3588"); }},
    {"8 x 3584 (counters, modes 3)",
     [](state::ControllerState &s) {
         fill(s, "3584");
         for (auto &slot : s.ChannelMode)
             slot.fill(3);
     }},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents;
    platform::RecordingProgramLauncher programs;
    platform::FixedSerialPorts serialPorts;
    platform::FixedWritabilityProbe writability(true);
    CoreContext ctx(dir.path(), Platform{prompter, clock, documents, programs, serialPorts, writability});
    catalogue::fillRangeText(ctx.state.RangeText);
    ctx.state.ModbusLibVersionNum = 176;
    ctx.state.IOLibVersionNum = 176;
    ctx.state.CommunicationMode = state::kModeOffline;

    catalogue::IoTables tables;
    monitor::ModbusTcpLink link(ctx);
    mapping::AddressMapping mapping(ctx, tables, link);
    auto microsecondsPerRebuild = [&] {
        double best = 1e12;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kRebuildsPerRound; ++i)
                mapping.RebuildAddressMapping();
            best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / kRebuildsPerRound);
        }
        return best;
    };

    std::printf("%-40s %5s  %12s  %14s\n", "layout", "rows", "us (tables)", "us (+tag file)");
    bool allUnderTarget = true;
    for (const Layout &layout : kLayouts) {
        layout.set(ctx.state);
        ctx.iniTemp.setFileName(QString());
        const double tablesOnly = microsecondsPerRebuild();
        monitor::TagFile(ctx).OpenTagFile(QStringLiteral("10.0.0.1"));
        const double withTags = microsecondsPerRebuild();
        int rows = 0;
        for (catalogue::IoTable t : catalogue::kIoTables)
            rows += tables.rowCount(t);
        std::printf("%-40s %5d  %12.1f  %14.1f\n", layout.name, rows, tablesOnly, withTags);
        allUnderTarget = allUnderTarget && tablesOnly < kTargetUs;
    }
    std::printf("target: layout and table model under %.0f us per rebuild: %s\n", kTargetUs,
                allUnderTarget ? "met" : "NOT met");
    return allUnderTarget ? 0 : 1;
}
