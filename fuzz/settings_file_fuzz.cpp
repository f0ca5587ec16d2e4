// A settings file loaded as Load Settings does it: the main part, the COM part where the file's
// Modbus library has one, then the rebuild of the address map off line. The first byte picks the
// controller kind shown before the load (even: slot controller, odd: gateway, which loads the
// COM part only); the rest is the file.

#include "fuzz_support.h"

#include "core/files/mapping_export.h"
#include "core/files/settings_file.h"
#include "core/link_ethernet/link_events.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace rigwell;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    QDir(fuzz::programFolder()).mkpath(QStringLiteral("MyProject"));
    fuzz::Core english;
    english.core->language.ReCoverEnglishINI();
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
    fuzz::Core c;
    CoreContext &ctx = *c.core;
    ctx.state.ControllerType = data[0] % 2 ? state::kTypeGateway : state::kTypeSlotController;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    link_ethernet::LinkEvents linkEvents;
    files::SettingsFile file{ctx, linkEvents, link.watchdog(), exports};
    file.setHooks({{}, [&mapping] { mapping.RebuildAddressMapping(); }});
    c.prompter.queueFile(path);
    file.mnuFileLoad_Click();
    return 0;
}
