// Console replies through the dispatcher. The input is a series of records separated by 0x1E;
// each is a pending code and a reply separated by 0x1F (a record without it is a reply to the
// code "136"). Several records let one input first give the slot count, then module replies.

#include "fuzz_support.h"

#include "core/link_ethernet/console_dispatcher.h"
#include "core/platform/pending_code.h"

using namespace rigwell;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initializeWithEnglish();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Core c;
    c.core->session.ControllerType = state::kTypeSlotController;
    link_ethernet::LinkEvents events;
    link_ethernet::ConsoleDispatcher dispatcher(*c.core, events);
    c.core->session.IPText = QStringLiteral("127.0.0.1");
    platform::PendingCode pending;
    for (const QByteArray &record : fuzz::bytes(data, size).split('\x1e')) {
        const qsizetype cut = record.indexOf('\x1f');
        pending.setCode(cut < 0 ? QStringLiteral("136") : QString::fromLatin1(record.left(cut)));
        // Replies are bytes, one per character, as the console client passes them on.
        dispatcher.wsk3500_DataArrival(pending, QString::fromLatin1(cut < 0 ? record : record.mid(cut + 1)));
    }
    return 0;
}
