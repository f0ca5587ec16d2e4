#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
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

// One controller value as the state holds it: unknown until a handler stores a whole reply of it
// or the loader a key the file holds. Its plain value is read only by saying what to do when it
// is unknown (value(), valueOr(), map()); only the state's owners, who hold it writable, store
// or lose it. Unknown has two kinds: never read (this controller's versions or modules did not
// call for it, or nothing read it yet: a save writes its absence) and lost (a read that was due,
// or a write's read-back, got no whole answer: a save refuses, naming it).
template <typename T>
class Value
{
public:
    Value() = default;
    // A whole reply of the value or a key the file holds (as the assignment below).
    Value(T value) : m_value(std::move(value)) {}
    // A whole reply of the value or a key the file holds.
    Value &operator=(T value)
    {
        m_value = std::move(value);
        m_lost = false;
        return *this;
    }
    // A read that was due, or a write's read-back, got no whole answer.
    void lose()
    {
        m_value.reset();
        m_lost = true;
    }
    // Not the controller's any more (another module in the slot, a new controller).
    void forget()
    {
        m_value.reset();
        m_lost = false;
    }

    bool known() const { return m_value.has_value(); }
    bool lost() const { return m_lost; }
    const std::optional<T> &value() const { return m_value; }
    T valueOr(T whenUnknown) const { return m_value ? *m_value : std::move(whenUnknown); }
    // The value in another form, nothing when unknown.
    template <typename F>
    auto map(F f) const -> std::optional<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        if (!m_value)
            return std::nullopt;
        return f(*m_value);
    }

    bool operator==(const Value &) const = default;
    // An unknown value equals no value.
    friend bool operator==(const Value &held, const T &value) { return held.m_value && *held.m_value == value; }
    // "Not equal" would hold for an unknown value: the reader says what unknown means.
    friend bool operator!=(const Value &held, const T &value) = delete;

private:
    std::optional<T> m_value;
    bool m_lost = false;
};

// A number as a page, a table or an export shows it: blank when unknown, never 0.
inline QString valueText(const Value<std::int16_t> &held)
{
    return held.known() ? QString::number(*held.value()) : QString();
}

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
    // Unknown naming itself; `due` false when it was never called for.
    static Known unknown(const ValueId &id, bool due)
    {
        Known k = unknown(id);
        k.m_due = due;
        return k;
    }
    // A held value: known, lost (unknown naming itself) or never read (unknown and not due).
    static Known of(const Value<T> &held, const ValueId &id)
    {
        if (held.known())
            return of(*held.value());
        Known k = unknown(id);
        k.m_due = held.lost();
        return k;
    }

    bool known() const { return m_value.has_value(); }
    // Unknown and never called for on this controller: a save writes its absence, nothing refuses.
    bool absent() const { return !m_value && !m_due; }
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
        mapped.m_due = m_due;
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
    bool m_due = true;
};

} // namespace rigwell::state
