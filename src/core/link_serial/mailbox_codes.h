#pragma once

#include <QtGlobal>

#include <array>

// The serial controller's command mailbox: the block written at holding register 1000, the answer
// read from 1100, the command codes and the pending reply codes that `mbRTU.Tag` carries.
namespace rigwell::link_serial {

// Open every mailbox write; the controller's firmware takes a block as a command only behind
// them.
inline constexpr std::array<quint16, 2> kGuardWords{0x5257, 0x4D42};

inline constexpr int kMailboxCommandRegister = 1000; // words 0, 1 guard, 2 code, 3... data
inline constexpr int kMailboxAnswerRegister = 1100;
inline constexpr int kMailboxPeriodMs = 1000;        // runs once; only the master reads it
inline constexpr int kMailboxHeaderWords = 3;
// Positions of the request block that the answers refer to: the slot (or port) and the channel.
inline constexpr int kRequestSlotWord = 3;
inline constexpr int kRequestChannelWord = 4;

// MailboxCommandCode.
namespace command {
inline constexpr int kSlotCount = 1;
inline constexpr int kModule = 2;
inline constexpr int kDetectedModule = 3;
inline constexpr int kRangeCode = 6;
inline constexpr int kSetRangeCode = 7;
inline constexpr int kModbusLibVersion = 12;
inline constexpr int kModbusLibDate = 13;
inline constexpr int kIoLibVersion = 14;
inline constexpr int kIoLibDate = 15;
inline constexpr int kSetDiCounters = 16;
inline constexpr int kDiCounters = 17;
inline constexpr int kFreeze = 18;
inline constexpr int kSetFreeze = 19;
inline constexpr int kSetAiOffset = 20;
inline constexpr int kAiOffsets = 21;
inline constexpr int kChannelConfig3580 = 22;
inline constexpr int kSetChannelConfig = 23;
inline constexpr int kFactory3580 = 24;
inline constexpr int kChannelConfig3584 = 25;
inline constexpr int kSetChannelConfig3584 = 26;
inline constexpr int kFactory3584 = 27;
inline constexpr int kDiDoSplit = 28;
inline constexpr int kSetDiDoSplit = 29;
inline constexpr int kAxisModes = 30;
inline constexpr int kSetAxisModes = 31;
inline constexpr int kAxisEnables = 32;
inline constexpr int kSetAxisEnables = 33;
inline constexpr int kSetComPort = 34;
inline constexpr int kComPort = 35;
inline constexpr int kChannelConfig34084 = 36;
inline constexpr int kSetChannelConfig34084 = 37;
inline constexpr int kFactory34084 = 38;
} // namespace command

// RtuTagCode: what the serial link awaits.
namespace pending {
inline constexpr int kIdle = -1;
inline constexpr int kPlainWrite = 1;          // a module page's plain write on handle 1
inline constexpr int kModuleBase = 128;        // + slot, command 2
inline constexpr int kSlotCount = 136;         // command 1
inline constexpr int kDetectedModuleBase = 384; // + slot, command 3
inline constexpr int kAiOffsetsBase = 528;     // + slot, command 21
inline constexpr int kFreeze = 536;            // command 18
inline constexpr int kProbe = 1000;            // input register 1000
inline constexpr int kDiCountersBase = 1280;   // + slot, command 17
inline constexpr int kRangeCodeBase = 1536;    // + 20 x slot + channel, command 6
inline constexpr int kRangeCodesPerSlot = 20;
inline constexpr int kWatchdogRead = -6;
inline constexpr int kWatchdogSet = -9;        // register 318
inline constexpr int kClearCpuResets = -8;     // register 317
inline constexpr int kClearWatchdogEvents = -7; // register 319
} // namespace pending

// Pending codes whose request ends with its write on handle 1: the commands without answer and
// the plain writes. A result of the answer handle can never be the one awaited under them.
constexpr bool endsWithWrite(int code)
{
    switch (code) {
    case pending::kPlainWrite:
    case command::kSetRangeCode:
    case command::kSetDiCounters:
    case command::kSetFreeze:
    case command::kSetAiOffset:
    case command::kSetChannelConfig:
    case command::kSetChannelConfig3584:
    case command::kSetChannelConfig34084:
    case command::kFactory3580:
    case command::kFactory3584:
    case command::kSetDiDoSplit:
    case command::kSetAxisModes:
    case command::kSetAxisEnables:
    case command::kSetComPort:
    case command::kFactory34084:
        return true;
    default:
        return false;
    }
}

} // namespace rigwell::link_serial
