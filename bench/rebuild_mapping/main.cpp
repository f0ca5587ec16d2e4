// Time of one RebuildAddressMapping for the largest 8-slot layouts as the program runs it: no
// link, a tag file bound (as Connect binds one) with a tag and a description on every row, and
// the I/O tables view shown on the tables. Target: median under 1 ms per rebuild. The tables and
// the view are then checked against a sample of known rows and the tags written; a miss of the
// target or a wrong cell makes the exit status non-zero.
//
//     rebuild_mapping [rebuilds per layout]     (default 400)
#include "common/smoke.h"
#include "support/writable_state.h"
#include "core/app/core_context.h"
#include "core/catalogue/range_texts.h"
#include "core/ini/ini_file.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/io_tables/tag_file.h"
#include "gui/monitor/io_tables_view.h"
#include "support/platform_doubles.h"
#include "support/core_fixture.h"
#include "support/slot_layouts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rigwell;
using io_tables::IoTable;

namespace {

constexpr double kTargetUs = 1000.0;

// A row the layout must hold: its table, position and the cells that do not come from the file.
struct KnownRow
{
    IoTable table;
    int row;
    const char *address, *module, *slot, *channel, *comment;
};

struct Layout
{
    const char *name;
    std::function<void(state::ControllerState &)> set;
    int rows[io_tables::kIoTableCount];   // DI, DO, AI, AO
    std::vector<KnownRow> known;
};

const Layout kLayouts[] = {
    {"8 x 34040 with 32 DI counters each",
     [](state::ControllerState &s) {
         testing::fillEightSlots(s, "34040");
         testing::enableAllDiCounters(s);
     },
     {264, 257, 259, 0},
     {{IoTable::DI, 0, "00 [00]", "Q-34040", "0", "0", "[40]Digital Module"},
      {IoTable::DI, 255, "55 [FF]", "Q-34040", "7", "31", "[40]Digital Module"},
      {IoTable::DI, 258, "58 [02]", "Q-34040", "2", "All", "On Line =1 / Off Line =0"},
      {IoTable::DO, 100, "00 [64]", "Q-34040", "3", "4", "Clear Counter"},
      {IoTable::DO, 256, "56 [00]", "Reset I/O update time", "ALL", "-", "1=Reset I/O update time."},
      {IoTable::AI, 255, "55 [FF]", "Q-34040", "7", "31", "[40] Low Speed Counter"},
      {IoTable::AI, 258, "58 [02]", "I/O Update Time(Min.)", "ALL", "-", "ms"}}},
    {"8 x 3540 (32 DI)", [](state::ControllerState &s) { testing::fillEightSlots(s, "3540"); },
     {264, 1, 3, 0},
     {{IoTable::DI, 0, "00 [00]", "Q-3540", "0", "0", "[40]Digital Module"},
      {IoTable::DI, 100, "00 [64]", "Q-3540", "3", "4", "[40]Digital Module"},
      {IoTable::DI, 263, "63 [07]", "Q-3540", "7", "All", "On Line =1 / Off Line =0"},
      {IoTable::DO, 0, "00 [00]", "Reset I/O update time", "ALL", "-", "1=Reset I/O update time."},
      {IoTable::AI, 1, "01 [01]", "I/O Update Time(Max.)", "ALL", "-", "ms"}}},
};

QString tagOf(IoTable table, int row) { return QStringLiteral("T%1_%2").arg(int(table)).arg(row + 1); }
QString descriptionOf(IoTable table, int row)
{
    return QStringLiteral("Point %1 of table %2").arg(row + 1).arg(int(table));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Differences between the expected contents and what the tables and the view hold.
QStringList check(const Layout &layout, const io_tables::IoTables &tables,
                  const gui::monitor::IoTablesView &view)
{
    QStringList errors;
    for (IoTable t : io_tables::kIoTables) {
        const int expected = layout.rows[int(t)];
        const int shown = view.table(t)->model()->rowCount();
        if (tables.rowCount(t) != expected || shown != expected)
            errors << QStringLiteral("table %1: %2 rows in the model, %3 in the view, %4 expected")
                          .arg(int(t))
                          .arg(tables.rowCount(t))
                          .arg(shown)
                          .arg(expected);
    }
    if (!errors.isEmpty())
        return errors;
    for (const KnownRow &k : layout.known) {
        const QStringList want{QLatin1String(k.address), QLatin1String(k.module), QLatin1String(k.slot),
                               QLatin1String(k.channel)};
        const io_tables::IoTableRow &row = tables.rows(k.table)[std::size_t(k.row)];
        const QStringList got{row.AddressLabel, row.Module, row.Slot, row.Channel};
        if (got != want || !row.Comment.startsWith(QLatin1String(k.comment)))
            errors << QStringLiteral("table %1 row %2: %3 / %4").arg(int(k.table)).arg(k.row)
                          .arg(got.join(u'|'), row.Comment);
    }
    // The tags of every 37th row and the last, in the model and in the view.
    for (IoTable t : io_tables::kIoTables) {
        const int rows = tables.rowCount(t);
        for (int r = 0; r < rows; r = r + 37 < rows || r == rows - 1 ? r + 37 : rows - 1) {
            const io_tables::IoTableRow &row = tables.rows(t)[std::size_t(r)];
            const QAbstractItemModel *shown = view.table(t)->model();
            auto cell = [&](int column) { return shown->index(r, column).data().toString(); };
            const QString tag = tagOf(t, r), description = descriptionOf(t, r);
            if (row.Tag != tag || row.Description != description || cell(6) != tag || cell(7) != description
                || cell(0) != row.AddressLabel || cell(5) != row.Comment)
                errors << QStringLiteral("table %1 row %2: tag \"%3\" / \"%4\", shown \"%5\" / \"%6\"")
                              .arg(int(t)).arg(r).arg(row.Tag, row.Description, cell(6), cell(7));
        }
    }
    return errors;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rebuilds = argc > 1 ? std::max(10, std::atoi(argv[1])) : bench::smokeOr(400, 10);

    testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    testing::prepareOfflineContext(ctx);

    // The tag file as Connect binds it (the template's 64 rows per table), with every row of the
    // layouts tagged.
    if (!io_tables::TagFile(ctx).OpenTagFile(platform::IpAddress::fromIPv4(0x0A000001)) /* 10.0.0.1 */) {
        std::printf("rebuild_mapping: the tag file could not be bound\n");
        return 1;
    }
    {
        ini::IniFile::Batch batch(ctx.iniTemp);
        for (IoTable t : io_tables::kIoTables)
            for (int r = 0; r < std::max(kLayouts[0].rows[int(t)], kLayouts[1].rows[int(t)]); ++r) {
                const QString row = QStringLiteral("ROW%1_COL").arg(r + 1);
                ctx.iniTemp.WriteKey(io_tables::tagSection(t), row + u'7', tagOf(t, r));
                ctx.iniTemp.WriteKey(io_tables::tagSection(t), row + u'8', descriptionOf(t, r));
            }
        if (!batch.finish()) {
            std::printf("rebuild_mapping: %s\n", qPrintable(ctx.iniTemp.lastError()));
            return 1;
        }
    }

    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link(ctx);
    mapping::AddressMapping mapping(ctx, tables, link);
    gui::monitor::IoTablesView view(tables);
    view.resize(1000, 700);
    view.show();

    std::printf("RebuildAddressMapping with the tag file bound and the view shown (%d rebuilds each)\n", rebuilds);
    std::printf("%-36s %5s  %10s  %10s  %10s\n", "layout", "rows", "median us", "min us", "first us");
    bool ok = true, fast = true;
    for (const Layout &layout : kLayouts) {
        layout.set(testing::writable(ctx));
        QElapsedTimer timer;
        timer.start();
        mapping.RebuildAddressMapping();   // from the previous layout: items added or removed
        const double first = timer.nsecsElapsed() / 1000.0;
        QApplication::processEvents();     // the view paints once
        std::vector<double> times;
        times.reserve(std::size_t(rebuilds));
        for (int i = 0; i < rebuilds; ++i) {
            timer.restart();
            mapping.RebuildAddressMapping();
            times.push_back(timer.nsecsElapsed() / 1000.0);
        }
        QApplication::processEvents();
        int rows = 0;
        for (IoTable t : io_tables::kIoTables)
            rows += tables.rowCount(t);
        const double med = median(times);
        const bool met = med < kTargetUs;
        std::printf("%-36s %5d  %10.1f  %10.1f  %10.1f  %s\n", layout.name, rows, med,
                    *std::min_element(times.begin(), times.end()), first, met ? "met" : "MISSED");
        const QStringList errors = check(layout, tables, view);
        for (const QString &error : errors)
            std::printf("  wrong: %s\n", qPrintable(error));
        ok = ok && errors.isEmpty();
        fast = fast && met;
    }
    std::printf("target: median under %.0f us per rebuild, contents right: %s\n", kTargetUs,
                ok && fast ? "met" : "NOT met");
    return ok ? bench::targetsStatus(fast) : 1;
}
