/*
 * Holds the fake controller's shared data: four 65536-entry I/O areas, a separate 200-word mailbox
 * store that stands in for holding registers 1000..1199, the padded slot list with its computed
 * layout, the unit ids, a bounded request log and an ordered list of fault rules. Slot changes go
 * through setSlots, which recomputes the layout, clears the I/O areas below the fixed blocks and
 * rewrites each slot's on-line bit; setVersions reuses it. The generic bit and reg accessors cross
 * over, so a bit read of a register area tests the register and a register read of a bit area
 * gives 0 or 1. Servers ask isMapped whether a request is legal and takeFault and the take* calls
 * whether to misbehave.
 */
#include "fake_controller/fake_controller_state.h"

#include <algorithm>

namespace rigwell::fake {

FakeControllerState::FakeControllerState(QObject *parent)
    : QObject(parent)
    , m_discreteInputs(kAddressCount, 0)
    , m_coils(kAddressCount, 0)
    , m_inputRegisters(kAddressCount, 0)
    , m_holdingRegisters(kAddressCount, 0)
{
    // Registers the type with Qt's meta-type system so requestLogged can carry it across queued
    // connections.
    qRegisterMetaType<RequestLogEntry>();
    // setSlots only clears below kFixedBlockFirst (316), so this value at 1000 survives later slot
    // changes.
    m_inputRegisters[kProbeRegister] = kProbeValue;
    // The layout is built from the still empty slot list; slotCount() stays 0 until setSlots or
    // setSlotModels runs.
    m_layout = computeLayout(m_slots, m_versions);
}

bool FakeControllerState::setUnitIds(const QList<quint8> &units)
{
    // unitId() reads constFirst(), so the list must never be empty.
    if (units.isEmpty())
        return false;
    m_unitIds = units;
    return true;
}

void FakeControllerState::setVersions(const FakeVersions &versions)
{
    m_versions = versions;
    // Runs setSlots on a copy of the current list so the layout follows the new versions; an
    // already padded list keeps its size, but the I/O areas below the fixed blocks are cleared as
    // well.
    setSlots(std::vector<FakeSlot>(m_slots));
}

bool FakeControllerState::setSlots(const std::vector<FakeSlot> &slotList)
{
    // Rejected before anything changes, so the state stays as it was.
    if (slotList.size() > size_t(kMaxSlots))
        return false;
    // A controller has 1, 4 or 8 slots; those not listed are empty but still report their
    // on-line bit, so a read of every slot's bit succeeds.
    const size_t n = slotList.size();
    m_slots = slotList;
    // 0 or 1 entries give 1 slot, 2..4 give 4, 5..8 give 8; three models become four slots, the
    // last one empty.
    m_slots.resize(n <= 1 ? 1 : n <= 4 ? 4 : size_t(kMaxSlots));
    m_layout = computeLayout(m_slots, m_versions);
    // The I/O areas end far below the fixed blocks; whatever an earlier layout left there goes.
    std::fill(m_discreteInputs.begin(), m_discreteInputs.end(), 0);
    // Discrete inputs have no fixed block and are cleared whole; the other areas keep 316 and up
    // (fixed blocks, probe register).
    std::fill(m_coils.begin(), m_coils.begin() + kFixedBlockFirst, 0);
    std::fill(m_inputRegisters.begin(), m_inputRegisters.begin() + kFixedBlockFirst, 0);
    std::fill(m_holdingRegisters.begin(), m_holdingRegisters.begin() + kFixedBlockFirst, 0);
    // Must follow the fills, which also wiped the on-line bits placed after the DI points.
    for (int s = 0; s < slotCount(); ++s)
        setOnline(s, m_slots[size_t(s)].present());
    return true;
}

bool FakeControllerState::setSlotModels(const QStringList &models)
{
    std::vector<FakeSlot> slotList;
    for (const QString &model : models) {
        FakeSlot slot;
        slot.model = model;
        slotList.push_back(slot);
    }
    return setSlots(slotList);
}

bool FakeControllerState::isOnline(int slot) const
{
    // A slot outside the padded list reads as off-line.
    return slot >= 0 && slot < slotCount() && discreteInput(m_layout.onlineBit(slot));
}

void FakeControllerState::setOnline(int slot, bool online)
{
    if (slot >= 0 && slot < slotCount())
        setDiscreteInput(m_layout.onlineBit(slot), online);
}

bool FakeControllerState::bit(ModbusArea area, int address) const
{
    if (address < 0 || address >= kAddressCount)
        return false;
    switch (area) {
    case ModbusArea::DiscreteInputs: return m_discreteInputs[size_t(address)] != 0;
    case ModbusArea::Coils: return m_coils[size_t(address)] != 0;
    // For register areas a bit is whether the register is non-zero; reg only calls back into bit
    // for the two bit areas, so the calls cannot loop.
    default: return reg(area, address) != 0;
    }
}

void FakeControllerState::setBit(ModbusArea area, int address, bool value)
{
    if (address < 0 || address >= kAddressCount)
        return;
    switch (area) {
    case ModbusArea::DiscreteInputs: m_discreteInputs[size_t(address)] = value; break;
    case ModbusArea::Coils: m_coils[size_t(address)] = value; break;
    default: setReg(area, address, value ? 1 : 0); break;
    }
}

quint16 FakeControllerState::reg(ModbusArea area, int address) const
{
    if (address < 0 || address >= kAddressCount)
        return 0;
    switch (area) {
    case ModbusArea::InputRegisters: return m_inputRegisters[size_t(address)];
    case ModbusArea::HoldingRegisters:
        // Reads in 1000..1199 come from the mailbox store, e.g. address 1005 is m_mailbox[5];
        // m_holdingRegisters at those addresses is never read here.
        if (address >= kMailboxFirst && address < kMailboxEnd)
            return m_mailbox[size_t(address - kMailboxFirst)];
        return m_holdingRegisters[size_t(address)];
    // Bit areas read as 1 or 0.
    default: return bit(area, address) ? 1 : 0;
    }
}

void FakeControllerState::setReg(ModbusArea area, int address, quint16 value)
{
    if (address < 0 || address >= kAddressCount)
        return;
    switch (area) {
    case ModbusArea::InputRegisters: m_inputRegisters[size_t(address)] = value; break;
    case ModbusArea::HoldingRegisters:
        // Mailbox words go only to their own store, so the holding vector and the mailbox never
        // disagree through these accessors.
        if (address >= kMailboxFirst && address < kMailboxEnd)
            m_mailbox[size_t(address - kMailboxFirst)] = value;
        else
            m_holdingRegisters[size_t(address)] = value;
        break;
    default: setBit(area, address, value != 0); break;
    }
}

bool FakeControllerState::isMapped(ModbusArea area, int first, int quantity) const
{
    const int end = first + quantity; // one past the last address
    // A zero or negative quantity, a negative start or a range running past 65535 is never mapped.
    if (quantity <= 0 || first < 0 || end > kAddressCount)
        return false;
    // The whole range must sit inside one window: coils first 310, quantity 10 (end 320) fail both
    // the DO window (unless DOTotal is at least 320) and 316..831, because 310 < 316.
    auto within = [&](int from, int to) { return first >= from && end <= to; };
    switch (area) {
    case ModbusArea::DiscreteInputs:
        // The window runs on past the DI points to cover one on-line bit per slot.
        return within(0, m_layout.diTotal + slotCount());
    case ModbusArea::Coils:
        return within(0, m_layout.doTotal) || within(kFixedBlockFirst, kCoilBlockEnd);
    case ModbusArea::InputRegisters:
        // The probe is the single register 1000: first 1000 with quantity 2 ends at 1002 and is
        // refused.
        return within(0, m_layout.aiTotal) || within(kProbeRegister, kProbeRegister + 1);
    case ModbusArea::HoldingRegisters:
        return within(0, m_layout.aoTotal) || within(kFixedBlockFirst, kHoldingBlockEnd)
               || within(kMailboxFirst, kMailboxEnd);
    }
    return false;
}

void FakeControllerState::logRequest(const RequestLogEntry &entry)
{
    // When full, the oldest entry is dropped first so the log never exceeds kRequestLogLimit.
    if (m_log.size() >= kRequestLogLimit)
        m_log.removeFirst();
    m_log.append(entry);
    emit requestLogged(entry);
}

void FakeControllerState::addSilence(int function, int address, int times)
{
    // Aggregate order is action, function, address, exceptionCode, remaining, delayMs, cutBytes,
    // skip; `times` lands in remaining, -1 meaning for ever.
    m_faults.append({FaultRule::Action::Silence, function, address, 0, times});
}

void FakeControllerState::addException(int function, int address, quint8 code, int times)
{
    m_faults.append({FaultRule::Action::Exception, function, address, code, times});
}

void FakeControllerState::addDelay(int function, int address, int delayMs, int times)
{
    m_faults.append({FaultRule::Action::Delay, function, address, 0, times, delayMs});
}

void FakeControllerState::addCut(int function, int address, int bytes, int times)
{
    m_faults.append({FaultRule::Action::Cut, function, address, 0, times, 0, bytes});
}

void FakeControllerState::clearFaults()
{
    m_faults.clear();
    // Besides the rules, the global reply delay and both one-shot flags are reset.
    m_replyDelayMs = 0;
    m_dropNext = false;
    m_corruptNext = false;
}

std::optional<FaultRule> FakeControllerState::takeFault(int function, int first, int quantity)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FaultRule &rule = m_faults[i];
        if (rule.function != -1 && rule.function != function)
            continue;
        // A quantity of 0 counts as 1 so a request with no count still matches at its first
        // address; rule address 5 matches first 3 with quantity 4 (addresses 3..6).
        if (rule.address != -1 && (rule.address < first || rule.address >= first + std::max(quantity, 1)))
            continue;
        // A matching rule with skip left lets this request through untouched and the search goes
        // on to later rules.
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        // Copied before the count is taken down and the rule possibly removed, since the reference
        // would not outlive removeAt.
        const FaultRule taken = rule;
        // Only a positive count is decremented; a rule added with 2 matches twice and is removed
        // on the second, while -1 never runs out.
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_faults.removeAt(i);
        emit faultTaken(taken, function, first);
        return taken;
    }
    return std::nullopt;
}

bool FakeControllerState::takeDropConnection()
{
    // Returns the flag and clears it, so each arming affects one request only.
    return std::exchange(m_dropNext, false);
}

bool FakeControllerState::takeCorruptChecksum()
{
    return std::exchange(m_corruptNext, false);
}

void FakeControllerState::resetUpdateTimes()
{
    // The two registers after updateTimeRegister() are zeroed; the register itself is left as it
    // is.
    setInputRegister(m_layout.updateTimeRegister() + 1, 0);
    setInputRegister(m_layout.updateTimeRegister() + 2, 0);
}

} // namespace rigwell::fake
