#pragma once

#include "core/modbus/request_handles.h"
#include "core/platform/ip_address.h"
#include "core/state/known_values.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace rigwell::state {

// The three ways raw analog values are shown (the Scale menu's items).
enum class DisplayScale { Value, Decimal, Hexadecimal };

// Field types as the controller and the settings files know them.
using Integer = std::int16_t;
using Long = std::int32_t;

// A controller holds at most this many slots (0 to 7) and COM ports (1 to 8).
inline constexpr int kMaxSlots = 8;
inline constexpr int kMaxComPorts = 8;
inline constexpr int kSlotCount = kMaxSlots + 1; // per-slot tables: slots 0 to 8
inline constexpr int kRangeCodesPerSlot = 20; // SlotRecType.RangeCode(0 To 19)
inline constexpr int kComPortCount = kMaxComPorts + 1; // COM tables: entries 0 to 8, ports 1..TotalCOMPort
inline constexpr int kIpFilterRows = 6;       // whitelist rows 0 to 5
inline constexpr int kRequestHandles = modbus::kRequestDoneCount; // RequestDone(0 To 20)
inline constexpr int kBitMaskBits = 32;
inline constexpr int kRangeTextCount = 257;   // RangeText(0 To 256)
// LogCellBuffer: one cell per DI, DO, AI and AO point of the largest 8-slot layout, so every
// table keeps refreshing on a full controller: eight 34040 with all 32 DI counters (32 DI, 32
// clear coils and 32 counter registers each), the update-time reset coil and the three
// update-time registers.
inline constexpr int kLogCellCount = 8 * (32 + 32 + 32) + 1 + 3;

// Controller type codes.
inline const QString kTypeSlotController = QStringLiteral("MBTCP_3E");
inline const QString kTypeGateway = QStringLiteral("MBTCP_4E");

// The controller frame's own caption, shown until a link or a loaded file names the controller.
inline const QString kUnnamedControllerCaption = QStringLiteral("Controller");

// Communication mode keys, kept by the mode box and shown through the language file.
inline const QString kModeOnlineEthernet = QStringLiteral("OnlineModeEthernet");
inline const QString kModeOnlineCom = QStringLiteral("OnlineModeCOM");
inline const QString kModeOffline = QStringLiteral("OfflineMode");
inline const QString kModeOfflineFile = QStringLiteral("OfflineModeFile");

// Features are switched on when a library version number is at least one of these.
namespace version {
// Modbus library (ModbusLibVersionNum)
inline constexpr int kModbusCounter3580AndOnlineRows = 131;
inline constexpr int kModbusDiCountersAndFreeze = 150;
inline constexpr int kModbusComSettingsOnSlotController = 166;
inline constexpr int kModbusDiCounters34026P = 168;
// I/O library (IOLibVersionNum)
inline constexpr int kIoWatchdogAndPowerOnSafe = 155;
inline constexpr int kIoModule3584 = 160;
inline constexpr int kIoModule3550 = 162;
inline constexpr int kIoSecondDiCounterWord34040 = 164;
inline constexpr int kIoModule34082 = 165;
inline constexpr int kIoWhitelistFilterWatchdogMs = 170;
inline constexpr int kIoRecovery = 173;
inline constexpr int kIoModuleFirmwareText = 176;
// Settings library (SettingsLibVersionNum)
inline constexpr int kSettingsUpdateMessageBelow = 155;
inline constexpr int kSettingsComModeLines = 161;
inline constexpr int kSettingsAsciiSlaveMode = 170;
inline constexpr int kSettingsRtuGatewayMode = 175;
} // namespace version

// Version number of a text "vA.B.C...": A*100 + B*10 + C, taken from the 2nd, 4th and 6th
// characters only (a date behind the number does not matter). A missing or non-digit character
// counts as 0.
int VersionNumber(const QString &text);
// The text "vA.B.C" of a version number (the serial link delivers only the number).
QString versionText(int number);

struct SlotRecType
{
    // Each channel's range code as the controller reported it ("-1" kept as the code -1) or a
    // file holds it; unknown until then.
    std::array<Value<Integer>, kRangeCodesPerSlot> RangeCode{};

    bool operator==(const SlotRecType &) const = default;
};

template <typename T, std::size_t Channels>
using PerChannel = std::array<std::array<T, Channels>, kSlotCount>;
template <typename T>
using PerSlot = std::array<T, kSlotCount>;

class WriterKey;

// What the connected controller reported, or what a loaded settings file holds: the one picture
// of the controller that every subsystem shares. CoreContext keeps it and hands it out read-only;
// only its owners (the read-out and read-back handlers, the confirmed-write helper and the
// settings loader) get a writer, through a WriterKey only they can make. A Connect starts from a
// default value; a load replaces it whole. What the session or the window keeps (mode, typed
// address, page choice, scale, polling) is in SessionState.
struct ControllerState
{
    // Controller identity.
    Integer NetID = 0;
    QString ControllerName;
    QString ControllerAlias;
    bool COM2Available = false;
    bool FreezeIOConfig = false;
    // What the settings file keeps as `Controller`: the caption of fmeController (kept as
    // CoreContext announces it). It starts as the frame's own, until a link or a loaded file
    // names the controller.
    QString ControllerCaption = kUnnamedControllerCaption;
    // The address that names the controller shown: read from the typed address once by Connect (either
    // link), or a loaded settings file's `IP Address`. Every link to the controller (console,
    // settings, alias, Modbus TCP) uses it, and so does everything that names the controller:
    // the tag file and its Clear, the saved `IP Address`, the default file name, the exports and
    // the data-log header. The box is only the input of the next Connect. Nothing until a
    // connect or a load has given an address (a serial Connect with no valid address in the
    // box, a file without one).
    std::optional<platform::IpAddress> ConnectedAddress;

    // Library and OS versions.
    QString ModbusLibVersion;
    Integer ModbusLibVersionNum = 0;
    Integer SettingsLibVersionNum = 0;
    QString IOLibVersion;
    Integer IOLibVersionNum = 0;
    QString TCPIPLibVersion;
    QString PortlaneLibVersion;
    QString OSVersion;

    // Slot list.
    Integer TotalSlot = 0;
    PerSlot<QString> ModuleName{};
    PerSlot<QString> RealModuleName{};
    PerSlot<bool> SlotPresent{};
    PerSlot<QString> ModuleFwVer{};
    PerSlot<SlotRecType> SlotRec{};

    // Per-channel tables, [slot][channel].
    PerChannel<Value<Integer>, 33> ChannelEnable{};
    PerChannel<Value<Integer>, 33> DOPowerOnValue{};
    PerChannel<Value<Integer>, 33> DOSafeValue{};
    PerChannel<Value<Integer>, 9> AOPowerOnValue{};
    PerChannel<Value<Integer>, 9> AOSafeValue{};
    PerChannel<Value<Integer>, 21> AIOffset{};
    PerChannel<Value<Integer>, 4> AxisMode{};
    PerChannel<Value<Integer>, 9> ChannelMode{};
    PerChannel<Value<Integer>, 9> ChannelXOR{};
    PerChannel<Value<Integer>, 9> LPFStatus{};
    PerChannel<Value<Integer>, 9> LPFUs{};
    PerChannel<Value<Integer>, 9> FreqMode{};
    PerChannel<Integer, 33> EchoDOPowerOnValue{};
    PerChannel<Integer, 33> EchoDOSafeValue{};
    PerChannel<Integer, 9> EchoAOPowerOnValue{};
    PerChannel<Integer, 9> EchoAOSafeValue{};
    PerSlot<Value<Long>> DIOConfig{};

    // Address map (0-based Modbus offsets).
    PerSlot<Integer> DIStart{}, DOStart{}, AIStart{}, AOStart{};
    PerSlot<Integer> DICount{}, DOCount{}, AICount{}, AOCount{};
    Integer DITotal = 0, DOTotal = 0, AITotal = 0, AOTotal = 0;

    // Controller settings.
    Integer TotalCOMPort = 0;
    Integer StationPerCOMPort = 0;
    // Baud rates and time-outs are stored unsigned (32 and 16 bits), as the settings frames carry
    // them, so no port value from a controller or a file wraps to a negative number.
    std::array<std::uint32_t, kComPortCount> COMBaudrate{};
    std::array<Integer, kComPortCount> COMDataBit{}, COMParity{}, COMStopBit{}, COMEnableMode{};
    std::array<std::uint16_t, kComPortCount> COMTimeout{};
    // The whitelist rows, each known together: one reply carries a row.
    std::array<Value<QString>, kIpFilterRows> IPFilterStart{}, IPFilterEnd{};
    std::array<Value<Integer>, kIpFilterRows> IPFilterEnable{};
    // The watchdog time register as the last read of the block found it.
    Value<Integer> WDTDuration;
    // The watchdog block as the settings file keeps it, the texts of the watchdog dialog's four
    // boxes (txtWDTTimer, txtWDTEventCount, txtCPUStatus, txtCPUResetEvents), known together:
    // from the last read of the block or a loaded file's block.
    Value<QString> WDTText, WDTEventCountText, CPUStatusText, CPUResetEventsText;
    Value<Integer> AIFilterFIFO;

    // What the last read-out did not read, one item each ("everything from \"19!TotalSlot\" on",
    // the counter settings a module did not report); empty when the state is whole. No save
    // writes a state that names anything here: its unread values are not the controller's.
    QStringList Unread;
    // Single values a failed read or a write's failed read-back left unknown (known_values.h);
    // no save writes, and no flow sends back, a state that names anything here.
    UnknownValues Unknown;

    // What a consumer that saves or sends a value uses: the value, or unknown (naming itself).
    template <typename T>
    Known<T> known(const ValueId &id, T value) const
    {
        return Unknown.isKnown(id) ? Known<T>::of(std::move(value)) : Known<T>::unknown(id);
    }
    Known<Integer> rangeCode(int slot, int channel) const
    {
        if (!isSlotIndex(slot) || channel < 0 || channel >= kRangeCodesPerSlot)
            return Known<Integer>::unknown();
        return Known<Integer>::of(SlotRec[std::size_t(slot)].RangeCode[std::size_t(channel)],
                                  {ValueKind::RangeCode, slot, channel});
    }
    Known<Integer> aoValue(bool safe, int slot, int channel) const
    {
        if (!isSlotIndex(slot) || channel < 0 || channel >= 9)
            return Known<Integer>::unknown();
        const auto &table = safe ? AOSafeValue : AOPowerOnValue;
        return Known<Integer>::of(table[std::size_t(slot)][std::size_t(channel)],
                                  {safe ? ValueKind::AOSafe : ValueKind::AOPowerOn, slot});
    }
    Known<Integer> doValue(bool safe, int slot, int channel) const
    {
        if (!isSlotIndex(slot) || channel < 0 || channel >= 33)
            return Known<Integer>::unknown();
        const auto &table = safe ? DOSafeValue : DOPowerOnValue;
        return Known<Integer>::of(table[std::size_t(slot)][std::size_t(channel)],
                                  {safe ? ValueKind::DOSafe : ValueKind::DOPowerOn, slot});
    }
    Known<Integer> aiOffset(int slot, int row) const
    {
        if (!isSlotIndex(slot) || row < 0 || row >= 21)
            return Known<Integer>::unknown();
        return Known<Integer>::of(AIOffset[std::size_t(slot)][std::size_t(row)], {ValueKind::AIOffsets, slot});
    }
    Known<Integer> aiFilterCount() const { return Known<Integer>::of(AIFilterFIFO, {ValueKind::AIFilter}); }
    Known<Integer> channelEnable(int slot, int channel) const
    {
        if (!isSlotIndex(slot) || channel < 0 || channel >= 33)
            return Known<Integer>::unknown();
        return Known<Integer>::of(ChannelEnable[std::size_t(slot)][std::size_t(channel)],
                                  {ValueKind::ChannelEnable, slot, channel});
    }
    Known<Integer> axisMode(int slot, int axis) const
    {
        if (!isSlotIndex(slot) || axis < 0 || axis >= 4)
            return Known<Integer>::unknown();
        return Known<Integer>::of(AxisMode[std::size_t(slot)][std::size_t(axis)], {ValueKind::AxisMode, slot, axis});
    }
    Known<Long> dioSplit(int slot) const
    {
        if (!isSlotIndex(slot))
            return Known<Long>::unknown();
        return Known<Long>::of(DIOConfig[std::size_t(slot)], {ValueKind::DIOSplit, slot});
    }
    struct CounterChannelValues
    {
        Integer mode = 0, xorIndex = 0, lpfStatus = 0, lpfUs = 0, freqMode = 0;
    };
    Known<CounterChannelValues> counterChannel(int slot, int channel) const
    {
        if (!isSlotIndex(slot) || channel < 0 || channel >= 9)
            return Known<CounterChannelValues>::unknown();
        const auto i = std::size_t(slot);
        const auto c = std::size_t(channel);
        const ValueId id{ValueKind::CounterChannel, slot, channel};
        const Value<Integer> *fields[] = {&ChannelMode[i][c], &ChannelXOR[i][c], &LPFStatus[i][c], &LPFUs[i][c],
                                          &FreqMode[i][c]};
        // One reply carries the five: known together, or unknown (lost when one was).
        if (!std::all_of(std::begin(fields), std::end(fields), [](const Value<Integer> *f) { return f->known(); }))
            return Known<CounterChannelValues>::unknown(
                id, std::any_of(std::begin(fields), std::end(fields), [](const Value<Integer> *f) { return f->lost(); }));
        return Known<CounterChannelValues>::of(CounterChannelValues{*ChannelMode[i][c].value(), *ChannelXOR[i][c].value(),
                                                                    *LPFStatus[i][c].value(), *LPFUs[i][c].value(),
                                                                    *FreqMode[i][c].value()});
    }
    struct WatchdogTexts
    {
        QString time, eventCount, cpuStatus, cpuResetEvents;
    };
    Known<WatchdogTexts> watchdogTexts() const
    {
        return together<WatchdogTexts>({ValueKind::Watchdog}, [this] {
            return WatchdogTexts{*WDTText.value(), *WDTEventCountText.value(), *CPUStatusText.value(),
                                 *CPUResetEventsText.value()};
        }, WDTText, WDTEventCountText, CPUStatusText, CPUResetEventsText);
    }
    struct IpFilterRow
    {
        QString start, end;
        Integer enable = 0;
    };
    Known<IpFilterRow> ipFilterRow(int row) const
    {
        if (row < 0 || row >= kIpFilterRows)
            return Known<IpFilterRow>::unknown();
        const auto r = std::size_t(row);
        return together<IpFilterRow>({ValueKind::IPFilter, -1, row}, [this, r] {
            return IpFilterRow{*IPFilterStart[r].value(), *IPFilterEnd[r].value(), *IPFilterEnable[r].value()};
        }, IPFilterStart[r], IPFilterEnd[r], IPFilterEnable[r]);
    }

    // The system and COM port settings, known together: one port-502 read gives them all.
    Known<Integer> totalComPorts() const { return known({ValueKind::ComSettings}, TotalCOMPort); }
    Known<Integer> stationsPerComPort() const { return known({ValueKind::ComSettings}, StationPerCOMPort); }
    struct ComPortValues
    {
        Integer enableMode = 0;
        std::uint16_t timeout = 0;
        std::uint32_t baudrate = 0;
        Integer dataBit = 0, parity = 0, stopBit = 0;
    };
    // Port 1 to kMaxComPorts.
    Known<ComPortValues> comPort(int port) const
    {
        if (port < 1 || port >= kComPortCount)
            return Known<ComPortValues>::unknown();
        const auto p = std::size_t(port);
        return known({ValueKind::ComSettings},
                     ComPortValues{COMEnableMode[p], COMTimeout[p], COMBaudrate[p], COMDataBit[p], COMParity[p], COMStopBit[p]});
    }

    // A read that was due, or a write's read-back, got no whole answer: the values it touched are
    // unknown until a read stores them again.
    void lose(const ValueId &id);
    void lose(const std::vector<ValueId> &ids)
    {
        for (const ValueId &id : ids)
            lose(id);
    }
    // Another module in the slot: none of the values held for the one before are its own.
    void forgetSlot(int slot);
    // The slot's module as a read reported it; a model other than the one held forgets the
    // values held for that one.
    void storeModule(int slot, const QString &model)
    {
        if (!isSlotIndex(slot))
            return;
        if (ModuleName[std::size_t(slot)] != model)
            forgetSlot(slot);
        ModuleName[std::size_t(slot)] = model;
    }
    // What a save or a send back must not take: the lost values' names.
    QStringList lostNames() const;
    bool isLost(const ValueId &id) const { return lostNames().contains(id.name()); }
    bool isKnownId(const ValueId &id) const { return !isLost(id); }
    bool anyLost() const { return !lostNames().isEmpty(); }

    // Another controller is on the link: the last one's watchdog values are not its own.
    void forgetWatchdogTexts()
    {
        for (Value<QString> *text : {&WDTText, &WDTEventCountText, &CPUStatusText, &CPUResetEventsText})
            text->forget();
        WDTDuration.forget();
    }

    // Empties the per-slot tables and the per-slot address map, as a new slot controller set-up
    // does; everything else keeps its value.
    void clearSlotTables();

    static bool isSlotIndex(int slot) { return slot >= 0 && slot < kSlotCount; }
    // Values one reply carries: known together, else unknown (lost when one of them is).
    template <typename R, typename Make, typename... Held>
    static Known<R> together(const ValueId &id, Make make, const Held &...held)
    {
        if ((held.known() && ...))
            return Known<R>::of(make());
        return Known<R>::unknown(id, (held.lost() || ...));
    }
    // A slot that is both a valid index and below TotalSlot.
    bool isUsedSlot(int slot) const { return slot >= 0 && slot < TotalSlot && slot < kSlotCount; }
};

// Page picks not yet confirmed by a controller (on line) or saved (off line): shown on the page
// and saved off line over the loaded file's values, never stored in the controller state. Set
// All sends them; the values read back then replace them. A slot's picks were made on one
// module (Module): once the state holds another module there, they are not its picks. The AO
// and DO power-on and safe values typed or ticked on a page are edits of the same kind (AO as
// raw values, converted when typed with the scale and range the page showed; DO as 0 or 1);
// Set All and the DO Set send them from the page's boxes, and their read-backs end them.
enum class OutputEdit { AOPowerOn, AOSafe, DOPowerOn, DOSafe };

struct PageEdits
{
    static constexpr int kAoChannels = 9;  // as AOPowerOnValue
    static constexpr int kDoChannels = 33; // as DOPowerOnValue

    PerSlot<std::array<std::optional<Integer>, kRangeCodesPerSlot>> RangeCode{};
    PerSlot<std::array<std::optional<Integer>, kAoChannels>> AOPowerOn{};
    PerSlot<std::array<std::optional<Integer>, kAoChannels>> AOSafe{};
    PerSlot<std::array<std::optional<Integer>, kDoChannels>> DOPowerOn{};
    PerSlot<std::array<std::optional<Integer>, kDoChannels>> DOSafe{};
    PerSlot<QString> Module{};

    std::optional<Integer> rangeCode(int slot, int channel) const
    {
        if (slot < 0 || slot >= kSlotCount || channel < 0 || channel >= kRangeCodesPerSlot)
            return std::nullopt;
        return RangeCode[std::size_t(slot)][std::size_t(channel)];
    }
    void setRangeCode(int slot, int channel, Integer code, const QString &module)
    {
        if (slot < 0 || slot >= kSlotCount || channel < 0 || channel >= kRangeCodesPerSlot)
            return;
        RangeCode[std::size_t(slot)][std::size_t(channel)] = code;
        Module[std::size_t(slot)] = module;
    }
    std::optional<Integer> output(OutputEdit kind, int slot, int channel) const
    {
        const std::optional<Integer> *edit = outputAt(*this, kind, slot, channel);
        return edit ? *edit : std::nullopt;
    }
    // Nothing ends the edit.
    void setOutput(OutputEdit kind, int slot, int channel, std::optional<Integer> value, const QString &module)
    {
        std::optional<Integer> *edit = outputAt(*this, kind, slot, channel);
        if (!edit)
            return;
        *edit = value;
        if (value)
            Module[std::size_t(slot)] = module;
    }
    bool hasSlot(int slot) const
    {
        if (slot < 0 || slot >= kSlotCount)
            return false;
        const auto i = std::size_t(slot);
        const auto anyOf = [](const auto &edits) {
            return std::any_of(edits.begin(), edits.end(), [](const auto &e) { return e.has_value(); });
        };
        return anyOf(RangeCode[i]) || anyOf(AOPowerOn[i]) || anyOf(AOSafe[i]) || anyOf(DOPowerOn[i])
               || anyOf(DOSafe[i]) || anyOf(AIOffset[i]);
    }
    bool any() const
    {
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (hasSlot(slot))
                return true;
        return false;
    }
    void clearSlot(int slot)
    {
        if (slot >= 0 && slot < kSlotCount) {
            const auto i = std::size_t(slot);
            RangeCode[i] = {};
            AOPowerOn[i] = {};
            AOSafe[i] = {};
            DOPowerOn[i] = {};
            DOSafe[i] = {};
            AIOffset[i] = {};
            Module[i].clear();
        }
    }
    // The DO values' edits of a slot, ended by their Set's read-back.
    void clearDo(int slot)
    {
        if (slot >= 0 && slot < kSlotCount) {
            DOPowerOn[std::size_t(slot)] = {};
            DOSafe[std::size_t(slot)] = {};
            if (!hasSlot(slot))
                Module[std::size_t(slot)].clear();
        }
    }
    void clear()
    {
        *this = PageEdits{};
    }

    // AI offsets typed on the analog page, edits like the range picks: shown and kept until Set
    // All's read-back (or, off line, saved), dropped with the slot's other edits.
    PerSlot<std::array<std::optional<Integer>, kRangeCodesPerSlot>> AIOffset{};
    std::optional<Integer> aiOffset(int slot, int row) const
    {
        if (slot < 0 || slot >= kSlotCount || row < 0 || row >= kRangeCodesPerSlot)
            return std::nullopt;
        return AIOffset[std::size_t(slot)][std::size_t(row)];
    }
    // A text that is no offset ends the row's edit.
    void setAiOffset(int slot, int row, std::optional<Integer> offset, const QString &module)
    {
        if (slot < 0 || slot >= kSlotCount || row < 0 || row >= kRangeCodesPerSlot)
            return;
        AIOffset[std::size_t(slot)][std::size_t(row)] = offset;
        if (offset)
            Module[std::size_t(slot)] = module;
    }

private:
    template <typename Edits>
    static auto outputAt(Edits &e, OutputEdit kind, int slot, int channel) -> decltype(&e.AOPowerOn[0][0])
    {
        if (slot < 0 || slot >= kSlotCount || channel < 0)
            return nullptr;
        const auto i = std::size_t(slot);
        const auto c = std::size_t(channel);
        const bool ao = kind == OutputEdit::AOPowerOn || kind == OutputEdit::AOSafe;
        if (channel >= (ao ? kAoChannels : kDoChannels))
            return nullptr;
        switch (kind) {
        case OutputEdit::AOPowerOn: return &e.AOPowerOn[i][c];
        case OutputEdit::AOSafe: return &e.AOSafe[i][c];
        case OutputEdit::DOPowerOn: return &e.DOPowerOn[i][c];
        case OutputEdit::DOSafe: return &e.DOSafe[i][c];
        }
        return nullptr;
    }
};

// A Connect whose controller has not answered yet: the state shown before stays until it does,
// and a Connect that ends before shows the file or controller as it was (state_replacement.h).
struct PendingConnect
{
    std::optional<platform::IpAddress> address; // names the controller once it answers
    QString mode;                               // the mode key and file shown before
    QString modeFile;
};

// What the session and the window keep beside the controller's picture: the chosen controller
// kind and link, the mode, the typed address, the page shown, the scale, polling and the shared
// tables. Anyone may write it.
struct SessionState
{
    QString ControllerType;         // set by the chooser; the console handshake names the kind
    bool MBRTUMode = false;
    QString CommunicationMode;      // mode key; "" until the first connect, disconnect or file load
    QString CommunicationModeFile;  // path of the loaded settings file in off-line file mode
    Integer Online = 0;
    // The address typed into txtIP, set by the window as the user types and shown by a loaded
    // file: only the input of the next Connect.
    QString IPText;
    // The text of txtModbusLibVersion (empty after a disconnect, while ModbusLibVersion keeps
    // the last controller's), written by core alone, which announces it for the box.
    QString ModbusLibVersionText;
    Integer CurrentSlot = 0;
    // The settings file of this session: the one last saved or loaded while the controller or
    // file shown now was shown; else the kind's own file (KindSettingsFile, set by SetConfig).
    // A Connect that a controller answers, a load of another file and a kind switch end it, so
    // Save > Default never writes into a file of another controller.
    QString DefaultSettingsFile;
    QString KindSettingsFile;
    // What filled the state shown: nothing (at start, after a kind switch), a controller's
    // answer or a loaded file. No save writes a state nothing filled.
    enum class Source { Nothing, Controller, File };
    Source ShownFrom = Source::Nothing;

    // Display, polling and shared tables.
    Integer ScaleMode = 0;
    // The scale chosen in the Scale menu (its check marks), which module pages and Set All use;
    // none until one is chosen. ScaleMode follows it, except that the test output sets ScaleMode
    // alone.
    std::optional<DisplayScale> ScaleChosen;
    Integer PollInterval = 0;
    std::array<bool, kRequestHandles> RequestDone{};
    std::array<Long, kBitMaskBits> BitMask{};
    std::array<QString, kRangeTextCount> RangeText{};
    std::array<QString, kLogCellCount> LogCellBuffer{};
    Long LogSampleCount = 0;

    PageEdits Edits;
    std::optional<PendingConnect> ConnectPending;

    // Set up by SetConfig for the chosen controller kind (catalogue).
    QString HelpFile; // the application's help file: the English user manual beside the program
};

// ScaleMode values.
inline constexpr int kScaleValue = 0;
inline constexpr int kScaleDecimal = 10;
inline constexpr int kScaleHex = 16;

} // namespace rigwell::state
