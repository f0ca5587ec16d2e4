// A settings file loaded as Load Settings does it: the main part, the COM part where the file's
// Modbus library has one, then the rebuild of the address map off line. The first byte picks the
// controller kind shown before the load (even: slot controller, odd: gateway, which loads the
// COM part only); the rest is the file. One context serves every input, its controller state set
// back to the start's each time: a fresh one per input made its construction and the parse of
// the template tag file (bound again by every load) most of the cost.

#include "fuzz_support.h"

#include "core/files/mapping_export.h"
#include "core/files/settings_file.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "support/writable_state.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdlib>

using namespace rigwell;

namespace {
fuzz::Core *shared = nullptr;
QSet<QString> tagFiles;   // made by loads since the last clean-up
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    QDir(fuzz::programFolder()).mkpath(QStringLiteral("MyProject"));
    shared = new fuzz::Core;   // lives as long as the process
    shared->core->language.ReCoverEnglishINI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString path = fuzz::programFolder() + QStringLiteral("/MyProject/fuzz.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(fuzz::bytes(data + 1, size - 1));
    }
    fuzz::Core &c = *shared;
    CoreContext &ctx = *c.core;
    ctx.session.ControllerType = data[0] % 2 ? state::kTypeGateway : state::kTypeSlotController;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    files::SettingsFile file{ctx, link.watchdog(), exports};
    // The mapping registered its rebuild on the context's operations; nothing disconnects.
    c.prompter.queueFile(path);
    file.mnuFileLoad_Click();

    // Back to the start's state, and what this input made freed with it, as the leak check
    // expects. Unbound, the file is read again at the next load even when rewritten within the
    // same clock tick at the same size.
    rigwell::testing::writable(ctx) = state::ControllerState{};
    ctx.status.setText(QString());
    ctx.iniFile.setFileName(QString());
    c.prompter = platform::ScriptedPrompter{};

    // The tag file stays bound (its parse was most of the cost). Each address makes its own;
    // a folder of thousands would slow every path lookup.
    if (!ctx.iniTemp.FileName().isEmpty())
        tagFiles.insert(ctx.iniTemp.FileName());
    if (tagFiles.size() > 16) {
        ctx.iniTemp.setFileName(QString());
        for (const QString &tagFile : std::as_const(tagFiles))
            QFile::remove(tagFile);
        tagFiles.clear();
    }
    return 0;
}
