#include "core/maintenance/os_settings.h"

#include "core/maintenance/kelvix_api.h"
#include "core/maintenance/kelvix_replies.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/ip_address.h"

#include <QElapsedTimer>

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
        QString name = ipBoxName(i);
        name.chop(1);   // the box's colon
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
    if (!run.finish())
        return QStringLiteral("The network settings were not saved: %1. The controller was not reset.")
            .arg(run.problem());
    client.Reset();
    return {};
}

QString writeDateTime(KelvixAPI &client, const QDateTime &now)
{
    const QString wanted = now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    QElapsedTimer sinceSet;
    sinceSet.start();
    const platform::ConfirmedWrite::Setting clock{
        QStringLiteral("The controller's date and time"), [&]() -> std::optional<QString> {
            const std::optional<QDate> date = readDateReply(client.SendCommand(QStringLiteral("date")));
            const std::optional<QTime> time = readTimeReply(client.SendCommand(QStringLiteral("time")));
            if (!date || !time)
                return std::nullopt;
            const QDateTime held(*date, *time);
            // A clock runs on: what it shows is compared with the time set plus the time since.
            const qint64 drift = now.addMSecs(sinceSet.elapsed()).secsTo(held);
            return std::abs(drift) <= kClockToleranceSecs ? wanted : held.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        }};
    platform::ConfirmedWrite run;
    if (run.written(clock, client.SetDate(osDateText(now.date())), QStringLiteral("The date could not be sent"))) {
        // The controller's clock starts from `now` when the time command reaches it.
        sinceSet.restart();
        if (run.written(clock, client.SetTime(osTimeText(now.time())), QStringLiteral("The time could not be sent")))
            run.confirm(clock, wanted);
    }
    if (!run.finish())
        return QStringLiteral("The date and time were not saved: %1.").arg(run.problem());
    return {};
}

} // namespace rigwell::maintenance
