#include "core/maintenance/os_settings.h"

#include "core/maintenance/kelvix_api.h"
#include "core/maintenance/kelvix_replies.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/ip_address.h"

#include <QTimeZone>

#include <cstdlib>

namespace rigwell::maintenance {

namespace {

// An address as the controller holds it, in the form the boxes send (a controller that writes
// "010.0.0.5" holds 10.0.0.5); any other text stays as it came, to be named in a failure.
QString heldAddress(const QString &text)
{
    const auto address = platform::parseIpAddress(text, platform::AddressUse::Bound);
    return address ? address->toString() : text;
}

} // namespace

QString writeLanSettings(KelvixAPI &client, const IpBoxes &boxes)
{
    const struct
    {
        const char *query;
        bool (KelvixAPI::*set)(const QString &);
    } values[] = {
        {"ip", &KelvixAPI::SetIP},     {"mask", &KelvixAPI::SetMask},   {"gateway", &KelvixAPI::SetGateway},
        {"ip2", &KelvixAPI::SetIP2},   {"mask2", &KelvixAPI::SetMask2}, {"gateway2", &KelvixAPI::SetGateway2},
    };
    const IpBoxes sent = ipBoxValues(boxes);
    platform::ConfirmedWrite run;
    for (int i = 0; i < int(sent.size()); ++i) {
        if (!sendsLan(boxes, i / 3))
            continue;
        const QString name = ipValueName(i);
        const QString query = QLatin1String(values[i].query);
        const platform::ConfirmedWrite::Setting setting{name, [&client, query]() -> std::optional<QString> {
            const std::optional<QString> held = readAddressReply(client.SendCommand(query));
            return held ? std::optional<QString>(heldAddress(*held)) : std::nullopt;
        }};
        const QString &value = sent[std::size_t(i)];
        if (!run.written(setting, (client.*values[i].set)(value), QStringLiteral("%1 could not be sent").arg(name))
            || !run.confirm(setting, value))
            break;
    }
    if (!run.finish()) {
        // A read-back without a reply confirms nothing and refutes nothing: the values went out
        // and take effect at the controller's next restart if it took them.
        if (run.failedOnRead())
            return QStringLiteral("The network settings were sent but not confirmed: %1. The controller may hold "
                                  "them and take them at its next restart; it was not reset. Load Settings shows "
                                  "what it holds.")
                .arg(run.problem());
        return QStringLiteral("The network settings were not saved: %1. The controller was not reset.")
            .arg(run.problem());
    }
    client.Reset();
    return {};
}

LanReading readLanSettings(KelvixAPI &client)
{
    static const char *const queries[] = {"ip", "mask", "gateway", "ip2", "mask2", "gateway2"};
    LanReading reading;
    for (int i = 0; i < int(reading.boxes.size()); ++i) {
        const QString reply = client.SendCommand(QLatin1String(queries[i]));
        const std::optional<QString> value = readAddressReply(reply);
        reading.boxes[std::size_t(i)] = value.value_or(QString());
        // A controller with one LAN refuses the LAN 2 commands: a value it does not have is
        // not one it failed to give.
        if (!value && i >= 3 && reply.contains(QLatin1String("Bad command"), Qt::CaseInsensitive))
            continue;
        if (!value)
            reading.unread << ipValueName(i);
    }
    return reading;
}

namespace {

// The PC's wall clock as the controller keeps it: date and time alone, no zone, no daylight saving.
QDateTime wallClock(const QDateTime &at)
{
    return QDateTime(at.date(), at.time(), QTimeZone::utc());
}

// To the nearest second: a clock set to hh:mm:ss starts that second.
QDateTime roundedToSecond(const QDateTime &wall)
{
    const qint64 ms = wall.time().msec();
    return wall.addMSecs(ms >= 500 ? 1000 - ms : -ms);
}

QString shownClock(const QDateTime &wall)
{
    return wall.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace

std::optional<QDateTime> ClockReading::instant() const
{
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time, QTimeZone::utc());
}

ClockReading readControllerClock(KelvixAPI &client, const platform::Clock &pc)
{
    ClockReading reading;
    reading.date = client.GetDate();
    reading.timeAsked = pc.now();
    reading.time = client.GetTime();
    if (reading.date && reading.time && reading.time->msecsSinceStartOfDay() < kMidnightWindowSecs * 1000)
        reading.date = client.GetDate();
    return reading;
}

QString writeDateTime(KelvixAPI &client, const platform::Clock &pc)
{
    QDateTime set;       // the wall time the "time" command carried
    QDateTime setAt;     // the PC's clock when it went out
    QString held;
    QString wanted;
    const platform::ConfirmedWrite::Setting clock{
        QStringLiteral("The controller's date and time"), [&]() -> std::optional<QString> {
            const ClockReading reading = readControllerClock(client, pc);
            const std::optional<QDateTime> instant = reading.instant();
            if (!instant)
                return std::nullopt;
            // A clock runs on: what it shows is compared with the time set plus the time since.
            const QDateTime expected = set.addMSecs(setAt.msecsTo(reading.timeAsked));
            held = shownClock(*instant);
            wanted = std::abs(expected.msecsTo(*instant)) <= kClockToleranceSecs * 1000 ? held : shownClock(expected);
            return held;
        }};
    platform::ConfirmedWrite run;
    const QDate dateSent = pc.now().date();
    if (run.written(clock, client.SetDate(osDateText(dateSent)), QStringLiteral("The date could not be sent"))) {
        setAt = pc.now();
        set = roundedToSecond(wallClock(setAt));
        bool sent = run.written(clock, client.SetTime(osTimeText(set.time())), QStringLiteral("The time could not be sent"));
        // Midnight came between the two: the controller's day is the next one.
        if (sent && set.date() != dateSent) {
            const QDate day = set.addMSecs(setAt.msecsTo(pc.now())).date();
            sent = run.written(clock, client.SetDate(osDateText(day)), QStringLiteral("The date could not be sent"));
        }
        if (sent)
            run.confirmAll(clock, 1, [&](int) { return wanted; }, [&](int) { return held; }, [&](int) { return clock.name; });
    }
    if (!run.finish())
        return QStringLiteral("The date and time were not saved: %1.").arg(run.problem());
    return {};
}

} // namespace rigwell::maintenance
