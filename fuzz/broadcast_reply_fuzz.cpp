// Answers to the broadcast search through the device list and the set-IP argument built from it.
// The input is five groups separated by 0x1E, the answers to "ip", "alias", "mask", "gateway"
// and "mac"; each group's datagrams are separated by 0x1F, and a datagram's first byte picks its
// sender among four loopback addresses.

#include "fuzz_support.h"

#include "core/maintenance/broadcast_search.h"

#include <cstdlib>

using namespace rigwell;
using namespace rigwell::maintenance;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> groups = fuzz::bytes(data, size).split('\x1e');
    BroadcastReplies replies[5];
    for (int g = 0; g < 5 && g < groups.size(); ++g) {
        for (const QByteArray &datagram : groups[g].split('\x1f')) {
            if (datagram.isEmpty())
                continue;
            const quint32 sender = 0x7f000001u + quint8(datagram[0]) % 4;
            replies[g].append({QHostAddress(sender), datagram.mid(1)});
        }
    }
    const QList<BrdDeviceInfo> devices = brdDevices(replies[0], replies[1], replies[2], replies[3], replies[4]);
    // A row per sender, or per MAC where one sender named several controllers (those rows are
    // marked shared and each names its MAC).
    qsizetype plain = 0;
    for (const BrdDeviceInfo &device : devices) {
        if (!device.SharedAddress)
            ++plain;
        else if (device.MAC.isEmpty())
            abort();
    }
    if (plain > 4)
        abort();
    for (int i = 0; i < devices.size(); ++i) {
        const SetIpArgument set = setIpArgument(QStringLiteral("10.1.2.3"), devices, i);
        if (set.argument.isEmpty() == set.refusal.isEmpty())
            abort();   // either a command or the reason there is none
        // The command names its controller by its MAC, never by more than the text the peer gave.
        if (!set.argument.isEmpty() && !isCompleteMac(devices[i].MAC))
            abort();
    }
    return 0;
}
