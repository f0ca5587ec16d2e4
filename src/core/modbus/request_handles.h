#pragma once

// Request handles of the program's two Modbus masters: fixed numbers shared by every subsystem.
// A handle holds one request definition at a time, so users of one handle take turns.
namespace rigwell::modbus {

// `Modbus`, the Modbus TCP master of an Ethernet controller with slots.
namespace tcp_handle {
// Cyclic reads of the I/O tables, defined by the TCP link, results to the poll results.
inline constexpr int kPollDI = 1;
inline constexpr int kPollDO = 2;
inline constexpr int kPollAI = 3;
inline constexpr int kPollAO = 4;
// Single writes from the tables and the module pages, and the power-on and safe value writes.
inline constexpr int kWriteDO = 5;
inline constexpr int kWriteAO = 6;
// Read-backs of the power-on and safe values, placed by the address map rebuild.
inline constexpr int kReadBackDOPowerOn = 7;
inline constexpr int kReadBackDOSafe = 8;
inline constexpr int kReadBackAOPowerOn = 9;
inline constexpr int kReadBackAOSafe = 10;
// The watchdog dialog: read registers 316 to 319, set the time, clear the two counters.
inline constexpr int kWatchdogRead = 11;
inline constexpr int kWatchdogSet = 12;
inline constexpr int kClearWatchdogEvents = 13;
inline constexpr int kClearCpuResets = 14;
// Each of these runs once and its requester waits on its RequestDone flag.
inline constexpr int kFirstAwaited = kWriteDO;
inline constexpr int kLastAwaited = kClearCpuResets;
} // namespace tcp_handle

// `mbRTU`, the Modbus master of the serial controller.
namespace serial_handle {
// The command mailbox's write block and the module pages' plain writes.
inline constexpr int kMailboxWrite = 1;
// Reads run once: the mailbox answer, the station probe, the read-backs, the watchdog.
inline constexpr int kSingleRead = 2;
// Cyclic reads of the I/O tables.
inline constexpr int kPollDI = 11;
inline constexpr int kPollDO = 12;
inline constexpr int kPollAI = 13;
inline constexpr int kPollAO = 14;
// Writes from the I/O tables, awaited on their RequestDone flags.
inline constexpr int kWriteDO = 15;
inline constexpr int kWriteAO = 16;
} // namespace serial_handle

// RequestDone flags, one per handle 0 to 20 of either master.
inline constexpr int kRequestDoneCount = 21;
static_assert(tcp_handle::kLastAwaited < kRequestDoneCount
              && serial_handle::kWriteAO < kRequestDoneCount);

} // namespace rigwell::modbus
