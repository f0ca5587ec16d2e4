// config.ini as the program reads it at start: the address, the COM index, the scale (written
// back when empty) and the station search's remembered choices, which must index their lists.

#include "fuzz_support.h"

#include "core/app/app_settings.h"
#include "core/link_serial/station_search.h"

#include <QFile>

#include <cstdlib>

using namespace rigwell;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::programFolder() + u'/' + app::kConfigFileName;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(fuzz::bytes(data, size));
    }
    ini::IniFile ini(path);
    (void)app::configuredIp(ini);
    (void)app::configuredComIndex(ini);
    if (app::configuredScale(ini).isEmpty())
        abort();

    const link_serial::SearchIndexes indexes = link_serial::readSearchIndexes(ini);
    for (int list = 0; list < link_serial::kSearchListCount; ++list) {
        if (indexes[list] < 0 || indexes[list] >= link_serial::searchItems(link_serial::SearchList(list)).size())
            abort();
    }
    // What is written back reads back the same.
    if (link_serial::writeSearchIndexes(ini, indexes) && link_serial::readSearchIndexes(ini) != indexes)
        abort();
    return 0;
}
