#pragma once

#include "fake_controller/fake_module_table.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace rigwell::fake {

enum class ModbusArea { DiscreteInputs, Coils, InputRegisters, HoldingRegisters };

// The link a request came on.
enum class LinkKind { Tcp, SerialRtu, SerialAscii };

struct RequestLogEntry
{
    LinkKind link = LinkKind::Tcp;
    quint8 unit = 0;
    quint8 function = 0;
    quint16 address = 0;
    quint16 quantity = 0;      // 1 for the single writes, 0 for an unknown function
    QList<quint16> values;     // values written (coils as 0/1, or the raw value of a bad fn 5)
    quint8 exception = 0;      // exception code answered, 0 for a normal reply or none
    bool answered = false;     // false: other unit, silenced, dropped
};

// A fault injected by a test. function -1 matches every function, address -1 every request;
// otherwise the request's range must cover the address.
struct FaultRule
{
    enum class Action {
        Silence,   // no reply, and the request is not served (a write changes nothing)
        Exception, // the exception code instead of the reply; nothing is served
        Delay,     // served at once, the reply written delayMs later
        Cut,       // served, but the reply's PDU keeps only its first `cutBytes` bytes
        Wrong,     // a plausible wrong answer: a write acknowledged but not served, a read
                   // served with every register one higher and every coil inverted
        Pause,     // served, the frame written in two parts: after byte `cutBytes` of the
                   // whole frame (below 0: counted from its end) the line pauses delayMs
        Twice,     // served, the reply written, then a copy of it delayMs later (TCP)
        Noise,     // serial: served, `cutBytes` bytes of noise (the unit id; ASCII ':') written
                   // first, the line silent delayMs, then the reply
        Close,     // TCP: served, then the connection closed instead of the reply (serial: no reply)
    };
    Action action = Action::Silence;
    int function = -1;
    int address = -1;
    quint8 exceptionCode = 0;
    int remaining = -1; // replies still affected; -1 for ever
    int delayMs = 0;
    int cutBytes = 0;
    int skip = 0;       // matching requests served normally before the fault applies
};

// Runs the command mailbox: called for every write-multiple-registers request that starts at the
// mailbox, after the words have been stored and before the acknowledgement is built. Returns 0 to
// acknowledge the write or the exception code to answer instead.
class FakeMailboxExecutor
{
public:
    virtual ~FakeMailboxExecutor() = default;
    virtual quint8 executeMailbox(LinkKind link, quint8 unit, const QList<quint16> &block) = 0;
};

// The controller's data and behaviour shared by every protocol server: slot list, the four I/O
// areas with the fixed blocks, the serial command mailbox store, unit id, request log and faults.
//
// Addresses a Modbus request may touch (anything else gives exception 2):
//   discrete inputs    0 .. DITotal + slot count - 1 (DI points, then one on-line bit per slot)
//   coils              0 .. DOTotal - 1; 316..319 store coils; 320..575 DO power-on; 576..831 DO safe
//   input registers    0 .. AITotal - 1; 1000 probe (3500)
//   holding registers  0 .. AOTotal - 1; 316..319 watchdog; 320..383 AO power-on; 384..447 AO
//                      safe; 1000..1199 command mailbox (kept in its own store)
// Tests may set and read every address 0..65535 directly, valid or not.
class FakeControllerState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSlots = 8;
    static constexpr int kFixedBlockFirst = 316;
    static constexpr int kCoilBlockEnd = 832;     // coils 316..831
    static constexpr int kHoldingBlockEnd = 448;  // holding registers 316..447
    static constexpr int kProbeRegister = 1000;
    static constexpr quint16 kProbeValue = 3500;
    static constexpr int kMailboxFirst = 1000;
    static constexpr int kMailboxEnd = 1200;      // holding registers 1000..1199
    static constexpr int kRequestLogLimit = 100000;

    explicit FakeControllerState(QObject *parent = nullptr);

    // The unit ids answered on every link; requests to other ids are logged and not answered.
    // Every id sees the same state. unitId() is the first of them.
    quint8 unitId() const { return m_unitIds.constFirst(); }
    void setUnitId(quint8 unit) { m_unitIds = {unit}; }
    const QList<quint8> &unitIds() const { return m_unitIds; }
    bool setUnitIds(const QList<quint8> &units); // false (and nothing changed) for an empty list
    bool servesUnit(quint8 unit) const { return m_unitIds.contains(unit); }

    const FakeVersions &versions() const { return m_versions; }
    void setVersions(const FakeVersions &versions); // lays the slots out again

    // Replaces the slot list (at most kMaxSlots), pads it with empty slots to the 1, 4 or 8 slots
    // of a real controller, lays the areas out again, clears the four I/O areas below the fixed
    // blocks and sets each on-line bit to whether its slot holds a module.
    // Fixed blocks, the probe register and the mailbox keep their values.
    bool setSlots(const std::vector<FakeSlot> &slotList);
    bool setSlotModels(const QStringList &models); // "" for an empty slot
    const std::vector<FakeSlot> &slotList() const { return m_slots; }
    const FakeLayout &layout() const { return m_layout; }
    int slotCount() const { return int(m_slots.size()); } // 1, 4 or 8

    bool isOnline(int slot) const;
    void setOnline(int slot, bool online);

    bool bit(ModbusArea area, int address) const;
    void setBit(ModbusArea area, int address, bool value);
    quint16 reg(ModbusArea area, int address) const;
    void setReg(ModbusArea area, int address, quint16 value);

    bool discreteInput(int address) const { return bit(ModbusArea::DiscreteInputs, address); }
    void setDiscreteInput(int address, bool v) { setBit(ModbusArea::DiscreteInputs, address, v); }
    bool coil(int address) const { return bit(ModbusArea::Coils, address); }
    void setCoil(int address, bool v) { setBit(ModbusArea::Coils, address, v); }
    quint16 inputRegister(int address) const { return reg(ModbusArea::InputRegisters, address); }
    void setInputRegister(int address, quint16 v) { setReg(ModbusArea::InputRegisters, address, v); }
    quint16 holdingRegister(int address) const { return reg(ModbusArea::HoldingRegisters, address); }
    void setHoldingRegister(int address, quint16 v) { setReg(ModbusArea::HoldingRegisters, address, v); }

    // The reset coil set to 1 clears the maximum and minimum update times, as the controller does.
    void resetUpdateTimes();

    // Whether a Modbus request may touch addresses [first, first + quantity) of the area.
    bool isMapped(ModbusArea area, int first, int quantity) const;

    // Request log, oldest first; the oldest entries go beyond kRequestLogLimit.
    const QList<RequestLogEntry> &requestLog() const { return m_log; }
    void clearRequestLog() { m_log.clear(); }
    void logRequest(const RequestLogEntry &entry);

    // Fault injection. Rules are tried in the order they were added; the first that matches a
    // request is used (and its count taken down), so "silent twice, then late" is two rules.
    void addSilence(int function, int address = -1, int times = -1);
    void addException(int function, int address, quint8 code, int times = -1);
    void addDelay(int function, int address, int delayMs, int times = -1);
    void addCut(int function, int address, int bytes, int times = -1);
    // Any rule, as it stands (a Wrong answer, a rule that skips its first matches).
    void addFault(const FaultRule &rule) { m_faults.append(rule); }
    void setReplyDelayMs(int ms) { m_replyDelayMs = ms; }
    int replyDelayMs() const { return m_replyDelayMs; }
    void dropConnectionOnNextRequest() { m_dropNext = true; }   // Modbus TCP
    void corruptNextSerialChecksum() { m_corruptNext = true; }  // RTU CRC or ASCII LRC
    void clearFaults();

    // Used by the servers: the first rule that matches the request (its count is used up), and
    // the one-shot faults, cleared as they are taken.
    std::optional<FaultRule> takeFault(int function, int first, int quantity);
    bool takeDropConnection();
    bool takeCorruptChecksum();

    // The command mailbox behind holding register 1000 (FakeMailbox installs itself); without one
    // a block is only stored.
    void setMailboxExecutor(FakeMailboxExecutor *executor) { m_mailboxExecutor = executor; }
    FakeMailboxExecutor *mailboxExecutor() const { return m_mailboxExecutor; }

signals:
    void requestLogged(const rigwell::fake::RequestLogEntry &entry);
    // A fault rule was applied to a request (before the request is served and logged).
    void faultTaken(const rigwell::fake::FaultRule &rule, int function, int address);
    // A Modbus write changed the area (also the mailbox, from 1000 on).
    void written(rigwell::fake::ModbusArea area, int first, int quantity);

private:
    static constexpr int kAddressCount = 65536;

    QList<quint8> m_unitIds{1};
    FakeVersions m_versions;
    std::vector<FakeSlot> m_slots;
    FakeLayout m_layout;
    std::vector<quint8> m_discreteInputs;
    std::vector<quint8> m_coils;
    std::vector<quint16> m_inputRegisters;
    std::vector<quint16> m_holdingRegisters;
    std::array<quint16, kMailboxEnd - kMailboxFirst> m_mailbox{};
    QList<RequestLogEntry> m_log;
    QList<FaultRule> m_faults;
    int m_replyDelayMs = 0;
    bool m_dropNext = false;
    bool m_corruptNext = false;
    FakeMailboxExecutor *m_mailboxExecutor = nullptr;
};

} // namespace rigwell::fake

Q_DECLARE_METATYPE(rigwell::fake::RequestLogEntry)
