// Answers of the serial link's awaited requests, stored under their pending codes. The input is
// a series of records: a byte that picks the pending code among every code that stores an
// answer, the slot and channel words of the mailbox request (two bytes each, high first), a
// word count (mod 41) and that many answer words. Several records let one input first give the
// slot count or the probe, then the module answers.

#include "fuzz_support.h"

#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/modbus/request_handles.h"
#include "core/watchdog/watchdog_results.h"

#include <vector>

using namespace rigwell;

namespace {

std::vector<int> answeredCodes()
{
    using namespace link_serial::pending;
    namespace command = link_serial::command;
    std::vector<int> codes = {command::kComPort, kProbe, command::kModbusLibVersion, command::kModbusLibDate,
                              command::kIoLibVersion, command::kIoLibDate, command::kChannelConfig3580,
                              command::kChannelConfig3584, command::kChannelConfig34084, command::kDiDoSplit,
                              command::kAxisModes, command::kAxisEnables, kSlotCount, kFreeze};
    for (int code = kWatchdogSet; code <= -2; ++code)
        codes.push_back(code);   // watchdog, then the read-backs
    for (int slot = 0; slot < 8; ++slot) {
        for (const int base : {kModuleBase, kDetectedModuleBase, kAiOffsetsBase, kDiCountersBase})
            codes.push_back(base + slot);
    }
    for (int code = kRangeCodeBase; code <= kRangeCodeBase + 8 * kRangeCodesPerSlot; ++code)
        codes.push_back(code);
    codes.push_back(command::kSetComPort);   // ends with its write: stores nothing
    return codes;
}

const std::vector<int> &codes()
{
    static const std::vector<int> all = answeredCodes();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initializeWithEnglish();
    (void)codes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Core c;
    CoreContext &ctx = *c.core;
    link_serial::SerialLinkResults results{ctx};
    link_serial::SerialLink link{ctx, results};
    watchdog::WatchdogResults watchdog{c.clock};
    results.setWatchdog(&watchdog);
    modbus::ModbusMaster &m = ctx.mbRTU;
    using modbus::serial_handle::kMailboxWrite;
    using modbus::serial_handle::kSingleRead;

    size_t at = 0;
    const auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    const auto word = [&]() -> int { const int high = next(); return high << 8 | next(); };
    while (at < size) {
        const int code = codes()[size_t(next()) % codes().size()];
        m.setRegisterValue(kMailboxWrite, link_serial::kRequestSlotWord, word());
        m.setRegisterValue(kMailboxWrite, link_serial::kRequestChannelWord, word());
        const int count = next() % 41;
        for (int i = 0; i < 40; ++i)
            m.setRegisterValue(kSingleRead, i, i < count ? word() : 0);
        m.Tag = QString::number(code);
        results.mbRTU_ResultOk(kSingleRead);
    }
    return 0;
}
