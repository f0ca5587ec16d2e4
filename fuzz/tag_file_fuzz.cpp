// A controller's tag file as found beside the program: bound, read into the tables (each cell as
// a key read gives it), then one cell edited, which must read back. One context serves every
// input: making one per input cost more than the read itself.

#include "fuzz_support.h"

#include "core/io_tables/io_table_model.h"
#include "core/io_tables/io_tables.h"
#include "core/io_tables/tag_file.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace rigwell;
using io_tables::IoTable;

namespace {
constexpr int kRows = 70;   // more than the template's rows
// 10.0.0.7
const platform::IpAddress kAddress = platform::IpAddress::fromIPv4(0x0A000007);
fuzz::Core *shared = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    QDir(fuzz::programFolder()).mkpath(QStringLiteral("tag_setting"));
    shared = new fuzz::Core;   // lives as long as the process
    return 0;
}

static void checkTagFile(const uint8_t *data, size_t size)
{
    CoreContext &ctx = *shared->core;
    io_tables::TagFile tagFile(ctx);
    {
        QFile file(tagFile.tagFilePath(kAddress));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(fuzz::bytes(data, size));
    }
    if (!tagFile.OpenTagFile(kAddress))
        abort();
    io_tables::IoTables tables;
    for (IoTable t : io_tables::kIoTables) {
        for (int i = 0; i < kRows; ++i) {
            io_tables::IoTableRow row;
            row.offset = i;
            tables.addRow(t, row);
        }
    }
    tagFile.ReadTags(tables);
    for (IoTable t : io_tables::kIoTables) {
        const std::vector<io_tables::TagCells> cells = tagFile.ReadTableTags(t, kRows);
        if (cells.size() != size_t(kRows))
            abort();
        const QString section = io_tables::tagSection(t);
        for (int i = 0; i < kRows; i += 23) {
            const QString row = QStringLiteral("ROW%1_COL").arg(i + 1);
            if (cells[size_t(i)].Tag != ctx.iniTemp.GetKey(section, row + u'7')
                || cells[size_t(i)].Description != ctx.iniTemp.GetKey(section, row + u'8'))
                abort();
        }
    }
    if (tagFile.commitTableEdit(tables, IoTable::AI, 1, io_tables::MappingColumns::Description, QStringLiteral("Tank level"))
        && ctx.iniTemp.GetKey(io_tables::tagSection(IoTable::AI), QStringLiteral("ROW2_COL8")) != QStringLiteral("Tank level"))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkTagFile(data, size);
    // Unbound, the file is read again at the next open even when rewritten within the same clock
    // tick at the same size; and what this input made is freed with it, as the leak check expects.
    shared->core->iniTemp.setFileName(QString());
    shared->core->status.setText(QString());
    return 0;
}
