// Alias service datagrams through the report and acknowledgement readers, turned into text the
// way the alias client does.

#include "fuzz_support.h"

#include "core/link_ethernet/alias_client.h"

using namespace rigwell::link_ethernet;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rigwell::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = rigwell::fuzz::bytes(data, size);
    const QString text = QString::fromLatin1(datagram.constData());
    if (const auto report = parseAliasReport(text))
        (void)aliasWriteDatagram(report->mac, report->alias);
    (void)isAliasAcknowledgement(text);
    // The whole datagram too, NULs included.
    (void)parseAliasReport(QString::fromLatin1(datagram));
    return 0;
}
