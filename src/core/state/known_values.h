#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace rigwell::state {

// The values a read or a write's read-back can leave unknown, one item each: a read that failed
// or a write whose read-back failed names what it touched, and only a read that stores a whole
// reply of it takes the mark away. Nothing marked is saved, sent back or shown as the
// controller's value.
enum class ValueKind {
    RangeCode,    // one channel's range code
    AIOffsets,    // a slot's AI offsets
    DOPowerOn,    // a slot's DO power-on values
    DOSafe,
    AOPowerOn,    // a slot's AO power-on values
    AOSafe,
    AIFilter,     // the AI filter count (AIFilterFIFO)
    Watchdog,     // the watchdog block (time, event and reset counts)
    DIOSplit,     // a slot's DI/DO split
    ChannelEnable, // one channel enable (a DI counter or an axis)
    CounterChannel, // one counter channel's settings (mode, XOR, LPF, frequency mode)
    AxisMode,     // one axis mode
    IPFilter,     // one row of the IP whitelist
    ComSettings   // the system and COM port settings of port 502 (port count, stations, ports)
};

struct ValueId
{
    ValueKind kind;
    int slot = -1;    // -1 for controller-wide values
    int channel = -1; // -1 for a value of the whole slot

    bool operator==(const ValueId &) const = default;
    // "slot 2 channel 3 range code", "the AO power-on values of slot 1", "the AI filter count".
    QString name() const;
};

class UnknownValues
{
public:
    void mark(const ValueId &id);
    void mark(const std::vector<ValueId> &ids)
    {
        for (const ValueId &id : ids)
            mark(id);
    }
    // A read stored a whole reply of it.
    void confirm(const ValueId &id);
    bool isKnown(const ValueId &id) const;
    bool any() const { return !m_ids.empty(); }
    QStringList names() const;
    void clear() { m_ids.clear(); }

    bool operator==(const UnknownValues &) const = default;

private:
    std::vector<ValueId> m_ids;
};

// A controller value together with whether the controller reported it: the only way a consumer
// that sends or saves a value gets it, so it must say what to do when it is not known. An
// unknown value made from its id names itself for the consumer's refusal.
template <typename T>
class Known
{
public:
    static Known unknown() { return Known(); }
    static Known unknown(const ValueId &id)
    {
        Known k;
        k.m_id = id;
        return k;
    }
    static Known of(T value) { return Known(std::move(value)); }

    bool known() const { return m_value.has_value(); }
    // The value when known; the caller decides what else.
    const std::optional<T> &value() const { return m_value; }
    // What is not known, for a line: "" when known or made without an id.
    QString unknownName() const { return m_value || !m_id ? QString() : m_id->name(); }
    // The value in another form (a text to show, a list position), unknown when this is.
    template <typename F>
    auto map(F f) const -> Known<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using R = std::decay_t<std::invoke_result_t<F, const T &>>;
        Known<R> mapped;
        mapped.m_id = m_id;
        if (m_value)
            mapped.m_value = f(*m_value);
        return mapped;
    }

private:
    template <typename>
    friend class Known;
    Known() = default;
    explicit Known(T value) : m_value(std::move(value)) {}
    std::optional<T> m_value;
    std::optional<ValueId> m_id;
};

} // namespace rigwell::state
