#include "core/maintenance/os_settings.h"

#include "core/maintenance/kelvix_api.h"
#include "core/maintenance/kelvix_replies.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/ip_address.h"

#include <QTimeZone>

#include <cstdlib>
#include <utility>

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
    // Values read back equal: the controller holds them and takes them at its next restart,
    // whether or not this run gets to its reset.
    QStringList taken;
    QString stopped;   // how the value that stopped the run ended
    std::optional<QString> held;   // what the last read-back answered (finish() may read again)
    for (int i = 0; i < int(sent.size()); ++i) {
        if (!sendsLan(boxes, i / 3))
            continue;
        const QString name = ipValueName(i);
        const QString query = QLatin1String(values[i].query);
        const platform::ConfirmedWrite::Setting setting{name, [&client, query, &held]() -> std::optional<QString> {
            const std::optional<QString> read = readAddressReply(client.SendCommand(query));
            held = read ? std::optional<QString>(heldAddress(*read)) : std::nullopt;
            return held;
        }};
        const QString &value = sent[std::size_t(i)];
        if (!run.written(setting, (client.*values[i].set)(value), QStringLiteral("%1 could not be sent").arg(name))) {
            stopped = QStringLiteral("%1 could not be sent").arg(name);
            break;
        }
        if (!run.confirm(setting, value)) {
            stopped = !held ? QStringLiteral("%1 %2 was sent but not confirmed (no reply to its read-back)").arg(name, value)
                            : QStringLiteral("%1 was not taken: the controller holds %2, not %3").arg(name, *held, value);
            break;
        }
        taken << QStringLiteral("%1 %2").arg(name, value);
    }
    if (run.finish()) {
        client.Reset();
        return {};
    }
    // A read-back without a reply confirms nothing and refutes nothing: the value went out and
    // takes effect at the controller's next restart if it took it.
    const bool unknown = run.failedOnRead();
    QString text = unknown ? QStringLiteral("The network settings were sent but not confirmed: ")
                   : taken.isEmpty() ? QStringLiteral("The network settings were not saved: ")
                                     : QStringLiteral("The network settings were not all saved: ");
    if (!taken.isEmpty())
        text += taken.join(QStringLiteral(", "))
                + (taken.size() == 1 ? QStringLiteral(" was taken and applies") : QStringLiteral(" were taken and apply"))
                + QStringLiteral(" at the next restart; ");
    text += stopped;
    text += unknown ? QStringLiteral(". The controller may hold it and take it at its next restart; it was not reset. "
                                     "Load Settings shows what it holds.")
                    : QStringLiteral(". The controller was not reset.");
    return text;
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
    const QString notSaved = QStringLiteral("The date and time were not saved: %1.");
    const QDate dateSent = pc.now().date();
    if (!client.SetDate(osDateText(dateSent)))
        return notSaved.arg(QStringLiteral("The date could not be sent"));
    const QDateTime setAt = pc.now();                         // the PC's clock when "time" went out
    const QDateTime set = roundedToSecond(wallClock(setAt));  // the wall time it carried
    if (!client.SetTime(osTimeText(set.time())))
        return notSaved.arg(QStringLiteral("The time could not be sent"));
    // Midnight came between the two: the controller's day is the next one.
    if (set.date() != dateSent) {
        const QDate day = set.addMSecs(setAt.msecsTo(pc.now())).date();
        if (!client.SetDate(osDateText(day)))
            return notSaved.arg(QStringLiteral("The date could not be sent"));
    }
    // The read-back, and when it does not match or gets no reply, a closing read: a reply lost or
    // late once says nothing of the clock, and the last answered read is what the controller holds.
    std::optional<std::pair<QString, QString>> differs;   // held, wanted
    for (int read = 0; read < 2 && !client.isStopped(); ++read) {
        const ClockReading reading = readControllerClock(client, pc);
        const std::optional<QDateTime> instant = reading.instant();
        if (!instant)
            continue;
        // A clock runs on: what it shows is compared with the time set plus the time since.
        const QDateTime expected = set.addMSecs(setAt.msecsTo(reading.timeAsked));
        if (std::abs(expected.msecsTo(*instant)) <= kClockToleranceSecs * 1000)
            return {};
        differs = {shownClock(*instant), shownClock(expected)};
    }
    if (differs)
        return notSaved.arg(QStringLiteral("The controller's date and time: the controller holds %1, not %2")
                                .arg(differs->first, differs->second));
    return QStringLiteral("The date and time were sent but not confirmed: the controller's date and time could not be "
                          "read back. The controller may hold them; Load Date and Time shows what it holds.");
}

} // namespace rigwell::maintenance
