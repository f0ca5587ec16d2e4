/*
 * Builds readable names for value ids and keeps the list of ids currently unknown. mark adds an id
 * once, confirm removes it, isKnown checks that it is absent, and names lists the unknown ids in
 * the order they were marked.
 */
#include "core/state/known_values.h"

#include <algorithm>

namespace rigwell::state {

QString ValueId::name() const
{
    // Slot-wide kinds share this wording, so only slot is used and channel is ignored; for
    // example, AOSafe with slot 1 gives "the AO safe values of slot 1".
    const auto ofSlot = [this](const char *what) {
        return QStringLiteral("the %1 of slot %2").arg(QLatin1String(what)).arg(slot);
    };
    switch (kind) {
    case ValueKind::RangeCode: return QStringLiteral("slot %1 channel %2 range code").arg(slot).arg(channel);
    case ValueKind::AIOffsets: return ofSlot("AI offsets");
    case ValueKind::DOPowerOn: return ofSlot("DO power-on values");
    case ValueKind::DOSafe: return ofSlot("DO safe values");
    case ValueKind::AOPowerOn: return ofSlot("AO power-on values");
    case ValueKind::AOSafe: return ofSlot("AO safe values");
    case ValueKind::AIFilter: return QStringLiteral("the AI filter count");
    case ValueKind::Watchdog: return QStringLiteral("the watchdog values (time and counts)");
    case ValueKind::DIOSplit: return ofSlot("DI/DO split");
    case ValueKind::ChannelEnable: return QStringLiteral("slot %1 channel %2 enable (DI counter or axis)").arg(slot).arg(channel);
    case ValueKind::CounterChannel: return QStringLiteral("slot %1 channel %2 counter settings").arg(slot).arg(channel);
    case ValueKind::AxisMode: return QStringLiteral("slot %1 axis %2 mode").arg(slot).arg(channel);
    case ValueKind::IPFilter: return QStringLiteral("IP whitelist row %1").arg(channel);
    case ValueKind::ComSettings: return QStringLiteral("the system and COM port settings");
    }
    // Reached only for a kind outside the listed enumerators, which then gets an empty name.
    return QString();
}

void UnknownValues::mark(const ValueId &id)
{
    // An id already in the list is not added again, so the list holds each unknown id once.
    if (isKnown(id))
        m_ids.push_back(id);
}

void UnknownValues::confirm(const ValueId &id)
{
    m_ids.erase(std::remove(m_ids.begin(), m_ids.end(), id), m_ids.end());
}

bool UnknownValues::isKnown(const ValueId &id) const
{
    return std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end();
}

QStringList UnknownValues::names() const
{
    QStringList out;
    for (const ValueId &id : m_ids)
        out << id.name();
    return out;
}

} // namespace rigwell::state
