// Settings frame replies through every reader in settings_frames.h. The first byte picks the
// request the reply answers (its echo is compared); the rest is the reply.

#include "fuzz_support.h"

#include "core/link_ethernet/settings_frames.h"
#include "core/state/controller_state.h"

using namespace rigwell::link_ethernet;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rigwell::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no pick byte and is skipped. A single byte still runs, with an empty
    // reply.
    if (size < 1)
        return 0;
    const quint8 pick = data[0];
    const QByteArray reply = rigwell::fuzz::bytes(data + 1, size - 1);

    // pick % kMaxComPorts runs from 0 to kMaxComPorts - 1, so the port runs from 1 to
    // kMaxComPorts.
    const quint8 port = quint8(1 + pick % rigwell::state::kMaxComPorts);
    // Bit 0x10 chooses a system request, so pick 0x13 gives writeSystemRequest(0x13, 9, 4).
    // Otherwise a port request is built, and pick 2 gives 230400 baud.
    const QByteArray sent = (pick & 0x10) ? writeSystemRequest(pick, pick >> 1, pick >> 2)
                                          : writePortRequest(PortRecord{port, 115200u * pick, 8, quint8(pick % 3), 1,
                                                                        quint8(pick % 8), quint16(pick * 7)});
    (void)echoFailureText(sent, reply);
    (void)hexBytes(reply, pick % 24);

    // Each reply is parsed both without and with the date.
    for (bool withDate : {false, true}) {
        if (const auto version = parseLibraryVersion(reply, withDate)) {
            (void)modbusLibVersionText(*version);
            (void)shortVersionText(*version);
        }
    }
    (void)parseSystemInfo(reply);
    // A parsed record is written back as a request, so the parser's output also drives the writer.
    if (const auto record = parsePortRecord(reply)) {
        (void)portModeText(record->mode);
        (void)writePortRequest(*record);
    }
    (void)portModeCode(QString::fromLatin1(reply));
    return 0;
}
